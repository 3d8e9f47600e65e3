#!/usr/bin/env python3
"""Measures vorlint-cli side by side with the tools people use instead, on
the corpus of gen_corpus.py, and prints one table. Run through compare.sh,
which installs the tools, builds the program and writes the corpus.

Every operation works on a fresh copy of its input (copied and synced
outside the timing). The operations take turns within each round (ours,
then the others, then ours again in the next round), and each figure is the
median of the rounds. Throughput is MB/s of the original file (1 MB = 10^6
bytes), also for decompression and decryption; size ratio is the output's
size over the original's; peak memory is the largest maximum resident set
(/usr/bin/time) of any round.

Our wipe cannot be run on its own from the command line: its time is the
difference between encrypting without compression with and without wiping,
paired round by round. That difference carries the noise of two whole
encryptions, so for a wipe much shorter than an encryption it may come out
below the noise; the row "dd conv=notrunc,fsync" shows what one bare
overwrite with fsync costs on the same disk, the floor for any wipe.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KINDS = ("text", "binary", "random")


class Op:
    """One timed operation: `setup` makes the input in the work folder and
    returns (command, output path or None)."""

    def __init__(self, name, setup, compare_with=None, kind_of_work=""):
        self.name = name
        self.setup = setup
        self.compare_with = compare_with  # the operation of ours that it is measured against
        self.kind_of_work = kind_of_work


def run_timed(cmd, rss_file):
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("compare: %s failed (%d): %s" % (" ".join(cmd), done.returncode, done.stderr.decode(errors="replace")))
    with open(rss_file) as f:
        rss_kib = int(f.read().split()[-1])
    return seconds, rss_kib


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--work", required=True, help="a scratch folder on the disk to measure")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--big", type=int, default=1, help="1: also measure peak memory on 1 MiB and 1 GiB")
    args = ap.parse_args()

    cli = os.path.abspath(args.cli)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    pw = os.path.join(work, "password")
    with open(pw, "w") as f:
        f.write("Bench-2026\n")
    rss_file = os.path.join(work, "rss")
    x = os.path.join(work, "x")

    def ours(*options):
        return [cli] + list(options[:1]) + ["-q", "--password-file", pw] + list(options[1:])

    # Inputs for the decoding operations, made once per kind.
    prepared = {}

    def prepare(kind):
        source = os.path.join(args.corpus, kind + ".bin")
        made = {}
        def make(tag, cmd_for, out_name):
            shutil.copyfile(source, x)
            subprocess.run(cmd_for(x), check=True, stdout=subprocess.DEVNULL)
            dst = os.path.join(work, "%s.%s" % (kind, tag))
            os.replace(os.path.join(work, out_name), dst)
            made[tag] = dst
        make("vorlint", lambda p: ours("encrypt", p), "x")
        make("vorlint-nc", lambda p: ours("encrypt", "--no-compression", p), "x")
        make("gz6", lambda p: ["gzip", "-6", "-f", p], "x.gz")
        make("zst", lambda p: ["zstd", "-3", "-T1", "-q", "-f", "--rm", p], "x.zst")
        make("ossl", lambda p: ["openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-pass", "file:" + pw,
                                "-in", p, "-out", p + ".enc"], "x.enc")
        make("cpt", lambda p: ["ccrypt", "-e", "-f", "-k", pw, p], "x.cpt")
        for leftover in ("x", "x.enc"):
            if os.path.exists(os.path.join(work, leftover)):
                os.remove(os.path.join(work, leftover))
        prepared[kind] = made

    def from_original(cmd, out):
        def setup(kind):
            shutil.copyfile(os.path.join(args.corpus, kind + ".bin"), x)
            return cmd(x), out(x)
        return setup

    def from_prepared(tag, name, cmd, out):
        def setup(kind):
            shutil.copyfile(prepared[kind][tag], os.path.join(work, name))
            return cmd(os.path.join(work, name)), out(os.path.join(work, name))
        return setup

    enc = "vorlint-cli encrypt"
    dec = "vorlint-cli decrypt"
    enc_nc = "vorlint-cli encrypt --no-compression"
    dec_nc = "vorlint-cli decrypt --no-compression"
    enc_plain = "vorlint-cli encrypt --no-compression --no-wipe"
    dec_plain = "vorlint-cli decrypt --no-compression --no-wipe"
    ops = [
        Op(enc, from_original(lambda p: ours("encrypt", p), lambda p: p), kind_of_work="compress, encrypt, wipe"),
        Op(dec, from_prepared("vorlint", "x", lambda p: ours("decrypt", p), lambda p: p), kind_of_work="decrypt, expand, wipe"),
        Op(dec_nc, from_prepared("vorlint-nc", "x", lambda p: ours("decrypt", "--no-compression", p), lambda p: p), kind_of_work="decrypt, wipe"),
        Op(enc_nc, from_original(lambda p: ours("encrypt", "--no-compression", p), lambda p: p), kind_of_work="encrypt, wipe"),
        Op(enc_plain, from_original(lambda p: ours("encrypt", "--no-compression", "--no-wipe", p), lambda p: p), kind_of_work="encrypt"),
        Op("shred -n 1 -u", from_original(lambda p: ["shred", "-n", "1", "-u", p], lambda p: None), "our wipe", "overwrite once, delete"),
        # The floor of any wipe: one overwrite with zeros and an fsync, nothing else.
        Op("dd conv=notrunc,fsync (bare overwrite)",
           from_original(lambda p: ["dd", "if=/dev/zero", "of=" + p, "bs=1M", "count=%d" % -(-os.path.getsize(p) // (1 << 20)),
                                    "conv=notrunc,fsync", "status=none"], lambda p: None), "our wipe", "overwrite once, no delete"),
        Op(dec_plain, from_prepared("vorlint-nc", "x", lambda p: ours("decrypt", "--no-compression", "--no-wipe", p), lambda p: p), kind_of_work="decrypt"),
        Op("gzip -6", from_original(lambda p: ["gzip", "-6", "-f", p], lambda p: p + ".gz"), enc, "compress"),
        Op("gzip -1", from_original(lambda p: ["gzip", "-1", "-f", p], lambda p: p + ".gz"), enc, "compress"),
        Op("gzip -d", from_prepared("gz6", "x.gz", lambda p: ["gzip", "-d", "-f", p], lambda p: p[:-3]), dec, "decompress"),
        Op("zstd -3", from_original(lambda p: ["zstd", "-3", "-T1", "-q", "-f", "--rm", p], lambda p: p + ".zst"), enc, "compress"),
        Op("zstd -d", from_prepared("zst", "x.zst", lambda p: ["zstd", "-d", "-q", "-f", "--rm", p], lambda p: p[:-4]), dec, "decompress"),
        Op("openssl enc -aes-256-ctr -pbkdf2",
           from_original(lambda p: ["openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-pass", "file:" + pw, "-in", p, "-out", p + ".enc"],
                         lambda p: p + ".enc"), enc_plain, "encrypt to a new file"),
        Op("openssl enc -d -aes-256-ctr -pbkdf2",
           from_prepared("ossl", "x.enc", lambda p: ["openssl", "enc", "-d", "-aes-256-ctr", "-pbkdf2", "-pass", "file:" + pw,
                                                     "-in", p, "-out", p[:-4]], lambda p: p[:-4]), dec_plain, "decrypt to a new file"),
        Op("ccrypt -e", from_original(lambda p: ["ccrypt", "-e", "-f", "-k", pw, p], lambda p: p + ".cpt"), enc_nc, "encrypt in place"),
        Op("ccrypt -d", from_prepared("cpt", "x.cpt", lambda p: ["ccrypt", "-d", "-f", "-k", pw, p], lambda p: p[:-4]), dec_nc, "decrypt in place"),
    ]

    size = {k: os.path.getsize(os.path.join(args.corpus, k + ".bin")) for k in KINDS}
    for kind in KINDS:
        prepare(kind)

    times = {}   # (op, kind) -> [seconds]
    rss = {}     # (op, kind) -> max KiB
    out_size = {}
    for run in range(args.runs):
        for kind in KINDS:
            for op in ops:
                for name in os.listdir(work):
                    if name.startswith("x"):
                        os.remove(os.path.join(work, name))
                cmd, out = op.setup(kind)
                os.sync()
                seconds, kib = run_timed(cmd, rss_file)
                times.setdefault((op.name, kind), []).append(seconds)
                rss[(op.name, kind)] = max(rss.get((op.name, kind), 0), kib)
                if out is not None:
                    out_size[(op.name, kind)] = os.path.getsize(out)
                    # A decoding that does not give back the original would make its speed meaningless.
                    if op.kind_of_work.startswith(("decrypt", "decompress")) and run == 0:
                        subprocess.run(["cmp", "-s", out, os.path.join(args.corpus, kind + ".bin")], check=True)
        print("compare: round %d of %d done" % (run + 1, args.runs), file=sys.stderr)

    def mbps(name, kind):
        if name == "our wipe":
            t = wipe_seconds(kind)
            return size[kind] / t / 1e6 if t > 0 else float("nan")
        return size[kind] / statistics.median(times[(name, kind)]) / 1e6

    # Our wipe is the difference between encrypting with and without it, the
    # two runs of each round paired.
    def wipe_seconds(kind):
        pairs = zip(times[(enc_nc, kind)], times[(enc_plain, kind)])
        return statistics.median(a - b for a, b in pairs)

    # Measured in an order that puts the pairs that are compared closest
    # together in time; shown in an order that reads well.
    shown = [enc, dec, enc_nc, dec_nc, enc_plain, dec_plain]
    display = sorted(ops, key=lambda op: shown.index(op.name) if op.name in shown else len(shown) + ops.index(op))
    rows = []
    for kind in KINDS:
        for op in display:
            ratio = ""
            if op.compare_with == "our wipe" and wipe_seconds(kind) <= 0:
                ratio = "- (our wipe below the noise)"
            elif op.compare_with:
                ratio = "%.2f (%s)" % (mbps(op.compare_with, kind) / mbps(op.name, kind), op.compare_with.replace("vorlint-cli ", ""))
            decoding = op.kind_of_work.startswith(("decrypt", "decompress"))
            size_ratio = "-" if decoding or (op.name, kind) not in out_size else "%.3f" % (out_size[(op.name, kind)] / size[kind])
            rows.append((kind, op.name, op.kind_of_work, "%.1f" % mbps(op.name, kind), size_ratio,
                         "%.1f" % (rss[(op.name, kind)] / 1024), ratio))
        rows.append((kind, "our wipe (derived)", "encrypt --no-compression, with minus without wiping",
                     "%.1f" % mbps("our wipe", kind) if wipe_seconds(kind) > 0 else "below the noise", "-", "-", ""))

    header = ("file", "operation", "work", "MB/s", "size ratio", "peak MiB", "ours / peer (our operation)")
    print("Corpus: %s, %d MiB each; median of %d rounds." % (", ".join(KINDS), size["text"] >> 20, args.runs))
    print()
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for r in rows:
        print("| " + " | ".join(r) + " |")

    print()
    print("Targets, on the text-like file:")
    def target(text, value, ok):
        print("- %s: %s -> %s" % (text, value, "met" if ok else "NOT met"))
    r = mbps(enc_nc, "text") / mbps("ccrypt -e", "text")
    target("encrypt in place without compression >= 2.5 x ccrypt in place", "%.2f x" % r, r >= 2.5)
    r = mbps(enc, "text") / mbps("ccrypt -e", "text")
    target("encrypt in place with compression and wiping >= 1 x ccrypt in place", "%.2f x" % r, r >= 1.0)
    r = mbps(dec, "text") / mbps("gzip -d", "text")
    target("decrypt with expansion >= 1 x gzip -d", "%.2f x" % r, r >= 1.0)
    shred = statistics.median(times[("shred -n 1 -u", "text")])
    r = wipe_seconds("text") / shred
    if wipe_seconds("text") <= 0:
        print("- our wipe <= 1.1 x the time of shred -n 1 -u: not measurable, the difference is below the noise")
    else:
      target("our wipe <= 1.1 x the time of shred -n 1 -u", "%.2f x (%.3f s against %.3f s)" % (r, wipe_seconds("text"), shred), r <= 1.1)

    if args.big:
        print()
        print("Peak memory of vorlint-cli (encrypt and decrypt in place, window settings, text-like data):")
        small = os.path.join(work, "small.bin")
        big = os.path.join(work, "big.bin")
        with open(os.path.join(args.corpus, "text.bin"), "rb") as f:
            head = f.read(1 << 20)
        peaks = {}
        for label, path, build in (("1 MiB", small, lambda out: out.write(head)),
                                   ("1 GiB", big, None)):
            if build:
                with open(path, "wb") as out:
                    build(out)
            else:
                with open(path, "wb") as out:
                    for _ in range((1 << 30) // size["text"]):
                        with open(os.path.join(args.corpus, "text.bin"), "rb") as f:
                            shutil.copyfileobj(f, out, 1 << 20)
            os.sync()
            n = os.path.getsize(path)
            for command in ("encrypt", "decrypt"):
                seconds, kib = run_timed(ours(command, path), rss_file)
                peaks[(label, command)] = kib
                print("- %s %s: peak %.2f MiB, %.1f MB/s" % (label, command, kib / 1024, n / seconds / 1e6))
            os.remove(path)
        worst_big = max(peaks[("1 GiB", c)] for c in ("encrypt", "decrypt"))
        worst_small = max(peaks[("1 MiB", c)] for c in ("encrypt", "decrypt"))
        target("peak memory on 1 GiB <= 8 MiB", "%.2f MiB" % (worst_big / 1024), worst_big <= 8 * 1024)
        target("peak memory on 1 GiB <= peak on 1 MiB + 1 MiB", "%.2f MiB against %.2f MiB" % (worst_big / 1024, worst_small / 1024),
               worst_big <= worst_small + 1024)

    for name in os.listdir(work):
        p = os.path.join(work, name)
        if os.path.isfile(p):
            os.remove(p)


if __name__ == "__main__":
    main()
