#!/usr/bin/env bash
# How fast the labels screen renders an office of 400 labels once their data has arrived, in
# the real program against the local service (inside the end-to-end launcher).
#   bench/ui/labels.sh [build-e2e]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build-e2e}" && pwd)
cd "$top/e2e"
OMBREL_E2E_BUILD="$build" node run.mjs ../bench/ui/labels.bench.mjs
