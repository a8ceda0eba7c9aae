# A GTK window with one selectable label, as text a user selects outside any editable field,
# for the tests that drive a real X11 desktop: the protocol of gtk_test_window.py (one JSON
# command per line on stdin, one JSON answer per line on stdout). The label has the focus and its
# whole text is selected. The window notes every key that reaches it; "state" reports them,
# "clipboard" reads the clipboard's text, "focus" selects the whole label again, "hold-pty" opens
# a pseudo-terminal and keeps it, "quit" ends.
#
# Run with Debian's python3 (python3-gi, gir1.2-gtk-3.0).

import os

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

from gtk_tool_protocol import ProtocolWindow, reply  # noqa: E402

TEXT = "The house is big."


class LabelWindow(ProtocolWindow):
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
        self.start_protocol()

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

    def handle(self, command):
        if command.get("cmd") == "clipboard":
            reply({"text": Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()})
            return
        if command.get("cmd") == "focus":
            self.select_all()
        if command.get("cmd") == "hold-pty":
            # As an editor with a terminal panel does for the shell in it.
            self.pty = os.openpty()
        reply(self.state())


LabelWindow()
Gtk.main()
