#!/usr/bin/env bash
# Measures vorlint-cli side by side with gzip, zstd, openssl, ccrypt and
# shred on a generated corpus (text-like, binary-like and random data, 64 MiB
# each) and prints one table: MB/s, output size ratio, peak memory, and our
# throughput as a ratio to each peer; then the speed and memory targets.
#
#   bench/compare.sh                 # 3 rounds, with the 1 GiB memory check
#   RUNS=5 BIG=0 bench/compare.sh    # 5 rounds, without the 1 GiB file
#
# Environment: RUNS (rounds, default 3), BIG (1: peak memory on 1 MiB and
# 1 GiB files, default 1), SIZE_MIB (corpus file size, default 64),
# VORLINT_BUILD_DIR (default build/release), WORK (scratch folder on the disk
# to measure, default a folder under the build folder). Needs about
# 1.5 GiB of free space with BIG=1.
set -euo pipefail
cd "$(dirname "$0")/.."

# The peers, and GNU time for peak memory, from Debian.
scripts/setup.sh gzip zstd openssl ccrypt coreutils python3 time

build="${VORLINT_BUILD_DIR:-build/release}"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target vorlint-cli

corpus="$build/bench-corpus"
python3 bench/gen_corpus.py "$corpus" "${SIZE_MIB:-64}"

work="${WORK:-$build/bench-work}"
mkdir -p "$work"
python3 bench/compare.py --cli "$build/src/cli/vorlint-cli" --corpus "$corpus" --work "$work" \
  --runs "${RUNS:-3}" --big "${BIG:-1}"
