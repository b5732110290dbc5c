#!/usr/bin/env bash
# Installs a finished build into a temporary root and builds its Debian package, then checks what a user and
# Debian's tools see: the exact set of installed files, the desktop entry, the icons, the manual page against
# the program's own --help, the package's fields and its dependencies, lintian, and the packaged program.
#
# Usage: test_install.sh <build folder> <project version> <cmake> <cpack>
# Exits 77 (skipped) when a tool it needs is missing; under CI (CI=true) that is a failure instead, since
# scripts/install-deps.sh installs them all.
set -uo pipefail

build=$1
version=$2
cmake=$3
cpack=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

missing=()
for tool in desktop-file-validate man groff gzip dpkg-deb dpkg-shlibdeps lintian readelf od; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "${CI:-}" = "true" ]; then
        fail "missing under CI: ${missing[*]} (scripts/install-deps.sh installs them)"
    fi
    echo "SKIPPED: needs ${missing[*]} (scripts/install-deps.sh installs them)"
    exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The program must not touch the user's own data folder or display when asked for --help or --version.
export TAVO_DATA_DIR="$tmp/data/" QT_QPA_PLATFORM=offscreen

# The files a user gets, and no others: a tool, benchmark or test that slipped into the installation, or a
# file that went missing, fails here.
expected="usr/bin/tavo
usr/share/applications/tavo.desktop
usr/share/doc/tavo/changelog.gz
usr/share/doc/tavo/copyright
usr/share/man/man1/tavo.1.gz"
for size in 16 32 48 64 128 256; do
    expected+=$'\n'"usr/share/icons/hicolor/${size}x${size}/apps/tavo.png"
done
expected=$(sort <<<"$expected")

# ---- cmake --install into a temporary root
root="$tmp/root"
DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install failed"; }
installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] ||
    fail "installed files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
[ -x "$root/usr/bin/tavo" ] || fail "usr/bin/tavo is not executable"

# ---- icons: real PNGs of the size their folder names
for size in 16 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tavo.png"
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
    read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}, not ${size}x${size}"
done

# ---- desktop entry
desktop="$root/usr/share/applications/tavo.desktop"
desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 || { cat "$tmp/desktop.log"; fail "desktop-file-validate"; }
[ ! -s "$tmp/desktop.log" ] || { cat "$tmp/desktop.log"; fail "desktop-file-validate has remarks"; }
for line in "Type=Application" "Name=Tavo" "Exec=tavo" "Icon=tavo" "Terminal=false"; do
    grep -qx "$line" "$desktop" || fail "tavo.desktop lacks the line $line"
done
grep -qE '^Comment=.+' "$desktop" || fail "tavo.desktop has no Comment"
grep -qE '^Categories=.*\bTV;' "$desktop" || fail "tavo.desktop is not in the TV category"

# ---- compressed files: Debian wants gzip -9n (no name, no time stamp, so builds are reproducible)
for gz in usr/share/man/man1/tavo.1.gz usr/share/doc/tavo/changelog.gz; do
    gzip -t "$root/$gz" || fail "$gz is no valid gzip file"
    [ "$(od -An -tx1 -j3 -N5 "$root/$gz" | tr -d ' \n')" = "0000000000" ] ||
        fail "$gz carries a name or a time stamp (compress with gzip -9n)"
done
zcat "$root/usr/share/doc/tavo/changelog.gz" | head -1 | grep -q "^tavo ($version) " ||
    fail "the changelog's first entry is not version $version"

# ---- manual page: renders without a warning, and documents what --help names
page="$root/usr/share/man/man1/tavo.1.gz"
LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E UTF-8 --nh --nj -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err" ||
    { cat "$tmp/man.err"; fail "man -l failed"; }
[ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err"; fail "man -l warns"; }
! grep -q $'\b' "$tmp/man.txt" || fail "man -l left overstrike formatting in piped output"
for section in NAME SYNOPSIS DESCRIPTION MODES OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" "$tmp/man.txt" || fail "the manual page has no $section section"
done
grep -qE "^Tavo $version +" "$tmp/man.txt" || fail "the manual page does not name version $version"
# One section's text, for the checks below.
section() { awk -v s="$1" '/^[A-Z]/ { on = ($0 == s); next } on' "$tmp/man.txt"; }

"$root/usr/bin/tavo" --help >"$tmp/help.txt" 2>&1 || fail "tavo --help failed"
help=$(tr '\n' ' ' <"$tmp/help.txt")
modes=$(sed -nE 's/.*Modes \(-x\): ([^.(]*).*/\1/p' <<<"$help" | tr -d ',')
ends=$(sed -nE 's/.*End actions \(-e\): ([^.]*)\..*/\1/p' <<<"$help" | sed -E 's/\([^)]*\)//g' | tr -d ',')
[ -n "$modes" ] && [ -n "$ends" ] || fail "cannot read the modes and end actions from tavo --help"
for mode in $modes; do
    section MODES | grep -qE "^ +$mode( |$)" || fail "the manual page does not describe the mode $mode"
done
for action in $ends; do
    section OPTIONS | grep -qw "$action" || fail "the manual page does not describe the end action $action"
done
for option in -x -e -t --help --version; do
    grep -q -- "$option" <<<"$help" || fail "tavo --help does not name $option"
    section OPTIONS | grep -qE -- "^ +(-h, )?$option" || fail "the manual page does not describe $option"
done
for variable in $(grep -oE 'TAVO_[A-Z_]+' <<<"$help" | sort -u); do
    section ENVIRONMENT | grep -q "$variable" || fail "the manual page does not describe $variable"
done
files=$(sed -nE 's/.*Files in the data folder: (.*) Exit codes.*/\1/p' <<<"$help")
[ -n "$files" ] || fail "cannot read the files from tavo --help"
for file in $(grep -oE '[A-Za-z]+\.(ini|enc|xml|LOG)|[A-Za-z]+/' <<<"$files" | sort -u); do
    section FILES | grep -qF "$file" || fail "the manual page does not describe the file $file"
done
for code in $(grep -oE '[:;] [0-9]+(\+n)? ' <<<"$help" | tr -d ':; '); do
    section "EXIT STATUS" | grep -qE "^ +$(sed 's/+/\\+/' <<<"$code")( |$)" ||
        fail "the manual page does not describe exit status $code"
done
section EXAMPLES | grep -qE '^ +[0-9*,/-]+ +[0-9*,/-]+ +\* +\* +\* +/usr/bin/tavo -x' ||
    fail "the manual page has no crontab line"
for line in '\[Service\]' 'ExecStart=/usr/bin/tavo -x' '\[Timer\]' 'OnCalendar=' 'WantedBy=timers.target'; do
    section EXAMPLES | grep -qE "^ +$line" || fail "the manual page's systemd example lacks $line"
done

# ---- the Debian package
out="$tmp/pkg"
mkdir -p "$out"
(cd "$out" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out") >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$out"/tavo_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$tmp/cpack.log"; fail "cpack made no tavo_${version}_*.deb"; }
deb=${debs[0]}

dpkg-deb --info "$deb" >"$tmp/info.txt" || fail "dpkg-deb --info failed"
field() { sed -nE "s/^ $1: (.*)/\1/p" "$tmp/info.txt"; }
[ "$(field Package)" = "tavo" ] || fail "the package is named '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "the package version is '$(field Version)', not $version"
[ -n "$(field Maintainer)" ] || fail "the package has no Maintainer"
grep -qE '^(video|utils)$' <<<"$(field Section)" || fail "the package's section is '$(field Section)'"
[ -n "$(field Description)" ] || fail "the package has no Description"
depends=$(field Depends)
# Read from the linked libraries: a hand-kept list, or no dpkg-shlibdeps, would miss these.
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 'libcurl4[a-z-]*' libxml2 \
    'libssl3[a-z]*' zlib1g liblzma5; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '/$' | sort)
[ "$contents" = "$expected" ] ||
    fail "the package's files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$contents"))"

extracted="$tmp/extracted"
dpkg-deb -x "$deb" "$extracted" || fail "dpkg-deb -x failed"
! readelf -S "$extracted/usr/bin/tavo" | grep -q '\.debug_info' || fail "the packaged program is not stripped"
answer=$("$extracted/usr/bin/tavo" --version 2>&1)
status=$?
[ $status -eq 0 ] || fail "the packaged tavo --version exited with $status: $answer"
[ "$answer" = "Tavo $version" ] || fail "the packaged tavo --version says '$answer', not 'Tavo $version'"

# lintian is slow to start but is what Debian judges a package by; its warnings are shown, errors fail.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1
status=$?
cat "$tmp/lintian.txt"
[ $status -eq 0 ] || fail "lintian found errors"
grep -q '^E: ' "$tmp/lintian.txt" && fail "lintian found errors"

echo "installed $(wc -l <<<"$expected") files; package $(basename "$deb"): Depends: $depends"
exit 0
