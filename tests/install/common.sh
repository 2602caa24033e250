# Shared by the checks of the installed tree and of the package: failures are
# counted, not fatal, so that one run names every fault.
set -u
failed=0
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# need PROGRAM...: skips the whole check (exit 77, which CTest shows as
# skipped) when a tool it uses is missing.
need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool not found (scripts/setup installs it)"
            exit 77
        fi
    done
}

# starts_and_runs SECONDS LABEL COMMAND...: COMMAND, a window on the
# offscreen platform, is still running after SECONDS, when it is stopped: it
# found its libraries and its platform and did not fail on start. A window
# that never quits by itself cannot hang the check.
starts_and_runs() {
    seconds=$1
    label=$2
    shift 2
    QT_QPA_PLATFORM=offscreen timeout "$seconds" "$@" >"$work/window.out" 2>"$work/window.err"
    status=$?
    if [ "$status" -ne 124 ]; then
        fail "$label: ended with status $status instead of running until stopped"
        cat "$work/window.err" >&2
    fi
}

# check_launcher ROOT: the menu's launcher under ROOT (an installed prefix)
# makes ~/Prévisions with its LISEZMOI.txt and starts the window there, and
# never rewrites a LISEZMOI.txt that is already there. The window itself was
# seen starting before: two seconds tell that the launcher found it.
check_launcher() {
    launcher=$1/libexec/previsions/previsions-launcher
    home=$work/home
    mkdir -p "$home"
    HOME=$home starts_and_runs 2 "the launcher" "$launcher"
    readme="$home/Prévisions/LISEZMOI.txt"
    if [ ! -f "$readme" ]; then
        fail "the launcher made no $readme"
        return
    fi
    grep -q "janvier.dbf" "$readme" || fail "LISEZMOI.txt names no month file"
    grep -q "cp .*/share/previsions/exemples/\*.dbf" "$readme" || fail "LISEZMOI.txt shows no copy of the samples"
    [ -f "$(sed -n 's/^Chaque champ et chaque code sont décrits dans //p' "$readme")" ] ||
        fail "LISEZMOI.txt names no README that exists"
    [ "$(stat -c %a "$readme")" = 644 ] || fail "LISEZMOI.txt has mode $(stat -c %a "$readme"), not 644"
    ls -A "$home/Prévisions" | grep -v '^LISEZMOI.txt$' >&2 && fail "the launcher left other files in ~/Prévisions"
    echo "mes notes" >"$readme"
    HOME=$home starts_and_runs 2 "the launcher, second start" "$launcher"
    [ "$(cat "$readme")" = "mes notes" ] || fail "the second start rewrote LISEZMOI.txt"
    # Where the folder cannot be made, the window still starts, and says why.
    : >"$work/not-a-folder"
    mkdir -p "$work/blocked"
    ln -s "$work/not-a-folder" "$work/blocked/Prévisions"
    HOME=$work/blocked starts_and_runs 2 "the launcher without its folder" "$launcher"
    grep -q "impossible de créer le dossier" "$work/window.err" || fail "no message when ~/Prévisions cannot be made"
}
