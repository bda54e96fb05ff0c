#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite on a virtual X server
# with a PulseAudio null sink, then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for a bounded time.
set -uo pipefail
cd "$(dirname "$0")"
top=$(pwd)
./setup.sh || exit 1

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
status=0
work=$(mktemp -d /tmp/dashcam-run.XXXXXX)
xvfb_pid=""
pulse_pid=""

cleanup() {
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { echo; echo "=== $* ==="; }

# --- virtual display ---------------------------------------------------------------------
step "Starting Xvfb"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
echo "DISPLAY=$DISPLAY"

# --- sound server with a null sink as default --------------------------------------------
step "Starting PulseAudio with a null sink"
mkdir -p "$work/pulse"
cat >"$work/pulse/default.pa" <<PA
load-module module-null-sink sink_name=dashcam_null
set-default-sink dashcam_null
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native
PA
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" PULSE_RUNTIME_PATH="$work/pulse" \
    pulseaudio -n -F "$work/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
if [ ! -S "$work/pulse/native" ]; then echo "PulseAudio did not start"; cat "$work/pulse.log"; exit 1; fi
export PULSE_SERVER="unix:$work/pulse/native"

# Chromium's sandbox refuses to run as root; ordinary users keep it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking"

# --- the whole suite -----------------------------------------------------------------------
# Line tables (-g1) are all the failure reports need; full debug information in every test
# program (each links the whole core) would fill gigabytes of disk.
step "Building"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null || exit 1
cmake --build build -j "$jobs" || exit 1

step "Running the tests"
(cd build && ctest --output-on-failure -j "$jobs") || status=1

# --- sanitizers ----------------------------------------------------------------------------
step "Building with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
    -DDASHCAM_SANITIZE=ON -DDASHCAM_BENCH=OFF >/dev/null || exit 1
cmake --build build-asan -j "$jobs" || exit 1

step "Running the core tests under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$top/tests/ubsan.supp"
# Mesa's software driver leaks at exit after it has been unloaded, where no suppression can
# name it; keeping it loaded for the whole process lets the suppression match.
preload=""
swrast=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n1)
if [ -n "$swrast" ]; then preload="$(gcc -print-file-name=libasan.so):$swrast"; fi
(cd build-asan && DASHCAM_TEST_PRELOAD="$preload" ctest --output-on-failure -j "$jobs" -LE webengine) || status=1
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

# --- fuzz targets --------------------------------------------------------------------------
if [ -f fuzz/CMakeLists.txt ]; then
    step "Building the fuzz targets"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDASHCAM_FUZZ=ON -DDASHCAM_TESTS=OFF -DDASHCAM_BENCH=OFF >/dev/null || exit 1
    cmake --build build-fuzz -j "$jobs" --target fuzz_all || exit 1
    step "Running the fuzz targets"
    for target in build-fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        corpus="$work/corpus-$name"
        mkdir -p "$corpus"
        cp -r "fuzz/corpus/${name#fuzz_}/." "$corpus/" 2>/dev/null
        echo "--- $name"
        "$target" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -rss_limit_mb=1024 \
            -print_final_stats=1 "$corpus" 2>"$work/$name.log" || {
            status=1; tail -n 60 "$work/$name.log"; }
        tail -n 3 "$work/$name.log"
    done
    # A cut recording: a TS followed by more than a megabyte of zeros, as a power cut leaves a
    # preallocated file. The walks over it must end, so a run that stalls fails here.
    echo "--- fuzz_camera_track, cut recordings over 1 MB"
    large="$work/corpus-large"
    mkdir -p "$large"
    for seed in novatek-ts ligogps-ts; do
        { cat "fuzz/corpus/camera_track/$seed.bin"; head -c 1200000 /dev/zero; } >"$large/$seed-cut"
    done
    build-fuzz/fuzz/fuzz_camera_track -max_total_time="${FUZZ_SECONDS:-60}" -max_len=1600000 \
        -timeout=30 -rss_limit_mb=2048 -dict=fuzz/dict/camera_track.dict -print_final_stats=1 \
        "$large" 2>"$work/large.log" || { status=1; tail -n 60 "$work/large.log"; }
    tail -n 3 "$work/large.log"
fi

echo
if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
