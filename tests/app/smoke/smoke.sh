#!/bin/sh
# Starts the real program under a real X server (Xvfb, Qt's xcb platform),
# first empty and then with the project fixture on its command line; checks
# the window's title and, on a screenshot of the whole screen, where the
# status bar, the bars and the splitters lie; ends it the way a session does
# (SIGTERM, which closes the window through the close procedure) and expects a
# clean exit with the layout written.
#   smoke.sh <sorvane program> <work folder>
set -eu
program=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/../../../data/app/shot.svp
# Debian's Python, which has the picture library of scripts/install-deps.sh.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

rm -rf "$work"
mkdir -p "$work/run" "$work/config" "$work/data"
chmod 700 "$work/run"
export HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset WAYLAND_DISPLAY

n=91
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
sorvane=""
cleanup() {
    [ -n "$sorvane" ] && kill "$sorvane" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "smoke: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    sleep 0.1
done
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
# In the sanitizer builds: Qt's display libraries keep allocations of their own
# until exit (ours are checked headless), and the keyboard library's reading of
# the server's keymap trips the strndup check, which is not our code.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:intercept_strndup=0"

# Waits for a top-level window of the program with that title.
wait_title() {
    i=0
    while ! xwininfo -root -tree 2>/dev/null | grep -q "\"$1\": (\"sorvane\""; do
        i=$((i + 1))
        if [ $i -gt 600 ]; then
            echo "smoke: no window titled '$1'"; xwininfo -root -tree | grep -i sorvane || true; exit 1
        fi
        sleep 0.1
    done
}

run() {
    label=$1; title=$2; shift 2
    "$program" "$@" >"$work/$label.out" 2>&1 &
    sorvane=$!
    wait_title "$title"
    sleep 1  # the first paint
    xwd -root -silent >"$work/$label.xwd"
    "$python" "$here/xwd_to_png.py" "$work/$label.xwd" "$work/$label.png"
    "$python" "$here/check_layout.py" "$work/$label.png"
    kill -TERM "$sorvane"
    status=0
    wait "$sorvane" || status=$?
    sorvane=""
    [ "$status" -eq 0 ] || { echo "smoke: $label ended with $status"; cat "$work/$label.out"; exit 1; }
    echo "smoke: $label ok ($work/$label.png)"
}

run empty "Sorvane"
run project "shot - Sorvane" "$fixture"
grep -q "RightBarSize" "$work/config/Kavenor/Sorvane/user.xml" || { echo "smoke: no layout written"; exit 1; }
echo "smoke: passed"
