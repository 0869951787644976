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
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive

trawlet = os.environ['TRAWLET']
screen = drive.Screen()
d, X = screen.d, screen.X

def describe(proc, w):
    """What a program that ignored its close request is doing."""
    print(f'pid {proc.pid}, window {w.id:#x}', file=sys.stderr)
    try:
        mapped = w.get_attributes().map_state == X.IsViewable
        print(f'window still mapped: {mapped}', file=sys.stderr)
    except Exception as e:
        print(f'window gone: {e!r}', file=sys.stderr)
    # Past the scenario's limit: a few seconds more for the answer.
    os.environ['E2E_DEADLINE'] = str(time.time() + 3)
    try:
        screen.ping(w)
        answered = True
    except drive.RanOut:
        answered = False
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
                                   capture_output=True, text=True, timeout=15)
            print(trace.stdout, file=sys.stderr)
    except (OSError, subprocess.TimeoutExpired) as e:
        print(f'no more to see: {e!r}', file=sys.stderr)

def close_once(label):
    proc = subprocess.Popen([trawlet], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        w = screen.window(proc.pid)
    except drive.RanOut as e:
        proc.kill()
        sys.exit(f'{label}: {e}: {proc.communicate()[1].decode(errors="replace")}')
    screen.send(w, screen.delete)
    try:
        status = proc.wait(timeout=max(0, drive.deadline() - time.time()))
    except subprocess.TimeoutExpired:
        describe(proc, w)
        proc.kill()
        sys.exit(f'{label}: wait ran out: the end after the close request\n'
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
