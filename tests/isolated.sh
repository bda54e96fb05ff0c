#!/bin/sh
# Runs one test program with its own HOME, XDG folders and temporary folder, so no test reads
# or writes the real user's data. The folders are removed afterwards.
root=$(mktemp -d "${TMPDIR:-/tmp}/dashcam-test.XXXXXX") || exit 1
mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
    XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
# The sanitizer run asks for libraries to stay loaded in the test program (not in this shell).
if [ -n "${DASHCAM_TEST_PRELOAD:-}" ]; then
    LD_PRELOAD="$DASHCAM_TEST_PRELOAD" "$@"
else
    "$@"
fi
rc=$?
rm -rf "$root"
exit $rc
