#!/usr/bin/env bash
# Installs what is missing, builds the monitor (not the tests), prepares the
# working folder ./run and starts the monitor full screen: on the current X
# display, or under Xvfb (with a screenshot of the first screen) when there
# is none.
# Usage: run.sh [--jobs N] [--no-build] [--panel]
#   --jobs N     build jobs at once (default: one per processor)
#   --no-build   start what was built last, without installing or building
#   --panel      on the panel computer: the real machine commands
#
# The monitor runs machine commands (reboot, init 0, date -s, hwclock,
# killall, mount, ...). On a development machine they are replaced by
# stand-ins that only write what they were asked to do into
# run/machine-commands.log; pass --panel on the real panel computer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage="usage: $0 [--jobs N] [--no-build] [--panel]"
panel=0
build=1
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --panel) panel=1; shift ;;
    --no-build) build=0; shift ;;
    --jobs|-j)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
      jobs=$2
      shift 2
      ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

if [ "$build" -eq 1 ]; then
  # The program, its working folder and the screenshot helper; not the tests.
  bash scripts/build.sh --jobs "$jobs" mouldmonitor workdir screenshot
elif [ ! -x build/app/mouldmonitor ] || [ ! -d build/workdir ]; then
  echo "run.sh: nothing built yet in build/: run it once without --no-build" >&2
  exit 1
fi

# The working folder keeps its settings and records between runs: only what
# is missing is copied in from the freshly built one.
mkdir -p run
cp -rn build/workdir/. run/

if [ "$panel" -eq 0 ]; then
  shims="$root/run/.machine-command-shims"
  mkdir -p "$shims"
  for cmd in reboot init date hwclock killall mount umount ipcrm shutdown poweroff; do
    cat > "$shims/$cmd" <<SHIM
#!/bin/sh
echo "\$(/bin/date '+%F %T') $cmd \$*" >> "$root/run/machine-commands.log"
exit 0
SHIM
    chmod +x "$shims/$cmd"
  done
  export PATH="$shims:$PATH"
fi

cd run
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/app/mouldmonitor"
fi

# Xvfb on a display no other server uses.
started=$(bash "$root/scripts/start-xvfb.sh" 1280x800x24)
display=${started% *}
xvfb=${started#* }
monitor=
trap 'kill $monitor $xvfb 2>/dev/null || true' EXIT INT TERM
echo "No X display: starting the monitor under Xvfb on display :$display (1280x800)."
export DISPLAY=":$display"
"$root/build/app/mouldmonitor" &
monitor=$!
sleep 4
"$root/build/tools/screenshot" "$root/run/screenshot.png" && echo "First screen: $root/run/screenshot.png"
echo "The monitor is running (Ctrl-C stops it)."
wait $monitor
