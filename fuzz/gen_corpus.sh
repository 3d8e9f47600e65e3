#!/usr/bin/env bash
# Writes seed corpora for the fuzz targets into fuzz/corpus/<target>/ (or the
# folder given as first argument), made here from the repository's own files
# and from fixed byte patterns: nothing is downloaded. Targets with no seeds
# below start from libFuzzer's empty input. Adding a target: add a function
# seed_<target> and call it at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-fuzz/corpus}"

# seed <target> <name>: standard input becomes one seed file.
seed() { mkdir -p "$out/$1" && cat >"$out/$1/$2"; }

# Deterministic pseudo-random bytes: <count> <seed>.
random_bytes() {
  LC_ALL=C awk -v n="$1" -v s="$2" 'BEGIN { x = s; for (i = 0; i < n; ++i) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 65536) % 256 } }'
}

seed_lzh_decode() {
  local t=lzh_decode
  # Streams with known meanings: literals, pairs from the zero ring, a pair
  # copying what it produces, a pair across position 4095, cut pairs, lone
  # flag bytes.
  printf '\x01\x41' | seed $t one-literal
  printf '\x00\xdc\xff' | seed $t zero-ring-pair
  printf '\x01\x41\xee\xff' | seed $t self-copy
  printf '\x3f\x68\x65\x6c\x6c\x6f\x20\xee\xfe' | seed $t hello
  printf '\xff\x61\x62\x63\x64\x65\x66\x67\x68\x00' | seed $t lone-flag
  printf '\xff\x01\x02\x03\x04\x05\x06\x07\x08\xff\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x0f\x11\x12\x13\x14\xff\xf0' | seed $t wrap
  printf '\x00\xdc' | seed $t cut-pair
  printf '\x00\x41\xf0' | seed $t never-written
  # A long output: 1900 groups of 8 pairs of 18 bytes, past one output buffer.
  for ((i = 0; i < 1900; ++i)); do printf '\x00\xee\xff\xef\xff\xf0\xff\xf1\xff\xf2\xff\xf3\xff\xf4\xff\xf5\xff'; done | seed $t many-pairs
  random_bytes 3000 1 | seed $t random
}

seed_lzh_roundtrip() {
  local t=lzh_roundtrip
  : | seed $t empty
  printf 'A' | seed $t one-byte
  head -c 2048 README.md | seed $t readme
  head -c 4096 src/lzh/LZH.cpp | seed $t source
  head -c 300 /dev/zero | seed $t zeros
  for ((i = 1; i < 64; ++i)); do printf "ABC\\x$(printf %02x $i)"; done | seed $t sorted-records
  for ((i = 0; i < 20; ++i)); do printf ab; done | seed $t ab-repeated
  random_bytes 2000 7 | seed $t random
}

seed_decrypt() {
  local t=decrypt
  # First byte even: the rest is a file to decrypt as it stands (files that
  # fail the password check, short ones included). Odd: the rest is a
  # payload, encrypted first, whose expansion Decrypt must get right.
  printf '\x00' | seed $t empty-file
  printf '\x00abcdefg' | seed $t seven-bytes
  { printf '\x00'; random_bytes 2000 3; } | seed $t random-file
  printf '\x01' | seed $t empty-payload
  printf '\x01\x3f\x68\x65\x6c\x6c\x6f\x20\xee\xfe' | seed $t hello-stream
  printf '\x01\x00\xdc' | seed $t cut-pair
  { printf '\x01'; random_bytes 3000 11; } | seed $t random-stream
}

seed_lzh_decode
seed_lzh_roundtrip
seed_decrypt
echo "seed corpora written to $out"
