# One window with one single-line field in the toolkit named first on the command line ("gtk3",
# "gtk4", "qt5" or "qt6"), holding the text named second with the caret at its end and the
# focus, titled "Pemroy <toolkit> field", for the tests that write into fields of every toolkit
# through the accessibility bus. It greets the test with one JSON line once its window is active
# (or soon, when it never gets the focus) and ends at "quit" or when its standard input closes;
# the field is read through the accessibility bus, so it takes no other command.
#
# Run with Debian's python3 (python3-gi with gir1.2-gtk-3.0 or gir1.2-gtk-4.0, python3-pyqt5,
# python3-pyqt6). A Qt toolkit shows its widgets on the bus with QT_LINUX_ACCESSIBILITY_ALWAYS_ON.

import json
import os
import sys
import threading
import time

TOOLKIT = sys.argv[1]
TEXT = sys.argv[2]
TITLE = "Pemroy %s field" % TOOLKIT


def end_with_input():
    # The field is read through the bus: "quit", or the closing of standard input, ends it.
    for line in sys.stdin:
        if "quit" in line:
            break
    os._exit(0)


class Greeting:
    def __init__(self, is_active):
        self.is_active = is_active
        self.started = time.monotonic()
        self.greeted = False

    def tick(self):
        # A loaded machine takes longer to hand the focus over; the test says how much.
        patience = 3 * float(os.environ.get("PEMROY_TEST_TIME_FACTOR", "1"))
        active = self.is_active()
        if not self.greeted and (active or time.monotonic() - self.started > patience):
            self.greeted = True
            sys.stdout.write(json.dumps({"active": active, "pid": os.getpid()}) + "\n")
            sys.stdout.flush()
        return not self.greeted


def run_gtk(version):
    import gi

    gi.require_version("Gtk", version)
    from gi.repository import GLib, Gtk

    entry = Gtk.Entry()
    entry.set_text(TEXT)
    if version == "3.0":
        window = Gtk.Window(title=TITLE)
        window.add(entry)
        window.connect("destroy", Gtk.main_quit)
        window.set_default_size(320, 60)
        window.show_all()
    else:
        window = Gtk.Window(title=TITLE)
        window.set_child(entry)
        window.set_default_size(320, 60)
        window.present()
    entry.grab_focus()
    entry.set_position(-1)
    greeting = Greeting(window.is_active)
    GLib.timeout_add(10, greeting.tick)
    if version == "3.0":
        Gtk.main()
    else:
        loop = GLib.MainLoop()
        window.connect("close-request", lambda *_: loop.quit())
        loop.run()


def run_qt(version):
    if version == 5:
        from PyQt5.QtCore import QTimer
        from PyQt5.QtWidgets import QApplication, QLineEdit, QVBoxLayout, QWidget
    else:
        from PyQt6.QtCore import QTimer
        from PyQt6.QtWidgets import QApplication, QLineEdit, QVBoxLayout, QWidget

    application = QApplication(sys.argv[:1])
    # The field inside a window, as in any program: a window that is a field itself is its own
    # focus, which no search below the window finds.
    window = QWidget()
    window.setWindowTitle(TITLE)
    field = QLineEdit(TEXT, window)
    QVBoxLayout(window).addWidget(field)
    window.resize(320, 60)
    window.show()
    window.activateWindow()
    field.setFocus()
    field.end(False)
    greeting = Greeting(window.isActiveWindow)
    timer = QTimer()
    timer.timeout.connect(lambda: greeting.tick() or timer.stop())
    timer.start(10)
    application.exec() if version == 6 else application.exec_()


threading.Thread(target=end_with_input, daemon=True).start()
if TOOLKIT in ("gtk3", "gtk4"):
    run_gtk("3.0" if TOOLKIT == "gtk3" else "4.0")
elif TOOLKIT in ("qt5", "qt6"):
    run_qt(5 if TOOLKIT == "qt5" else 6)
else:
    sys.stderr.write("usage: toolkit_field_window.py gtk3|gtk4|qt5|qt6 TEXT\n")
    sys.exit(2)
