#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the player.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDASHCAM_TESTS=OFF -DDASHCAM_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
# Chromium's sandbox refuses to run as root; ordinary users keep it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec ./build-release/dashcam-player "$@"
