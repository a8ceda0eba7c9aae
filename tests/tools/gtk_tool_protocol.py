# The line protocol of the GTK test windows (one JSON command per line on stdin, one JSON answer
# per line on stdout), shared by gtk_test_window.py and gtk_label_window.py: the window greets
# the test once it is active (or soon, when it never gets the focus), "quit" ends it, and every
# other command goes to the window's handle().

import json
import os
import sys
import time

from gi.repository import GLib, Gtk


def reply(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


class ProtocolWindow:
    def start_protocol(self):
        self.buffer = b""
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.read_commands)
        self.started = time.monotonic()
        GLib.timeout_add(10, self.greet_when_active)

    def greet_when_active(self):
        # A loaded machine takes longer to hand the focus over; the test says how much.
        patience = 3 * float(os.environ.get("PEMROY_TEST_TIME_FACTOR", "1"))
        if self.window.is_active() or time.monotonic() - self.started > patience:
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
            command = json.loads(line)
            if command.get("cmd") == "quit":
                Gtk.main_quit()
                return False
            self.handle(command)
        return True
