#!/usr/bin/env bash
# A 25 MiB upload and a 25 MiB download through the real program against the local service:
# total times and the longest stalls of the page's main thread and of the window's (host)
# main thread. Runs inside the end-to-end launcher (its own X server, D-Bus, service, driver).
#   bench/ui/documents.sh [build-e2e]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build-e2e}" && pwd)
cd "$top/e2e"
OMBREL_E2E_BUILD="$build" node run.mjs ../bench/ui/documents.bench.mjs
