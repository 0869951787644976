# Waits for the scenarios, sourced by each (session.sh exports WAITS): each
# waits for the event it needs, up to the scenario's one limit
# (E2E_DEADLINE), and a wait that runs out says which it was and what it saw.

# wait_for WHAT COMMAND...: runs COMMAND until it succeeds; at the limit,
# prints WHAT with COMMAND's last output and fails.
wait_for() {
  local what=$1 out
  shift
  while :; do
    if out=$("$@" 2>&1); then return 0; fi
    if [ "$(date +%s)" -ge "$E2E_DEADLINE" ]; then
      echo "wait ran out: $what; last saw: ${out:-nothing}"
      return 1
    fi
    sleep 0.05
  done
}

# gone PID: the process has ended (a child of this shell once reaped).
gone() { ! kill -0 "$1" 2>/dev/null; }

# end_of PID WHAT: waits for the program to end and sets `status` to its exit
# status; when it does not end by the limit, shows where its threads are
# (with gdb, where installed), kills it and fails.
end_of() {
  if ! wait_for "$2" gone "$1"; then
    if command -v gdb >/dev/null; then
      echo "its threads, still running:"
      timeout 60 gdb -q -batch -p "$1" -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' || true
    fi
    kill -9 "$1" 2>/dev/null || true
    return 1
  fi
  status=0
  wait "$1" || status=$?
}

# veth_to_namespace HERE THERE HERE_ADDRESS THERE_ADDRESS: a veth pair from
# this namespace (HERE, HERE_ADDRESS/24) to a network namespace of its own
# (THERE, THERE_ADDRESS/24, its lo up), held by a sleeper whose pid it sets
# in `far`: the far end's programs run under nsenter --net=/proc/$far/ns/net,
# and killing `far` ends the namespace.
veth_to_namespace() {
  unshare --net sleep 300 &
  far=$!
  local ours
  ours=$(readlink /proc/self/ns/net)
  own_namespace() { [ "$(readlink /proc/$far/ns/net 2>/dev/null)" != "$ours" ]; }
  wait_for "the far end's own network namespace" own_namespace
  ip link add "$1" type veth peer name "$2" netns "$far"
  ip addr add "$3/24" dev "$1"
  ip link set "$1" up
  nsenter --net=/proc/$far/ns/net sh -c "ip link set lo up && ip addr add $4/24 dev $2 && ip link set $2 up"
}

# start_trawlet [ENV=VALUE...] [PROGRAM] [-- ARGUMENT...]: starts the program
# (the one under test unless named) with the arguments after "--" and its
# output in trawlet.out, exports its pid as TRAWLET_PID for drive.py, and
# sets `pid`.
start_trawlet() {
  local program=$TRAWLET
  local -a env=() args=()
  while [ $# -gt 0 ]; do
    case "$1" in --) shift; args=("$@"); break ;; *=*) env+=("$1") ;; *) program=$1 ;; esac
    shift
  done
  env "${env[@]}" "$program" "${args[@]}" >trawlet.out 2>&1 &
  pid=$!
  export TRAWLET_PID=$pid
}
