#!/bin/sh
# Installs the build folder BUILD into a temporary prefix with cmake --install
# and checks what lands there: the programs, a valid desktop entry and
# AppStream file, the icon in every size, the French manual page of
# previsions-cli, and the window starting. The package check runs the menu's
# launcher, from the layout it has there. Usage: installed_tree.sh BUILD
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$1
need desktop-file-validate appstreamcli file man timeout
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
    exit 1
}

for program in bin/previsions bin/previsions-cli bin/previsions-archive libexec/previsions/previsions-launcher; do
    [ -x "$prefix/$program" ] || fail "$program is not installed as a program"
done
[ "$("$prefix/bin/previsions-cli" --version)" = "previsions-cli $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
    fail "the installed previsions-cli --version says $("$prefix/bin/previsions-cli" --version)"

desktop=$prefix/share/applications/previsions.desktop
desktop-file-validate "$desktop" >"$work/validate" 2>&1 || {
    cat "$work/validate" >&2
    fail "desktop-file-validate rejects previsions.desktop"
}
grep -qx "Name=Prévisions météorologiques automatiques" "$desktop" || fail "the desktop entry's name differs"
grep -qx "Exec=$prefix/libexec/previsions/previsions-launcher" "$desktop" ||
    fail "the desktop entry does not start the installed launcher: $(grep '^Exec=' "$desktop")"
grep -qx "Icon=previsions" "$desktop" || fail "the desktop entry names another icon"

# The metadata with what it names in the tree (the desktop entry). The
# program has no domain of its own for a reverse-DNS id yet: its id is the
# desktop entry's name, which AppStream tells as information only.
[ -f "$prefix/share/metainfo/previsions.metainfo.xml" ] || fail "no AppStream metadata installed"
appstreamcli validate-tree --no-net --override=cid-desktopapp-is-not-rdns=info "$prefix" >"$work/validate" 2>&1 || {
    cat "$work/validate" >&2
    fail "appstreamcli rejects previsions.metainfo.xml"
}

icons=$prefix/share/icons/hicolor
grep -q "<svg" "$icons/scalable/apps/previsions.svg" || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
    file "$icons/${size}x${size}/apps/previsions.png" | grep -q "PNG image data, $size x $size," ||
        fail "the ${size}x${size} icon is not a PNG of that size"
done

page=$prefix/share/man/man1/previsions-cli.1.gz
LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$page" >"$work/page" 2>"$work/page.err" || fail "man cannot show $page"
[ -s "$work/page.err" ] && { cat "$work/page.err" >&2; fail "the manual page has warnings"; }
for heading in NOM SYNOPSIS DESCRIPTION FICHIERS "VOIR AUSSI"; do
    grep -qx "$heading" "$work/page" || fail "the manual page has no heading $heading"
done
# Made from this build's --help and each command's: every option they name,
# and every command, is in the page.
cli=$prefix/bin/previsions-cli
"$cli" --help >"$work/help"
sed -n '/^Commandes/,/^[^ ]/p' "$work/help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' >"$work/commands"
while read -r command; do
    grep -qx "   previsions-cli $command" "$work/page" || fail "the manual page has no part for the command $command"
    "$cli" "$command" --help >>"$work/help" || fail "previsions-cli $command --help failed"
done <"$work/commands"
grep -oE -- '--[a-z][a-z-]*' "$work/help" | sort -u >"$work/options"
while read -r option; do
    grep -q -- "$option" "$work/page" || fail "the manual page does not name $option"
done <"$work/options"
[ -s "$work/options" ] || fail "previsions-cli --help names no option"

window_page=$prefix/share/man/man1/previsions.1.gz
LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$window_page" >"$work/page" 2>"$work/page.err" || fail "man cannot show $window_page"
[ -s "$work/page.err" ] && { cat "$work/page.err" >&2; fail "the window's manual page has warnings"; }
grep -q "~/Prévisions" "$work/page" || fail "the window's manual page does not say where it works from the menu"

archive_entry=$prefix/share/applications/previsions-archive.desktop
desktop-file-validate "$archive_entry" >"$work/validate" 2>&1 || {
    cat "$work/validate" >&2
    fail "desktop-file-validate rejects previsions-archive.desktop"
}
grep -qx "Exec=$prefix/bin/previsions-archive %f" "$archive_entry" ||
    fail "the archive entry does not start the installed archive window: $(grep '^Exec=' "$archive_entry")"
archive_page=$prefix/share/man/man1/previsions-archive.1.gz
LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$archive_page" >"$work/page" 2>"$work/page.err" || fail "man cannot show $archive_page"
[ -s "$work/page.err" ] && { cat "$work/page.err" >&2; fail "the archive window's manual page has warnings"; }

starts_and_runs 4 "the installed window" "$prefix/bin/previsions"
# Started on an archive, the archive window opens that one next time.
mkdir -p "$work/given-archive"
HOME=$work/archive-home XDG_CONFIG_HOME=$work/archive-config \
    starts_and_runs 4 "the installed archive window" "$prefix/bin/previsions-archive" "$work/given-archive"
grep -qx "archive=$work/given-archive" "$work/archive-config/previsions/previsions-archive.conf" ||
    fail "the archive window does not remember the archive it was started on"
exit $failed
