#!/usr/bin/env bash
# Crash safety of in-place encryption and decryption.
#
# For each trial, starts `vorlint-cli encrypt` or `decrypt` in place on a large
# file (compression and wiping on, the command line's defaults), kills it with
# SIGKILL at a random moment, and checks:
#   - the file's name holds either its exact old content or the complete new
#     one (for encryption: a file that decrypts to the original; for
#     decryption: the original itself);
#   - nothing is left beside it but the program's temporary files
#     "___.~--" and "___.~~-";
#   - while such a temporary file is left, a new run refuses to start and
#     changes nothing.
# The temporary files are then removed and the next trial starts.
#
# The kill moment is drawn uniformly from 0 to 1.1 times the duration of an
# uninterrupted run (measured first, then taken from every trial that ends by
# itself or outlasts the estimate), so that some trials also end normally and
# the finishing steps (rename, wiping) are hit as well as the passes.
#
# Usage: scripts/proof/crash_safety.sh [--cli PATH] [--trials N] [--size MB]
#                                      [--dir DIR] [--seed S] [--keep]
# Exit status: 0 when every trial passed, 1 when one failed (its folder is
# kept under DIR), 2 for a usage or setup error.
set -euo pipefail

cd "$(dirname "$0")/../.."
cli=build/release/src/cli/vorlint-cli
trials=10
size_mb=200
base_dir=""
seed=$$
keep=0

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 2
}

while (($#)); do
    case "$1" in
        --cli) cli="$2"; shift 2 ;;
        --trials) trials="$2"; shift 2 ;;
        --size) size_mb="$2"; shift 2 ;;
        --dir) base_dir="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) usage ;;
        *) echo "crash_safety: unknown argument $1" >&2; usage ;;
    esac
done

if [[ ! -x "$cli" ]]; then
    echo "crash_safety: no executable at $cli (build it, or give --cli PATH)" >&2
    exit 2
fi
cli="$(realpath "$cli")"

work="$(mktemp -d "${base_dir:-${TMPDIR:-/tmp}}/vorlint-crash-XXXXXX")"
cleanup() {
    if ((keep == 0)); then
        # Failed trials were moved aside under $work/failed-*: keep those.
        find "$work" -mindepth 1 -maxdepth 1 ! -name 'failed-*' -exec rm -rf {} +
        rmdir "$work" 2>/dev/null || true
    fi
}
trap cleanup EXIT

RANDOM=$seed
readonly temps=("___.~--" "___.~~-")
password_file="$work/password"
printf '%s\n' 'Пароль-42' >"$password_file"

# Milliseconds of the wall clock, from bash's own clock (no process started).
now_ms() {
    local t=$EPOCHREALTIME
    echo $((${t%[.,]*} * 1000 + 10#${t#*[.,]} / 1000))
}

# True while process $1 runs (a process that ended but was not yet waited for
# is a zombie, which kill -0 would still find).
running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat="${stat##*) }"
    [[ ${stat%% *} != Z ]]
}

run_cli() { # command file
    "$cli" "$1" --password-file "$password_file" -q "$2"
}

# --- corpus: text-like lines followed by random bytes, so that both the
# compressor's matches and its literal path get their share of the time.
echo "crash_safety: making a ${size_mb} MB file in $work"
original="$work/original"
text_bytes=$((size_mb * 1000000 * 7 / 8))
{
    # seq is stopped by head (SIGPIPE) once enough is written: not an error.
    { seq -f 'record %.0f of the crash-safety corpus, a line like many others' 1 100000000 || true; } |
        head -c "$text_bytes"
    head -c $((size_mb * 1000000 - text_bytes)) /dev/urandom
} >"$original"

# --- reference runs: an uninterrupted encryption and decryption, which give
# the encrypted form used by decryption trials and the durations that the
# kill moment is drawn from.
ref="$work/ref"
mkdir "$ref"
cp "$original" "$ref/file"
t0=$(now_ms)
run_cli encrypt "$ref/file"
t1=$(now_ms)
encrypted="$work/encrypted"
cp "$ref/file" "$encrypted"
run_cli decrypt "$ref/file"
t2=$(now_ms)
if ! cmp -s "$ref/file" "$original"; then
    echo "crash_safety: the reference round trip does not give the original back" >&2
    exit 1
fi
rm -rf "$ref"
encrypt_ms=$((t1 - t0))
decrypt_ms=$((t2 - t1))
echo "crash_safety: uninterrupted encrypt ${encrypt_ms} ms, decrypt ${decrypt_ms} ms; seed $seed"

# The folder's entries other than the file itself and the two temporaries.
strangers() { # folder
    find "$1" -mindepth 1 -maxdepth 1 ! -name file ! -name "${temps[0]}" ! -name "${temps[1]}" -printf '%f '
}

passed=0 failed=0 killed=0 completed=0 old_count=0 new_count=0
declare -A left_count=()

for ((trial = 1; trial <= trials; trial++)); do
    if ((RANDOM % 2)); then command=encrypt; full_ms=$encrypt_ms; start="$original"
    else command=decrypt; full_ms=$decrypt_ms; start="$encrypted"; fi
    delay_ms=$(((RANDOM * 32768 + RANDOM) % (full_ms * 11 / 10 + 1)))

    dir="$work/trial"
    rm -rf "$dir"
    mkdir "$dir"
    cp "$start" "$dir/file"

    started_ms=$(now_ms)
    "$cli" "$command" --password-file "$password_file" -q "$dir/file" 2>"$work/stderr" &
    pid=$!
    # Wait for the kill moment in short steps, noticing a run that ends
    # first and when it ended.
    ended_ms=0
    while (($(now_ms) - started_ms < delay_ms)); do
        if ! running "$pid"; then ended_ms=$(now_ms); break; fi
        sleep 0.01
    done
    kill -KILL "$pid" 2>/dev/null || true
    status=0
    # (braces with 2>/dev/null keep the shell's "Killed" notice off the log)
    { wait "$pid" || status=$?; } 2>/dev/null
    if ((status == 137)); then how="killed at ${delay_ms} ms"; killed=$((killed + 1))
    else how="ended by itself (status $status) before ${delay_ms} ms"; completed=$((completed + 1)); fi
    # The machine's load changes how long a run takes. A run that ended by
    # itself gives the new estimate; one killed later than the estimate shows
    # that a run lasts at least that long. The kill moments then keep covering
    # the whole run, and some runs still end by themselves.
    if ((status == 0 && ended_ms > 0)); then
        estimate_ms=$((ended_ms - started_ms))
    elif ((status == 137 && delay_ms > full_ms)); then
        estimate_ms=$delay_ms
    else
        estimate_ms=$full_ms
    fi
    if [[ $command == encrypt ]]; then encrypt_ms=$estimate_ms; else decrypt_ms=$estimate_ms; fi

    problems=""
    extra="$(strangers "$dir")"
    [[ -z "$extra" ]] || problems+=" unexpected entries: $extra;"
    left=""
    for t in "${temps[@]}"; do
        [[ -e "$dir/$t" || -L "$dir/$t" ]] && left+="$t "
    done
    if ((status != 137 && status != 0)); then
        problems+=" the run failed by itself: $(tr '\n' ' ' <"$work/stderr");"
    fi

    # Old or new content?
    verdict=""
    if [[ ! -f "$dir/file" ]]; then
        problems+=" the file's name is gone;"
    elif cmp -s "$dir/file" "$start"; then
        verdict=old
    elif [[ $command == decrypt ]]; then
        cmp -s "$dir/file" "$original" && verdict=new
    else
        check="$work/check"
        rm -rf "$check"
        mkdir "$check"
        cp "$dir/file" "$check/file"
        if run_cli decrypt "$check/file" 2>/dev/null && cmp -s "$check/file" "$original"; then
            verdict=new
        fi
        rm -rf "$check"
    fi
    [[ -n "$verdict" ]] || problems+=" the file holds neither the old nor the complete new content;"
    if ((status == 0)) && [[ $verdict == old ]]; then
        problems+=" the run reported success but the file is unchanged;"
    fi
    if ((status == 0)) && [[ -n "$left" ]]; then
        problems+=" the run reported success but left $left;"
    fi

    # A temporary file that a killed run left behind must stop the next run
    # before it changes anything.
    if [[ -n "$left" && -f "$dir/file" ]]; then
        cp "$dir/file" "$work/before-retry"
        if "$cli" "$command" --password-file "$password_file" -q "$dir/file" 2>"$work/retry-stderr"; then
            problems+=" a new run started beside the left temporary files ($left);"
        elif ! cmp -s "$dir/file" "$work/before-retry"; then
            problems+=" a refused new run changed the file;"
        fi
        rm -f "$work/before-retry"
        for t in "${temps[@]}"; do
            before=no now=no
            [[ " $left " == *" $t "* ]] && before=yes
            [[ -e "$dir/$t" || -L "$dir/$t" ]] && now=yes
            [[ $before == "$now" ]] || problems+=" the refused new run changed whether $t exists;"
        done
    fi

    for t in $left; do left_count[$t]=$((${left_count[$t]:-0} + 1)); done
    if [[ -z "$problems" ]]; then
        passed=$((passed + 1))
        [[ $verdict == old ]] && old_count=$((old_count + 1)) || new_count=$((new_count + 1))
        printf 'trial %d: %s %s -> %s content; left: %s\n' "$trial" "$command" "$how" "$verdict" "${left:-nothing}"
        rm -rf "$dir"
    else
        failed=$((failed + 1))
        printf 'trial %d: %s %s -> FAILED:%s\n' "$trial" "$command" "$how" "$problems"
        mv "$dir" "$work/failed-$trial"
    fi
done

summary="crash_safety: $trials trials ($killed killed, $completed ended by themselves): $passed passed, $failed failed;"
summary+=" old content $old_count, new content $new_count;"
for t in "${temps[@]}"; do summary+=" $t left in ${left_count[$t]:-0};"; done
echo "$summary"
if ((failed)); then
    echo "crash_safety: failed trials kept under $work" >&2
    exit 1
fi
