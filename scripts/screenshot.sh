#!/usr/bin/env bash
# Makes the README's screenshot (docs/screenshot.png): the window with a translated page.
# A small paper is written by LibreOffice from scripts/screenshot/paper.html; its page is
# translated by the program's Google engine pointed at scripts/screenshot/fake_google.py, a
# local stand-in that answers with the prepared Korean of translations.json (nothing leaves
# the machine); the window runs on a virtual X server and is grabbed by the window test's
# screenshot case. Other pictures of the run are left in $SHOT_DIR when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh >/dev/null
BUILD_DIR=${BUILD_DIR:-build}
here=scripts/screenshot
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cp "$here/paper.html" "$work/"
rsvg-convert -w 520 -h 260 "$here/chart.svg" -o "$work/chart.png"
(cd "$work" && soffice --headless "-env:UserInstallation=file://$work/office" --infilter="HTML (StarWriter)" \
  --convert-to pdf paper.html >/dev/null 2>&1)
[ -s "$work/paper.pdf" ] || { echo "screenshot.sh: LibreOffice wrote no paper.pdf" >&2; exit 1; }

python3 "$here/fake_google.py" >"$work/google.url" &
server=$!
for _ in $(seq 1 100); do [ -s "$work/google.url" ] && break; sleep 0.1; done
url=$(head -n 1 "$work/google.url")

shots=${SHOT_DIR:-$work/shots}
mkdir -p "$shots"
PDFT_SCREENSHOT_DIR=$shots PDFT_SCREENSHOT_PDF=$work/paper.pdf PDFT_SCREENSHOT_GOOGLE=$url \
  xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  "$BUILD_DIR/bin/test_app" --gtest_filter=TranslateWindowTest.ScreenshotsForTheEye >"$work/run.log" 2>&1 ||
  { cat "$work/run.log" >&2; exit 1; }
mkdir -p docs
cp "$shots/tab-translated.png" docs/screenshot.png
echo "docs/screenshot.png"
