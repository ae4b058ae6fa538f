#!/usr/bin/env bash
# Runs every test layer: backend (GoogleTest via ctest), page (Vitest) and end-to-end
# (the real app under Xvfb through WebKitWebDriver), after the format/type/lint checks.
# Ends with one summary line: "N passed, N failed".
set -uo pipefail
BUILD=$(realpath "${1:-build}")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RESULTS="$BUILD/test-results"
rm -rf "$RESULTS" && mkdir -p "$RESULTS"
status=0
step() { echo; echo "==== $*"; }

step "Format and lint checks"
if ! "$ROOT/scripts/lint.sh"; then
  echo "lint checks failed"
  status=1
fi

# Every test has a limit of its own (TIMEOUT in CMakeLists.txt; 300 s for any without): a
# test that hangs is killed, named and counted as failed.
step "Backend tests (ctest)"
ctest --test-dir "$BUILD" -j "$(nproc)" --output-on-failure --timeout 300 \
  --output-junit "$RESULTS/ctest.xml" | tee "$RESULTS/ctest.log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' || true

# A test stuck in synchronous code cannot be stopped by Vitest itself: the watchdog stops
# the worker of a test that runs far past Vitest's own timeouts and names it, and stops a
# whole run that goes on far longer than a run takes (scripts/vitest-watchdog.mjs).
step "Page tests (vitest)"
(cd "$ROOT/ui" && node "$ROOT/scripts/vitest-watchdog.mjs" --test-limit 120 --run-limit 1800 \
  --report "$RESULTS/vitest-hangs.json" -- npx vitest run --reporter=default --reporter=json \
  --outputFile.json="$RESULTS/vitest.json") || true

step "End-to-end tests (real app under Xvfb via WebKitWebDriver)"
XVFB_PID=
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  # Xvfb picks a free display number itself and writes it once it accepts clients, so
  # several test runs on one machine never share a display.
  DISPLAY_FILE=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$DISPLAY_FILE")"
  rm -f "$DISPLAY_FILE"
fi
# An end-to-end test may take 120 s and each of its hooks as long before Vitest fails it.
(cd "$ROOT/ui" && KELVRA_APP="$BUILD/kelvra-workspace" node "$ROOT/scripts/vitest-watchdog.mjs" \
  --test-limit 420 --run-limit 3600 --report "$RESULTS/e2e-hangs.json" -- npx vitest run \
  --config vitest.e2e.config.ts --reporter=default --reporter=json \
  --outputFile.json="$RESULTS/e2e.json") || true
[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null

node "$ROOT/scripts/test-summary.mjs" "$RESULTS"
summary=$?
[ $summary -ne 0 ] && status=1
exit $status
