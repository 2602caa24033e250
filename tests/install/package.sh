#!/bin/sh
# Makes the Debian package of the build folder BUILD with cpack, checks its
# control fields and contents and runs lintian on it (where it is installed),
# unpacks it into a temporary root and runs
# previsions-cli, the window and the menu's launcher from there.
# Usage: package.sh BUILD CPACK
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$1
cpack=$2
need dpkg-deb dpkg-shlibdeps timeout

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
    exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$work/out"/previsions_"$version"_*.deb 2>/dev/null)
[ -f "$deb" ] || {
    fail "no previsions_${version}_*.deb made"
    exit 1
}

dpkg-deb --field "$deb" Package Depends Recommends >"$work/control"
grep -qx "Package: previsions" "$work/control" || fail "the package is not named previsions"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libcurl4 ca-certificates; do
    grep "^Depends:" "$work/control" | grep -q "$library" || fail "the package does not depend on $library"
done
grep -q "^Recommends: qt6-translations-l10n" "$work/control" || fail "the package does not recommend Qt's translations"

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/previsions /usr/bin/previsions-cli /usr/libexec/previsions/previsions-launcher \
    /usr/share/applications/previsions.desktop /usr/share/metainfo/previsions.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/previsions.svg /usr/share/icons/hicolor/48x48/apps/previsions.png \
    /usr/share/man/man1/previsions-cli.1.gz /usr/share/man/man1/previsions.1.gz /usr/share/doc/previsions/copyright /usr/share/doc/previsions/README.md \
    /usr/share/doc/previsions/changelog.gz /usr/share/lintian/overrides/previsions \
    /usr/share/previsions/exemples/janvier.dbf /usr/share/previsions/exemples/decembre.dbf \
    /usr/bin/previsions-archive /usr/share/applications/previsions-archive.desktop \
    /usr/share/man/man1/previsions-archive.1.gz; do
    grep -qx "$path" "$work/contents" || fail "the package holds no $path"
done
# Nothing outside /usr, and nothing of the build or the tests.
grep -v '^/usr/' "$work/contents" | grep -v '^/$' >&2 && fail "the package holds files outside /usr"
grep -iE 'test|\.a$|\.h$|CMake' "$work/contents" >&2 && fail "the package holds build or test files"

# lintian: no error and no warning, but what dist/previsions.lintian-overrides
# explains, shipped in the package and overridden there.
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || {
        cat "$work/lintian" >&2
        fail "lintian finds errors or warnings in the package"
    }
else
    echo "SKIP (part): lintian not found (scripts/setup scripts/packages-test.txt installs it): the package is not checked by lintian"
fi

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg -x failed"
grep -qx "Exec=/usr/libexec/previsions/previsions-launcher" "$root/usr/share/applications/previsions.desktop" ||
    fail "the packaged desktop entry does not start /usr/libexec/previsions/previsions-launcher"
[ "$("$root/usr/bin/previsions-cli" --version)" = "previsions-cli $version" ] ||
    fail "the packaged previsions-cli --version says $("$root/usr/bin/previsions-cli" --version)"
starts_and_runs 4 "the packaged window" "$root/usr/bin/previsions"
grep -qx "Exec=/usr/bin/previsions-archive %f" "$root/usr/share/applications/previsions-archive.desktop" ||
    fail "the packaged archive entry does not start /usr/bin/previsions-archive"
HOME=$work/archive-home starts_and_runs 4 "the packaged archive window" "$root/usr/bin/previsions-archive"
check_launcher "$root/usr"
exit $failed
