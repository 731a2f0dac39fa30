#!/usr/bin/env bash
# Builds the Debian package from the build and checks it without installing it:
#   package_test.sh BUILD_DIR
# the file list, the control fields (dependencies, version), lintian, and the tool run
# from a scratch root made with dpkg -x.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/out/pdf-translator_*.deb)

# The file list: the two programs, the private core, the desktop files, the help file, nothing else.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected="/usr/bin/pdf-translator
/usr/bin/pdf-translator-cli
/usr/lib/pdf-translator/libpdftcore.so
/usr/share/applications/pdf-translator.desktop
/usr/share/doc/pdf-translator/README.md
/usr/share/doc/pdf-translator/changelog.gz
/usr/share/doc/pdf-translator/copyright
/usr/share/icons/hicolor/128x128/apps/pdf-translator.png
/usr/share/icons/hicolor/256x256/apps/pdf-translator.png
/usr/share/icons/hicolor/48x48/apps/pdf-translator.png
/usr/share/icons/hicolor/scalable/apps/pdf-translator.svg
/usr/share/lintian/overrides/pdf-translator
/usr/share/man/man1/pdf-translator-cli.1.gz
/usr/share/man/man1/pdf-translator.1.gz
/usr/share/metainfo/org.pdftranslator.PdfTranslator.metainfo.xml
/usr/share/pdf-translator/readme.txt"
if [ ! -x "$build/bin/pdf-translator" ]; then expected=$(grep -v '^/usr/bin/pdf-translator$' <<<"$expected"); fi
diff <(echo "$expected") "$work/files" >&2 || fail "the package's files differ from the expected list"

# Control fields: the libraries found by dpkg-shlibdeps plus what the program needs at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libcurl4 libsodium23 'fonts-noto-cjk | fonts-nanum' tesseract-ocr-eng tesseract-ocr-kor \
  qt6-qpa-plugins; do
  grep -qF "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
grep -qF libreoffice-writer-nogui <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks LibreOffice"
[ "$(dpkg-deb -f "$deb" Package)" = pdf-translator ] || fail "package name"

# lintian has no complaint (errors or warnings).
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"

# Unpacked into a scratch root, the tool runs from there with the core beside it.
dpkg -x "$deb" "$work/root"
cli=$work/root/usr/bin/pdf-translator-cli
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
core=$(ldd "$cli" | awk '/libpdftcore/ {print $3}')
[ "$core" = "$work/root/usr/bin/../lib/pdf-translator/libpdftcore.so" ] || fail "the core is loaded from '$core'"
"$cli" sample -o "$work/sample.pdf"
"$cli" info "$work/sample.pdf" | grep -q '"pages": 3' || fail "info on the sample"
"$cli" text "$work/sample.pdf" --page 1 | grep -q . || fail "text of page 1"
[ "$("$cli" --version | head -n 1)" = "pdf-translator-cli $(dpkg-deb -f "$deb" Version)" ] ||
  fail "the tool's version differs from the package's"
# Stripped: no debugging sections in the shipped binaries.
if readelf -S "$work/root/usr/lib/pdf-translator/libpdftcore.so" | grep -q '\.debug_info'; then fail "the core is not stripped"; fi
echo "package test passed"
