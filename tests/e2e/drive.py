#!/usr/bin/python3
"""Drives the running Trawlet window as a person would.

It acts only on the program the scenario started: TRAWLET_PID names it
(the scenario exports it once the program runs), and only the window whose
_NET_WM_PID is that pid, and that process's accessible application, are
looked at. Every wait waits for its event, up to the scenario's one limit
(E2E_DEADLINE, seconds since the epoch, set by session.sh); a wait that
runs out says which it was and what it saw last.

  drive.py wait-registry                wait until the accessibility registry answers
  drive.py wait-window                  wait until the program's window is mapped
  drive.py close-window                 ask it to close, as the window manager's close box does
  drive.py title                        print the main window's title
  drive.py sync                         wait until the program has taken in all input sent so far
  drive.py click ROLE NAME              a real mouse click at the centre of that control
  drive.py press ROLE NAME              carry out that control's own action (a button's press),
                                        with no window needed for input
  drive.py windows                      print the titles of the program's mapped windows, sorted
  drive.py extents ROLE NAME            print that control's place on the screen: x y width height
  drive.py drag X1 Y1 X2 Y2             press the left button at X1 Y1 (screen), move to X2 Y2, release
  drive.py has-state ROLE NAME STATE    print yes or no: whether that control is in STATE
                                        (checked, showing, ...: pyatspi's STATE_ names in lower case)
  drive.py description ROLE NAME        print that control's accessible description
  drive.py tooltip ROLE NAME            rest the pointer on that control and print the tooltip
                                        that shows
  drive.py rows NAME                    print the column headings and each row of the table
                                        or tree NAME, cells separated by " | "
  drive.py menu NAME                    carry out the menu item NAME
  drive.py exists ROLE NAME             wait until such a control is on screen
  drive.py checked ROLE NAME            wait until that control shows itself checked
  drive.py count ROLE NAME              print how many such controls there are
  drive.py dump                         print the accessible tree (role | name)
  drive.py shows TEXT                   wait until a line of the accessible tree holds TEXT
  drive.py key KEY...                   give the window the keyboard, then press each key
                                        (xdotool names: F6, shift+F6, ctrl+Tab, ctrl+Next)
  drive.py focused                      print the focused control: role | name
  drive.py fields                       print each value with the label that names it, as a
                                        screen reader reads it ("Version: 4"), one a line
  drive.py selected ROLE                print the names of the selected controls of ROLE
  drive.py expect WANTED COMMAND...     wait until the drive.py COMMAND prints WANTED
  drive.py series CHART                 print each series of the chart named CHART as a screen
                                        reader reads it: name | value text | value, one a line
  drive.py shot TITLE FILE              a PNG of the program's window titled TITLE

Controls are found on the accessibility bus (the program runs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1); windows and input go through X11.
"""
import io
import os
import sys
import time
from contextlib import redirect_stdout


class RanOut(Exception):
    """A wait reached the scenario's limit."""


def deadline():
    return float(os.environ.get('E2E_DEADLINE', time.time() + 60))


def wait_for(what, attempt, pause=0.05):
    """Calls attempt() until it returns (ok, seen) with ok true; raises RanOut
    with `what` and the last `seen` once the scenario's limit has passed."""
    end = deadline()
    while True:
        ok, seen = attempt()
        if ok:
            return seen
        if time.time() >= end:
            raise RanOut(f'wait ran out: {what}; last saw: {seen}')
        time.sleep(pause)


def program_pid():
    pid = os.environ.get('TRAWLET_PID')
    if not pid:
        raise RanOut('TRAWLET_PID is not set: the scenario exports the pid of the program it started')
    return int(pid)


class Screen:
    """The X side: the program's window, input through XTEST, and pings that
    tell when the program has taken in everything sent before them."""

    def __init__(self):
        from Xlib import X, display, error
        self.X = X
        self.BadWindow = error.BadWindow
        self.d = display.Display()
        self.root = self.d.screen().root
        self.wm_pid = self.d.intern_atom('_NET_WM_PID')
        self.protocols = self.d.intern_atom('WM_PROTOCOLS')
        self.ping_atom = self.d.intern_atom('_NET_WM_PING')
        self.delete = self.d.intern_atom('WM_DELETE_WINDOW')
        self.serial = 1000
        # A window that goes while it is being pinged: the wait sees it gone.
        self.d.set_error_handler(lambda error, request: None if isinstance(error, self.BadWindow) else print(error))
        # A key held while this process waits for the CPU would repeat: no
        # repeats, each press is one key.
        self.d.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        # Qt sends the answer to a ping to the root, for StructureNotify.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)

    def windows(self, pid):
        """The program's mapped top-level windows: (window, title)."""
        found = []
        for w in self.root.query_tree().children:
            try:
                owner = w.get_full_property(self.wm_pid, self.X.AnyPropertyType)
                if owner and owner.value[0] == pid and w.get_attributes().map_state == self.X.IsViewable:
                    found.append((w, w.get_wm_name()))
            except Exception:
                pass
        return found

    def window(self, pid, title='Trawlet'):
        """The main window is titled "Trawlet", or "FILE - Trawlet" while it
        shows a capture file."""
        def attempt():
            found = self.windows(pid)
            for w, name in found:
                if name == title or (title == 'Trawlet' and name and name.endswith(' - Trawlet')):
                    return True, w
            return False, f'windows of pid {pid}: {[name for _, name in found]}'
        return wait_for(f'a window titled {title!r} of pid {pid}', attempt)

    def send(self, w, atom, serial=0):
        from Xlib import protocol
        event = protocol.event.ClientMessage(window=w, client_type=self.protocols,
                                             data=(32, [atom, serial or self.X.CurrentTime, w.id, 0, 0]))
        w.send_event(event, event_mask=self.X.NoEventMask)
        self.d.flush()

    def ping(self, w):
        """Returns once the program has answered a ping sent after the input so
        far. Twice: the first answer can leave before the input read with it
        has reached the widgets; the second comes from a later turn."""
        for _ in range(2):
            self.serial += 1
            serial = self.serial
            self.send(w, self.ping_atom, serial)

            def attempt():
                while self.d.pending_events():
                    e = self.d.next_event()
                    if e.type == self.X.ClientMessage and list(e.data[1][:2]) == [self.ping_atom, serial]:
                        return True, None
                try:
                    w.get_attributes()
                except Exception:
                    return True, None  # the window is gone (a key that ended the program)
                return False, f'no answer to ping {serial} of window {w.id:#x}'
            wait_for('the window to answer a ping', attempt, pause=0.002)

    def focus(self, w):
        w.set_input_focus(self.X.RevertToParent, self.X.CurrentTime)
        self.d.sync()
        self.ping(w)

    def keys(self, w, names, each=True, wait=True):
        """Presses each key, waiting for it to be taken in before the next;
        with each false, sends them all and waits once; with wait false,
        returns before the program has them."""
        from Xlib import XK
        from Xlib.ext import xtest
        modifiers = {'ctrl': 'Control_L', 'shift': 'Shift_L', 'alt': 'Alt_L', 'super': 'Super_L'}
        for name in names:
            codes = []
            for part in name.split('+'):
                sym = XK.string_to_keysym(modifiers.get(part.lower(), part))
                code = self.d.keysym_to_keycode(sym)
                if not code:
                    raise RanOut(f'no key for {part!r} in {name!r}')
                codes.append(code)
            for code in codes:
                xtest.fake_input(self.d, self.X.KeyPress, code)
            for code in reversed(codes):
                xtest.fake_input(self.d, self.X.KeyRelease, code)
            if each:
                self.d.sync()
                self.ping(w)
        if not each:
            self.d.sync()
            if wait:
                self.ping(w)

    def outside(self, w):
        """A point of the screen off the window: right of it, below it, left
        of it or above it."""
        place = w.translate_coords(self.root, 0, 0)
        x, y = -place.x, -place.y
        size = w.get_geometry()
        screen = self.root.get_geometry()
        for px, py in ((x + size.width + 4, y), (x, y + size.height + 4), (x - 4, y), (x, y - 4)):
            if 0 <= px < screen.width and 0 <= py < screen.height:
                return px, py
        raise RanOut(f'the window covers the screen: {size.width}x{size.height} at {x},{y}')

    def point(self, w, x, y):
        """The pointer moved to X Y (screen), no button held; returns once the
        program has taken the move in."""
        from Xlib.ext import xtest
        xtest.fake_input(self.d, self.X.MotionNotify, x=x, y=y)
        self.d.sync()
        self.ping(w)

    def drag(self, w, x1, y1, x2, y2):
        """The left button held from one point to another, in steps as a hand
        moves it; returns once the program has taken the release in."""
        from Xlib.ext import xtest
        xtest.fake_input(self.d, self.X.MotionNotify, x=x1, y=y1)
        xtest.fake_input(self.d, self.X.ButtonPress, 1)
        self.d.sync()
        self.ping(w)
        steps = 8
        for i in range(1, steps + 1):
            xtest.fake_input(self.d, self.X.MotionNotify, x=x1 + (x2 - x1) * i // steps, y=y1 + (y2 - y1) * i // steps)
            self.d.sync()
            self.ping(w)
        xtest.fake_input(self.d, self.X.ButtonRelease, 1)
        self.d.sync()
        self.ping(w)

    def click(self, w, x, y, button=1, wait=True):
        """A click; with wait false, returns before the program has it."""
        from Xlib.ext import xtest
        xtest.fake_input(self.d, self.X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.d, self.X.ButtonPress, button)
        xtest.fake_input(self.d, self.X.ButtonRelease, button)
        self.d.sync()
        if wait:
            self.ping(w)


def clipboard(screen):
    """The clipboard's text, asked of its owner as a paste would."""
    X = screen.X
    d = screen.d
    owner = d.get_selection_owner(d.intern_atom('CLIPBOARD'))
    if owner == X.NONE:
        return None
    target = d.intern_atom('UTF8_STRING')
    into = d.intern_atom('TRAWLET_E2E_PASTE')
    w = screen.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    try:
        w.convert_selection(d.intern_atom('CLIPBOARD'), target, into, X.CurrentTime)
        d.flush()

        def attempt():
            while d.pending_events():
                e = d.next_event()
                if e.type == X.SelectionNotify and e.requestor == w:
                    return True, e.property
            return False, 'no answer from the clipboard owner'
        if wait_for('the clipboard text', attempt, pause=0.002) == X.NONE:
            return None
        value = w.get_full_property(into, X.AnyPropertyType)
        return None if value is None else bytes(value.value).decode('utf-8', 'replace')
    finally:
        w.destroy()
        d.flush()


def application(pid):
    """The accessible application of the program."""
    import pyatspi

    def attempt():
        desk = pyatspi.Registry.getDesktop(0)
        names = []
        for i in range(desk.childCount):
            app = desk.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return True, app
                names.append(f'{app.name} (pid {app.get_process_id()})')
            except Exception as e:
                names.append(repr(e))
        return False, f'applications on the bus: {names}'
    return wait_for(f'the accessible application of pid {pid}', attempt, pause=0.1)


def accessibles(root, cells=True):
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
    yield from walk(root)


def tree_lines(app):
    return [f'{acc.getRoleName()} | {acc.name}' for acc, _ in accessibles(app)]


def focused(app):
    import pyatspi
    for acc, _ in accessibles(app, cells=False):
        try:
            if acc.getState().contains(pyatspi.STATE_FOCUSED) and acc.getRoleName() != 'frame':
                return f'{acc.getRoleName()} | {acc.name}'
        except Exception:
            pass
    return 'nothing'


def labelled_values(app):
    import pyatspi
    out = []
    for acc, _ in accessibles(app, cells=False):
        try:
            for relation in acc.getRelationSet():
                if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                    continue
                for i in range(relation.getNTargets()):
                    out.append(f'{relation.getTarget(i).name} {acc.name}')
        except Exception:
            pass
    return out


def find_all(app, role, name, cells=True):
    out = []
    for acc, _ in accessibles(app, cells):
        try:
            if acc.getRoleName() == role and acc.name == name:
                out.append(acc)
        except Exception:
            pass
    return out


def find(app, role, name):
    def attempt():
        found = find_all(app, role, name)
        return bool(found), found[0] if found else f'no {role} named {name!r}'
    return wait_for(f'a {role} named {name!r}', attempt, pause=0.1)


def find_chart(app, name):
    """A chart, looked for outside the lists' rows (a flood fills them)."""
    def attempt():
        found = find_all(app, 'chart', name, cells=False)
        return bool(found), found[0] if found else f'no chart named {name!r}'
    return wait_for(f'a chart named {name!r}', attempt, pause=0.1)


def find_list(app, name):
    """A table or tree named NAME (a list of rows)."""
    def attempt():
        for role in ('tree', 'table', 'tree table'):
            found = find_all(app, role, name, cells=False)
            if found:
                return True, found[0]
        return False, f'no table or tree named {name!r}'
    return wait_for(f'a list named {name!r}', attempt, pause=0.1)


def headings(table):
    t = table.queryTable()
    return [t.getColumnHeader(c).name for c in range(t.nColumns)]


def rows_of(table, columns=None):
    """Each row of a list as a screen reader reads it: a dict of the cells'
    text by column heading, of the headings in `columns` only when given."""
    t = table.queryTable()
    names = headings(table)
    wanted = [(c, h) for c, h in enumerate(names) if columns is None or h in columns]
    missing = set(columns or ()) - set(names)
    if missing:
        raise RanOut(f'no column {sorted(missing)} among {names}')
    return [{h: t.getAccessibleAt(r, c).name for c, h in wanted} for r in range(t.nRows)]


def shown_tool_tip(app):
    """The text of the tooltip on show, or None."""
    import pyatspi
    for i in range(app.childCount):
        try:
            acc = app.getChildAtIndex(i)
            if acc.getRoleName() == 'tool tip' and acc.getState().contains(pyatspi.STATE_SHOWING):
                return acc.name
        except Exception:
            pass
    return None


def tool_tip(screen, window, app, acc):
    """The tooltip that shows when the pointer rests on a control: the
    pointer leaves the window first, so that a tooltip shown before goes."""
    import pyatspi
    screen.focus(window)  # tooltips show for the active window
    screen.point(window, *screen.outside(window))
    wait_for('a tooltip shown before to go', lambda: (shown_tool_tip(app) is None, shown_tool_tip(app)))
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # In two steps: a move to where the program last saw the pointer (before
    # it left) is no move to it.
    screen.point(window, x + w // 2 - 1, y + h // 2)
    screen.point(window, x + w // 2, y + h // 2)

    def attempt():
        text = shown_tool_tip(app)
        return text is not None, text
    return wait_for(f'a tooltip over {acc.getRoleName()} {acc.name!r}', attempt, pause=0.1)


def series(app, chart_name):
    """The series of a chart: (name, value text, value) each."""
    return chart_series(find_chart(app, chart_name))


def chart_series(chart):
    """The series of a chart found already."""
    out = []
    for i in range(chart.childCount):
        child = chart.getChildAtIndex(i)
        try:
            value = child.queryValue().currentValue
        except NotImplementedError:
            value = None
        out.append((child.name, child.description, value))
    return out


def wait_registry():
    """The accessibility bus up and its registry answering. Asked afresh each
    time with dbus-send: a library that found no bus keeps to that."""
    import subprocess

    def ask(*command):
        done = subprocess.run(['dbus-send', '--print-reply', *command], capture_output=True, text=True)
        return done.returncode == 0, (done.stdout + done.stderr).strip()

    def attempt():
        ok, said = ask('--session', '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus.GetAddress')
        if not ok:
            return False, f'no accessibility bus: {said}'
        address = said.split('"')[1]
        ok, said = ask(f'--bus={address}', '--dest=org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root',
                       'org.freedesktop.DBus.Properties.Get', 'string:org.a11y.atspi.Accessible',
                       'string:ChildCount')
        return ok, f'no registry: {said}'
    wait_for('the accessibility registry', attempt, pause=0.1)


def run(cmd, args):
    """One command; returns the exit status."""
    import pyatspi
    if cmd == 'wait-registry':
        wait_registry()
        return 0
    pid = program_pid()
    screen = Screen()
    if cmd == 'wait-window':
        screen.window(pid)
        return 0
    if cmd == 'drag':
        x1, y1, x2, y2 = (int(a) for a in args[:4])
        screen.drag(screen.window(pid), x1, y1, x2, y2)
        return 0
    if cmd == 'windows':
        print('\n'.join(sorted(title or '' for _, title in screen.windows(pid))))
        return 0
    if cmd == 'title':
        print(screen.window(pid).get_wm_name())
        return 0
    if cmd == 'shot':
        import subprocess
        w = screen.window(pid, args[0])
        screen.ping(w)
        subprocess.run(['import', '-window', hex(w.id), args[1]], check=True)
        return 0
    if cmd == 'close-window':
        screen.send(screen.window(pid), screen.delete)
        return 0
    if cmd == 'sync':
        screen.ping(screen.window(pid))
        return 0
    if cmd == 'key':
        w = screen.window(pid)
        screen.focus(w)
        screen.keys(w, args)
        return 0
    app = application(pid)
    if cmd == 'dump':
        print('\n'.join('  ' * depth + f'{acc.getRoleName()} | {acc.name}' for acc, depth in accessibles(app)))
        return 0
    if cmd == 'shows':
        wait_for(f'a line of the accessible tree holding {args[0]!r}',
                 lambda: (any(args[0] in line for line in tree_lines(app)), 'the tree without it'), pause=0.2)
        return 0
    if cmd == 'focused':
        print(focused(app))
        return 0
    if cmd == 'fields':
        print('\n'.join(labelled_values(app)))
        return 0
    if cmd == 'selected':
        for acc, _ in accessibles(app, cells=False):
            try:
                if acc.getRoleName() == args[0] and acc.getState().contains(pyatspi.STATE_SELECTED):
                    print(acc.name)
            except Exception:
                pass
        return 0
    if cmd == 'exists':
        find(app, args[0], args[1])
        return 0
    if cmd == 'checked':
        def attempt():
            found = find_all(app, args[0], args[1])
            if found and found[0].getState().contains(pyatspi.STATE_CHECKED):
                return True, None
            return False, 'not checked' if found else 'not there'
        wait_for(f'{args[0]} {args[1]!r} checked', attempt, pause=0.1)
        return 0
    if cmd == 'series':
        for name, text, value in series(app, args[0]):
            print(f'{name} | {text} | {value:g}' if value is not None else f'{name} | {text} |')
        return 0
    if cmd == 'count':
        print(len(find_all(app, args[0], args[1])))
        return 0
    if cmd == 'click':
        acc = find(app, args[0], args[1])
        x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        screen.click(screen.window(pid), x + w // 2, y + h // 2)
        return 0
    if cmd == 'menu':
        find(app, 'menu item', args[0]).queryAction().doAction(0)
        return 0
    if cmd == 'press':
        find(app, args[0], args[1]).queryAction().doAction(0)
        return 0
    if cmd == 'extents':
        x, y, w, h = find(app, args[0], args[1]).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(x, y, w, h)
        return 0
    if cmd == 'has-state':
        state = getattr(pyatspi, 'STATE_' + args[2].upper())
        print('yes' if find(app, args[0], args[1]).getState().contains(state) else 'no')
        return 0
    if cmd == 'tooltip':
        print(tool_tip(screen, screen.window(pid), app, find(app, args[0], args[1])))
        return 0
    if cmd == 'rows':
        table = find_list(app, args[0])
        print(' | '.join(headings(table)))
        for row in rows_of(table):
            print(' | '.join(row.values()))
        return 0
    if cmd == 'description':
        print(find(app, args[0], args[1]).description)
        return 0
    if cmd == 'expect':
        wanted, inner = args[0], args[1:]

        def attempt():
            out = io.StringIO()
            with redirect_stdout(out):
                run(inner[0], inner[1:])
            got = out.getvalue().rstrip('\n')
            return got == wanted, f'[{got}]'
        wait_for(f'{" ".join(inner)} to print [{wanted}]', attempt, pause=0.1)
        return 0
    print(__doc__)
    return 2


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    try:
        return run(argv[0], argv[1:])
    except RanOut as e:
        print(f'drive.py {" ".join(argv)}: {e}')
        return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
