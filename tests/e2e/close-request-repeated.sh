# The window manager's close request ends the program every time: 25 fresh
# starts closed as soon as the window is mapped, then 25 more while a UDP
# flood to loopback runs. The request goes to the window of the program
# just started (its _NET_WM_PID): the X server may still show the window of
# the one before for a moment after that program has ended.
set -euo pipefail

/usr/bin/python3 - <<'PY'
import os, socket, subprocess, sys, time
from Xlib import X, display, protocol

trawlet = os.environ['TRAWLET']
d = display.Display()
root = d.screen().root
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
wm_pid = d.intern_atom('_NET_WM_PID')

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

def close_once(label):
    proc = subprocess.Popen([trawlet], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    w = mapped_window(proc)
    if w is None:
        proc.kill()
        sys.exit(f'{label}: no window appeared: {proc.communicate()[1].decode(errors="replace")}')
    w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                 event_mask=X.NoEventMask)
    d.flush()
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        sys.exit(f'{label}: still running 10 s after the close request')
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
