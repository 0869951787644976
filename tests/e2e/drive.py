#!/usr/bin/python3
"""Drives the running Trawlet window as a person would.

  drive.py wait-window TITLE            wait until a top-level window with that title is mapped
  drive.py close-window TITLE           ask it to close, as the window manager's close box does
  drive.py click ROLE NAME              a real mouse click at the centre of that control
  drive.py menu NAME                    carry out the menu item NAME
  drive.py exists ROLE NAME             exit 0 when such a control is on screen
  drive.py checked ROLE NAME            exit 0 once that control shows itself checked
  drive.py count ROLE NAME              print how many such controls there are
  drive.py dump                         print the accessible tree (role | name)
  drive.py key KEY...                   give the window the keyboard, then press each key
                                        (xdotool names: F6, shift+F6, ctrl+Tab, ctrl+Next)
  drive.py focused                      print the focused control: role | name
  drive.py fields                       print each value with the label that names it, as a
                                        screen reader reads it ("Version: 4"), one a line
  drive.py selected ROLE                print the names of the selected controls of ROLE

Controls are found on the accessibility bus (the program runs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1); windows through X11.
"""
import subprocess
import sys
import time


def windows_titled(title):
    from Xlib import X, display
    d = display.Display()
    found = []
    def walk(w):
        try:
            name = w.get_wm_name()
            attrs = w.get_attributes()
        except Exception:
            return
        if name == title and attrs.map_state == X.IsViewable:
            found.append(w)
        try:
            for child in w.query_tree().children:
                walk(child)
        except Exception:
            pass
    walk(d.screen().root)
    return d, found


def wait_window(title, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        _, found = windows_titled(title)
        if found:
            return 0
        time.sleep(0.2)
    print(f'no window titled {title!r}')
    return 1


def close_window(title):
    from Xlib import X, protocol
    d, found = windows_titled(title)
    if not found:
        print(f'no window titled {title!r}')
        return 1
    w = found[0]
    protocols = d.intern_atom('WM_PROTOCOLS')
    delete = d.intern_atom('WM_DELETE_WINDOW')
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    d.flush()
    return 0


def focus_window(title):
    from Xlib import X
    d, found = windows_titled(title)
    if not found:
        print(f'no window titled {title!r}')
        return 1
    found[0].set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    return 0


def press(keys):
    if focus_window('Trawlet'):
        return 1
    for key in keys:
        subprocess.run(['xdotool', 'key', '--clearmodifiers', key], check=True)
        # Let the program take the key in before the next one or a question.
        time.sleep(0.3)
    return 0


def accessibles(cells=True):
    import pyatspi
    def walk(acc, depth=0):
        if acc is None or depth > 40:
            return
        yield acc, depth
        try:
            # A list's rows and headings: only when asked for.
            if not cells and acc.getRoleName() in ('table', 'tree table', 'tree', 'list'):
                return
            for i in range(acc.childCount):
                yield from walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            return
    desk = pyatspi.Registry.getDesktop(0)
    for i in range(desk.childCount):
        yield from walk(desk.getChildAtIndex(i))


def focused():
    import pyatspi
    end = time.time() + 5.0
    while True:
        for acc, _ in accessibles(cells=False):
            try:
                if acc.getState().contains(pyatspi.STATE_FOCUSED) and acc.getRoleName() != 'frame':
                    return f'{acc.getRoleName()} | {acc.name}'
            except Exception:
                pass
        if time.time() >= end:
            return 'nothing'
        time.sleep(0.25)


def labelled_values():
    import pyatspi
    out = []
    for acc, _ in accessibles(cells=False):
        try:
            for relation in acc.getRelationSet():
                if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                    continue
                for i in range(relation.getNTargets()):
                    out.append(f'{relation.getTarget(i).name} {acc.name}')
        except Exception:
            pass
    return out


def find_all(role, name):
    out = []
    for acc, _ in accessibles():
        try:
            if acc.getRoleName() == role and acc.name == name:
                out.append(acc)
        except Exception:
            pass
    return out


def find(role, name, timeout):
    end = time.time() + timeout
    while True:
        found = find_all(role, name)
        if found or time.time() >= end:
            return found[0] if found else None
        time.sleep(0.25)


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    cmd, args = argv[0], argv[1:]
    if cmd == 'wait-window':
        return wait_window(args[0])
    if cmd == 'close-window':
        return close_window(args[0])
    if cmd == 'dump':
        for acc, depth in accessibles():
            print('  ' * depth + f'{acc.getRoleName()} | {acc.name}')
        return 0
    if cmd == 'key':
        return press(args)
    if cmd == 'focused':
        print(focused())
        return 0
    if cmd == 'fields':
        for line in labelled_values():
            print(line)
        return 0
    if cmd == 'selected':
        import pyatspi
        for acc, _ in accessibles(cells=False):
            try:
                if acc.getRoleName() == args[0] and acc.getState().contains(pyatspi.STATE_SELECTED):
                    print(acc.name)
            except Exception:
                pass
        return 0
    if cmd == 'exists':
        return 0 if find(args[0], args[1], timeout=10.0) else 1
    if cmd == 'checked':
        import pyatspi
        end = time.time() + 10.0
        while time.time() < end:
            acc = find(args[0], args[1], timeout=1.0)
            if acc is not None and acc.getState().contains(pyatspi.STATE_CHECKED):
                return 0
            time.sleep(0.1)
        print(f'{args[0]} {args[1]!r} is not checked')
        return 1
    if cmd == 'count':
        print(len(find_all(args[0], args[1])))
        return 0
    if cmd == 'click':
        import pyatspi
        acc = find(args[0], args[1], timeout=15.0)
        if acc is None:
            print(f'no {args[0]} named {args[1]!r}')
            return 1
        x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(['xdotool', 'mousemove', '--sync', str(x + w // 2), str(y + h // 2), 'click', '1'], check=True)
        return 0
    if cmd == 'menu':
        acc = find('menu item', args[0], timeout=15.0)
        if acc is None:
            print(f'no menu item named {args[0]!r}')
            return 1
        acc.queryAction().doAction(0)
        return 0
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
