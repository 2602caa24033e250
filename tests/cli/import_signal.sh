#!/bin/bash
# Ctrl-C in a shell that runs an import, then another command: the import
# cleans up and dies by SIGINT, so that the shell stops too, as it would
# for any well-behaved command. Usage: import_signal.sh PROGRAM
set -u
cli=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

printf '# STN,YYYYMMDD,DDVEC,   FG,   TG,   TN,   TX,   SQ,   RH,   NG,   UG\n' >"$work/etmgeg_269.txt"
printf '  269,20250101,  225,   42,   76,   51,   94,   -1,  158,    8,   86\n' >>"$work/etmgeg_269.txt"
mkdir "$work/out"

# The archive's lock, held by this script: the import waits for it, at a
# known step, for as long as the test needs.
exec 9<"$work/out"
flock -n 9 || fail "the archive's lock could not be taken"

# Whether process $1 catches SIGINT (bit 2 of SigCgt in /proc).
catches_sigint() {
    local mask
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask >> 1) & 1))
}

# With job control, the shell below is a process group of its own, as a
# terminal's foreground job is, and SIGINT keeps its default action.
set -m
bash -c '"$0" import "$1" --out "$2"; echo after' "$cli" "$work/etmgeg_269.txt" "$work/out" \
    >"$work/stdout" 2>"$work/stderr" 9<&- &
group=$!
set +m

import=""
for _ in $(seq 200); do
    import=$(pgrep -P "$group" | head -n 1)
    [ -n "$import" ] && catches_sigint "$import" && break
    sleep 0.05
done
[ -n "$import" ] || fail "the import did not start"
# Ctrl-C: SIGINT to the whole foreground group, the shell and the import.
kill -INT -- "-$group"
wait "$group"
status=$?
exec 9<&-

[ "$status" -eq 130 ] || fail "the shell ended with status $status, not by SIGINT (130)"
if grep -q after "$work/stdout"; then
    fail "the shell went on after the interrupted import"
fi
grep -qF "interrompue par SIGINT" "$work/stderr" || fail "no word of the interruption: $(cat "$work/stderr")"
left=$(find "$work/out" -mindepth 1 | head -n 1)
[ -z "$left" ] || fail "the interrupted import left $left"
exit $failed
