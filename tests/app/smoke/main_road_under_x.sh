#!/bin/sh
# Runs the main-road test of the program's tests under a real X server
# (Xvfb, Qt's xcb platform): real window-system events and the real
# clipboard. Exits 77 (the test is skipped) with a message when no X server
# can be started here.
#   main_road_under_x.sh <test_app program> <work folder>
set -u
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "main road under X: skipped, Xvfb is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
n=121
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait 2>/dev/null' EXIT
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "main road under X: skipped, Xvfb did not start:"
        cat "$work/xvfb.log"
        exit 77
    fi
    sleep 0.1
done
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Qt's display libraries keep allocations of their own until exit, and the
# keyboard library's reading of the keymap trips the strndup check (not our
# code); both are checked headless by the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:intercept_strndup=0"
"$program" --gtest_filter='MainRoad.*'
