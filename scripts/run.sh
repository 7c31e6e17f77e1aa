#!/usr/bin/env bash
# Installs what is missing, builds, prepares the working folder ./run and
# starts the monitor full screen: on the current X display, or under Xvfb
# (with a screenshot of the first screen) when there is none.
#
# The monitor runs machine commands (reboot, init 0, date -s, hwclock,
# killall, mount, ...). On a development machine they are replaced by
# stand-ins that only write what they were asked to do into
# run/machine-commands.log; pass --panel on the real panel computer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

panel=0
for arg in "$@"; do
  case "$arg" in
    --panel) panel=1 ;;
    *) echo "usage: $0 [--panel]" >&2; exit 2 ;;
  esac
done

bash scripts/build.sh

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
