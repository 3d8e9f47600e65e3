#!/usr/bin/env bash
# Full disk: encryption and decryption in place on a small file system that
# fills up part way through. Each refused case must end with the message
# "Disk full" and exit status 1, leave the file byte for byte as it was and
# leave nothing else in the folder. A control case that fits shows that the
# file system itself works.
#
# The small file system is a size-limited tmpfs (default) or an ext4 image on
# a loop device (--fs loop), mounted by this script. That needs root; when not
# run as root the script tries a private user and mount namespace (unshare),
# and when that is not allowed either it reports so and exits with status 77.
#
# Usage: scripts/proof/full_disk.sh [--cli PATH] [--fs tmpfs|loop] [--size MB]
#                                   [--dir DIR]
# Exit status: 0 all cases passed, 1 a case failed, 2 usage or setup error,
# 77 skipped (no way to mount here).
set -euo pipefail

cd "$(dirname "$0")/../.."
cli=build/release/src/cli/vorlint-cli
fs=tmpfs
size_mb=64
base_dir=""
in_namespace=0
args=("$@")

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 2
}

while (($#)); do
    case "$1" in
        --cli) cli="$2"; shift 2 ;;
        --fs) fs="$2"; shift 2 ;;
        --size) size_mb="$2"; shift 2 ;;
        --dir) base_dir="$2"; shift 2 ;;
        --in-namespace) in_namespace=1; shift ;;
        -h|--help) usage ;;
        *) echo "full_disk: unknown argument $1" >&2; usage ;;
    esac
done
[[ $fs == tmpfs || $fs == loop ]] || { echo "full_disk: --fs is tmpfs or loop" >&2; exit 2; }
if [[ ! -x "$cli" ]]; then
    echo "full_disk: no executable at $cli (build it, or give --cli PATH)" >&2
    exit 2
fi
cli="$(realpath "$cli")"

if [[ $(id -u) -ne 0 ]]; then
    if ((in_namespace == 0)) && [[ $fs == tmpfs ]] && command -v unshare >/dev/null &&
        unshare --user --map-root-user --mount true 2>/dev/null; then
        exec unshare --user --map-root-user --mount "$0" "${args[@]}" --in-namespace
    fi
    echo "full_disk: skipped: mounting a small file system needs root (or user namespaces)" >&2
    exit 77
fi

work="$(mktemp -d "${base_dir:-${TMPDIR:-/tmp}}/vorlint-full-XXXXXX")"
mnt="$work/mnt"
mkdir "$mnt"
mounted=0
cleanup() {
    if ((mounted)); then umount "$mnt" || umount -l "$mnt" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

case $fs in
    tmpfs)
        if ! mount -t tmpfs -o "size=${size_mb}m,mode=0755" tmpfs "$mnt"; then
            echo "full_disk: skipped: cannot mount tmpfs here" >&2
            exit 77
        fi
        ;;
    loop)
        truncate -s "${size_mb}M" "$work/image"
        mkfs.ext4 -q -m 0 -F "$work/image"
        if ! mount -o loop "$work/image" "$mnt"; then
            echo "full_disk: skipped: cannot mount a loop device here" >&2
            exit 77
        fi
        ;;
esac
mounted=1
free_kb=$(df --output=avail -k "$mnt" | tail -1 | tr -d ' ')
echo "full_disk: $fs of ${size_mb} MiB at $mnt, ${free_kb} KiB free"

password_file="$work/password"
printf '%s\n' 'Пароль-42' >"$password_file"

# Inputs, made outside the small file system. "random" does not compress and
# takes 60 % of the space, so neither it nor its encrypted form fits twice;
# "text" compresses well and takes three times the space, so that only its
# encrypted form fits and decryption fills the disk while expanding.
fs_bytes=$((size_mb * 1024 * 1024))
prep="$work/prep"
mkdir "$prep"
head -c $((fs_bytes * 6 / 10)) /dev/urandom >"$prep/random"
# seq is stopped by head (SIGPIPE) once enough is written: not an error.
{ seq -f 'line %.0f of a text that fills a small disk when it is expanded' 1 100000000 || true; } |
    head -c $((fs_bytes * 3)) >"$prep/text"
head -c $((fs_bytes * 6 / 10)) "$prep/text" >"$prep/text-fits"

encrypt_outside() { # input output [options...]
    local input="$1" output="$2"
    shift 2
    local dir="$prep/enc"
    rm -rf "$dir"
    mkdir "$dir"
    cp "$input" "$dir/file"
    "$cli" encrypt --password-file "$password_file" -q "$@" "$dir/file"
    mv "$dir/file" "$output"
    rmdir "$dir"
}
encrypt_outside "$prep/random" "$prep/random.enc"
encrypt_outside "$prep/random" "$prep/random.enc-plain" --no-compression
encrypt_outside "$prep/text" "$prep/text.enc"

passed=0 failed=0

# Runs one case on the small file system. expect: "full" (must fail with
# "Disk full" and leave the file as it was) or "fits" (must succeed and give
# `result`).
run_case() { # label expect command input result [options...]
    local label="$1" expect="$2" command="$3" input="$4" result="$5"
    shift 5
    local problems="" status=0
    find "$mnt" -mindepth 1 -delete
    cp "$input" "$mnt/file"
    "$cli" "$command" --password-file "$password_file" -q "$@" "$mnt/file" 2>"$work/stderr" || status=$?
    local message
    message="$(tr '\n' ' ' <"$work/stderr")"
    local extra
    extra="$(find "$mnt" -mindepth 1 -maxdepth 1 ! -name file ! -name lost+found -printf '%f ')"
    [[ -z "$extra" ]] || problems+=" left beside the file: $extra;"
    if [[ $expect == full ]]; then
        ((status == 1)) || problems+=" exit status $status, not 1;"
        [[ $message == *"Disk full"* ]] || problems+=" message \"$message\" does not say Disk full;"
        cmp -s "$mnt/file" "$input" || problems+=" the file is not as it was;"
    else
        ((status == 0)) || problems+=" exit status $status: $message;"
        if [[ $command == decrypt ]]; then
            cmp -s "$mnt/file" "$result" || problems+=" the decrypted file differs from the original;"
        else
            # The encrypted result must decrypt, in place and on the same
            # small disk, back to the original.
            "$cli" decrypt --password-file "$password_file" -q "$@" "$mnt/file" 2>>"$work/stderr" ||
                problems+=" the encrypted result does not decrypt: $(tr '\n' ' ' <"$work/stderr");"
            cmp -s "$mnt/file" "$result" || problems+=" the round trip does not give the original;"
        fi
    fi
    if [[ -z "$problems" ]]; then
        passed=$((passed + 1))
        printf 'full_disk: %-58s ok (status %d: %s)\n' "$label" "$status" "${message:-no message}"
    else
        failed=$((failed + 1))
        printf 'full_disk: %-58s FAILED:%s\n' "$label" "$problems"
    fi
}

random_mib=$(($(stat -c %s "$prep/random") / 1048576))
text_mib=$(($(stat -c %s "$prep/text") / 1048576))
enc_kib=$(($(stat -c %s "$prep/text.enc") / 1024))
run_case "encrypt, compressed, ${random_mib} MiB random" full encrypt "$prep/random" -
run_case "encrypt, not compressed, ${random_mib} MiB random" full encrypt "$prep/random" - --no-compression
run_case "decrypt, compressed, ${random_mib} MiB random" full decrypt "$prep/random.enc" -
run_case "decrypt, not compressed, ${random_mib} MiB random" full decrypt "$prep/random.enc-plain" - --no-compression
run_case "decrypt, expands ${enc_kib} KiB to ${text_mib} MiB text" full decrypt "$prep/text.enc" -
run_case "control: encrypt and decrypt ${random_mib} MiB text (fits)" fits encrypt "$prep/text-fits" "$prep/text-fits"

echo "full_disk: $passed passed, $failed failed"
((failed == 0))
