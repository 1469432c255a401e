# Shared by the xdotool checks: a work folder, an X server of their own, the simulated drive and
# the program started against it, and the end of everything they started, however they exit.
# Source it (with `set -euo pipefail` in force), then: xsession_require TOOL...,
# xsession_start WIDTHxHEIGHT, xsession_run BIN [korvane-sim arguments...], xsession_stop_program,
# xsession_wmclose (builds $work/wmclose WINDOW: a window manager's close of a window, which
# dialogs need without one), xsession_xtools (builds $work/cliptext [SELECTION], which prints the
# text of the clipboard or of the named selection (PRIMARY: the text last selected with the
# mouse), and $work/xshot X Y W H, which prints the screen's pixels there as RGB bytes).
# The drive's request log is $work/requests.log, the program's output $work/program.log. A check
# that restarts the simulated drive writes the new one's process id into $work/sim.pid, and it is
# ended with the rest. With KEEP_LOGS=FOLDER the logs are copied there at the end.
work=$(mktemp -d)
display="" simpid="" progpid="" xpid=""

xsession_stop_program() {
  [ -n "$progpid" ] && kill "$progpid" 2>/dev/null || true
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  [ -s "$work/sim.pid" ] && kill "$(cat "$work/sim.pid")" 2>/dev/null || true
  wait $progpid $simpid 2>/dev/null || true
  progpid="" simpid=""
}

xsession_cleanup() {
  xsession_stop_program
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${KEEP_LOGS:-}" ]; then
    mkdir -p "$KEEP_LOGS" && cp "$work"/*.log "$KEEP_LOGS"/ 2>/dev/null || true
  fi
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

xsession_xtools() {
  cat >"$work/cliptext.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
#include <sys/select.h>
/* The text (UTF-8) of the clipboard, or of the selection named, on stdout; exit 1 when nobody
   owns it or it holds no text. */
int main(int argc, char **argv)
{
    Display *d = XOpenDisplay(NULL);
    if (!d)
        return 1;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom into = XInternAtom(d, "CLIPTEXT", False);
    XConvertSelection(d, XInternAtom(d, argc > 1 ? argv[1] : "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), into, w,
                      CurrentTime);
    XFlush(d);
    for (int waited = 0; waited < 40; ++waited) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionNotify)
                continue;
            if (e.xselection.property == None)
                return 1;
            Atom type;
            int format;
            unsigned long n, left;
            unsigned char *data = NULL;
            XGetWindowProperty(d, w, into, 0, 1 << 20, False, AnyPropertyType, &type, &format, &n, &left, &data);
            if (data)
                fwrite(data, 1, n, stdout);
            return 0;
        }
        struct timeval tv = {0, 50000};
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
    }
    return 1;
}
EOF
  cc -o "$work/cliptext" "$work/cliptext.c" -lX11
  cat >"$work/xshot.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
/* The screen's pixels in the rectangle X Y W H, as R G B bytes row by row on stdout. */
int main(int argc, char **argv)
{
    Display *d = XOpenDisplay(NULL);
    if (!d || argc < 5)
        return 1;
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
    if (!img)
        return 1;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const unsigned long p = XGetPixel(img, c, r);
            const unsigned char rgb[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
            fwrite(rgb, 1, 3, stdout);
        }
    return 0;
}
EOF
  cc -o "$work/xshot" "$work/xshot.c" -lX11
}
