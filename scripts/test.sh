#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite.
# Usage: test.sh [--jobs N]   (build jobs and tests at once; default: one per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
case "${1:-}" in
  --jobs|-j) jobs=${2:?"test.sh: $1 needs a number"} ;;
  --jobs=*) jobs=${1#--jobs=} ;;
  '') ;;
  *) echo "usage: $0 [--jobs N]" >&2; exit 2 ;;
esac
bash scripts/build.sh --jobs "$jobs"
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --no-tests=error --parallel "$jobs" --timeout 300
