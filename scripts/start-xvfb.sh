#!/usr/bin/env bash
# Starts Xvfb on the first free X display from :77 up and prints
# "<display number> <process id>" once it accepts connections.
# Usage: start-xvfb.sh [<width>x<height>x<depth>]   (default 1280x800x24)
set -euo pipefail
screen=${1:-1280x800x24}

for n in $(seq 77 176); do
  # A lock file or socket means another server has (or had) this display.
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
    continue
  fi
  Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    # Another server that took the display first makes this one give up.
    kill -0 "$pid" 2>/dev/null || break
    if [ -S "/tmp/.X11-unix/X$n" ] && grep -qs "^ *$pid\$" "/tmp/.X$n-lock"; then
      echo "$n $pid"
      exit 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
done
echo "start-xvfb.sh: no free X display between :77 and :176" >&2
exit 1
