#!/usr/bin/env bash
# The Release program itself (3dclient, started from its program folder as a
# player starts it, fresh settings) on the sample world and on the synthetic
# world of bench/synthetic_world.h filled to a percentage, on a virtual X
# server, measured from outside:
#   first frame  from the start of the process until the 3D view first shows
#                a drawn picture (more than 16 colours in a capture of the
#                view's window, taken every 5 ms);
#   at rest      the processor time of the process (all its threads, from
#                /proc) over REST_SECONDS (10 unless set) of wall time, 3 s
#                after the first frame, not connected, at the default window;
#   peak         the peak resident size (VmHWM) just before the close;
#   gone         from the window's close request (WM_DELETE_WINDOW, what a
#                window manager sends when the player closes the window)
#                until the process has ended.
# Each case is a copy of the program folder with the world's config.xml and
# maps laid over it; the settings folder is fresh for every run.
# Needs Xvfb, xdotool, xwininfo (Debian's x11-utils), bc and a C++ compiler
# with Xlib's headers. Prints uptime before and after each case.
#
#   bench/dense_world.sh [PROGRAM_FOLDER] [CASE...]
#   RUNS=3 bench/dense_world.sh "" sample 64
#
# CASE is "sample" or a fill percentage (default: sample 64, the world of
# about 82,000 static objects). PROGRAM_FOLDER (relative to the tree's root,
# or absolute; "" for the default) defaults to build/release/program, built
# when missing; another revision's program folder gives the figures before a
# change. RUNS (1 unless set) repeats each case, interleaving the cases.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program="${1:-}"
shift || true
[ -n "$program" ] || program="$root/build/release/program"
program=$(cd "$program" 2>/dev/null && pwd || echo "$program")
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(sample 64)
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLIENT_BUILD_BENCH=ON >/dev/null
targets=(write_synthetic_world)
if [ ! -x "$program/3dclient" ]; then
  [ "$program" = "$build/program" ] || { echo "no program in $program"; exit 1; }
  targets+=(3dclient)
fi
cmake --build "$build" --target "${targets[@]}" -j "${BUILD_JOBS:-4}" >/dev/null
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# Two requests to the X server: "close WINDOW" sends the close request a
# window manager sends (WM_DELETE_WINDOW); "drawn WINDOW" returns once the
# window shows a drawn picture (tests/support/x_windows.h: more than 16
# colours in every fourth pixel of every fourth row), captured every 5 ms.
cat > "$work/xrequest.cpp" <<'CPP'
#include "tests/support/x_windows.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
static int Ignore(Display*, XErrorEvent*) { return 0; }
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d || argc < 3) return 2;
  const Window w = std::strtoul(argv[2], nullptr, 0);
  if (std::strcmp(argv[1], "close") == 0) {
    SendCloseRequest(d, w);
  } else {
    XSetErrorHandler(Ignore);
    const timespec pause{0, 5000000};
    while (!ShowsADrawnPicture(d, w)) nanosleep(&pause, nullptr);
  }
  XCloseDisplay(d);
  return 0;
}
CPP
g++ -std=c++20 -O2 -I"$root" "$work/xrequest.cpp" -o "$work/xrequest" -lX11

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY=$display
ticks=$(getconf CLK_TCK)

# The program folders of the cases, made once.
declare -A objects
for name in "${cases[@]}"; do
  folder="$work/program-$name"
  cp -r "$program" "$folder"
  if [ "$name" = sample ]; then
    objects[$name]="sample"
  else
    read -r world filled < <("$build/bench/write_synthetic_world" "$name" "$work")
    cp "$world/config.xml" "$folder/"
    cp "$world"/maps/*.bmp "$folder/maps/"
    rm -rf "$world"
    objects[$name]="$filled static objects"
  fi
done

now() { date +%s.%N; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

run() {
  local name=$1 folder="$work/program-$1"
  export XDG_CONFIG_HOME="$work/config-$RANDOM$RANDOM" HOME="$work"
  echo "$name (${objects[$name]}), before: $(uptime)"
  local t0 t1 window="" view="" c0 c1 r0 r1 peak t2 t3
  t0=$(now)
  "$folder/3dclient" >"$work/out.txt" 2>&1 &
  local client=$!
  # The main window, then the view: the window's one child window.
  until [ -n "$window" ]; do
    ended "$client" && { echo "the program ended before its window showed"; tail "$work/out.txt"; exit 1; }
    window=$(xdotool search --onlyvisible --pid "$client" 2>/dev/null | head -1 || true)
    [ -n "$window" ] || sleep 0.01
  done
  until [ -n "$view" ]; do
    view=$(xwininfo -children -id "$window" | awk '/^ +0x/ {print $1; exit}')
    [ -n "$view" ] || sleep 0.01
  done
  "$work/xrequest" drawn "$view" &
  local watcher=$!
  while kill -0 "$watcher" 2>/dev/null; do
    ended "$client" && { echo "the program ended before its first frame"; tail "$work/out.txt"; exit 1; }
    [ "$(echo "$(now) - $t0 > 120" | bc)" = 0 ] || { echo "no frame within 120 s"; exit 1; }
    sleep 0.01
  done
  t1=$(now)
  sleep 3
  c0=$(cpu "$client"); r0=$(now)
  sleep "${REST_SECONDS:-10}"
  c1=$(cpu "$client"); r1=$(now)
  peak=$(awk '$1 == "VmHWM:" {print $2}' "/proc/$client/status")
  t2=$(now)
  "$work/xrequest" close "$window"
  until ended "$client"; do sleep 0.01; done
  t3=$(now)
  wait "$client" 2>/dev/null || true
  printf '%s: first frame %.2f s, at rest %.3f cores, peak %d MiB, gone %.2f s after the close request\n' "$name" \
    "$(echo "$t1 - $t0" | bc)" "$(echo "scale=4; ($c1 - $c0) / $ticks / ($r1 - $r0)" | bc)" \
    "$((peak / 1024))" "$(echo "$t3 - $t2" | bc)"
  echo "$name, after: $(uptime)"
}

echo "program: $program"
for _ in $(seq 1 "${RUNS:-1}"); do
  for name in "${cases[@]}"; do run "$name"; done
done
