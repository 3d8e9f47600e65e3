#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for a
# given number of seconds (default 60), starting from the seed corpora of
# gen_corpus.sh plus the saved regressions. The corpus grows in
# fuzz/corpus/<target>/; a finding is written to fuzz/findings/<target>/ and
# ends the run with a failure: copy it into fuzz/regressions/<target>/ once
# fixed, so that the regression tests replay it from then on.
#
# Usage: fuzz/run.sh [seconds per target] [target ...]
#   FUZZ_BUILD_DIR  build folder (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD_DIR:-build/fuzz}"

scripts/setup.sh clang libclang-rt-dev
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target vorlint_fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for exe in "$build"/fuzz/vorlint_fuzz_*; do
    [[ -x "$exe" ]] && targets+=("${exe##*/vorlint_fuzz_}")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets built" >&2
  exit 1
fi

fuzz/gen_corpus.sh fuzz/corpus >/dev/null
status=0
for target in "${targets[@]}"; do
  exe="$build/fuzz/vorlint_fuzz_$target"
  corpus="fuzz/corpus/$target"
  findings="fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  options=()
  if [[ -f "fuzz/$target.options" ]]; then
    read -r -a options <"fuzz/$target.options"
  fi
  log="$build/fuzz-$target.log"
  echo "== $target: ${seconds} s"
  if "$exe" "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "fuzz/regressions/$target" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^Done [0-9]+ runs" "$log" | sed "s/^/$target: /"
  else
    echo "$target: FAILED, see $log and $findings/" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
exit $status
