# A GTK window with two text fields and a password field for the tests that drive a real X11
# desktop: the same line protocol as the Qt window of pemroy_test_desktop (one JSON command per
# line on stdin, one JSON answer per line on stdout), for the commands "set", "slow", "state"
# and "quit". "set" names the field it changes ("field", "other" or "secret"); "select" is a
# range of characters [start, end] selected in it. "slow" makes the window busy for "delayMs"
# after each change of the first field's text, as a busy application is; the state lists the
# texts that field went through ("changes").
#
# Run with Debian's python3 (python3-gi, gir1.2-gtk-3.0); GTK exposes the window on the
# accessibility bus by itself.

import os
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

from gtk_tool_protocol import ProtocolWindow, reply  # noqa: E402


class TestWindow(ProtocolWindow):
    def __init__(self):
        self.window = Gtk.Window(title="Pemroy GTK test window")
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        self.fields = {}
        for name in ("field", "other", "secret"):
            entry = Gtk.Entry()
            entry.set_name(name)
            entry.set_visibility(name != "secret")
            entry.get_accessible().set_name(name)
            box.pack_start(entry, False, False, 0)
            self.fields[name] = entry
        self.window.add(box)
        self.window.set_default_size(320, 80)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()
        self.window.present()
        self.fields["field"].grab_focus()
        self.change_delay_ms = 0
        self.changes = []
        self.fields["field"].connect("changed", self.changed)
        self.start_protocol()

    def changed(self, entry):
        self.changes.append(entry.get_text())
        if self.change_delay_ms > 0:
            time.sleep(self.change_delay_ms / 1000)

    def state(self):
        field = self.fields["field"]
        focused = self.window.get_focus()
        bounds = field.get_selection_bounds()
        return {
            "text": field.get_text(),
            "caret": field.get_position(),
            "selection": list(bounds) if bounds else [],
            "active": self.window.is_active(),
            "focused": focused.get_name() if focused is not None else "",
            "pid": os.getpid(),
            "changes": self.changes,
        }

    def handle(self, command):
        if command.get("cmd") == "set":
            target = self.fields.get(command.get("field"), self.fields["field"])
            if "text" in command:
                target.set_text(command["text"])
            if command.get("focus"):
                # Taking the focus selects the whole text; the caret or selection below, or
                # none, is what the test asked for.
                target.grab_focus()
                target.select_region(0, 0)
            if "caret" in command:
                target.set_position(command["caret"])
            if "select" in command:
                target.select_region(command["select"][0], command["select"][1])
        elif command.get("cmd") == "slow":
            self.change_delay_ms = command.get("delayMs", 0)
            self.changes = []
        reply(self.state())


TestWindow()
Gtk.main()
