#!/usr/bin/python3
"""capture_rate_window: the real Trawlet window beside tcpdump and dumpcap on
one loopback flood, in a network namespace of its own, on a virtual X
screen (xcb, no window manager).

  capture_rate_window.py [--rates 1000,20000,100000,300000] [--seconds 3]
                         [--packets 15000] [--runs 3] [--stall MS] [--log]
                         [--ping] [--wireshark] [--quiet-seconds S]
                         [--graph no|yes|both] [--flows one|new]
                         [--baseline DIR] [--build DIR] [--sender PATH]

For each rate and run it starts Trawlet, `tcpdump -i lo inbound` and
`dumpcap -i lo -f inbound` (with --log: Trawlet's packet log ticked through
the accessibility bus, `tcpdump -w FILE` and `tshark -V > FILE` in their
place), with --wireshark also Wireshark's GUI (`wireshark -i lo -k -f
inbound -S -l`: the list updated and scrolled to the newest packet while
it captures, a profile of its own, on a second screen of the same X server
so that the windows do not overlap), sends the flood, and reports per tool:

  taken, dropped  the kernel's own counters for the tool's packet sockets
                  (PACKET_STATISTICS, read through a duplicate of each
                  socket made with pidfd_getfd just before the tool stops)
  cpu/M           CPU seconds per million taken: the scheduler's own run
                  time of every thread of the tool and its children
                  (Trawlet's capture helper, the dumpcap that tshark and
                  Wireshark start) from /proc/PID/task/TID/schedstat, in
                  nanoseconds, so that a tool that wakes a few times a
                  second does not read as zero in clock ticks; counted from
                  the flood's start to half a second after its end, and
                  longer where a tool works on after it (below)
  ÷ PEER          Trawlet's cpu/M over each peer's, run by run: tcpdump
                  and dumpcap, with --log tcpdump -w and tshark -V, with
                  --wireshark also Wireshark's GUI
  helper          the capture helper's share of Trawlet's CPU (its reading
                  of the ring and writing of the blocks to the window)
  window          the main thread's CPU over the flood, in % of a core:
                  Trawlet's, and Wireshark's GUI thread's with --wireshark
  sender          the rate the flood really had: the sender paces itself to
                  the rate asked, but falls behind where it cannot send that
                  fast, and the flood then lasts longer

--log counts each tool's CPU until its output file stops growing (no growth
for --quiet-seconds, 3 by default): PacketLog.txt for Trawlet, the pcap file
for tcpdump -w, the text for tshark -V, which works on for many seconds
after the flood. It counts the log's entries (each opens with the line
"---------- Packet ----------"), checks that every line ends in CR LF, and
sets the count beside the packets Trawlet took. Wireshark's GUI may also
work on after the flood: its CPU is counted until its process tree goes
quiet (under 3 % of a core for a second).

--ping sends _NET_WM_PING to Trawlet's window every 10 ms during the flood
and reports the worst round trip ("loop"): the X server hands the ping to
the window thread's event loop, which answers it. Answering costs the window
10-30 ms of CPU a second, so Trawlet's cpu/M, its ratios and its window
thread's share include that cost when --ping is given; the report says so.
Without --ping (the default) no figure includes it and the loop delay is not
measured.

--flows new sends every datagram of the flood from a flow of its own
(source 127.1.0.0/16 and ports 20000-59999, through a raw socket): a port
scan's or a busy server's new flows, each of which the Program column has
to look up. --baseline DIR runs each run twice, first with the trawlet of
the build tree DIR (built from the tree to compare against, e.g. without a
feature), then with --build's, and sets their cpu/M and their threads'
side by side. Trawlet's busy threads are reported by name (trawlet-receive
takes every datagram, trawlet-program names programs, trawlet the window),
in CPU seconds per million datagrams taken.

A flood lasts --seconds, or longer at low rates: long enough to carry
--packets datagrams (15 s at 1,000/s by default).

--stall MS freezes every tool with SIGSTOP for MS milliseconds a third of
the way into the flood. Closes Trawlet as a window manager would
(WM_DELETE_WINDOW) and notes when it did not end. Ratios are given as
min/median/max over the runs. Root only; installs tcpdump, tshark and
wireshark through `scripts/install-deps.sh bench`.
"""
import argparse
import ctypes
import os
import shutil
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


def named_threads(pid):
    """CPU seconds of every live thread of a process tree, by thread name."""
    out = {}
    for p in tree(pid):
        try:
            tasks = os.listdir(f'/proc/{p}/task')
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f'/proc/{p}/task/{tid}/comm') as f:
                    name = f.read().strip()
            except OSError:
                continue
            out[name] = out.get(name, 0.0) + thread_cpu(p, tid)
    return out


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
    """A program's top-level window, through X."""

    def __init__(self, name=None):
        from Xlib import display
        self.d = display.Display(name)
        self.window = None

    def find(self, pid, title='Trawlet', timeout=20.0):
        """The mapped window of process pid whose title is title (or starts
        with it, given a tuple): the last run's may linger."""
        from Xlib import X
        wm_pid = self.d.intern_atom('_NET_WM_PID')
        end = time.time() + timeout
        while time.time() < end:
            for w in self.d.screen().root.query_tree().children:
                try:
                    owner = w.get_full_property(wm_pid, X.AnyPropertyType)
                    name = w.get_wm_name() or ''
                    named = name.startswith(title[0]) if isinstance(title, tuple) else name == title
                    if (named and w.get_attributes().map_state == X.IsViewable and owner
                            and owner.value[0] == pid):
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


# Trawlet sizes its window to the screen it opens on: the same for every run.
SCREEN = '1280x900x24'


def start_x(log, wireshark):
    # Xvfb picks a free display and names it: a number picked here could be
    # one another session holds, and both would then share one screen.
    # -noreset: by default the server resets when its last client leaves,
    # which falls between two runs; the next Trawlet then found no server.
    # Wireshark's GUI gets a second screen of the same server, so that
    # neither window covers the other.
    screens = ['-screen', '0', SCREEN] + (['-screen', '1', SCREEN] if wireshark else [])
    names, given = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(given), '-noreset'] + screens + ['-nolisten', 'tcp'],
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
    return helpers, runtime


def wireshark_display():
    return os.environ['DISPLAY'] + '.1'


def flood_seconds(args, rate):
    return max(args.seconds, args.packets / rate)


class Tool:
    """One program on the flood: its process, the file it writes (with
    --log), whether its CPU is counted until it goes quiet."""

    def __init__(self, label, proc, output=None, settles=False):
        self.label = label
        self.proc = proc
        self.output = output
        self.settles = settles


def file_size(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return 0


LOG_ENTRY = b'---------- Packet ----------\r\n'


def count_log(path):
    """(entries, line feeds without a carriage return before them) in the
    packet log: an entry opens with its own line, at the file's start or
    after a line feed."""
    marker = b'\n' + LOG_ENTRY
    entries = bare = 0
    carry = b'\n'  # the file's start counts as the end of a line
    try:
        with open(path, 'rb') as f:
            while True:
                chunk = f.read(1 << 20)
                if not chunk:
                    break
                data = carry + chunk
                # carry is shorter than marker: no entry is counted twice.
                entries += data.count(marker)
                bare += chunk.count(b'\n') - (carry[-1:] + chunk).count(b'\r\n')
                carry = data[-(len(marker) - 1):]
    except FileNotFoundError:
        pass
    return entries, bare


def start_peers(args, work):
    """The peers on this run's flood, by name."""
    def quiet(cmd, **kw):
        return subprocess.Popen(cmd, stdout=kw.pop('stdout', subprocess.DEVNULL), stderr=subprocess.DEVNULL, **kw)

    peers = {}
    if args.log:
        pcap = os.path.join(work, 'tcpdump.pcap')
        text = os.path.join(work, 'tshark.txt')
        peers['tcpdump'] = Tool('tcpdump -w', quiet(['tcpdump', '-i', 'lo', '-n', '-w', pcap, 'inbound']), pcap)
        with open(text, 'w') as out:
            peers['tshark'] = Tool('tshark -V', quiet(['tshark', '-i', 'lo', '-n', '-f', 'inbound', '-V'],
                                                      stdout=out), text)
    else:
        peers['tcpdump'] = Tool('tcpdump', quiet(['tcpdump', '-i', 'lo', '-n', '-w', '/dev/null', 'inbound']))
        peers['dumpcap'] = Tool('dumpcap', quiet(['dumpcap', '-q', '-i', 'lo', '-f', 'inbound', '-w', '/dev/null']))
    if args.wireshark:
        # A profile of its own (defaults: the list updated live and scrolled
        # to the newest packet, which -S -l ask for again), its capture file
        # in the run's folder.
        home = os.path.join(work, 'wireshark-home')
        os.mkdir(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), TMPDIR=work,
                   DISPLAY=wireshark_display())
        with open(os.path.join(work, 'wireshark.out'), 'w') as out:
            proc = subprocess.Popen(['wireshark', '-i', 'lo', '-k', '-f', 'inbound', '-S', '-l'],
                                    env=env, stdout=out, stderr=subprocess.STDOUT)
        peers['wireshark'] = Tool('Wireshark GUI', proc, settles=True)
    return peers


def running(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def stop(proc, sig=None, timeout=10):
    """Ends proc (sig to it and its children, else waits for it), its
    tree killed if it lingers."""
    if sig is not None:
        # Wireshark's dumpcap outlives a GUI ended by a signal: it goes
        # first, and the GUI sees it end.
        children = tree(proc.pid)[1:]
        for p in children:
            try:
                os.kill(p, sig)
            except OSError:
                pass
        end = time.monotonic() + 5
        while time.monotonic() < end and any(running(p) for p in children):
            time.sleep(0.05)
        proc.send_signal(sig)
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        for p in tree(proc.pid):
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        proc.wait()


def work_on(args, tools, cpu0, flood_end):
    """Each tool's CPU since cpu0, counted on after the flood while it works
    on: a tool with an output file until the file has not grown for
    --quiet-seconds, a tool that settles until it used under 3 % of a core
    for a second. Returns ({name: cpu}, {name: seconds after the flood's
    end it was counted to}, {names still working at --work-limit})."""
    cpu = {name: tree_cpu(t.proc.pid) - cpu0[name] for name, t in tools.items()}
    until = {name: time.monotonic() - flood_end for name in tools}
    waiting = {name for name, t in tools.items() if t.output or t.settles}
    size = {name: file_size(t.output) for name, t in tools.items() if t.output}
    grown = {name: time.monotonic() for name in size}
    history = {name: [(time.monotonic(), cpu[name])] for name, t in tools.items() if t.settles}
    limit = time.monotonic() + args.work_limit
    while waiting and time.monotonic() < limit:
        time.sleep(0.25)
        now = time.monotonic()
        for name in list(waiting):
            t = tools[name]
            used = tree_cpu(t.proc.pid) - cpu0[name]
            if t.output:
                grew = file_size(t.output)
                if grew != size[name]:
                    size[name], grown[name] = grew, now
                    cpu[name], until[name] = used, now - flood_end
                elif now - grown[name] >= args.quiet_seconds:
                    waiting.discard(name)
            else:
                history[name].append((now, used))
                past = [h for h in history[name] if h[0] <= now - 1.0]
                if past:
                    then, before = past[-1]
                    if (used - before) / (now - then) < 0.03:
                        cpu[name], until[name] = before, then - flood_end
                        waiting.discard(name)
    for name in waiting:
        cpu[name], until[name] = tree_cpu(tools[name].proc.pid) - cpu0[name], time.monotonic() - flood_end
    return cpu, until, waiting


def one_run(args, rate, work, graph=False, trawlet_path=None):
    seconds = flood_seconds(args, rate)
    count = int(rate * seconds)
    trawlet = subprocess.Popen([trawlet_path or args.trawlet], cwd=work, env=dict(os.environ),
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
        # drive.py acts only on the program named to it, within a limit.
        env = dict(os.environ, TRAWLET_PID=str(trawlet.pid), E2E_DEADLINE=str(time.time() + 60))
        subprocess.run([drive, 'click', 'check box', 'Enable Packet Logging'], check=True, env=env)
        subprocess.run([drive, 'checked', 'check box', 'Enable Packet Logging'], check=True, env=env)
    peers = start_peers(args, work)
    tools = {'trawlet': Tool('Trawlet', trawlet, os.path.join(work, 'PacketLog.txt') if args.log else None)}
    tools.update(peers)
    if 'wireshark' in tools:
        shark = Window(wireshark_display())
        if not shark.find(tools['wireshark'].proc.pid, title=('Capturing from',), timeout=60.0):
            for t in tools.values():
                t.proc.kill()
            raise RuntimeError('Wireshark did not start capturing')
    # Every tool captures before the flood starts (tshark takes a while).
    end = time.time() + 60
    while time.time() < end and not all(packet_sockets(t.proc.pid) for t in tools.values()):
        time.sleep(0.1)
    time.sleep(1.0)
    # Zero the counters: only the flood counts. What Trawlet took before is
    # kept for the log's count.
    before = {name: kernel_counts(t.proc.pid)[0] for name, t in tools.items()}

    probe = None
    if args.ping:
        probe = PingProbe(window.window.id)
        probe.start()
        time.sleep(0.2)
    cpu0 = {name: tree_cpu(t.proc.pid) for name, t in tools.items()}
    guis = [name for name in ('trawlet', 'wireshark') if name in tools]
    gui0 = {name: thread_cpu(tools[name].proc.pid, tools[name].proc.pid) for name in guis}
    # The capture helper: the window's one child; its share is in trawlet's.
    helpers = [p for p in tree(trawlet.pid) if p != trawlet.pid]
    helper0 = sum(process_cpu(p) for p in helpers)
    threads0 = named_threads(trawlet.pid)
    wall0 = time.monotonic()
    if probe:
        probe.measuring.set()
    sender = subprocess.Popen([args.sender, str(count), '64', str(rate), '127.0.0.1', args.flows],
                              stdout=subprocess.PIPE, text=True)
    if args.stall:
        time.sleep(seconds / 3)
        for t in tools.values():
            for q in tree(t.proc.pid):
                os.kill(q, signal.SIGSTOP)
        time.sleep(args.stall / 1000)
        for t in tools.values():
            for q in tree(t.proc.pid):
                os.kill(q, signal.SIGCONT)
    out, _ = sender.communicate()
    # "sent N in S s"
    words = out.split()
    sent, sending = int(words[1]), float(words[3])
    flood_end = time.monotonic()
    time.sleep(0.5)
    if probe:
        probe.measuring.clear()
        probe.stop.set()
        probe.join()
    wall = time.monotonic() - wall0
    gui = {name: (thread_cpu(tools[name].proc.pid, tools[name].proc.pid) - gui0[name]) / wall for name in guis}
    helper = sum(process_cpu(p) for p in helpers) - helper0
    threads = {name: cpu - threads0.get(name, 0.0) for name, cpu in named_threads(trawlet.pid).items()}
    cpu, until, unfinished = work_on(args, tools, cpu0, flood_end)
    # The tail: tcpdump's block timeout is a second.
    time.sleep(max(0.0, flood_end + 1.5 - time.monotonic()))
    counts = {name: kernel_counts(t.proc.pid) for name, t in tools.items()}

    for name, t in peers.items():
        if name != 'wireshark':
            t.proc.send_signal(signal.SIGINT)
    # As the window manager's close box: the program must end by itself.
    closed_at = time.monotonic()
    window.close()
    try:
        trawlet.wait(timeout=15)
        closed = time.monotonic() - closed_at
    except subprocess.TimeoutExpired:
        closed = None
        stop(trawlet, signal.SIGKILL)
    for name, t in peers.items():
        # Wireshark would ask whether to save its capture: ended outright.
        stop(t.proc, signal.SIGTERM if name == 'wireshark' else None)
    log = count_log(tools['trawlet'].output) if args.log else None
    return {
        'sent': sent, 'sending': sending, 'asked': rate, 'counts': counts, 'before': before, 'cpu': cpu,
        'until': until, 'unfinished': unfinished, 'helper': helper, 'threads': threads, 'gui': gui, 'wall': wall, 'labels': {n: t.label for n, t in tools.items()},
        'loop': probe.worst if probe else None, 'pings': probe.answered if probe else 0, 'closed': closed, 'log': log,
    }


def spread(values, form='.3g'):
    values = sorted(values)
    return '/'.join(format(v, form) for v in (values[0], statistics.median(values), values[-1]))


def taken(r, name):
    return r['counts'][name][0]


def per_m(r, name):
    return r['cpu'][name] / (taken(r, name) / 1e6) if taken(r, name) else float('inf')


def over(a, b):
    # A peer that used no CPU at all shows as inf.
    return a / b if b else float('inf')


def report(args, rate, runs):
    names = list(runs[0]['counts'])
    peers = names[1:]
    labels = runs[0]['labels']
    print(f'\n== {rate:,}/s asked, {len(runs)} runs (min/median/max where three numbers)')
    for i, r in enumerate(runs, 1):
        print(f"run {i}: sent {r['sent']} in {r['sending']:.2f} s = {r['sent'] / r['sending']:,.0f}/s"
              f" ({100 * r['sent'] / r['sending'] / r['asked']:.0f} % of the rate asked)")
        for name in names:
            t, dropped = r['counts'][name]
            after = r['until'][name]
            unfinished = ', STILL WORKING: --work-limit' if name in r['unfinished'] else ''
            print(f'  {labels[name]:<16} {t:>9} taken {dropped:>7} dropped {per_m(r, name):8.2f} cpu-s/M'
                  f'  (CPU counted to {after:.1f} s after the flood{unfinished})')
        closed = f"closed in {r['closed']:.2f} s" if r['closed'] is not None else 'DID NOT CLOSE'
        window = '; '.join(f"{labels[n]} {100 * g:.1f} %" for n, g in r['gui'].items())
        loop = f"; loop {1000 * r['loop']:.1f} ms ({r['pings']} pings)" if r['loop'] is not None else ''
        print(f'  window thread {window}{loop}; Trawlet {closed}')
        if r['log'] is not None:
            entries, bare = r['log']
            took = taken(r, 'trawlet') + r['before']['trawlet']
            verdict = 'one each' if entries == took else f'{entries - took:+d}'
            crlf = 'every line ends CR LF' if not bare else f'{bare} lines end in a bare LF'
            # Before the flood: the Wireshark tools' helpers knock at a TCP
            # port on 127.0.0.1 as they start.
            print(f"  log: {entries} entries for the {took} packets Trawlet took, {r['before']['trawlet']}"
                  f" of them before the flood ({verdict}); {crlf}")

    def ratio(fn, form='.3g'):
        return spread([fn(r) for r in runs], form)

    sender = ratio(lambda r: r['sent'] / r['sending'], ',.0f')
    print(f'sender  {sender} datagrams/s achieved of {rate:,}/s asked')
    print('taken   ' + '   '.join(
        f"Trawlet/{labels[p]} {ratio(lambda r, p=p: taken(r, 'trawlet') / max(1, taken(r, p)))}" for p in peers))
    print('drops   ' + '   '.join(f'{labels[n]} {ratio(lambda r, n=n: r["counts"][n][1], ",.0f")}' for n in names))
    print('cpu/M   ' + '   '.join(f'{labels[n]} {ratio(lambda r, n=n: per_m(r, n))}' for n in names))
    print('Trawlet ' + '   '.join(
        f"÷ {labels[p]} {ratio(lambda r, p=p: over(per_m(r, 'trawlet'), per_m(r, p)))}" for p in peers)
        + '   (cpu/M over cpu/M)')
    helper = ratio(lambda r: r['helper'] / (taken(r, 'trawlet') / 1e6) if taken(r, 'trawlet') else 0)
    print(f'helper  {helper} cpu-s/M (in Trawlet\'s, over the flood)')
    busy = sorted({n for r in runs for n, cpu in r['threads'].items() if cpu > 0.001})
    print('threads ' + '   '.join(
        f"{n} {ratio(lambda r, n=n: r['threads'].get(n, 0.0) / (taken(r, 'trawlet') / 1e6))}" for n in busy)
        + ' cpu-s/M (Trawlet\'s threads by name; the window thread is "trawlet")')
    print('window  ' + '   '.join(f"{labels[n]} {ratio(lambda r, n=n: 100 * r['gui'][n])} %"
                                  for n in runs[0]['gui']) + ' of a core')
    if args.ping:
        print(f"loop    worst _NET_WM_PING round trip {ratio(lambda r: 1000 * r['loop'])} ms"
              f" (Trawlet's cpu/M, its ratios and its window thread include answering the pings)")
    if args.log:
        missing = ratio(lambda r: taken(r, 'trawlet') + r['before']['trawlet'] - r['log'][0])
        print(f"log     packets taken without an entry {missing}   lines without CR {ratio(lambda r: r['log'][1])}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--rates', default='1000,20000,100000,300000',
                        help='datagrams per second asked of the sender, comma-separated (default: %(default)s)')
    parser.add_argument('--seconds', type=float, default=3.0, help='a flood lasts at least this long (default: 3)')
    parser.add_argument('--packets', type=int, default=15000,
                        help='a flood lasts at least as long as this many datagrams take (default: 15000)')
    parser.add_argument('--runs', type=int, default=3, help='runs per rate (default: 3)')
    parser.add_argument('--stall', type=int, default=0, metavar='MS',
                        help='freeze every tool for MS milliseconds a third of the way into the flood')
    parser.add_argument('--graph', choices=('no', 'yes', 'both'), default='no',
                        help='yes: View > Traffic Graph open (Ctrl+G) through each run; both: each run twice, '
                             'the graph closed then shown, and the window thread\'s shares compared')
    parser.add_argument('--log', action='store_true',
                        help="Trawlet's packet log on, against tcpdump -w and tshark -V; CPU counted until "
                             "each output file stops growing; the log's entries counted")
    parser.add_argument('--ping', action=argparse.BooleanOptionalAction, default=False,
                        help="measure the window's event loop with _NET_WM_PING every 10 ms (its answers then "
                             "count in Trawlet's CPU; default: off)")
    parser.add_argument('--wireshark', action='store_true',
                        help="Wireshark's GUI as one more peer (wireshark -i lo -k -S -l)")
    parser.add_argument('--quiet-seconds', type=float, default=3.0, metavar='S',
                        help='with --log: an output file that has not grown for S seconds is done (default: 3)')
    parser.add_argument('--work-limit', type=float, default=300.0, metavar='S',
                        help='the longest a tool is waited for after the flood (default: 300)')
    parser.add_argument('--flows', choices=('one', 'new'), default='one',
                        help='one: the flood is one flow; new: every datagram a flow of its own')
    parser.add_argument('--baseline', metavar='DIR',
                        help="each run twice: first with DIR's trawlet, then with --build's, compared")
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'bench'),
                        help='the build tree holding trawlet (default: build/bench)')
    parser.add_argument('--sender', help='the flood program (default: BUILD/bench/loopback_flood_sender)')
    parser.add_argument('--inside', action='store_true', help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.trawlet = os.path.join(args.build, 'trawlet')
    if args.baseline:
        args.baseline = os.path.join(os.path.abspath(args.baseline), 'trawlet')
    args.sender = os.path.abspath(args.sender or os.path.join(args.build, 'bench', 'loopback_flood_sender'))

    if not args.inside:
        if os.geteuid() != 0:
            sys.exit('capture_rate_window: needs root (a network namespace of its own)')
        for path in (args.trawlet, args.sender) + ((args.baseline,) if args.baseline else ()):
            if not os.access(path, os.X_OK):
                sys.exit(f'capture_rate_window: {path} is missing: run make bench first')
        subprocess.run([os.path.join(ROOT, 'scripts', 'install-deps.sh'), 'bench'], check=True)
        os.execvp('unshare', ['unshare', '--net', '--', 'dbus-run-session', '--', sys.executable,
                              os.path.abspath(__file__), '--inside'] + sys.argv[1:])

    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    helpers, runtime = start_x(args.log, args.wireshark)
    peers = 'tcpdump -w, tshark -V' if args.log else 'tcpdump, dumpcap'
    if args.wireshark:
        peers += ", Wireshark's GUI"
    print(f"Trawlet{' (logging to PacketLog.txt)' if args.log else ''} beside {peers}"
          f" on floods of 64-byte UDP datagrams to 127.0.0.1 lasting {args.seconds:g} s"
          f" or {args.packets} datagrams, whichever is longer"
          f"{f', all frozen {args.stall} ms a third of the way in' if args.stall else ''}")
    if args.ping:
        print("_NET_WM_PING every 10 ms during the flood: Trawlet's cpu/M, its ratios and its window thread's"
              " share include answering it")
    else:
        print('No _NET_WM_PING probe (--ping): no figure includes it, the event loop\'s delay is not measured')
    try:
        for rate in [int(r) for r in args.rates.split(',')]:
            if args.baseline:
                base, ours = [], []
                for _ in range(args.runs):
                    with tempfile.TemporaryDirectory() as work:
                        base.append(one_run(args, rate, work, graph=args.graph == 'yes',
                                            trawlet_path=args.baseline))
                    with tempfile.TemporaryDirectory() as work:
                        ours.append(one_run(args, rate, work, graph=args.graph == 'yes'))
                print(f'\n-- baseline {args.baseline}')
                report(args, rate, base)
                print(f'\n-- {args.trawlet}')
                report(args, rate, ours)
                pairs = list(zip(ours, base))
                print(f"Trawlet cpu/M, this over the baseline "
                      f"{spread([over(per_m(a, 'trawlet'), per_m(b, 'trawlet')) for a, b in pairs])}")
                receive = [over(a['threads'].get('trawlet-receive', 0.0) / max(1, taken(a, 'trawlet')),
                                b['threads'].get('trawlet-receive', 0.0) / max(1, taken(b, 'trawlet')))
                           for a, b in pairs]
                print(f"receive thread cpu per datagram, this over the baseline {spread(receive)}")
                print(f"window thread, this over the baseline "
                      f"{spread([over(a['gui']['trawlet'], b['gui']['trawlet']) for a, b in pairs])}")
                sys.stdout.flush()
                continue
            if args.graph == 'both':
                closed, shown = [], []
                for _ in range(args.runs):
                    with tempfile.TemporaryDirectory() as work:
                        closed.append(one_run(args, rate, work, graph=False))
                    with tempfile.TemporaryDirectory() as work:
                        shown.append(one_run(args, rate, work, graph=True))
                print('\n-- graph closed')
                report(args, rate, closed)
                print('\n-- graph shown')
                report(args, rate, shown)
                share = [(s['gui']['trawlet'], c['gui']['trawlet']) for s, c in zip(shown, closed)]
                print(f"window shown/closed {spread([a / b if b else float('inf') for a, b in share])}")
                sys.stdout.flush()
                continue
            runs = []
            for _ in range(args.runs):
                with tempfile.TemporaryDirectory() as work:
                    runs.append(one_run(args, rate, work, graph=args.graph == 'yes'))
            report(args, rate, runs)
    finally:
        for h in helpers:
            h.terminate()
            h.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == '__main__':
    main()
