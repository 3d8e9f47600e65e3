#!/usr/bin/env python3
"""Writes the comparison corpus: three files of the same size, made from
fixed seeds, so that every run and every machine measures the same bytes.

  text.bin    prose-like text: words of a Zipf-distributed vocabulary,
              sentences, paragraphs (compresses about 3:1 with gzip)
  binary.bin  records as a program or database writes them: counters,
              timestamps, random-walk floats, small enumerations, names from
              a table, zero-padded pages (compresses about 2:1 to 4:1)
  random.bin  bytes of a seeded generator (does not compress)

Usage: gen_corpus.py FOLDER [SIZE_MIB]   (SIZE_MIB defaults to 64)
A file that exists with the right size is kept.
"""

import hashlib
import os
import random
import struct
import sys


def text_like(size: int, seed: int = 1) -> bytes:
    rng = random.Random(seed)
    syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vi", "do", "pe", "an", "or",
                 "is", "un", "el", "ba", "ri", "to", "me", "stra", "con", "ple", "ver", "tion"]
    vocabulary = []
    seen = set()
    while len(vocabulary) < 5000:
        word = "".join(rng.choice(syllables) for _ in range(rng.choice((1, 1, 2, 2, 2, 3, 3, 4))))
        if word not in seen:
            seen.add(word)
            vocabulary.append(word)
    # Zipf: the word of rank r is drawn with weight 1/r, as in natural text.
    cumulative = []
    total = 0.0
    for rank in range(1, len(vocabulary) + 1):
        total += 1.0 / rank
        cumulative.append(total)
    out = []
    produced = 0
    while produced < size:
        words = rng.choices(vocabulary, cum_weights=cumulative, k=200_000)
        pieces = []
        i = 0
        while i < len(words):
            length = rng.randint(6, 22)
            sentence = words[i:i + length]
            i += length
            if not sentence:
                break
            sentence[0] = sentence[0].capitalize()
            if len(sentence) > 8 and rng.random() < 0.4:
                sentence[len(sentence) // 2] += ","
            pieces.append(" ".join(sentence) + rng.choice((". ", ". ", ". ", "? ", "! ")))
            if rng.random() < 0.15:
                pieces.append("\n\n")
        chunk = "".join(pieces).encode("ascii")
        out.append(chunk)
        produced += len(chunk)
    return b"".join(out)[:size]


def binary_like(size: int, seed: int = 2) -> bytes:
    rng = random.Random(seed)
    names = [("%-8s" % n).encode("ascii") for n in
             ("alpha", "beta", "gamma", "delta", "sensor1", "sensor2", "pump", "valve", "main", "aux")]
    record = struct.Struct("<IIfH8sH")  # 24 bytes
    out = bytearray()
    ident = 1000
    stamp = 1_700_000_000
    value = 20.0
    while len(out) < size:
        # A page of records, then, now and then, a zero-padded gap.
        for _ in range(rng.randint(50, 400)):
            ident += 1
            stamp += rng.choice((1, 1, 1, 2, 5, 60))
            value += rng.gauss(0.0, 0.25)
            out += record.pack(ident, stamp, value, rng.choice((0, 0, 0, 1, 3, 0x8000)),
                               rng.choice(names), rng.randint(0, 15))
        if rng.random() < 0.3:
            out += bytes(rng.choice((256, 512, 4096)) - len(out) % 256)
    return bytes(out[:size])


def random_bytes(size: int, seed: int = 3) -> bytes:
    return random.Random(seed).randbytes(size)


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) == 3 else 64) * 1024 * 1024
    os.makedirs(folder, exist_ok=True)
    for name, make in (("text.bin", text_like), ("binary.bin", binary_like), ("random.bin", random_bytes)):
        path = os.path.join(folder, name)
        if os.path.exists(path) and os.path.getsize(path) == size:
            continue
        data = make(size)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        print("gen_corpus: %s %d bytes sha256 %s" % (path, size, hashlib.sha256(data).hexdigest()[:16]),
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
