#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Usage: bench/run-benchmarks.sh [BUILD_DIR]
set -uo pipefail
BUILD=$(realpath "${1:-build}")
cd "$(dirname "$0")/.."
for b in "$BUILD"/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || echo "(failed: $?)"
done
for js in bench/startup.mjs bench/bridge.mjs bench/*.bench.mjs; do
  [ -f "$js" ] || continue
  echo "== $js"
  node "$js" "$BUILD/kelvra-workspace" || echo "(failed: $?)"
done
