# The user moves and sizes the window, drags the bar between the two columns,
# widens a column of the packet list, shows the status bar, deletes the IP
# filter rule and ticks packet logging, then closes the window. Started
# again, the window comes back as it was left; the filter rule and the log
# switch start as at every run. View > Reset Layout then brings back the
# first-run layout.
set -euo pipefail
. "$WAITS"

# The status bar on show: in the accessible tree and showing there.
status_bar() {
  if [ "$($DRIVE count 'status bar' 'Capture status')" = 1 ] &&
    [ "$($DRIVE has-state 'status bar' 'Capture status' showing)" = yes ]; then
    echo shown
  else
    echo hidden
  fi
}
status_bar_is() { [ "$(status_bar)" = "$1" ]; }
networks_width_is() { read -r _ _ w _ < <($DRIVE extents tree Networks); echo "$w wide"; [ "$w" -eq "$1" ]; }

start_trawlet
$DRIVE wait-window
wid=$(xdotool search --all --pid "$pid" --name '^Trawlet$' | head -n1)
xdotool windowsize "$wid" 1000 700
xdotool windowmove "$wid" 60 40
geometry() { xdotool getwindowgeometry "$wid" | sed -n 's/^ *\(Position\|Geometry\): *\([0-9x,]*\).*/\2/p' | tr '\n' ' '; }
wait_for "the window at 60,40 and 1000x700" bash -c "xdotool getwindowgeometry $wid | grep -q 'Geometry: 1000x700'"
$DRIVE sync
geometry_before=$(geometry)

# The bar right of the left column, dragged 80 pixels to the right.
read -r x y w h < <($DRIVE extents tree Networks)
$DRIVE drag $((x + w + 3)) $((y + h / 2)) $((x + w + 83)) $((y + h / 2))
read -r _ _ networks_width _ < <($DRIVE extents tree Networks)
[ "$networks_width" -eq $((w + 80)) ] || { echo "the left column is $networks_width wide, not $((w + 80))"; exit 1; }

# The right edge of the "Source IP" title, dragged 40 pixels to the right.
read -r x y w h < <($DRIVE extents 'table column header' 'Source IP')
$DRIVE drag $((x + w - 1)) $((y + h / 2)) $((x + w + 39)) $((y + h / 2))
read -r _ _ column_width _ < <($DRIVE extents 'table column header' 'Source IP')
[ "$column_width" -eq $((w + 40)) ] || { echo "Source IP is $column_width wide, not $((w + 40))"; exit 1; }

# View > Status Bar, by its keys.
$DRIVE key alt+v s
wait_for 'the status bar on show' status_bar_is shown

# Neither of these is kept.
$DRIVE click 'table cell' '*.*.*.*'
$DRIVE key Delete
$DRIVE expect 0 count 'table cell' '*.*.*.*'
$DRIVE click 'check box' 'Enable Packet Logging'
$DRIVE checked 'check box' 'Enable Packet Logging'

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request"
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
[ -s "$XDG_CONFIG_HOME/trawlet/trawlet.conf" ] || { echo "no $XDG_CONFIG_HOME/trawlet/trawlet.conf"; exit 1; }

start_trawlet
$DRIVE wait-window
wid=$(xdotool search --all --pid "$pid" --name '^Trawlet$' | head -n1)
$DRIVE sync
[ "$(geometry)" = "$geometry_before" ] || { echo "the window came back at $(geometry), not $geometry_before"; exit 1; }
read -r _ _ w _ < <($DRIVE extents tree Networks)
[ "$w" -eq "$networks_width" ] || { echo "the left column came back $w wide, not $networks_width"; exit 1; }
read -r _ _ w _ < <($DRIVE extents 'table column header' 'Source IP')
[ "$w" -eq "$column_width" ] || { echo "Source IP came back $w wide, not $column_width"; exit 1; }
wait_for 'the status bar on show' status_bar_is shown
$DRIVE expect 1 count 'table cell' '*.*.*.*'
$DRIVE expect no has-state 'check box' 'Enable Packet Logging' checked
echo "geometry, the column bar, a column and the status bar came back; the filter and the log switch did not"

$DRIVE key alt+v l
wait_for "the left column $((networks_width - 80)) wide after Reset Layout" networks_width_is $((networks_width - 80))
status_bar_is hidden || { echo "the status bar is still on show after Reset Layout"; exit 1; }
echo "Reset Layout brought the first-run layout back"

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request"
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
