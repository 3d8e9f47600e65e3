#!/usr/bin/env bash
# Puts LZHEncode and LZHDecode side by side with gzip -6 and gzip -d on the
# same generated 8 MiB text, in one session, rounds alternating A B A B.
# Figures are MB/s (10^6 bytes per second) of the original text over CPU time
# (user + system), since the machine is shared; the median of the rounds is
# printed with our speed as a ratio to gzip's.
#
# Usage: bench/lzh/compare_gzip.sh [build folder (build/lzh-rel)] [rounds (5)]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/lzh-rel}"
rounds="${2:-5}"

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target vorlint_lzh_bench >/dev/null
bench="$build/bench/lzh/vorlint_lzh_bench"

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
"$bench" --write-data="$data"
text="$data/text.bin"
gzip -6 -c "$text" >"$data/text.gz"
size=$(stat -c %s "$text")

# CPU seconds of `runs` back-to-back runs of a shell command, per run.
cpu_per_run() {
  local runs=$1 command=$2
  /usr/bin/time -f "%U %S" bash -c "for ((i = 0; i < $runs; ++i)); do $command; done" 2>&1 >/dev/null |
    tail -n 1 | awk -v n="$runs" '{ printf "%.6f", ($1 + $2) / n }'
}

lzh_mbs() {
  "$bench" --benchmark_filter="$1" --benchmark_repetitions=1 --benchmark_format=json 2>/dev/null |
    grep -o '"MB/s": [0-9.e+-]*' | head -n 1 | awk '{ printf "%.1f", $2 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$data/gzip6" >"$data/enc" >"$data/gzipd" >"$data/dec"
for ((round = 1; round <= rounds; ++round)); do
  awk -v s="$size" -v t="$(cpu_per_run 3 "gzip -6 -c '$text' >/dev/null")" 'BEGIN { printf "%.1f\n", s / t / 1e6 }' >>"$data/gzip6"
  lzh_mbs 'BM_LZHEncode/text$' >>"$data/enc"
  echo >>"$data/enc"
  awk -v s="$size" -v t="$(cpu_per_run 20 "gzip -d -c '$data/text.gz' >/dev/null")" 'BEGIN { printf "%.1f\n", s / t / 1e6 }' >>"$data/gzipd"
  lzh_mbs 'BM_LZHDecode/text$' >>"$data/dec"
  echo >>"$data/dec"
done

gzip6=$(median <"$data/gzip6")
enc=$(grep . "$data/enc" | median)
gzipd=$(median <"$data/gzipd")
dec=$(grep . "$data/dec" | median)
printf '%-22s %10s\n' "text, 8 MiB" "MB/s (median of $rounds)"
printf '%-22s %10.1f\n' "gzip -6" "$gzip6" "LZHEncode" "$enc" "gzip -d" "$gzipd" "LZHDecode" "$dec"
awk -v a="$enc" -v b="$gzip6" 'BEGIN { printf "LZHEncode / gzip -6   %.2f\n", a / b }'
awk -v a="$dec" -v b="$gzipd" 'BEGIN { printf "LZHDecode / gzip -d   %.2f\n", a / b }'
