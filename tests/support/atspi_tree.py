#!/usr/bin/python3
"""Reads an application's accessibility tree over AT-SPI, as a screen reader does.

    atspi_tree.py tree PID                  one line per object, depth first
    atspi_tree.py do PID ROLE NAME ACTION   carries out an action of the first showing match
    atspi_tree.py text PID ROLE NAME TEXT   sets the text of the first showing match through
                                            its editable-text interface
    atspi_tree.py edit PID ROLE NAME copy   copies all the text of the first showing match to
                                            the clipboard through its editable-text interface
    atspi_tree.py edit PID ROLE NAME paste  pastes the clipboard at the start of its text,
                                            likewise
    atspi_tree.py read PID ROLE NAME        writes the text of the first showing match, read
                                            through its text interface
    atspi_tree.py listen                    listens to every object event on the bus (text
                                            changes, caret moves, selections, property and
                                            state changes) of any application; writes READY
                                            once it listens, then one line per event

A tree line holds, separated by tabs: depth, role, name, description, x, y, width, height,
the states (comma-separated), the action names (comma-separated) and the names of the
objects that label it (its labelled-by relation, comma-separated). Tabs and line breaks
inside texts become blanks. An application that has not joined the bus yet gives no lines.
An event line holds, separated by tabs: EVENT, the event's type
("object:text-changed:insert"), the process id of its application, the role and name of its
source, its two details (for a text change: where, and how many characters) and its data (the
text inserted or deleted, a new name or value), cleaned as the tree's texts are.

Exit status: 0 done, 2 usage, 3 no such object, 4 no such action, no editable text or no
text, 5 the
action failed, 6 an object went away while the tree was read (a window opening or closing):
read again.
"""
import sys
import warnings

warnings.filterwarnings("ignore")

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Reading an object of a window that closes meanwhile fails with this status; the caller reads
# again, so a tree that never settles still fails its wait.
TREE_CHANGED = 6


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ").replace("\r", " ")


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0):
    yield depth, node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    return [Atspi.StateType(s).value_nick for s in node.get_state_set().get_states()]


def actions(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def extents(node):
    if node.get_component_iface() is None:
        return (0, 0, 0, 0)
    r = node.get_extents(Atspi.CoordType.SCREEN)
    return (r.x, r.y, r.width, r.height)


def labels(node):
    names = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                names.append(clean(relation.get_target(i).get_name()).replace(",", " "))
    return names


def line(depth, node):
    fields = [str(depth), node.get_role_name(), clean(node.get_name()),
              clean(node.get_description())]
    fields += [str(v) for v in extents(node)]
    fields += [",".join(states(node)), ",".join(actions(node)), ",".join(labels(node))]
    return "\t".join(fields)


def find(pid, role, name):
    app = application(int(pid))
    for _, node in walk(app) if app is not None else []:
        if (node.get_role_name() == role and clean(node.get_name()) == name
                and "showing" in states(node)):
            return node
    return None


def data_text(data):
    if isinstance(data, str):
        return clean(data)
    if isinstance(data, (int, float)) and not isinstance(data, bool):
        return str(data)
    return ""


def heard(event):
    try:
        source = event.source
        fields = ["EVENT", event.type, str(source.get_process_id()), source.get_role_name(),
                  clean(source.get_name())]
    except GLib.Error:
        return  # its source went away before it could be read
    fields += [str(event.detail1), str(event.detail2), data_text(event.any_data)]
    print("\t".join(fields), flush=True)


def listen():
    listener = Atspi.EventListener.new(heard)
    # Every object event: a program that starts later learns of it as it joins the bus.
    listener.register("object:")
    print("READY", flush=True)
    Atspi.event_main()
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "listen":
        return listen()
    if len(argv) == 3 and argv[1] == "tree":
        app = application(int(argv[2]))
        if app is not None:
            print("\n".join(line(d, n) for d, n in walk(app)))
        return 0
    if len(argv) == 5 and argv[1] == "read":
        node = find(argv[2], argv[3], argv[4])
        if node is None:
            print("no showing %s named %r" % (argv[3], argv[4]), file=sys.stderr)
            return 3
        if node.get_text_iface() is None:
            print("%s named %r has no text" % (argv[3], argv[4]), file=sys.stderr)
            return 4
        sys.stdout.write(node.get_text_iface().get_text(0, -1))
        return 0
    if len(argv) == 6 and argv[1] in ("do", "text", "edit"):
        _, command, pid, role, name, value = argv
        node = find(pid, role, name)
        if node is None:
            print("no showing %s named %r" % (role, name), file=sys.stderr)
            return 3
        if command == "text":
            editable = node.get_editable_text_iface()
            if editable is None:
                print("%s named %r has no editable text" % (role, name), file=sys.stderr)
                return 4
            return 0 if editable.set_text_contents(value) else 5
        if command == "edit":
            editable = node.get_editable_text_iface()
            if editable is None or value not in ("copy", "paste"):
                print("%s named %r cannot %s" % (role, name, value), file=sys.stderr)
                return 4
            done = editable.copy_text(0, -1) if value == "copy" else editable.paste_text(0)
            return 0 if done else 5
        names = actions(node)
        if value not in names:
            print("no action %r, only %s" % (value, names), file=sys.stderr)
            return 4
        return 0 if node.get_action_iface().do_action(names.index(value)) else 5
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    Atspi.set_timeout(5000, 15000)
    try:
        sys.exit(main(sys.argv))
    except GLib.Error as error:
        print("the tree changed while it was read: %s" % error.message, file=sys.stderr)
        sys.exit(TREE_CHANGED)
