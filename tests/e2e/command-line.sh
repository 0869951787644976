#!/usr/bin/env bash
# The real program's command line, as a shell user meets it: each row gives
# the environment, the arguments, the exit code, and what standard output and
# standard error begin with.
#
#   command-line.sh TRAWLET_BINARY
set -uo pipefail
bin=$1
failures=0
# Without a display the window would never come up: the program says so
# itself, where Qt would abort with advice about reinstalling.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
check() {
  local name=$1 code=$2 out=$3 err=$4
  shift 4
  local got_out got_err got_code
  got_out=$("$@" 2>/tmp/trawlet-cli-err.$$) && got_code=0 || got_code=$?
  got_err=$(cat /tmp/trawlet-cli-err.$$)
  rm -f /tmp/trawlet-cli-err.$$
  if [ "$got_code" != "$code" ] || [[ "$got_out" != "$out"* ]] || [[ "$got_err" != "$err"* ]]; then
    echo "FAIL $name: exit $got_code (want $code)"
    echo "  stdout: $got_out"
    echo "  stderr: $got_err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
check help       0 "Usage: trawlet [OPTION]"  ""                                        "${nodisplay[@]}" "$bin" --help
check version    0 "trawlet 2."               ""                                        "${nodisplay[@]}" "$bin" --version
check qt-option  2 ""                         "trawlet: unrecognized option '-style'"   "${nodisplay[@]}" "$bin" -style fusion
check no-display 1 ""                         "trawlet: no display to open a window on" "${nodisplay[@]}" "$bin"
check xcb-asked  1 ""                         "trawlet: no display to open a window on" "${nodisplay[@]}" QT_QPA_PLATFORM=xcb "$bin"
# A capture file opens in the window, so it needs a display too; one file only.
check file       1 ""                         "trawlet: no display to open a window on" "${nodisplay[@]}" "$bin" capture.pcap
check two-files  2 ""                         "trawlet: unexpected argument 'a.pcap'"   "${nodisplay[@]}" "$bin" a.pcap b.pcap

# One line, and nothing of Qt's abort.
err=$("${nodisplay[@]}" "$bin" 2>&1 >/dev/null)
if [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ] || grep -q "Reinstalling" <<<"$err"; then
  echo "FAIL no-display says more than one line: $err"
  failures=$((failures + 1))
fi
exit $((failures > 0))
