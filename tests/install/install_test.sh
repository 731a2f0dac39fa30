#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs both programs from there:
#   install_test.sh BUILD_DIR
# Checks the installed files (desktop entry, metadata, icons, manual pages, docs), the
# programs' search path for the shared core, the tool on a generated PDF, the window
# started offscreen with a file and a page on its command line, and that the programs
# keep their settings in the XDG folders and write nothing into the prefix.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
touch "$work/installed"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME"
cd "$work"

app_id=org.pdftranslator.PdfTranslator
for f in bin/pdf-translator-cli lib/pdf-translator/libpdftcore.so \
  share/applications/pdf-translator.desktop share/metainfo/$app_id.metainfo.xml \
  share/icons/hicolor/scalable/apps/pdf-translator.svg \
  share/man/man1/pdf-translator-cli.1.gz share/man/man1/pdf-translator.1.gz \
  share/doc/pdf-translator/README.md share/doc/pdf-translator/copyright share/doc/pdf-translator/changelog.gz; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
# Each PNG icon has the size its folder names (width and height from the IHDR chunk).
for size in 48 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/pdf-translator.png
  [ -s "$png" ] || fail "not installed: $png"
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$w $h" = "$size $size" ] || fail "$png is ${w}x$h"
done

# The programs find the core through their own folder, not the build's.
for b in pdf-translator-cli pdf-translator; do
  [ -x "$prefix/bin/$b" ] || continue
  readelf -d "$prefix/bin/$b" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib/pdf-translator\]' || fail "$b: wrong RUNPATH"
  core=$(ldd "$prefix/bin/$b" | awk '/libpdftcore/ {print $3}')
  [ "$core" = "$prefix/bin/../lib/pdf-translator/libpdftcore.so" ] || fail "$b loads the core from '$core'"
done

# Desktop entry and software-centre data pass their validators.
desktop=$prefix/share/applications/pdf-translator.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml")"
for line in 'Name=PDF 번역' 'Exec=pdf-translator %F' 'Icon=pdf-translator' 'MimeType=application/pdf;' \
  'Categories=Office;Viewer;'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
grep -q '^Comment=' "$desktop" && grep -q '^Comment\[ko\]=' "$desktop" || fail "desktop entry lacks its comments"

# The tool, from the prefix: a PDF it makes itself, read back.
cli=$prefix/bin/pdf-translator-cli
"$cli" sample -o "$work/sample.pdf"
"$cli" info "$work/sample.pdf" >"$work/info.json"
grep -q '"pages": 3' "$work/info.json" || fail "info: $(head -c 300 "$work/info.json")"
"$cli" --version | head -n 1 | grep -qx 'pdf-translator-cli [0-9.]*[a-z]*' || fail "--version: $("$cli" --version)"
# Every command the tool lists has its own --help and a section in the manual page.
"$cli" --help >"$work/help.txt"
commands=$(awk '/^commands:/ {on = 1; next} on && /^$/ {exit} on {print $1}' "$work/help.txt")
[ "$(echo "$commands" | wc -l)" -ge 5 ] || fail "--help lists too few commands: $commands"
zcat "$prefix/share/man/man1/pdf-translator-cli.1.gz" >"$work/man.1"
for c in $commands; do
  "$cli" "$c" --help | head -n 1 | grep -q "^usage: pdf-translator-cli $c" || fail "$c --help"
  grep -q "^\.B $(sed 's/-/\\\\-/g' <<<"$c")\( \|$\)" "$work/man.1" || fail "manual page lacks $c"
done
for section in 'EXIT STATUS' OPTIONS FILES; do grep -qx "\.SH $section" "$work/man.1" || fail "manual page lacks $section"; done
# The manual pages format without warnings.
for page in pdf-translator-cli pdf-translator; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# The window: --help and --version without any display; then started offscreen with a
# file and a page, it opens the file there and, ended by SIGTERM, stores its settings in
# the XDG folder.
win=$prefix/bin/pdf-translator
if [ -x "$win" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$win" --help | grep -q -- '--page N' || fail "window --help"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$win" --version | grep -qx 'pdf-translator [0-9.]*[a-z]*' ||
    fail "window --version"
  QT_QPA_PLATFORM=offscreen "$win" --page 2 sample.pdf >"$work/window.log" 2>&1 &
  pid=$!
  config=$XDG_CONFIG_HOME/pdf-translator
  for _ in $(seq 1 600); do
    grep -qxF "RecentFile=$work/sample.pdf" "$config/Config.ini" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "the window ended early: $(cat "$work/window.log")"
    sleep 0.1
  done
  grep -qxF "RecentFile=$work/sample.pdf" "$config/Config.ini" || fail "the window did not open the file"
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "the window ended with $rc after SIGTERM: $(cat "$work/window.log")"
  grep -qxF "$work/sample.pdf=2" "$config/OpenedFiles.ini" || fail "page 2 not stored: $(cat "$config/OpenedFiles.ini")"
  grep -qF "$work/sample.pdf" "$config/History.ini" || fail "not in the recent files"
  [ ! -e "$work/History.ini" ] || fail "History.ini written into the current folder"

  # On a 1366x768 screen: a first start centres the window in the screen, and bounds stored
  # on a larger monitor (3000x2000) are shrunk and moved into it.
  cat >"$work/screen.json" <<'JSON'
{ "screens": [ { "name": "small", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "dpr": 1 } ] }
JSON
  stored_bounds() {
    awk -F= '/^\[/ {s = $0} s == "[General]" && $1 ~ /^(Left|Top|Width|Height)$/ {printf "%s ", $2}
                END {print ""}' "$config/Config.ini"
  }
  run_window_on_small_screen() {
    # The window writes RecentFile when it has opened the file, after its signal handler is set.
    if [ -f "$config/Config.ini" ]; then sed -i '/^RecentFile=/d' "$config/Config.ini"; fi
    QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" "$win" sample.pdf >"$work/window.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
      grep -qxF "RecentFile=$work/sample.pdf" "$config/Config.ini" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || fail "the window ended early: $(cat "$work/window.log")"
      sleep 0.1
    done
    kill -TERM "$pid"
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" = 0 ] || fail "the window on the small screen ended with $rc: $(cat "$work/window.log")"
    pid=
  }
  rm -rf "$config"
  run_window_on_small_screen
  read -r left top width height < <(stored_bounds)
  [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ $((left + width)) -le 1366 ] && [ $((top + height)) -le 768 ] ||
    fail "first start on 1366x768: $left,$top ${width}x$height"
  # Centred: the gaps left and right (and above and below) differ by no more than a frame.
  gap_x=$((1366 - left - width - left))
  gap_y=$((768 - top - height - top))
  [ "${gap_x#-}" -le 40 ] && [ "${gap_y#-}" -le 60 ] || fail "first start not centred: $left,$top ${width}x$height"
  awk 'BEGIN {FS = OFS = "="} /^\[/ {s = $0}
       s == "[General]" && $1 == "Left" {$2 = 0} s == "[General]" && $1 == "Top" {$2 = 0}
       s == "[General]" && $1 == "Width" {$2 = 3000} s == "[General]" && $1 == "Height" {$2 = 2000} {print}' \
    "$config/Config.ini" >"$work/Config.ini" && mv "$work/Config.ini" "$config/Config.ini"
  [ "$(stored_bounds)" = "0 0 3000 2000 " ] || fail "could not store the large bounds: $(stored_bounds)"
  run_window_on_small_screen
  read -r left top width height < <(stored_bounds)
  [ "$width" -le 1366 ] && [ "$height" -le 768 ] && [ "$left" -ge 0 ] && [ "$top" -ge 0 ] ||
    fail "stored 3000x2000 on 1366x768 came back as $left,$top ${width}x$height"
fi

written=$(find "$prefix" -newer "$work/installed" -print)
[ -z "$written" ] || fail "written into the install folder: $written"
echo "install test passed"
