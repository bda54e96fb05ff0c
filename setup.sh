#!/usr/bin/env bash
# Installs the Debian packages the player, its tests and benchmarks need, when missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    qtbase5-dev libqt5opengl5-dev qtmultimedia5-dev libqt5multimedia5-plugins
    qtwebengine5-dev libqt5svg5 libqt5sql5-sqlite
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
    ffmpeg libavfilter-dev
    mpv libimage-exiftool-perl gpsbabel desktop-file-utils
    libgl1-mesa-dri libglx-mesa0 libegl-mesa0
    xvfb xauth pulseaudio pulseaudio-utils dbus-daemon
    libjs-leaflet
    libopencv-dev opencv-data
    fonts-noto-cjk fonts-dejavu-core
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
