#!/usr/bin/env bash
# The Release program itself (program/3dclient, started as a player starts
# it) on a virtual X server, measured from outside: the processor time of
# the process (all its threads, from /proc) over 5 s (or REST_SECONDS) at
# rest, not connected, at the default window size and at 1900 x 1060 (the
# window resized through the X server, as a player resizes it); then, back
# at the default size, the 10 MB coloured log of bench/coloured_log.h from
# a loopback server, followed by a status line that turns the hour to
# midnight, timed from the server's accept of the connection the Connect
# button opens
#   - until the window has taken the whole log: the view shows the night
#     (its mean brightness, captured every 5 ms, below 0.6 of what it was
#     before), which it does once the window has handled the status line
#     after the log's last byte, and the frame after it is drawn;
#   - and, as this script measured before, until the client has read the
#     whole log from its socket (the reader reads on while the window is
#     busy, so this is when the text is in the reader's hands, not the
#     window's).
# Needs Xvfb, xdotool, xwininfo (Debian's x11-utils), bc, python3 and a C
# compiler with Xlib's headers.
# SCREEN (1920x1200 unless set) is the virtual screen's size.
# Prints uptime before and after.
#
#   bench/real_client.sh
#   SCREEN=1920x1080 REST_SECONDS=30 bench/real_client.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# REAL_CLIENT_SOURCE and REAL_CLIENT_BUILD measure another tree (an older
# revision exported by client_window_bench.sh --revision, say).
source="${REAL_CLIENT_SOURCE:-$root}"
build="${REAL_CLIENT_BUILD:-$root/build/release}"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target 3dclient -j "${BUILD_JOBS:-4}" >/dev/null

# The log, written by the benchmarks' own generator.
printf '#include "bench/coloured_log.h"\n#include <cstdio>\nint main(){auto l=bench::ColouredLog(false,true);fwrite(l.data(),1,l.size(),stdout);}\n' \
  | g++ -std=c++20 -O2 -I"$root" -x c++ - -o "$work/write_log"
"$work/write_log" > "$work/log"
size=$(stat -c %s "$work/log")
# After the log, the night at the sample world's start.
printf '\r\nHp 30 |4|00:00|176,174,0|11|0|0|0|\r\n' >> "$work/log"

# The mean brightness of a window ("mean WINDOW"), or the time (seconds since
# the epoch) at which it first falls below a level ("darker WINDOW LEVEL",
# captured every 5 ms, for at most 120 s).
cat > "$work/brightness.c" <<'C'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
static double Mean(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return -1;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return -1;
  double sum = 0;
  long n = 0;
  for (int y = 0; y < image->height; y += 2)
    for (int x = 0; x < image->width; x += 2, ++n) {
      unsigned long p = XGetPixel(image, x, y);
      sum += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
    }
  XDestroyImage(image);
  return n ? sum / n / 3 : -1;
}
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 3) return 2;
  Window w = (Window)strtoul(argv[2], NULL, 0);
  if (strcmp(argv[1], "mean") == 0) {
    printf("%.1f\n", Mean(d, w));
    return 0;
  }
  const double level = atof(argv[3]);
  const struct timespec pause = {0, 5000000};
  for (int i = 0; i < 24000; ++i) {
    double mean = Mean(d, w);
    if (mean >= 0 && mean < level) {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      printf("%.6f\n", now.tv_sec + now.tv_nsec / 1e9);
      return 0;
    }
    nanosleep(&pause, NULL);
  }
  return 1;
}
C
cc -O2 "$work/brightness.c" -o "$work/brightness" -lX11

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 "${SCREEN:-1920x1200}x24" -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY=$display

# Accepts once and sends the log; says when it accepted, and when the client
# has read all of it: nothing left unsent or unacknowledged on this side and
# nothing waiting in the client's receive queue (/proc/net/tcp).
port=$((20000 + RANDOM % 20000))
python3 - "$port" "$work/log" "$work/accepted" "$work/read" <<'EOF' &
import socket, sys, time, fcntl, struct, termios
port, log, accepted, read = int(sys.argv[1]), open(sys.argv[2], 'rb').read(), sys.argv[3], sys.argv[4]
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', port)); s.listen(1)
c, peer = s.accept()
start = time.time()
open(accepted, 'w').write('%.6f\n' % start)
c.sendall(log)
def unsent():
    return struct.unpack('i', fcntl.ioctl(c, termios.TIOCOUTQ, b'\0' * 4))[0]
def waiting():  # the client's receive queue
    for line in open('/proc/net/tcp').readlines()[1:]:
        f = line.split()
        if int(f[1].split(':')[1], 16) == peer[1] and int(f[2].split(':')[1], 16) == port:
            return int(f[4].split(':')[1], 16)
    return 0
while unsent() or waiting():
    time.sleep(0.0005)
open(read, 'w').write('%.6f\n' % (time.time() - start))
time.sleep(600)
EOF
sleep 0.5

export XDG_CONFIG_HOME="$work/config" HOME="$work"
"$build/program/3dclient" --port "$port" >/dev/null 2>&1 &
client=$!
window=$(xdotool search --sync --onlyvisible --pid "$client" | head -1)
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$client/stat"; }
atRest() {
  sleep 3
  local c0 c1 t0 t1
  c0=$(cpu); t0=$(date +%s.%N)
  sleep "${REST_SECONDS:-5}"
  c1=$(cpu); t1=$(date +%s.%N)
  echo "$1: $(echo "scale=3; ($c1 - $c0) / $ticks / ($t1 - $t0)" | bc) cores at rest"
}

echo "before: $(uptime)"
sleep 2  # the start-up settles
# The window's size and its view's (the one child window, the view's own).
sizes() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window ${WIDTH} x ${HEIGHT}, view $(xwininfo -tree -id "$window" | grep -oE ' [0-9]+x[0-9]+\+' | tail -1 | tr -d ' +')"
}
sizes
width=$WIDTH height=$HEIGHT
atRest "$width x $height"
xdotool windowsize "$window" 1900 1060
sleep 1
sizes
atRest "1900 x 1060"
xdotool windowsize "$window" "$width" "$height"
sleep 3

# The view by day, then watched for the night while the log comes.
view=$(xwininfo -children -id "$window" | awk '/^ +0x/ {print $1; exit}')
day=$("$work/brightness" mean "$view")
"$work/brightness" darker "$view" "$(echo "0.6 * $day" | bc)" > "$work/night" &
watcher=$!

# Connect: the first button of the tool bar under the menu bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
for y in 36 40 32 44 28 48; do
  xdotool mousemove "$((X + 24))" "$((Y + y))" click 1
  sleep 0.3
  if [ -s "$work/accepted" ]; then break; fi
done
[ -s "$work/accepted" ] || { echo "Connect was not found on the tool bar"; exit 1; }
wait "$watcher" || { echo "the view never showed the night after the log"; exit 1; }
until [ -s "$work/read" ]; do sleep 0.05; done
taken=$(echo "$(cat "$work/night") - $(cat "$work/accepted")" | bc)
read=$(cat "$work/read")
report() { printf '10 MB log, view shown, %s: %.3f s (%.1f MB/s)\n' "$1" "$2" "$(echo "scale=3; $size / 1000000 / $2" | bc)"; }
report "taken by the window" "$taken"
report "read from the socket" "$read"
echo "after: $(uptime)"
kill "$client"
