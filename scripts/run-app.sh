#!/usr/bin/env bash
# Starts the app. Without a display it runs under a virtual X server (Xvfb), saves a
# screenshot to shots/app.png and keeps running until Ctrl-C (or KELVRA_RUN_SECONDS).
set -euo pipefail
APP=${1:-build/kelvra-workspace}
APP=$(realpath "$APP")
cd "$(dirname "$0")/.."

if [ -n "${DISPLAY:-}" ] && [ -z "${KELVRA_FORCE_XVFB:-}" ]; then
  exec "$APP"
fi

mkdir -p shots
# A free display number, chosen by Xvfb itself unless KELVRA_XVFB_DISPLAY names one.
DISPLAY_FILE=$(mktemp)
if [ -n "${KELVRA_XVFB_DISPLAY:-}" ]; then
  Xvfb ":$KELVRA_XVFB_DISPLAY" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
  echo "$KELVRA_XVFB_DISPLAY" >"$DISPLAY_FILE"
else
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
fi
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
DISPLAY_NUM=$(head -n1 "$DISPLAY_FILE")
rm -f "$DISPLAY_FILE"
cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
command -v xcompmgr >/dev/null && { xcompmgr >/dev/null 2>&1 & }

"$APP" &
APP_PID=$!
sleep "${KELVRA_SHOT_DELAY:-6}"
if kill -0 "$APP_PID" 2>/dev/null; then
  import -window root shots/app.png
  echo "Kelvra Workspace is running on virtual display $DISPLAY; screenshot saved to $(pwd)/shots/app.png"
else
  wait "$APP_PID" || echo "the app exited with status $?"
  exit 1
fi
if [ -n "${KELVRA_RUN_SECONDS:-}" ]; then
  sleep "$KELVRA_RUN_SECONDS"
else
  echo "Press Ctrl-C to stop."
  wait "$APP_PID"
fi
