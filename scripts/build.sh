#!/usr/bin/env bash
# Configures and builds into build/ (or $VELLORAN_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELLORAN_BUILD:-build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Relative paths let several checkouts share one cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${VELLORAN_JOBS:-$(nproc)}"
