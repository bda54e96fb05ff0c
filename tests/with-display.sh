#!/usr/bin/env bash
# Runs a command with a private virtual X server and a PulseAudio null sink, as ./test.sh
# does for the suite; both are stopped afterwards. For running single tests by hand:
#   tests/with-display.sh ctest --test-dir build -R tst_name --output-on-failure
set -u
work=$(mktemp -d /tmp/dashcam-env.XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb=$!
mkdir -p "$work/pulse"
cat >"$work/pulse/default.pa" <<PA
load-module module-null-sink sink_name=dashcam_null
set-default-sink dashcam_null
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native
PA
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" PULSE_RUNTIME_PATH="$work/pulse" \
    pulseaudio -n -F "$work/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no >"$work/pulse.log" 2>&1 &
pulse=$!
for _ in $(seq 100); do [ -s "$work/display" ] && [ -S "$work/pulse/native" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
export PULSE_SERVER="unix:$work/pulse/native"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
"$@"
rc=$?
kill "$pulse" "$xvfb" 2>/dev/null
wait 2>/dev/null
rm -rf "$work"
exit $rc
