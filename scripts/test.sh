#!/usr/bin/env bash
# Builds every tree and runs every test suite: the C++ tests (also under ASan/UBSan), the fuzz
# targets for a short while, the UI tests and the end-to-end tests. Each suite reports its
# counts; the last line is their sum, "N passed, N failed".
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
logs="$top/build/test-logs"
mkdir -p "$logs"
jobs=$(nproc)

total_pass=0
total_fail=0
status=0
failures="$logs/failures.txt"
: >"$failures"

count() { # suite passed failed
  echo "== $1: $2 passed, $3 failed"
  total_pass=$((total_pass + $2))
  total_fail=$((total_fail + $3))
  [ "$3" -eq 0 ] || status=1
}

finish() {
  # The names of what failed, just above the summary: the end of the output is what survives
  # in a CI report.
  if [ -s "$failures" ]; then
    echo
    echo "== what failed (details in $logs)"
    head -n 60 "$failures"
  fi
  echo
  echo "$total_pass passed, $total_fail failed"
  exit $status
}

step() { # name command...: a build step; a failure counts as one failed test and ends the run
  local name=$1
  shift
  echo "== $name"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -n 60 "$logs/$name.log"
    echo "== $name FAILED (log: $logs/$name.log)"
    echo "$name: build step failed" >>"$failures"
    count "$name" 0 1
    finish
  fi
}

run_ctest() { # suite build-dir [ctest args]
  local suite=$1 dir=$2
  shift 2
  local log="$logs/$suite.log"
  ctest --test-dir "$dir" --output-on-failure --timeout 600 -j "$jobs" "$@" 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' || true
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local failed all
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    count "$suite" $((all - failed)) "$failed"
    sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' |
      sed "s/^ */$suite: /" >>"$failures"
  elif grep -q 'No tests were found' "$log"; then
    count "$suite" 0 0
  else
    count "$suite" 0 1
  fi
}

step build make --no-print-directory build
run_ctest "c++ tests" build -LE fuzz

step build-asan make --no-print-directory build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest "c++ tests (asan+ubsan)" build-asan -LE 'fuzz|program'

step build-e2e make --no-print-directory build-e2e
run_ctest "program tests" build-e2e -L program -j 1

step build-fuzz make --no-print-directory build-fuzz
run_ctest "fuzz targets" build-fuzz -L fuzz -j 1

if [ -f ui/package.json ]; then
  report="$logs/vitest.json"
  rm -f "$report"
  (cd ui && npx vitest run --reporter=default --reporter=json --outputFile="$report") 2>&1 | tee "$logs/vitest.log" | tail -n 40
  if [ -f "$report" ]; then
    read -r p f < <(node -e 'const r=require(process.argv[1]);const f=r.numFailedTests||(r.success?0:1);console.log(r.numPassedTests,f)' "$report")
    count "ui tests" "$p" "$f"
    node -e '
      const r = require(process.argv[1]);
      for (const file of r.testResults ?? [])
        for (const t of file.assertionResults ?? [])
          if (t.status === "failed")
            console.log(`ui tests: ${t.fullName}\n    ${String(t.failureMessages?.[0] ?? "").split("\n")[0]}`);
      for (const file of r.testResults ?? [])
        if (file.status === "failed" && !(file.assertionResults ?? []).length)
          console.log(`ui tests: ${file.name}\n    ${String(file.message ?? "").split("\n")[0]}`);
    ' "$report" >>"$failures" 2>/dev/null || true
  else
    count "ui tests" 0 1
  fi
fi

if [ -f e2e/package.json ]; then
  (cd e2e && OMBREL_E2E_BUILD="$top/build-e2e" npm test) 2>&1 | tee "$logs/e2e.log" | tail -n 60
  p=$(grep -E '^(# |ℹ )pass [0-9]+' "$logs/e2e.log" | tail -n 1 | grep -oE '[0-9]+$' || echo 0)
  f=$(grep -E '^(# |ℹ )fail [0-9]+' "$logs/e2e.log" | tail -n 1 | grep -oE '[0-9]+$' || echo 1)
  count "end-to-end tests" "${p:-0}" "${f:-1}"
  # Each failed flow or step by name, with the first line of its error.
  awk '/^ *not ok [0-9]+ - / { sub(/^ */, ""); print "end-to-end: " $0; want = 1; next }
       want == 2 { sub(/^ */, "    "); print; want = 0; next }
       want && /^ *error: *[|>]-?$/ { want = 2; next }
       want && /^ *error: / { sub(/^ *error: */, "    "); print; want = 0 }' "$logs/e2e.log" >>"$failures"
fi

finish
