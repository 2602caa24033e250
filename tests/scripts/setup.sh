#!/usr/bin/env bash
# scripts/setup against stand-ins of dpkg-query, dpkg, apt-get and sudo, put
# first on PATH: it tells installed from half-configured from missing
# packages, finishes the half-configured ones, and waits, bounded, for a lock
# that this test holds as another apt would.
# Usage: setup.sh SCRIPTS/SETUP
set -u
setup=$1
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
command -v flock >/dev/null 2>&1 || {
    echo "SKIP: flock not found (package util-linux)"
    exit 77
}
work=$(mktemp -d) || exit 1
holder=
# The holder of the lock runs in a process group of its own, ended whole.
trap '[ -z "$holder" ] || kill -- "-$holder" 2>/dev/null; rm -rf "$work"' EXIT
export FAKE_STATE=$work/state FAKE_LOG=$work/log FAKE_LOCK=$work/lock
mkdir -p "$work/bin" "$FAKE_STATE"
: >"$FAKE_LOCK"

# dpkg-query -W -f=FORMAT NAME: the state written for NAME, else installed
# (the names of the project's own lists are no business of this test).
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
for name; do :; done
if [ -f "$FAKE_STATE/$name" ]; then cat "$FAKE_STATE/$name"; else printf installed; fi
FAKE
# apt-get and dpkg: refused as apt refuses while the lock is held; else
# logged, and what they install becomes installed.
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
if ! flock -n "$FAKE_LOCK" true; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
echo "apt-get $*" >>"$FAKE_LOG"
[ "$1" = install ] || exit 0
for name; do
    case "$name" in -*|install) ;; *) printf installed >"$FAKE_STATE/$name" ;; esac
done
FAKE
cat >"$work/bin/dpkg" <<'FAKE'
#!/bin/sh
if ! flock -n "$FAKE_LOCK" true; then
    echo "dpkg: error: dpkg frontend lock was locked by another process with pid 4242" >&2
    exit 2
fi
echo "dpkg $*" >>"$FAKE_LOG"
for file in "$FAKE_STATE"/*; do
    case "$(cat "$file")" in half-configured|unpacked) printf installed >"$file" ;; esac
done
FAKE
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*
export PATH=$work/bin:$PATH PREVISIONS_SETUP_LOCK_POLL=1

printf 'pkg-missing\npkg-half\npkg-there\n# a comment\n\npkg-gone\n' >"$work/list"
state() { printf %s "$2" >"$FAKE_STATE/$1"; }
run_setup() {
    : >"$FAKE_LOG"
    bash "$setup" "$work/list" >"$work/out" 2>"$work/err"
}

# Every state at once: the half-configured package is finished by dpkg, not
# installed again; the missing ones (never installed, or removed with only
# their configuration left) are installed.
state pkg-missing not-installed
state pkg-half half-configured
state pkg-there installed
state pkg-gone config-files
run_setup || fail "setup failed on the first run: $(cat "$work/err")"
grep -q "finishing the interrupted install of pkg-half" "$work/err" ||
    fail "setup does not say it finishes pkg-half: $(cat "$work/err")"
[ "$(cat "$FAKE_LOG")" = "dpkg --configure -a
apt-get update -q
apt-get install -y -q --no-install-recommends pkg-missing pkg-gone" ] ||
    fail "setup ran, in this order: $(cat "$FAKE_LOG")"

# Everything installed: nothing to say, nothing run.
run_setup || fail "setup failed with everything installed"
[ -s "$FAKE_LOG" ] && fail "setup ran $(cat "$FAKE_LOG") with everything installed"
[ -s "$work/err" ] && fail "setup said $(cat "$work/err") with everything installed"

# hold SECONDS: this test holds the lock, as another apt would, until
# SECONDS have passed, then writes "released" in the log.
hold() {
    rm -f "$work/held"
    setsid flock -o "$FAKE_LOCK" sh -c ': >"$1"; sleep "$2"; echo released >>"$3"' _ "$work/held" "$1" "$FAKE_LOG" &
    holder=$!
    for _ in $(seq 100); do
        [ -f "$work/held" ] && return
        sleep 0.1
    done
    fail "the test could not take its lock"
}

# A lock held for a while: setup says so, waits, and installs once it is free.
state pkg-missing not-installed
: >"$FAKE_LOG"
hold 3
PREVISIONS_SETUP_LOCK_WAIT=60 bash "$setup" "$work/list" >"$work/out" 2>"$work/err" ||
    fail "setup failed while waiting for the lock: $(cat "$work/err")"
wait "$holder"
holder=
grep -q "another apt or dpkg holds its lock (held by process 4242 (apt-get)); waiting for it, at most" "$work/err" ||
    fail "setup did not say it waits for the lock: $(cat "$work/err")"
[ "$(cat "$FAKE_LOG")" = "released
apt-get update -q
apt-get install -y -q --no-install-recommends pkg-missing" ] ||
    fail "setup did not wait for the lock to be released: $(cat "$FAKE_LOG")"

# A lock held for longer than the wait allows: setup gives up, says why, and
# fails without installing anything.
state pkg-missing not-installed
: >"$FAKE_LOG"
hold 30
PREVISIONS_SETUP_LOCK_WAIT=2 bash "$setup" "$work/list" >"$work/out" 2>"$work/err" &&
    fail "setup succeeded while the lock was held"
grep -q "another apt or dpkg still holds its lock after 2 s" "$work/err" ||
    fail "setup did not say it gave up: $(cat "$work/err")"
grep -q "apt-get" "$FAKE_LOG" && fail "setup ran $(cat "$FAKE_LOG") while the lock was held"
[ "$(cat "$FAKE_STATE/pkg-missing")" = not-installed ] || fail "pkg-missing was installed while the lock was held"

exit $failed
