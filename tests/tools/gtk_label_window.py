# A GTK window with one selectable label, as text a user selects outside any editable field,
# for the tests that drive a real X11 desktop: the protocol of gtk_test_window.py (one JSON
# command per line on stdin, one JSON answer per line on stdout). The label has the focus and its
# whole text is selected. The window notes every key that reaches it; "state" reports them,
# "clipboard" reads the clipboard's text, "focus" selects the whole label again, "quit" ends.
#
# Run with Debian's python3 (python3-gi, gir1.2-gtk-3.0).

import json
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TEXT = "The house is big."


def reply(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


class LabelWindow:
    def __init__(self):
        self.window = Gtk.Window(title="Pemroy GTK label window")
        self.label = Gtk.Label(label=TEXT)
        self.label.set_selectable(True)
        self.label.set_can_focus(True)
        self.window.add(self.label)
        self.window.set_default_size(320, 80)
        self.keys = []
        self.window.connect("key-press-event", self.note_key, "press")
        self.window.connect("key-release-event", self.note_key, "release")
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()
        self.window.present()
        self.select_all()
        self.buffer = b""
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.read_commands)
        self.started = time.monotonic()
        GLib.timeout_add(10, self.greet_when_active)

    def select_all(self):
        self.label.grab_focus()
        self.label.select_region(0, -1)

    def note_key(self, widget, event, kind):
        self.keys.append(
            {"kind": kind, "key": Gdk.keyval_name(event.keyval), "state": int(event.state)}
        )
        return False

    def state(self):
        selected, start, end = self.label.get_selection_bounds()
        return {
            "keys": self.keys,
            "selection": [start, end] if selected else [],
            "active": self.window.is_active(),
            "pid": os.getpid(),
        }

    def greet_when_active(self):
        if self.window.is_active() or time.monotonic() - self.started > 3:
            reply(self.state())
            return False
        return True

    def read_commands(self, fd, condition):
        chunk = os.read(fd, 4096)
        if not chunk:
            Gtk.main_quit()
            return False
        self.buffer += chunk
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            command = json.loads(line).get("cmd")
            if command == "quit":
                Gtk.main_quit()
                return False
            if command == "clipboard":
                text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
                reply({"text": text})
                continue
            if command == "focus":
                self.select_all()
            reply(self.state())
        return True


LabelWindow()
Gtk.main()
