#!/usr/bin/env bash
# Installs every dependency, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
bin="$BUILD_DIR/bin"
if [ -x "$bin/pdf-translator" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display; starting the window on a virtual X server (xvfb-run)" >&2
    exec xvfb-run -a "$bin/pdf-translator" "$@"
  fi
  exec "$bin/pdf-translator" "$@"
fi
# Without the window, show the command-line tool on a small PDF it makes itself.
sample="$BUILD_DIR/sample.pdf"
"$bin/pdf-translator-cli" sample -o "$sample"
"$bin/pdf-translator-cli" info "$sample"
"$bin/pdf-translator-cli" text "$sample" --page 1
