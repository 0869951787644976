# Ctrl+C (SIGINT), logout (SIGTERM) and a burst of several signals each end
# Trawlet the way File > Exit does: with "Enable Wifi Logging" ticked,
# WiFi.txt is written once, the program exits 0 (every thread joined),
# however many signals arrive.
set -euo pipefail
. "$WAITS"

expected_wifi() {
  printf '#     | MAC               | SSID                             | Mode | WEP | First Seen | Last Seen\r\n'
  printf -- '-%.0s' $(seq 98)
  printf '\r\n\r\n'
}

end_by() {
  rm -f WiFi.txt
  # As from a terminal: a job started in the background by a script would
  # have Ctrl+C ignored, which Trawlet respects.
  start_trawlet --default-signal=INT,TERM,HUP
  $DRIVE wait-window
  $DRIVE click 'check box' 'Enable Wifi Logging'
  $DRIVE checked 'check box' 'Enable Wifi Logging'
  for signal in "$@"; do kill -s "$signal" "$pid"; done
  end_of "$pid" "Trawlet to end by $*" || exit 1
  [ "$status" -eq 0 ] || { echo "$*: Trawlet exited with $status"; cat trawlet.out; exit 1; }
  cmp -s WiFi.txt <(expected_wifi) || { echo "$*: WiFi.txt is not the one empty table"; od -c WiFi.txt | head; exit 1; }
  echo "$*: ended cleanly, WiFi.txt written once"
}

end_by TERM
end_by INT
end_by HUP INT TERM INT TERM HUP
