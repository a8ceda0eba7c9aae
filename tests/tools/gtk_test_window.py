# A GTK window with two text fields, a password field, a spin button and a multi-line view for
# the tests that drive a real X11 desktop: the same line protocol as the Qt window of
# pemroy_test_desktop (one JSON command per line on stdin, one JSON answer per line on stdout),
# for the commands "set", "slow", "busy", "state", "targets", "clipboard" and "quit".
#
# "set" and "state" name the field they concern ("field", "other", "secret", "number" (a spin
# button that takes digits only) or "view"; "field" when none is named). "set" may give its
# "text", take the "focus", place the "caret" or "select" a range of characters [start, end];
# "editable": false makes it read-only, and "refuse": true makes it refuse every later edit
# while it reports none of them (until the next "set"). "slow" makes the window busy for
# "delayMs" after each change of the first field's text, as a busy application is; the state
# lists the texts that field went through ("changes") and when it last changed ("changedAtUs",
# on the monotonic clock). "busy" answers, then keeps the window from answering anything for
# "delayMs". "targets" lists what the clipboard's owner offers, each with the
# number of bytes it gives for it; "clipboard" gives its text.
#
# Run with Debian's python3 (python3-gi, gir1.2-gtk-3.0); GTK exposes the window on the
# accessibility bus by itself.

import os
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

from gtk_tool_protocol import ProtocolWindow, reply  # noqa: E402

# Targets of the selection protocol itself, which every owner answers.
PROTOCOL_TARGETS = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"}


class Field:
    """What the protocol does with any of the window's fields."""

    def stop_edits_while_refusing(self, emitter, signals):
        self.refusing = False
        for signal in signals:
            emitter.connect(signal, self.refused, signal)

    def refused(self, emitter, *arguments):
        if self.refusing:
            emitter.stop_emission_by_name(arguments[-1])


class Entry(Field):
    """A single-line field as the protocol sees it."""

    def __init__(self, name, widget=None):
        self.widget = widget or Gtk.Entry()
        self.widget.set_name(name)
        self.widget.set_visibility(name != "secret")
        self.widget.get_accessible().set_name(name)
        self.stop_edits_while_refusing(self.widget, ("insert-text", "delete-text"))

    def text(self):
        return self.widget.get_text()

    def set_text(self, text):
        self.widget.set_text(text)

    def caret(self):
        return self.widget.get_position()

    def set_caret(self, offset):
        self.widget.set_position(offset)

    def selection(self):
        bounds = self.widget.get_selection_bounds()
        return list(bounds) if bounds else []

    def select(self, start, end):
        self.widget.select_region(start, end)

    def set_editable(self, editable):
        self.widget.set_editable(editable)


class View(Field):
    """A multi-line text view as the protocol sees it."""

    def __init__(self, name):
        self.widget = Gtk.TextView()
        self.widget.set_name(name)
        self.widget.get_accessible().set_name(name)
        self.buffer = self.widget.get_buffer()
        self.stop_edits_while_refusing(self.buffer, ("insert-text", "delete-range"))

    def text(self):
        return self.buffer.get_text(self.buffer.get_start_iter(), self.buffer.get_end_iter(), True)

    def set_text(self, text):
        self.buffer.set_text(text)

    def caret(self):
        return self.buffer.get_iter_at_mark(self.buffer.get_insert()).get_offset()

    def set_caret(self, offset):
        self.buffer.place_cursor(self.buffer.get_iter_at_offset(offset))

    def selection(self):
        bounds = self.buffer.get_selection_bounds()
        return [bounds[0].get_offset(), bounds[1].get_offset()] if bounds else []

    def select(self, start, end):
        self.buffer.select_range(self.buffer.get_iter_at_offset(start),
                                 self.buffer.get_iter_at_offset(end))

    def set_editable(self, editable):
        self.widget.set_editable(editable)


class TestWindow(ProtocolWindow):
    def __init__(self):
        self.window = Gtk.Window(title="Pemroy GTK test window")
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        self.fields = {name: Entry(name) for name in ("field", "other", "secret")}
        # A spin button that takes digits only: it refuses letters without a word.
        number = Gtk.SpinButton.new_with_range(0, 1000000, 1)
        number.set_numeric(True)
        self.fields["number"] = Entry("number", number)
        self.fields["view"] = View("view")
        for field in self.fields.values():
            box.pack_start(field.widget, False, False, 0)
        self.window.add(box)
        self.window.set_default_size(320, 120)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()
        self.window.present()
        self.fields["field"].widget.grab_focus()
        self.change_delay_ms = 0
        self.changes = []
        self.changed_at_us = 0
        self.fields["field"].widget.connect("changed", self.changed)
        self.start_protocol()

    def changed(self, entry):
        # On the monotonic clock every process of the machine shares.
        self.changed_at_us = time.monotonic_ns() // 1000
        self.changes.append(entry.get_text())
        if self.change_delay_ms > 0:
            time.sleep(self.change_delay_ms / 1000)

    def settle(self):
        # Drawn before the answer (a focus that moved redraws two fields on the next frames), so
        # that what comes next starts from a settled window.
        deadline = time.monotonic() + 0.1
        while time.monotonic() < deadline:
            while Gtk.events_pending():
                Gtk.main_iteration_do(False)
            time.sleep(0.01)

    def state(self, name="field"):
        field = self.fields.get(name, self.fields["field"])
        focused = self.window.get_focus()
        return {
            "text": field.text(),
            "caret": field.caret(),
            "selection": field.selection(),
            "active": self.window.is_active(),
            "focused": focused.get_name() if focused is not None else "",
            "pid": os.getpid(),
            "changes": self.changes,
            "changedAtUs": self.changed_at_us,
        }

    def targets(self):
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        # Asked of the owner each time: GTK keeps the targets it was last told until it has
        # handled the news of a new owner, which a read right after a copy may come before.
        listed = clipboard.wait_for_contents(Gdk.Atom.intern("TARGETS", False))
        found, atoms = listed.get_targets() if listed is not None else (False, [])
        offered = {}
        for atom in atoms if found else []:
            name = atom.name()
            if name in PROTOCOL_TARGETS:
                continue
            data = clipboard.wait_for_contents(atom)
            offered[name] = data.get_length() if data is not None else -1
        return {"targets": offered}

    def busy(self, delay_ms):
        time.sleep(delay_ms / 1000)
        return False

    def handle(self, command):
        name = command.get("field", "field")
        target = self.fields.get(name, self.fields["field"])
        if command.get("cmd") == "set":
            # The test's own changes always apply.
            target.refusing = False
            if "text" in command:
                target.set_text(command["text"])
            if command.get("focus"):
                # Taking the focus selects the whole text; the caret or selection below, or
                # none, is what the test asked for.
                target.widget.grab_focus()
                target.select(0, 0)
            if "caret" in command:
                target.set_caret(command["caret"])
            if "select" in command:
                target.select(command["select"][0], command["select"][1])
            if "editable" in command:
                target.set_editable(command["editable"])
            target.refusing = bool(command.get("refuse"))
            self.settle()
        elif command.get("cmd") == "busy":
            # Answers first, then keeps the window from answering anything for "delayMs".
            reply(self.state(name))
            GLib.idle_add(self.busy, command.get("delayMs", 0))
            return
        elif command.get("cmd") == "slow":
            self.change_delay_ms = command.get("delayMs", 0)
            self.changes = []
        elif command.get("cmd") == "targets":
            reply(self.targets())
            return
        elif command.get("cmd") == "clipboard":
            reply({"text": Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()})
            return
        reply(self.state(name))


TestWindow()
Gtk.main()
