#!/usr/bin/env bash
# The check against the real agents: installs Claude Code, Codex and OpenCode from npm into a
# cache folder (once; never globally), then runs ui/e2e/agents/agents.check.ts, which starts
# the loopback model stand-in and the real app under Xvfb, runs each agent in a terminal of
# the app, prints a table of its responses and fails when a goal is missed.
#
#   scripts/agents-check.sh [BUILD]
#   KELVRA_AGENTS_CACHE  the install folder (default ~/.cache/kelvra-agents)
#   KELVRA_AGENTS        which agents, comma-separated (default claude,codex,opencode)
#   KELVRA_E2E_SHOTS     a folder for screenshots of the questions and the finished screens
set -euo pipefail
BUILD=$(realpath "${1:-build}")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${KELVRA_AGENTS_CACHE:-$HOME/.cache/kelvra-agents}
PACKAGES=(@anthropic-ai/claude-code@2.1.351 @openai/codex@0.177.3 opencode-ai@1.19.5)
BIN="$CACHE/node_modules/.bin"

# The installed versions, one line each (empty when an agent is missing or does not run).
versions() {
  {
    "$BIN/claude" --version 2>/dev/null | head -n1
    "$BIN/codex" --version 2>/dev/null | head -n1
    "$BIN/opencode" --version 2>/dev/null | head -n1
  } || true
}
WANTED=$'2.1.351 (Claude Code)\ncodex-cli 0.177.3\n1.19.5'
if [ "$(versions)" != "$WANTED" ]; then
  echo "Installing the agents into $CACHE"
  mkdir -p "$CACHE"
  # The agents' own install scripts fetch their platform binaries: they must run.
  npm install --prefix "$CACHE" --no-audit --no-fund --no-save "${PACKAGES[@]}"
  if [ "$(versions)" != "$WANTED" ]; then
    echo "the installed agents report other versions:"; versions; exit 1
  fi
fi

XVFB_PID=
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  DISPLAY_FILE=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$DISPLAY_FILE")"
  rm -f "$DISPLAY_FILE"
fi
mkdir -p "$BUILD/agents-check"
status=0
(cd "$ROOT/ui" && KELVRA_APP="$BUILD/kelvra-workspace" KELVRA_AGENTS_BIN="$BIN" \
  KELVRA_AGENTS_REPORT="$BUILD/agents-check/report.md" KELVRA_AGENTS_RUNS="$BUILD/agents-check/runs" \
  npx vitest run --config vitest.agents.config.ts) || status=$?
[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
[ -f "$BUILD/agents-check/report.md" ] && echo "Table written to $BUILD/agents-check/report.md"
exit $status
