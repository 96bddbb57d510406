#!/usr/bin/env bash
# The case page of a case with 1,000 timeline entries and 50 documents, in the real program
# against the local service (inside the end-to-end launcher): opening it after its data has
# arrived, switching the timeline's filter chips, typing in the compose sheet.
#   bench/ui/casepage.sh [build-e2e]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build-e2e}" && pwd)
cd "$top/e2e"
OMBREL_E2E_BUILD="$build" node run.mjs ../bench/ui/casepage.bench.mjs
