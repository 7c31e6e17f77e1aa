#!/usr/bin/env bash
# Idle load of the real monitor: starts the built program under Xvfb in a
# fresh copy of the build's working folder and reads its CPU time from /proc
# while nothing happens at the machine (detection running, no input edge).
#
#   bash bench/idle_load.sh [--build DIR] [--seconds N] [--settle N]
#                           [--screen WxH] [scenario ...]
#
# Scenarios (all three by default):
#   demo       no camera: the two demo views
#   cameras2   two simulated mono cameras, 640 x 480, 20 frames a second
#   cameras8   eight of them
# For each it prints the process's CPU time over the measured span as a
# percentage of one core, the GUI thread's share and that of the other
# threads by name.
#
# The program runs with the machine commands replaced by stand-ins that only
# log, its IO board on a serial port that does not exist here, its own Xvfb
# on a free display and no window manager, as on the panel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build="$root/build"
seconds=20
settle=5
screen=1024x768
scenarios=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    demo|cameras2|cameras8) scenarios+=("$1"); shift ;;
    *) sed -n '2,16p' "$0" >&2; exit 2 ;;
  esac
done
[ ${#scenarios[@]} -gt 0 ] || scenarios=(demo cameras2 cameras8)

program="$build/app/mouldmonitor"
[ -x "$program" ] || { echo "idle_load.sh: no $program (build first)" >&2; exit 1; }
[ -d "$build/workdir" ] || { echo "idle_load.sh: no $build/workdir" >&2; exit 1; }
for tool in Xvfb sqlite3 xdotool; do
  command -v "$tool" >/dev/null || { echo "idle_load.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
ticks=$(getconf CLK_TCK)

scratch=$(mktemp -d)
xvfb=
monitor=
cleanup() {
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null && wait "$monitor" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The highest IO board port number the settings allow whose device is absent.
absent_port() {
  local n
  for n in $(seq 100 -1 0); do
    [ -e "/dev/ttyS$n" ] || { echo "$n"; return; }
  done
  echo "idle_load.sh: every serial port /dev/ttyS0 .. /dev/ttyS100 exists here" >&2
  exit 1
}

# A working folder for one run: the build's, its IO board on an absent port,
# simulated cameras when asked for, stand-ins for the machine commands.
prepare() {
  local work=$1 cameras=$2 port
  cp -r "$build/workdir/." "$work/"
  port=$(absent_port)
  # The program's own default for the key, with the port in its first place.
  sqlite3 "$work/PARAM.db" "insert or replace into sysparam(name, value) values
    ('system7', '$port 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0')"
  if [ "$cameras" -gt 0 ]; then
    {
      echo '{ "mindvision": ['
      for c in $(seq 1 "$cameras"); do
        [ "$c" -gt 1 ] && echo ','
        printf '  {"serial": "IDLE-CAM-%02d", "monoSensor": true, "maxWidth": 640, "maxHeight": 480,' "$c"
        printf ' "frames": {"pattern": "ramp", "intervalMs": 50}}'
      done
      echo '] }'
    } > "$work/camera-simulation.json"
  fi
  mkdir -p "$work/.shims"
  for cmd in reboot init date hwclock killall mount umount ipcrm shutdown poweroff; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/machine-commands.log"\n' "$cmd" "$work" > "$work/.shims/$cmd"
    chmod +x "$work/.shims/$cmd"
  done
}

# user + system time of a process or thread, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "$1" 2>/dev/null || echo 0; }

# "<thread id> <name> <ticks>" for every thread of the monitor.
thread_ticks() {
  local task
  for task in /proc/"$monitor"/task/*; do
    echo "${task##*/} $(tr ' ' '_' < "$task/comm") $(cpu_ticks "$task/stat")"
  done
}

percent() { awk -v t="$1" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }

run_scenario() {
  local name=$1 cameras=0 work display before after threads_before threads_after
  case "$name" in
    cameras2) cameras=2 ;;
    cameras8) cameras=8 ;;
  esac
  work="$scratch/$name"
  mkdir -p "$work"
  prepare "$work" "$cameras"

  read -r display xvfb < <(bash "$root/scripts/start-xvfb.sh" "${screen}x24")
  (
    cd "$work"
    export DISPLAY=":$display" PATH="$work/.shims:$PATH"
    unset QT_QPA_PLATFORM
    exec "$program" > "$work/output.log" 2>&1
  ) &
  monitor=$!

  sleep 4
  if [ "$name" = demo ]; then
    # The demo mode asks at start whether to forget the stored camera
    # serials: answer No (Escape) where the pointer gives the focus.
    DISPLAY=":$display" xdotool mousemove --sync 5 5 key Escape
  fi
  sleep "$settle"
  kill -0 "$monitor" 2>/dev/null || { echo "idle_load.sh: the monitor ended (see $work/output.log)" >&2; exit 1; }

  threads_before=$(thread_ticks)
  before=$(cpu_ticks "/proc/$monitor/stat")
  sleep "$seconds"
  after=$(cpu_ticks "/proc/$monitor/stat")
  threads_after=$(thread_ticks)

  # The GUI thread carries the program's name; the others are summed by name.
  local shares
  shares=$(printf '%s\n' "$threads_before" "---" "$threads_after" |
    awk -v hz="$ticks" -v s="$seconds" '
      $1 == "---" { after = 1; next }
      !after { start[$1] = $3; next }
      { d[$2] += $3 - start[$1]; n[$2]++ }
      END { for (k in d) if (d[k] > 0) printf "%.1f %s%s\n", 100 * d[k] / hz / s, k, (n[k] > 1 ? " (" n[k] ")" : "") }' |
    sort -rn | awk '{ v = $1; $1 = ""; printf "%s%s %s%%", (NR > 1 ? ", " : ""), substr($0, 2), v }')
  printf '%-9s %6s %%   threads: %s\n' "$name" "$(percent $((after - before)))" "$shares"

  kill "$monitor" 2>/dev/null || true
  wait "$monitor" 2>/dev/null || true
  monitor=
  kill "$xvfb" 2>/dev/null || true
  xvfb=
}

echo "Idle load at $screen, CPU time over $seconds s after $settle s of settling (% of one core):"
for s in "${scenarios[@]}"; do
  run_scenario "$s"
done
