#!/usr/bin/python3
"""Looks at another program's windows through the accessibility bus, as a screen reader would.

Speaks the desktop helper's protocol: one JSON greeting line, then one JSON command per line
on stdin and one JSON answer per line on stdout. Every command names the program by its
process id ("pid"):

  names  {"pid"}                 the names of the elements now on screen, in tree order
  press  {"pid", "name"}         runs the first action of the on-screen button (or tab) with
                                 that name
  texts  {"pid"}                 the text of each element on screen that holds text, by name
  quit
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


# What a user presses: buttons, and the tabs of a tabbed window.
PRESSABLE = (Atspi.Role.PUSH_BUTTON, Atspi.Role.PAGE_TAB)


def reply(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def on_screen(pid):
    app = application(pid)
    if app is None:
        return []
    return [node for node in walk(app) if showing(node)]


def handle(command):
    pid = int(command.get("pid", 0))
    name = command.get("cmd")
    if name == "names":
        return {"names": [node.get_name() or "" for node in on_screen(pid)]}
    if name == "texts":
        texts = {}
        for node in on_screen(pid):
            if node.get_text_iface() is not None:
                count = Atspi.Text.get_character_count(node)
                texts[node.get_name() or ""] = Atspi.Text.get_text(node, 0, count)
        return {"texts": texts}
    if name == "press":
        for node in on_screen(pid):
            if node.get_name() == command.get("name") and \
                    node.get_role() in PRESSABLE:
                action = node.get_action_iface()
                return {"pressed": bool(action and action.do_action(0))}
        return {"pressed": False}
    return {"error": "unknown command"}


def main():
    Atspi.init()
    reply({"ready": True})
    for line in sys.stdin:
        command = json.loads(line)
        if command.get("cmd") == "quit":
            break
        try:
            reply(handle(command))
        except Exception as error:  # the caller reads the reason instead of a missing answer
            reply({"error": str(error)})


if __name__ == "__main__":
    main()
