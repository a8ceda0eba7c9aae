# A Tk window with one entry for the tests that drive a real X11 desktop: the line protocol of
# the GTK test windows (one JSON command per line on stdin, one JSON answer per line on stdout;
# a greeting once the window has the focus, or soon when it never gets it), for the commands
# "set", "state", "copy" and "quit". Tk offers nothing on the accessibility bus: a paste into
# it can be judged only from outside.
#
# "set" may give the entry's "text", take the "focus", place the "caret", "select" [from, to]
# of the entry's text, set its "state"
# ("normal" or "readonly"), and with "refuse": true make its validate command refuse every later
# edit (until the next "set"); "state" counts the edits refused so far ("refusals"). With "widget": "text" it concerns a multi-line text instead,
# made on first use "size": [width, height] pixels large. "lateMs" makes the focused widget
# take a pasted text that many milliseconds after it asked for it, as a busy application does
# ("state" counts such pastes, "latePastes"),
# and "stallMs" makes it handle nothing for that long as the paste key arrives;
# "clock": true shows a clock that changes every 100 ms above the widgets. "state" answers the
# widget's text, caret, state, whether it has the focus and when the entry's text last changed
# ("changedAtUs", on the monotonic clock every process of the machine shares), and the keys
# held down on it ("keysDown"). "copy" puts its "text" on the clipboard, as the user copying
# elsewhere would. "busy" answers, then keeps the window from handling anything for "delayMs".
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
        self.clock = None
        self.refusing = False
        self.refusals = 0
        self.changed_at_us = 0
        # Pastes taken in late so far: asked for, not yet put in.
        self.late_pastes = 0
        accept = self.root.register(self.accepts)
        self.entry = tkinter.Entry(self.root, width=40, validate="key", validatecommand=accept)
        self.entry.pack(padx=8, pady=8)
        self.text = None
        self.late_ms = 0
        self.stall_ms = 0
        for widget in (self.entry,):
            widget.bind("<<Paste>>", self.paste)
        # The keys held down on the window now, as its key events tell.
        self.keys_down = set()
        self.root.bind_all("<KeyPress>", lambda event: self.keys_down.add(event.keysym), add="+")
        self.root.bind_all(
            "<KeyRelease>", lambda event: self.keys_down.discard(event.keysym), add="+"
        )
        # Without a window manager nobody gives a new window the focus: it takes it itself.
        self.root.wait_visibility()
        self.entry.focus_force()
        self.buffer = b""
        self.root.createfilehandler(sys.stdin, tkinter.READABLE, self.read_commands)
        self.started = time.monotonic()
        self.root.after(10, self.greet_when_active)

    def accepts(self):
        if self.refusing:
            self.refusals += 1
        else:
            self.changed_at_us = int(time.monotonic() * 1e6)
        return not self.refusing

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

    def paste(self, event):
        # A main loop that stalls as the paste key arrives, before the text is asked for.
        if self.stall_ms > 0:
            time.sleep(self.stall_ms / 1000.0)
        # Tk's own paste, delayed: the text is asked for at once and put in later.
        if self.late_ms <= 0:
            return None
        try:
            text = self.root.clipboard_get()
        except tkinter.TclError:
            return "break"
        widget = event.widget
        self.late_pastes += 1
        self.root.after(self.late_ms, lambda: widget.insert("insert", text))
        return "break"

    def text_widget(self, size):
        if self.text is None:
            frame = tkinter.Frame(self.root, width=size[0], height=size[1])
            frame.pack_propagate(False)
            frame.pack(padx=8, pady=8)
            self.text = tkinter.Text(frame, wrap="word")
            self.text.pack(fill="both", expand=True)
            self.text.bind("<<Paste>>", self.paste)
        return self.text

    def tick(self):
        if self.clock is not None:
            self.clock.configure(text="%.1f" % time.monotonic())
            self.root.after(100, self.tick)

    def widget_text(self, widget):
        if widget is self.entry:
            return widget.get()
        return widget.get("1.0", "end-1c")

    def state(self, widget=None):
        widget = widget or self.entry
        return {
            "text": self.widget_text(widget),
            "caret": widget.index("insert"),
            "state": str(widget.cget("state")),
            "active": self.root.focus_get() is not None,
            "refusals": self.refusals,
            "changedAtUs": self.changed_at_us,
            "latePastes": self.late_pastes,
            "keysDown": sorted(self.keys_down),
            "pid": os.getpid(),
            # Where the window stands on the screen: x, y, width, height.
            "window": [self.root.winfo_rootx(), self.root.winfo_rooty(),
                       self.root.winfo_width(), self.root.winfo_height()],
        }

    def handle(self, command):
        widget = self.entry
        if command.get("widget") == "text":
            widget = self.text_widget(command.get("size", [500, 760]))
        if command.get("cmd") == "set":
            # The test's own changes always apply, even to a read-only entry.
            self.refusing = False
            widget.configure(state="normal")
            if "text" in command:
                if widget is self.entry:
                    widget.delete(0, "end")
                    widget.insert(0, command["text"])
                else:
                    widget.delete("1.0", "end")
                    widget.insert("1.0", command["text"])
            if command.get("focus"):
                widget.focus_force()
            if "caret" in command:
                if widget is self.entry:
                    widget.icursor(command["caret"])
                else:
                    widget.mark_set("insert", "1.0 + %d chars" % command["caret"])
            if "select" in command and widget is self.entry:
                # Selected as the user selects, the caret at the end: the window then holds
                # the primary selection.
                start, end = command["select"]
                widget.selection_range(start, end)
                widget.icursor(end)
            widget.configure(state=command.get("state", "normal"))
            self.refusing = bool(command.get("refuse"))
            self.late_ms = int(command.get("lateMs", 0))
            self.stall_ms = int(command.get("stallMs", 0))
            if command.get("clock") and self.clock is None:
                self.clock = tkinter.Label(self.root, text="")
                self.clock.pack(before=self.entry)
                self.tick()
            # Drawn before the answer, so that what comes next starts from a settled window.
            self.root.update_idletasks()
        elif command.get("cmd") == "copy":
            self.root.clipboard_clear()
            self.root.clipboard_append(command.get("text", ""))
        elif command.get("cmd") == "busy":
            # Answers first, then handles nothing for "delayMs", as a stalled main loop does.
            reply(self.state(widget))
            delay = command.get("delayMs", 0) / 1000.0
            self.root.after_idle(lambda: time.sleep(delay))
            return
        reply(self.state(widget))


TestWindow().root.mainloop()
