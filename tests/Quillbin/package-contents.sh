#!/usr/bin/env bash
# The Debian package built from the install rules holds the programs, the
# application library, the desktop entry, the icon and the search
# providers' files, with the entry naming the installed program and icon.
# Usage: package-contents.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb="$(ls "$work"/tallyworth_*.deb)"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
missing=0
for path in \
    ./usr/bin/tallyworth \
    ./usr/bin/tallyworth-reader \
    ./usr/bin/tallyworth-email-renderer \
    ./usr/lib/tallyworth/tallyworth-application.so \
    ./usr/share/applications/tallyworth.desktop \
    ./usr/share/icons/hicolor/scalable/apps/tallyworth.svg \
    ./usr/share/gnome-shell/search-providers/com.marrowfen.tallyworth.search-provider.ini \
    ./usr/share/krunner/dbusplugins/tallyworth.desktop; do
    if ! grep -qx -- "$path" "$work/contents"; then
        echo "missing from the package: $path" >&2
        missing=1
    fi
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/tallyworth.desktop >"$work/entry"
grep -qx 'Exec=/usr/bin/tallyworth %F' "$work/entry" || { echo "the entry does not start /usr/bin/tallyworth" >&2; missing=1; }
grep -qx 'Icon=tallyworth' "$work/entry" || { echo "the entry names no icon" >&2; missing=1; }
[ "$(dpkg-deb -f "$deb" Package)" = tallyworth ] || { echo "the package is not named tallyworth" >&2; missing=1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "the package does not depend on Qt" >&2; missing=1; }
exit "$missing"
