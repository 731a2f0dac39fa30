#!/bin/sh
# Runs the end-to-end quality tests and keeps what they made in a folder: the generated
# paper (paper.fodt, paper.pdf), its translation (paper_ko.pdf), renderings of every source
# page (src_N.png), of its translation (ko_N.png) and of the translation twice as long
# (long_N.png), of the page translated by the layout model path (model_N.png), and the
# rule blocks and engine requests of every page.
#
#   scripts/quality/keep-quality-output.sh BUILD_DIR OUT_DIR
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build=$1
out=$2
mkdir -p "$out"
PDFT_QUALITY_OUT=$(cd "$out" && pwd) "$build/bin/test_quality" || true
ls "$out"
