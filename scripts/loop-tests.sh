#!/usr/bin/env bash
# Runs the tests round after round on a few cores that another load keeps busy, as a loaded CI
# machine runs them, and tells which tests failed in how many rounds: a test whose result
# hangs on timing shows up here.
#   bash scripts/loop-tests.sh [-n rounds] [-R ctest-regex] [-b build-dir] [-c cores] [-L 0|1]
# Defaults: 10 rounds of every test of build/ on cores 0,1 (ctest -j2: as many jobs as cores),
# beside stress-ng keeping those same cores busy (-L 0: no load of its own). For the sanitizer
# build: -b build-asan (its settings are those of scripts/test-sanitizers.sh). Each round's
# ctest output stays in <build-dir>/loop-tests/round-N.log. Expects the build made and the
# packages of scripts/setup.sh --tests (stress-ng among them).
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=10 filter="" build=build cores=0,1 load=1
while getopts "n:R:b:c:L:" o; do
  case $o in
    n) rounds=$OPTARG ;;
    R) filter=$OPTARG ;;
    b) build=$OPTARG ;;
    c) cores=$OPTARG ;;
    L) load=$OPTARG ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
  esac
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests built in $build" >&2; exit 2; }
source scripts/sanitizers/env.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(taskset -c "$cores" nproc)
logs=$build/loop-tests
mkdir -p "$logs"

loadPid="" roundPid=""
endLoad()
{
  for p in $roundPid $loadPid; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  roundPid="" loadPid=""
}
trap endLoad EXIT
trap 'exit 130' INT TERM
if [ "$load" = 1 ]; then
  taskset -c "$cores" stress-ng --cpu "$jobs" --quiet &
  loadPid=$!
fi

declare -A failed=()
printf '%-6s %6s %7s %8s\n' round tests failed seconds
total=0 failures=0
for ((r = 1; r <= rounds; r++)); do
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  start=$(date +%s)
  taskset -c "$cores" ctest --test-dir "$build" -j"$jobs" ${filter:+-R "$filter"} --output-on-failure \
    >"$logs/round-$r.log" 2>&1 &
  roundPid=$!
  wait "$roundPid"
  roundPid=""
  secs=$(($(date +%s) - start))
  ran=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$logs/round-$r.log" | tail -1)
  n=0
  if [ -f "$build/Testing/Temporary/LastTestsFailed.log" ]; then
    while IFS=: read -r _ name; do
      failed[$name]=$((${failed[$name]:-0} + 1))
      n=$((n + 1))
    done <"$build/Testing/Temporary/LastTestsFailed.log"
  fi
  total=$((total + ${ran:-0}))
  failures=$((failures + n))
  printf '%-6s %6s %7s %8s\n' "$r" "${ran:-?}" "$n" "$secs"
done

echo
echo "$rounds rounds on cores $cores$([ "$load" = 1 ] && echo " under stress-ng --cpu $jobs"): $total tests run, $failures failed"
if [ ${#failed[@]} -gt 0 ]; then
  printf '%-90s %6s %8s\n' test rounds failures
  for name in "${!failed[@]}"; do
    printf '%-90s %6s %8s\n' "$name" "$rounds" "${failed[$name]}"
  done | sort
  exit 1
fi
