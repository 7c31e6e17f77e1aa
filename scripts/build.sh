#!/usr/bin/env bash
# Configures and builds in ./build (used by run.sh and test.sh).
# Usage: build.sh [--jobs N] [<target>...]
#   --jobs N   build jobs at once (default: one per processor)
#   <target>   what to build (default: everything, tests included)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs|-j)
      [ $# -ge 2 ] || { echo "build.sh: $1 needs a number" >&2; exit 2; }
      jobs=$2
      shift 2
      ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    -*) echo "usage: $0 [--jobs N] [<target>...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$jobs" in
  ''|*[!0-9]*|0) echo "build.sh: the number of jobs must be a whole number from 1 up, not '$jobs'" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build build --parallel "$jobs" --target "${targets[@]}"
else
  cmake --build build --parallel "$jobs"
fi
