#!/usr/bin/python3
"""capture_rate_window: the real Trawlet window beside tcpdump and dumpcap on
one loopback flood, in a network namespace of its own, on a virtual X
screen (xcb, no window manager).

  capture_rate_window.py [--rates 1000,20000,100000,300000] [--seconds 3]
                         [--packets 15000] [--runs 3] [--stall MS] [--log]
                         [--graph no|yes|both] [--build DIR]

For each rate and run it starts Trawlet, `tcpdump -i lo inbound` and
`dumpcap -i lo -f inbound` (with --log: Trawlet's packet log ticked through
the accessibility bus, `tcpdump -w FILE` and `tshark -V > FILE`), sends the
flood, and reports per tool:

  taken, dropped  the kernel's own counters for the tool's packet sockets
                  (PACKET_STATISTICS, read through a duplicate of each
                  socket made with pidfd_getfd just before the tool stops)
  cpu/M           CPU seconds per million taken, from the flood's start to
                  half a second after its end: the scheduler's own run time
                  of every thread (/proc/PID/task/TID/schedstat, in
                  nanoseconds), so that a tool that wakes a few times a
                  second does not read as zero in clock ticks
  helper          the capture helper's share of Trawlet's CPU (its reading
                  of the ring and writing of the blocks to the window)
  gui             Trawlet's main thread's CPU over the same span, in % of
                  a core
  loop            the worst round trip of _NET_WM_PING to Trawlet's window
                  during the flood: the X server hands the ping to the
                  window thread's event loop, which answers it

A flood lasts --seconds, or longer at low rates: long enough to carry
--packets datagrams (15 s at 1,000/s by default).

--graph yes opens View > Traffic Graph (Ctrl+G, pressed through XTEST) before
the flood and keeps it on show; --graph both measures each run twice, the
graph closed and then shown, one after the other, and gives the window
thread's share of each and their ratio per run.

--stall MS freezes every tool with SIGSTOP for MS milliseconds a third of
the way into the flood. Closes Trawlet as a window manager would
(WM_DELETE_WINDOW) and notes when it did not end. Ratios are given as
min/median/max over the runs. Root only.
"""
import argparse
import ctypes
import os
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FLOOD_PORT = 40123
SOL_PACKET = 263
PACKET_STATISTICS = 6
SYS_PIDFD_GETFD = 438
CLOCK_TICKS = os.sysconf('SC_CLK_TCK')

libc = ctypes.CDLL(None, use_errno=True)


def cpu_seconds(path):
    """utime+stime of /proc/.../stat, in seconds (clock ticks)."""
    try:
        with open(path) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    except OSError:
        return 0.0


def thread_cpu(pid, tid):
    """A thread's run time in seconds, to the nanosecond where the kernel
    keeps schedstat, else in clock ticks."""
    try:
        with open(f'/proc/{pid}/task/{tid}/schedstat') as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return cpu_seconds(f'/proc/{pid}/task/{tid}/stat')


def process_cpu(pid):
    """Run time of every live thread of a process, in seconds. A thread
    that ends between two readings takes its time along: none of the tools
    ends one during a flood."""
    try:
        tasks = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return 0.0
    return sum(thread_cpu(pid, tid) for tid in tasks)


def tree(pid):
    """pid and its descendants."""
    out = [pid]
    try:
        for task in os.listdir(f'/proc/{pid}/task'):
            with open(f'/proc/{pid}/task/{task}/children') as f:
                for child in f.read().split():
                    out += tree(int(child))
    except OSError:
        pass
    return out


def tree_cpu(pid):
    return sum(process_cpu(p) for p in tree(pid))


def packet_socket_inodes():
    inodes = set()
    with open('/proc/net/packet') as f:
        next(f)
        for line in f:
            inodes.add(line.split()[-1])
    return inodes


def packet_sockets(pid):
    """How many packet sockets the process tree holds."""
    wanted = packet_socket_inodes()
    found = set()
    for p in tree(pid):
        try:
            for fd in os.listdir(f'/proc/{p}/fd'):
                link = os.readlink(f'/proc/{p}/fd/{fd}')
                if link.startswith('socket:[') and link[8:-1] in wanted:
                    found.add(link[8:-1])
        except OSError:
            pass
    return len(found)


def kernel_counts(pid):
    """(taken, dropped) summed over the packet sockets the process tree
    holds, each socket once. Reading resets the kernel's counters."""
    wanted = packet_socket_inodes()
    seen = set()
    taken = dropped = 0
    for p in tree(pid):
        try:
            fds = os.listdir(f'/proc/{p}/fd')
        except OSError:
            continue
        pidfd = None
        for fd in fds:
            try:
                link = os.readlink(f'/proc/{p}/fd/{fd}')
            except OSError:
                continue
            if not link.startswith('socket:['):
                continue
            inode = link[8:-1]
            if inode not in wanted or inode in seen:
                continue
            if pidfd is None:
                pidfd = os.pidfd_open(p)
            dup = libc.syscall(SYS_PIDFD_GETFD, pidfd, int(fd), 0)
            if dup < 0:
                continue
            seen.add(inode)
            buf = ctypes.create_string_buffer(12)
            length = ctypes.c_uint32(12)
            if libc.getsockopt(dup, SOL_PACKET, PACKET_STATISTICS, buf, ctypes.byref(length)) == 0:
                packets, drops = struct.unpack_from('II', buf.raw)
                taken += packets - drops  # the kernel counts drops among packets
                dropped += drops
            os.close(dup)
        if pidfd is not None:
            os.close(pidfd)
    return taken, dropped


class Window:
    """Trawlet's top-level window, through X."""

    def __init__(self):
        from Xlib import display
        self.d = display.Display()
        self.window = None

    def find(self, pid, title='Trawlet', timeout=20.0):
        """The mapped window of process pid: the last run's may linger."""
        from Xlib import X
        wm_pid = self.d.intern_atom('_NET_WM_PID')
        end = time.time() + timeout
        while time.time() < end:
            for w in self.d.screen().root.query_tree().children:
                try:
                    owner = w.get_full_property(wm_pid, X.AnyPropertyType)
                    if (w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable
                            and owner and owner.value[0] == pid):
                        self.window = w
                        return True
                except Exception:
                    pass
            time.sleep(0.1)
        return False

    def key(self, name):
        """Gives the window the keyboard and presses NAME (ctrl+g)."""
        from Xlib import X, XK
        from Xlib.ext import xtest
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym({'ctrl': 'Control_L'}.get(part, part)))
                 for part in name.split('+')]
        for code in codes:
            xtest.fake_input(self.d, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def close(self):
        from Xlib import X, protocol
        protocols = self.d.intern_atom('WM_PROTOCOLS')
        delete = self.d.intern_atom('WM_DELETE_WINDOW')
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.d.flush()


class PingProbe(threading.Thread):
    """Pings the window every 10 ms while running; keeps the worst round trip."""

    def __init__(self, window_id):
        super().__init__(daemon=True)
        from Xlib import display, X
        self.d = display.Display()
        self.root = self.d.screen().root
        # Qt sends the answer to the root for StructureNotify or SubstructureRedirect.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.window = self.d.create_resource_object('window', window_id)
        self.protocols = self.d.intern_atom('WM_PROTOCOLS')
        self.ping = self.d.intern_atom('_NET_WM_PING')
        self.stop = threading.Event()
        self.measuring = threading.Event()
        self.worst = 0.0
        self.answered = 0

    def run(self):
        from Xlib import X, protocol
        serial = 1
        while not self.stop.is_set():
            serial += 1
            event = protocol.event.ClientMessage(window=self.window, client_type=self.protocols,
                                                 data=(32, [self.ping, serial, self.window.id, 0, 0]))
            sent = time.monotonic()
            self.window.send_event(event, event_mask=X.NoEventMask)
            self.d.flush()
            answered = False
            while not answered and not self.stop.is_set():
                while self.d.pending_events():
                    e = self.d.next_event()
                    if e.type == X.ClientMessage and e.data[1][1] == serial:
                        answered = True
                if not answered:
                    time.sleep(0.0005)
            if answered:
                self.answered += 1
                if self.measuring.is_set():
                    self.worst = max(self.worst, time.monotonic() - sent)
            time.sleep(0.01)


def start_x(log):
    # Xvfb picks a free display and names it: a number picked here could be
    # one another session holds, and both would then share one screen.
    names, given = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(given), '-screen', '0', '1280x900x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(given,))
    os.close(given)
    with os.fdopen(names) as reader:
        number = reader.readline().strip()
    if not number:
        raise SystemExit('Xvfb did not start')
    os.environ['DISPLAY'] = f':{number}'
    runtime = tempfile.mkdtemp(prefix='trawlet-bench-runtime-')
    os.environ['XDG_RUNTIME_DIR'] = runtime
    for _ in range(50):
        if subprocess.run(['xdpyinfo'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    helpers = [xvfb]
    if log:
        helpers.append(subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        os.environ['QT_LINUX_ACCESSIBILITY_ALWAYS_ON'] = '1'
    return helpers


def flood_seconds(args, rate):
    return max(args.seconds, args.packets / rate)


def one_run(args, rate, work, graph=False):
    seconds = flood_seconds(args, rate)
    count = int(rate * seconds)
    env = dict(os.environ)
    trawlet = subprocess.Popen([args.trawlet], cwd=work, env=env,
                               stdout=open(os.path.join(work, 'trawlet.out'), 'w'), stderr=subprocess.STDOUT)
    window = Window()
    if not window.find(trawlet.pid):
        trawlet.kill()
        raise RuntimeError('no Trawlet window')
    if graph:
        window.key('ctrl+g')
        if not Window().find(trawlet.pid, title='Trawlet Traffic Graph'):
            trawlet.kill()
            raise RuntimeError('View > Traffic Graph did not open')
    if args.log:
        drive = os.path.join(ROOT, 'tests', 'e2e', 'drive.py')
        subprocess.run([drive, 'click', 'check box', 'Enable Packet Logging'], check=True)
        subprocess.run([drive, 'checked', 'check box', 'Enable Packet Logging'], check=True)
        tcpdump = subprocess.Popen(['tcpdump', '-i', 'lo', '-n', '-w', os.path.join(work, 'tcpdump.pcap'), 'inbound'],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dumpcap = subprocess.Popen(['tshark', '-i', 'lo', '-n', '-f', 'inbound', '-V'],
                                   stdout=open(os.path.join(work, 'tshark.txt'), 'w'), stderr=subprocess.DEVNULL)
    else:
        tcpdump = subprocess.Popen(['tcpdump', '-i', 'lo', '-n', '-w', '/dev/null', 'inbound'],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dumpcap = subprocess.Popen(['dumpcap', '-q', '-i', 'lo', '-f', 'inbound', '-w', '/dev/null'],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tools = {'trawlet': trawlet, 'tcpdump': tcpdump, 'dumpcap': dumpcap}
    # Every tool captures before the flood starts (tshark takes a while).
    end = time.time() + 30
    while time.time() < end and not all(packet_sockets(p.pid) for p in tools.values()):
        time.sleep(0.1)
    time.sleep(1.0)
    for name, proc in tools.items():
        kernel_counts(proc.pid)  # zero the counters: only the flood counts

    probe = PingProbe(window.window.id)
    probe.start()
    time.sleep(0.2)
    cpu0 = {name: tree_cpu(p.pid) for name, p in tools.items()}
    gui0 = thread_cpu(trawlet.pid, trawlet.pid)
    # The capture helper: the window's one child; its share is in trawlet's.
    helpers = [p for p in tree(trawlet.pid) if p != trawlet.pid]
    helper0 = sum(process_cpu(p) for p in helpers)
    wall0 = time.monotonic()
    probe.measuring.set()
    sender = subprocess.Popen([args.sender, str(count), '64', str(rate)], stdout=subprocess.PIPE, text=True)
    if args.stall:
        time.sleep(seconds / 3)
        for p in tools.values():
            for q in tree(p.pid):
                os.kill(q, signal.SIGSTOP)
        time.sleep(args.stall / 1000)
        for p in tools.values():
            for q in tree(p.pid):
                os.kill(q, signal.SIGCONT)
    out, _ = sender.communicate()
    sent = int(out.split()[1])
    time.sleep(0.5)
    probe.measuring.clear()
    wall = time.monotonic() - wall0
    cpu = {name: tree_cpu(p.pid) - cpu0[name] for name, p in tools.items()}
    gui = thread_cpu(trawlet.pid, trawlet.pid) - gui0
    helper = sum(process_cpu(p) for p in helpers) - helper0
    time.sleep(1.0)  # the tail: tcpdump's block timeout is a second
    counts = {name: kernel_counts(p.pid) for name, p in tools.items()}
    probe.stop.set()
    probe.join()

    for p in (tcpdump, dumpcap):
        p.send_signal(signal.SIGINT)
    # As the window manager's close box: the program must end by itself.
    closed_at = time.monotonic()
    window.close()
    try:
        trawlet.wait(timeout=15)
        closed = time.monotonic() - closed_at
    except subprocess.TimeoutExpired:
        closed = None
        trawlet.kill()
        trawlet.wait()
    for p in (tcpdump, dumpcap):
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    return {
        'sent': sent, 'counts': counts, 'cpu': cpu, 'helper': helper, 'gui': gui / wall, 'wall': wall,
        'loop': probe.worst, 'pings': probe.answered, 'closed': closed,
    }


def spread(values):
    values = sorted(values)
    return f'{values[0]:.3g}/{statistics.median(values):.3g}/{values[-1]:.3g}'


def report(rate, runs):
    print(f'\n== {rate}/s, {len(runs)} runs (min/median/max where three numbers)')
    for i, r in enumerate(runs, 1):
        parts = []
        for name in ('trawlet', 'tcpdump', 'dumpcap'):
            taken, dropped = r['counts'][name]
            per_m = r['cpu'][name] / (taken / 1e6) if taken else float('nan')
            parts.append(f'{name} {taken} taken {dropped} dropped {per_m:.2f} cpu-s/M')
        closed = f"closed in {r['closed']:.2f} s" if r['closed'] is not None else 'DID NOT CLOSE'
        print(f"run {i}: sent {r['sent']}; " + '; '.join(parts) +
              f"; gui {100 * r['gui']:.1f} %; loop {1000 * r['loop']:.1f} ms ({r['pings']} pings); {closed}")

    def ratio(fn):
        return spread([fn(r) for r in runs])

    def taken(r, name):
        return r['counts'][name][0]

    def per_m(r, name):
        return r['cpu'][name] / (taken(r, name) / 1e6) if taken(r, name) else float('inf')

    def over(a, b):
        # A peer that used no CPU at all shows as inf.
        return a / b if b else float('inf')

    print(f"taken  trawlet/tcpdump {ratio(lambda r: taken(r, 'trawlet') / max(1, taken(r, 'tcpdump')))}"
          f"   trawlet/dumpcap {ratio(lambda r: taken(r, 'trawlet') / max(1, taken(r, 'dumpcap')))}")
    print(f"drops  trawlet {ratio(lambda r: r['counts']['trawlet'][1])}"
          f"   tcpdump {ratio(lambda r: r['counts']['tcpdump'][1])}"
          f"   dumpcap {ratio(lambda r: r['counts']['dumpcap'][1])}")
    print(f"cpu/M  trawlet {ratio(lambda r: per_m(r, 'trawlet'))}   tcpdump {ratio(lambda r: per_m(r, 'tcpdump'))}"
          f"   dumpcap {ratio(lambda r: per_m(r, 'dumpcap'))}"
          f"   trawlet/dumpcap {ratio(lambda r: over(per_m(r, 'trawlet'), per_m(r, 'dumpcap')))}")
    print(f"helper {ratio(lambda r: r['helper'] / (taken(r, 'trawlet') / 1e6) if taken(r, 'trawlet') else 0)}"
          f" cpu-s/M (in trawlet's)   helper/dumpcap "
          f"{ratio(lambda r: over(r['helper'] / max(1e-9, taken(r, 'trawlet') / 1e6), per_m(r, 'dumpcap')))}")
    print(f"gui    {ratio(lambda r: 100 * r['gui'])} % of a core   worst loop delay "
          f"{ratio(lambda r: 1000 * r['loop'])} ms")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--rates', default='1000,20000,100000,300000')
    parser.add_argument('--seconds', type=float, default=3.0)
    parser.add_argument('--packets', type=int, default=15000,
                        help='a flood lasts at least as long as this many datagrams take')
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--stall', type=int, default=0, metavar='MS')
    parser.add_argument('--log', action='store_true')
    parser.add_argument('--graph', choices=('no', 'yes', 'both'), default='no')
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'bench'))
    parser.add_argument('--sender', help='the flood program (default: BUILD/bench/loopback_flood_sender)')
    parser.add_argument('--inside', action='store_true', help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.trawlet = os.path.join(args.build, 'trawlet')
    args.sender = os.path.abspath(args.sender or os.path.join(args.build, 'bench', 'loopback_flood_sender'))

    if not args.inside:
        if os.geteuid() != 0:
            sys.exit('capture_rate_window: needs root (a network namespace of its own)')
        for path in (args.trawlet, args.sender):
            if not os.access(path, os.X_OK):
                sys.exit(f'capture_rate_window: {path} is missing: run make bench first')
        subprocess.run([os.path.join(ROOT, 'scripts', 'install-deps.sh'), 'bench'], check=True)
        os.execvp('unshare', ['unshare', '--net', '--', 'dbus-run-session', '--', sys.executable,
                              os.path.abspath(__file__), '--inside'] + sys.argv[1:])

    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    helpers = start_x(args.log)
    print(f"Trawlet, tcpdump and dumpcap{' (logging: PacketLog.txt, tcpdump -w, tshark -V)' if args.log else ''}"
          f" on floods of 64-byte UDP datagrams to 127.0.0.1 lasting {args.seconds:g} s"
          f" or {args.packets} datagrams, whichever is longer"
          f"{f', all frozen {args.stall} ms a third of the way in' if args.stall else ''}")
    try:
        for rate in [int(r) for r in args.rates.split(',')]:
            if args.graph == 'both':
                closed, shown = [], []
                for _ in range(args.runs):
                    with tempfile.TemporaryDirectory() as work:
                        closed.append(one_run(args, rate, work, graph=False))
                    with tempfile.TemporaryDirectory() as work:
                        shown.append(one_run(args, rate, work, graph=True))
                print('\n-- graph closed')
                report(rate, closed)
                print('\n-- graph shown')
                report(rate, shown)
                print(f"gui shown/closed {spread([s['gui'] / c['gui'] if c['gui'] else float('inf') for s, c in zip(shown, closed)])}"
                      f"   shown {spread([100 * s['gui'] for s in shown])} %   closed {spread([100 * c['gui'] for c in closed])} %")
                sys.stdout.flush()
                continue
            runs = []
            for _ in range(args.runs):
                with tempfile.TemporaryDirectory() as work:
                    runs.append(one_run(args, rate, work, graph=args.graph == 'yes'))
            report(rate, runs)
    finally:
        for h in helpers:
            h.terminate()


if __name__ == '__main__':
    main()
