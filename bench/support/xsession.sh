# Shared by the xdotool checks: a work folder, an X server of their own, the simulated drive and
# the program started against it, and the end of everything they started, however they exit.
# Source it (with `set -euo pipefail` in force), then: xsession_require TOOL...,
# xsession_start WIDTHxHEIGHT, xsession_run BIN [korvane-sim arguments...], xsession_stop_program,
# xsession_wmclose (builds $work/wmclose WINDOW: a window manager's close of a window, which
# dialogs need without one).
# The drive's request log is $work/requests.log, the program's output $work/program.log.
work=$(mktemp -d)
display="" simpid="" progpid="" xpid=""

xsession_stop_program() {
  [ -n "$progpid" ] && kill "$progpid" 2>/dev/null || true
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  wait $progpid $simpid 2>/dev/null || true
  progpid="" simpid=""
}

xsession_cleanup() {
  xsession_stop_program
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap xsession_cleanup EXIT

xsession_require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install -y xvfb xdotool python3)" >&2; exit 1; }
  done
}

xsession_start() {  # screen size, e.g. 1280x800
  display=:$((90 + RANDOM % 200))
  [ -e "/tmp/.X11-unix/X${display#:}" ] && { echo "display $display taken, run again" >&2; exit 1; }
  Xvfb "$display" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
}

xsession_run() {  # folder of Korvane and korvane-sim, korvane-sim arguments...
  local bin=$1
  shift
  rm -f "$work/drive" "$work/requests.log"
  "$bin/korvane-sim" --link "$work/drive" --request-log "$work/requests.log" "$@" >/dev/null &
  simpid=$!
  for _ in $(seq 50); do [ -e "$work/drive" ] && break; sleep 0.1; done
  (cd "$bin" && DISPLAY=$display KORVANE_DEVICE="$work/drive" exec ./Korvane >"$work/program.log" 2>&1) &
  progpid=$!
}

xsession_wmclose() {
  cat >"$work/wmclose.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char **argv)
{
    Display *d = XOpenDisplay(NULL);
    if (!d || argc < 2)
        return 1;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
EOF
  cc -o "$work/wmclose" "$work/wmclose.c" -lX11
}
