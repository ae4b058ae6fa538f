#!/usr/bin/env bash
# clang-format, the TypeScript compiler and ESLint must all be clean.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
rc=0
files=$(git ls-files 'backend/*.cpp' 'backend/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ -n "$files" ] && ! clang-format --dry-run -Werror $files; then
  echo "clang-format: run 'make format'"; rc=1
fi
(cd ui && npx tsc -p tsconfig.json --noEmit) || { echo "TypeScript errors"; rc=1; }
(cd ui && npx eslint --max-warnings 0 .) || { echo "ESLint errors"; rc=1; }
exit $rc
