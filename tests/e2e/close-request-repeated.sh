# The window manager's close request ends the program every time: 25 fresh
# starts closed as soon as the window is mapped, then 25 more while a UDP
# flood to loopback runs. The request goes to the window of the program
# just started (its _NET_WM_PID): the X server may still show the window of
# the one before for a moment after that program has ended.
#
# A start that outlives its close request is described before it is killed:
# whether its window is still mapped, whether it still answers a
# _NET_WM_PING sent to that same window (so whether client messages reach
# the program at all), where each of its threads waits, a backtrace of
# every thread when gdb is installed, and what it wrote to stderr.
set -euo pipefail

/usr/bin/python3 - <<'PY'
import os, shutil, socket, subprocess, sys, time
from Xlib import X, display, protocol

trawlet = os.environ['TRAWLET']
d = display.Display()
root = d.screen().root
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
ping = d.intern_atom('_NET_WM_PING')
wm_pid = d.intern_atom('_NET_WM_PID')
# The answer to a ping goes to the root window.
root.change_attributes(event_mask=X.SubstructureNotifyMask)

def mapped_window(proc):
    end = time.time() + 20
    while time.time() < end and proc.poll() is None:
        for w in root.query_tree().children:
            try:
                pid = w.get_full_property(wm_pid, X.AnyPropertyType)
                if (w.get_wm_name() == 'Trawlet' and w.get_attributes().map_state == X.IsViewable
                        and pid and pid.value[0] == proc.pid):
                    return w
            except Exception:
                pass
        time.sleep(0.02)
    return None

def send(w, atom, serial=X.CurrentTime):
    w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
                                              data=(32, [atom, serial, w.id, 0, 0])),
                 event_mask=X.NoEventMask)
    d.flush()

def describe(proc, w):
    """What a program that ignored its close request is doing."""
    print(f'pid {proc.pid}, window {w.id:#x}', file=sys.stderr)
    try:
        mapped = w.get_attributes().map_state == X.IsViewable
        print(f'window still mapped: {mapped}', file=sys.stderr)
    except Exception as e:
        print(f'window gone: {e!r}', file=sys.stderr)
    while d.pending_events():
        d.next_event()
    send(w, ping, 4242)
    answered = False
    end = time.time() + 2
    while time.time() < end and not answered:
        while d.pending_events():
            e = d.next_event()
            answered |= e.type == X.ClientMessage and list(e.data[1][:2]) == [ping, 4242]
        time.sleep(0.02)
    print(f'answers a ping to that window: {answered}', file=sys.stderr)
    try:
        for task in sorted(os.listdir(f'/proc/{proc.pid}/task'), key=int):
            with open(f'/proc/{proc.pid}/task/{task}/comm') as f:
                name = f.read().strip()
            with open(f'/proc/{proc.pid}/task/{task}/wchan') as f:
                wchan = f.read().strip()
            print(f'thread {task} {name}: waits in {wchan}', file=sys.stderr)
        if shutil.which('gdb'):
            trace = subprocess.run(['gdb', '-p', str(proc.pid), '-batch', '-ex', 'thread apply all bt 30'],
                                   capture_output=True, text=True, timeout=40)
            print(trace.stdout, file=sys.stderr)
    except (OSError, subprocess.TimeoutExpired) as e:
        print(f'no more to see: {e!r}', file=sys.stderr)

def close_once(label):
    proc = subprocess.Popen([trawlet], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    w = mapped_window(proc)
    if w is None:
        proc.kill()
        sys.exit(f'{label}: no window appeared: {proc.communicate()[1].decode(errors="replace")}')
    send(w, delete)
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        describe(proc, w)
        proc.kill()
        sys.exit(f'{label}: still running 10 s after the close request\n'
                 f'its stderr: {proc.communicate()[1].decode(errors="replace")}')
    if status != 0:
        sys.exit(f'{label}: exited with {status}: {proc.communicate()[1].decode(errors="replace")}')

for i in range(25):
    close_once(f'idle start {i + 1}')

flood = subprocess.Popen([sys.executable, '-c', '''
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(("127.0.0.1", 40405))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
end = time.time() + 120
while time.time() < end:
    for _ in range(200):
        out.sendto(b"x" * 64, ("127.0.0.1", 40405))
    time.sleep(0.002)
'''])
try:
    for i in range(25):
        close_once(f'start {i + 1} under a flood')
finally:
    flood.kill()
print('50 close requests, 50 clean ends')
PY
