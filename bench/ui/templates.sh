#!/usr/bin/env bash
# Prints the reply templates figures measured in the running program (see templates.bench.mjs).
# Needs the automation build of "make build-e2e" and the npm packages of ui/ and e2e/:
#   bench/ui/templates.sh [build-e2e]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build-e2e}" && pwd)
OMBREL_E2E_BUILD=$build exec node "$top/e2e/run.mjs" "$here/templates.bench.mjs"
