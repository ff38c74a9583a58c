#!/usr/bin/env bash
# Builds the file-reader fuzz targets (tests/fuzz) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each for SECONDS (default 300).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# DRAVVEL_FUZZ_JOBS targets run at once (default 2). New inputs collect in build-fuzz/corpus/<target>/
# (the committed seeds in tests/fuzz/corpus/ are only read); a crash, hang or excess memory leaves
# its input in build-fuzz/findings/ and makes the script fail. Commit a finding's input as
# tests/data/bad/<target>_<what>.<ext> with its fix: the test suite then replays it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-300}"
shift || true
build="${DRAVVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${DRAVVEL_FUZZ_JOBS:-2}"
all=(bsvalue2d poly2d pgm obj meshlite png scene_xml scene_ssn)
[[ $# -gt 0 ]] && targets=("$@") || targets=("${all[@]}")

flags="-g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRAVVEL_FUZZ=ON -DDRAVVEL_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings" "$build/logs"
run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  # Each target's scratch files go to its own folder.
  local tmp
  tmp=$(mktemp -d)
  if TMPDIR="$tmp" "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
       "$build/corpus/$t" "$root/tests/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1; then
    status=ok
  else
    status=FAILED
  fi
  rm -rf "$tmp"
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  printf '%-10s %-7s %s executions in %s s (log: %s)\n' "$t" "$status" "$runs" "$seconds" "$build/logs/$t.log"
  [[ $status == ok ]]
}
export -f run_one
export build root seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
