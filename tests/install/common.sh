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
    check_launcher_folder "$1"
}

# check_launcher_folder ROOT: the launcher under ROOT, copied beside a
# stand-in window that prints its working folder, starts it in the latest
# year folder once ~/Prévisions holds one, and replaces a LISEZMOI.txt that is
# byte for byte the one the first versions wrote (here without samples or
# README beside the copy), never one the user changed.
check_launcher_folder() {
    fake=$work/fake
    mkdir -p "$fake/libexec/previsions" "$fake/bin"
    cp "$1/libexec/previsions/previsions-launcher" "$fake/libexec/previsions/"
    printf '#!/bin/sh\npwd\n' >"$fake/bin/previsions"
    chmod +x "$fake/bin/previsions"
    home=$work/fake-home
    archive="$home/Prévisions"
    mkdir -p "$archive/2024" "$archive/2025" "$archive/.cache"
    [ "$(HOME=$home "$fake/libexec/previsions/previsions-launcher")" = "$archive/2025" ] ||
        fail "the launcher does not start the window in the archive's latest year"
    grep -q "previsions-cli import" "$archive/LISEZMOI.txt" || fail "LISEZMOI.txt does not say how to import"
    grep -q "Prévisions : archive et bilan" "$archive/LISEZMOI.txt" || fail "LISEZMOI.txt does not name the archive window"
    rm -r "$archive/2024" "$archive/2025"
    cat >"$archive/LISEZMOI.txt" <<TEXT
Dossier des relevés de « Prévisions météorologiques automatiques »

Lancé depuis le menu des applications, le programme lit ses fichiers de
relevés dans ce dossier : $archive

Mettez-y un fichier texte par mois, nommé sans accents :
  janvier.dbf  fevrier.dbf  mars.dbf      avril.dbf    mai.dbf       juin.dbf
  juillet.dbf  aout.dbf     septembre.dbf octobre.dbf  novembre.dbf  decembre.dbf

Une ligne par jour, dans l'ordre des jours, par exemple :
  1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5
soit : le numéro du jour, trois entiers et un réel libres, les températures
maximale puis minimale (°C), les codes de la direction du vent, de sa force
et de l'état du ciel, un réel libre, la pluie (mm). Les nombres ont un point
décimal ; chaque code de deux lettres suit un seul espace.

Ce fichier est écrit au premier lancement s'il manque ; le programme ne le
lit pas, et vous pouvez le supprimer.
TEXT
    [ "$(HOME=$home "$fake/libexec/previsions/previsions-launcher")" = "$archive" ] ||
        fail "the launcher does not start the window in ~/Prévisions when it holds no year"
    grep -q "previsions-cli import" "$archive/LISEZMOI.txt" || fail "the first versions' LISEZMOI.txt was not replaced"
    echo "une ligne de plus" >>"$archive/LISEZMOI.txt"
    cp "$archive/LISEZMOI.txt" "$work/changed"
    HOME=$home "$fake/libexec/previsions/previsions-launcher" >/dev/null
    cmp -s "$archive/LISEZMOI.txt" "$work/changed" || fail "the launcher rewrote a LISEZMOI.txt the user changed"
    ls -A "$archive" | grep -vxE 'LISEZMOI.txt|\.cache' >&2 && fail "the launcher left other files in ~/Prévisions"
}
