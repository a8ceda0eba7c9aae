# A Tk window with one entry for the tests that drive a real X11 desktop: the line protocol of
# the GTK test windows (one JSON command per line on stdin, one JSON answer per line on stdout;
# a greeting once the window has the focus, or soon when it never gets it), for the commands
# "set", "state", "copy" and "quit". Tk offers nothing on the accessibility bus: a paste into
# it can be judged only from outside.
#
# "set" may give the entry's "text", take the "focus", place the "caret", set its "state"
# ("normal" or "readonly"), and with "refuse": true make its validate command refuse every later
# edit (until the next "set"). "state" answers the entry's text, caret, state and whether it has
# the focus. "copy" puts its "text" on the clipboard, as the user copying elsewhere would.
#
# Run with Debian's python3 (python3-tk).

import json
import os
import sys
import time
import tkinter


def reply(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


class TestWindow:
    def __init__(self):
        self.root = tkinter.Tk(className="PemroyTkTest")
        self.root.title("Pemroy Tk test window")
        self.refusing = False
        accept = self.root.register(lambda: not self.refusing)
        self.entry = tkinter.Entry(self.root, width=40, validate="key", validatecommand=accept)
        self.entry.pack(padx=8, pady=8)
        # Without a window manager nobody gives a new window the focus: it takes it itself.
        self.root.wait_visibility()
        self.entry.focus_force()
        self.buffer = b""
        self.root.createfilehandler(sys.stdin, tkinter.READABLE, self.read_commands)
        self.started = time.monotonic()
        self.root.after(10, self.greet_when_active)

    def greet_when_active(self):
        # A loaded machine takes longer to hand the focus over; the test says how much.
        patience = 3 * float(os.environ.get("PEMROY_TEST_TIME_FACTOR", "1"))
        if self.root.focus_get() is not None or time.monotonic() - self.started > patience:
            reply(self.state())
        else:
            self.root.after(10, self.greet_when_active)

    def read_commands(self, stream, mask):
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            self.root.destroy()
            return
        self.buffer += chunk
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            command = json.loads(line)
            if command.get("cmd") == "quit":
                self.root.destroy()
                return
            self.handle(command)

    def state(self):
        return {
            "text": self.entry.get(),
            "caret": self.entry.index("insert"),
            "state": str(self.entry.cget("state")),
            "active": self.root.focus_get() is not None,
            "pid": os.getpid(),
        }

    def handle(self, command):
        if command.get("cmd") == "set":
            # The test's own changes always apply, even to a read-only entry.
            self.refusing = False
            self.entry.configure(state="normal")
            if "text" in command:
                self.entry.delete(0, "end")
                self.entry.insert(0, command["text"])
            if command.get("focus"):
                self.entry.focus_force()
            if "caret" in command:
                self.entry.icursor(command["caret"])
            self.entry.configure(state=command.get("state", "normal"))
            self.refusing = bool(command.get("refuse"))
            # Drawn before the answer, so that what comes next starts from a settled window.
            self.root.update_idletasks()
        elif command.get("cmd") == "copy":
            self.root.clipboard_clear()
            self.root.clipboard_append(command.get("text", ""))
        reply(self.state())


TestWindow().root.mainloop()
