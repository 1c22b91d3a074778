#!/usr/bin/env bash
# Renders the logo into data/icons/zibbet-<size>.png. Run it after changing
# src/ui/Logo.cpp and commit the PNG files with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build --target zibbet_icons -j4 >/dev/null
QT_QPA_PLATFORM=offscreen build/src/ui/zibbet_icons data/icons
ls -l data/icons
