#!/usr/bin/env bash
# Every "急停" in view answers its first press, from outside: the built program under Xvfb with a
# window manager (openbox by default, WM=xfwm4 for the second, WM=none for none), driven by xdotool
# with a real pointer and keys, talking to korvane-sim; the drive's request log is the judge. Not a
# test of the suite: a measurement, with its figures printed.
#
#   [WM=openbox|xfwm4|none] [TRIALS=50] [FACE_TRIALS=12] [HELD_TRIALS=20] [ONLY=n,...] [KEEP_LOGS=folder]
#   bench/frame/stop-reach-checks.sh [build folder]
#   (ONLY: the checks so numbered alone, the reference 0 with them; the GTK theme's run only with 8)
#   (needs Xvfb, xdotool, xwininfo, taskset, python3, a C compiler with the xcb headers, the window manager and
#    qt6-gtk-platformtheme: apt-get install -y xvfb xdotool x11-utils libxcb-xinput-dev libxcb-xtest0-dev
#    openbox xfwm4 qt6-gtk-platformtheme dbus; a window manager that needs a session bus gets one)
#
# With the jog on, each: one click on a stop in view, the time to the stop (0x0806 = 1) on the
# line, and its ratio to the same time for the own "急停" of "设置" with nothing over it (0., the
# reference, measured first in each phase), no run word after it:
# 1. the toolbar's "急停" behind "设置", the open dialog and the save dialog;
# 2. the save dialog's own "急停" under its overwrite question, the open dialog's under its "file
#    not found" box, the own "急停" of "设置" under the colour dialog ("选择颜色");
# 3. the toolbar's "急停" with the context menu of the jog page's speed field open, and with a list
#    of "设置" open; the own "急停" of "设置" with that list open;
# 4. one click behind "设置": the presses the program took from it (its log) and the stop writes;
# 5. "急停" then "设置" 100 to 400 ms later: "设置" comes up;
# then, with 8 busy loops beside the program:
# 6. F12 held 1.5 s: the stop writes;
# 7. TRIALS double-clicks on "急停" 50 to 390 ms apart: releases written (0x0806 = 0);
# then, nothing beside it again, FACE_TRIALS times each, the moment the toolbar's button turns to
# "取消" (a release is 0x0806 = 0):
# 9. the stop latched, "设置" opened over it and closed as its title bar's close does, then the
#    toolbar's button clicked 60 to 400 ms after the close (held back by the server itself): no
#    release written, one stop write per click, 0x0806 ends 1;
# 10. the drive answering the stop 350 to 400 ms late: a click on "急停", then a second on
#    "请稍候..." landing 0 to 300 ms after the drive's answer went out: no release written;
# 11. a click on "取消" more than a second after it came up: exactly one release written;
# then the window manager starved: it (at the lowest priority), the program and eight busy loops
# on one processor (STARVE_CORES), HELD_TRIALS times each, two clicks whose presses the server
# stamps apart:
# 12. "取消" over a set stop, then "急停" 74 to 181 ms later; "使能" on the jog page, then "急停" 65 ms
#     later: the second press a stop every time, the drive's last word the stop, no run word after
#     it, the presses the window manager never handed on (taken from the display's raw events)
#     counted, and the time from the second press's stamp to the stop on the line;
# (writes are counted as commands: a write the codec tries again, the one before it unanswered on
# the line, is the same command, never a second one)
# then the program again under the desktop's GTK platform theme:
# 8. the open dialog's and the save dialog's own "急停" (the save dialog's under its question), and
#    F12 in the open dialog.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${KORVANE_BUILD_DIR:-$root/build}}
wm=${WM:-openbox}
. "$root/bench/support/xsession.sh"
xsession_require Xvfb xdotool xwininfo python3 cc
[ "$wm" = none ] || xsession_require "$wm" xprop
xsession_wmclose
# Two clicks through XTEST, the second held back by the server itself; prints the gap between the
# two presses as the server stamped them (read back as XInput 2 raw events).
cat >"$work/xclick2.c" <<'C'
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), NULL));
    struct { xcb_input_event_mask_t head; uint32_t mask; } m = {
        {XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_input_xi_select_events(c, root, 1, &m.head);
    const int x1 = atoi(argv[1]), y1 = atoi(argv[2]), x2 = atoi(argv[3]), y2 = atoi(argv[4]);
    const unsigned gap = (unsigned)atoi(argv[5]);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, 0, root, x1, y1, 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, 0, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, 0, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, 0, root, x2, y2, 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, gap, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, 0, root, 0, 0, 0);
    xcb_flush(c);
    /* Until the second release is done too: the server drops what a client that leaves had
       still asked for, and a button left down would swallow the next click. */
    uint32_t times[2];
    int seen = 0, released = 0;
    xcb_generic_event_t *e;
    while (released < 2 && (e = xcb_wait_for_event(c))) {
        if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
            const uint16_t type = ((xcb_ge_generic_event_t *)e)->event_type;
            if (type == XCB_INPUT_RAW_BUTTON_PRESS && seen < 2)
                times[seen++] = ((xcb_input_raw_button_press_event_t *)e)->time;
            else if (type == XCB_INPUT_RAW_BUTTON_RELEASE)
                ++released;
        }
        free(e);
    }
    if (seen == 2)
        printf("%u %u %u\n", times[1] - times[0], times[0], times[1]);
    xcb_disconnect(c);
    return 0;
}
C
cc -o "$work/xclick2" "$work/xclick2.c" -lxcb -lxcb-xinput -lxcb-xtest
# A window manager's close of a window, then a click the server holds back by the gap after it (the
# server carries out the two requests in turn); prints the press's own stamp.
cat >"$work/xcloseclick.c" <<'C'
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}
int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), NULL));
    struct { xcb_input_event_mask_t head; uint32_t mask; } m = {
        {XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_input_xi_select_events(c, root, 1, &m.head);
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const int x = atoi(argv[2]), y = atoi(argv[3]);
    const unsigned gap = (unsigned)atoi(argv[4]);
    xcb_client_message_event_t close = {0};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = atom(c, "WM_PROTOCOLS");
    close.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, 0, root, x, y, 0);
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char *)&close);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, gap, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, 0, root, 0, 0, 0);
    xcb_flush(c);
    uint32_t pressed = 0;
    int seen = 0;
    xcb_generic_event_t *e;
    while (seen < 2 && (e = xcb_wait_for_event(c))) {
        if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
            const uint16_t type = ((xcb_ge_generic_event_t *)e)->event_type;
            if (type == XCB_INPUT_RAW_BUTTON_PRESS && !(seen & 1)) {
                pressed = ((xcb_input_raw_button_press_event_t *)e)->time;
                seen |= 1;
            } else if (type == XCB_INPUT_RAW_BUTTON_RELEASE) {
                seen |= 2;
            }
        }
        free(e);
    }
    if (seen == 3)
        printf("%u\n", pressed);
    xcb_disconnect(c);
    return 0;
}
C
cc -o "$work/xcloseclick" "$work/xcloseclick.c" -lxcb -lxcb-xinput -lxcb-xtest
xsession_start 1600x1000
sleep 1
if [ "$wm" != none ]; then
  # Some window managers (xfwm4) end at once without a session bus: each gets one of its own.
  if command -v dbus-run-session >/dev/null; then
    DISPLAY=$display dbus-run-session -- "$wm" >"$work/wm.log" 2>&1 &
  else
    DISPLAY=$display "$wm" >"$work/wm.log" 2>&1 &
  fi
  wmpid=$!
  # The run speaks of the window manager it names only when that one manages the screen: it
  # still runs, and has said so on the root window as such managers do.
  managed=""
  for _ in $(seq 50); do
    sleep 0.1
    kill -0 "$wmpid" 2>/dev/null || break
    if DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      managed=yes
      break
    fi
  done
  if [ -z "$managed" ]; then
    echo "FAILED: the window manager $wm did not start (its output: $(tr '\n' ' ' <"$work/wm.log"))"
    exit 1
  fi
  # The window manager's own process (under a message bus's runner, that one's child): check 12
  # starves it.
  wm_own_pid=$(pgrep -x "$wm" -P "$wmpid" || true)
  [ -n "$wm_own_pid" ] || wm_own_pid=$wmpid
fi

run_checks() {  # phase: main or gtk
  xsession_run "$build/bin" --control "$work/control"
  DISPLAY=$display CONTROL="$work/control" LOG="$work/requests.log" PROGRAM_LOG="$work/program.log" WORK="$work" \
    WMCLOSE="$work/wmclose" XCLICK2="$work/xclick2" XCLOSECLICK="$work/xcloseclick" \
    SUPPORT="$root/bench/support" PHASE="$1" TRIALS="${TRIALS:-50}" FACE_TRIALS="${FACE_TRIALS:-12}" \
    HELD_TRIALS="${HELD_TRIALS:-20}" WM_PID="${wm_own_pid:-}" PROG_PID="$progpid" STARVE_CORES=${STARVE_CORES:-0} \
    ALL_CORES="0-$(($(nproc) - 1))" python3 - <<'PY'
import os, subprocess, sys, time

sys.path.insert(0, os.environ['SUPPORT'])
from xcheck import click, env, main_window_with_functions, now_us, wait_window, window, xd  # noqa: E402

log, work, phase = os.environ['LOG'], os.environ['WORK'], os.environ['PHASE']
trials = int(os.environ['TRIALS'])
JOG, JOG_SWITCH = (67, 265), (508, 104)
SAVE, OPEN, EMERGENCY, SETTINGS = (270, 29), (334, 29), (461, 29), (525, 29)
SPEED_FIELD = (340, 465)  # the jog page's speed field: its context menu
SETTINGS_LIST = (226, 153)  # within the settings window: the font colour's list
MORE_COLOURS = (74, 10)  # within that list: "更多颜色...", the colour dialog
RUN_WORDS = ('0001', '0011', '0021')
failures = 0


def report(ok, text):
    global failures
    failures += not ok
    print(('   ' if ok else ' ! ') + text, flush=True)


def writes(reg, value=None, since=0):
    out = []
    with open(log) as f:
        for line in f:
            p = line.split()
            if len(p) >= 4 and p[0] == 'request' and p[3][2:4] == '26' and p[3][4:8] == reg and int(p[2]) >= since:
                if value is None or p[3][8:12] == value:
                    out.append((int(p[2]), p[3][8:12]))
    return out


def commands(reg, value=None, since=0):
    """The writes of `value` to `reg` from `since` on, one per command: a write that repeats the
    one before it on the line before any answer to that came (a try again after its window) is
    that command's retry, not another command."""
    out, last, answered = [], None, True
    with open(log) as f:
        for line in f:
            p = line.split()
            if len(p) < 4 or p[3][2:4] != '26' or p[3][4:8] != reg:
                continue
            if p[0] == 'reply':
                answered = True
            elif p[0] == 'request':
                v = p[3][8:12]
                retry = v == last and not answered
                last, answered = v, False
                if int(p[2]) >= since and not retry and (value is None or v == value):
                    out.append((int(p[2]), v))
    return out


def double_click(at, gap, second=None):
    """Two clicks, the second (at `second`, else at `at`) held back by the server `gap` ms: the
    gap between the two presses as the server stamped them (None: not seen)."""
    out = subprocess.run([os.environ['XCLICK2'], *map(str, at), *map(str, second or at), str(gap)], env=env,
                         capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


def program_lines(text):
    with open(os.environ['PROGRAM_LOG'], errors='replace') as f:
        return sum(text in line for line in f)


def others():
    """The program's windows up besides the main one (popups included: they have no name)."""
    return [w for w in xd('search', '--onlyvisible', '--class', 'Korvane').split()
            if w != main and 'Geometry: 1x1' not in xd('getwindowgeometry', w)]


def new_window(before, seconds=10):
    for _ in range(int(seconds * 20)):
        fresh = [w for w in others() if w not in before]
        if fresh:
            time.sleep(0.4)
            return fresh[-1]
        time.sleep(0.05)
    return ''


def geometry(w):
    """The window's place on the screen without the window manager's frame (xwininfo's absolute
    corner: xdotool's counts the frame in twice under some managers)."""
    info = subprocess.run(['xwininfo', '-id', w], env=env, capture_output=True, text=True).stdout
    g = {k.strip(): v.strip() for k, v in (l.split(':', 1) for l in info.splitlines() if ':' in l)}
    return (int(g['Absolute upper-left X']), int(g['Absolute upper-left Y']), int(g['Width']),
            int(g['Height']))


def own_stop(w):
    """The window's own "急停", at its bottom left."""
    x, y, width, height = geometry(w)
    return x + 30, y + height - 18


def key_in(w, *keys):
    xd('windowactivate', '--sync', w)
    xd('windowfocus', '--sync', w)
    xd('key', *keys)


def type_in(w, text):
    xd('windowactivate', '--sync', w)
    xd('windowfocus', '--sync', w)
    xd('key', 'ctrl+a')
    xd('type', '--delay', '20', text)
    xd('key', 'Return')


def close_all():
    """Closes every window but the main one, the top one first, as the window manager's close
    would (a popup with Escape)."""
    for _ in range(6):
        up = others()
        if not up:
            return
        subprocess.run([os.environ['WMCLOSE'], up[-1]], env=env)
        time.sleep(0.4)
        if up[-1] in others():
            key_in(up[-1], 'Escape')
            time.sleep(0.3)


def latched():
    last = writes('0806')
    return bool(last) and last[-1][1] == '0001'


def await_write(value, since, seconds=10):
    """Until the stop (or release) pressed at `since` is on the line: a busy program takes a click
    late, and a trial must not begin before the last one's press was carried out."""
    for _ in range(int(seconds * 20)):
        if writes('0806', value, since):
            return True
        time.sleep(0.05)
    return False


def release():
    """"取消" once a stop settled, its write awaited on the line (a busy program takes the click
    late), then a pause past a double-click."""
    time.sleep(0.8)
    if latched():
        pressed = now_us()
        click(*EMERGENCY)
        await_write('0000', pressed)
        time.sleep(0.6)


def jog_on():
    release()
    mark = now_us()
    click(*JOG_SWITCH)
    time.sleep(1.2)
    return any(v in RUN_WORDS for _, v in writes('0807', None, mark))


def wanted(number):
    """ONLY=n (or n,m,...) runs the checks numbered so alone (while they are looked into)."""
    return number in os.environ.get('ONLY', number).split(',')


# The peer every stop's time is put beside: the own "急停" of "设置" with nothing over it, the
# bound the window's own button has, measured in the same run.
reference_ms = None


def stop_case(name, open_windows, target, reference=False):
    """The jog on, the windows up, one click on the stop `target` gives: the time to the stop on the
    line (and its ratio to the reference) and the run words after it."""
    global reference_ms
    if not reference and not wanted(name.split('.')[0]):
        return
    on = jog_on()
    windows = open_windows()
    if not windows:
        report(False, f'{name}: the window did not come up')
        close_all()
        return
    at = target(windows)
    pressed = now_us()
    click(*at)
    stop = []
    for _ in range(40):
        stop = writes('0806', '0001', pressed)
        if stop:
            break
        time.sleep(0.05)
    time.sleep(0.6)
    after = [v for _, v in writes('0807', None, stop[0][0])] if stop else []
    close_all()
    ms = (stop[0][0] - pressed) / 1000 if stop else None
    if reference:
        reference_ms = ms
    ratio = f' ({ms / reference_ms:.1f} x the reference)' if ms and reference_ms and not reference else ''
    report(on and bool(stop) and not any(v in RUN_WORDS for v in after),
           f'{name}: jog on {on}, stop on the line ' + (f'{ms:.0f} ms after the click' if stop else 'never')
           + ratio + f', run words after it {[v for v in after if v in RUN_WORDS]}')


def toolbar_window(button):
    def open_it():
        before = others()
        click(*button)
        w = new_window(before)
        return [w] if w else []
    return open_it


def file_dialog_with_box(button, name):
    def open_them():
        before = others()
        click(*button)
        files = new_window(before)
        if not files:
            return []
        before = others()
        type_in(files, name)
        box = new_window(before)
        return [files, box] if box else []
    return open_them


existing = os.path.join(work, 'there.KVF')
open(existing, 'w').close()
missing = os.path.join(work, 'missing.KVF')

main = main_window_with_functions()
click(*JOG)
# The jog page's safety prompt, past it with Return (its default: go on), else with a click on its
# "确定" (under the GTK theme Return may not reach it).
prompt = wait_window('^安全操作提示$', 8)
for attempt in range(10):
    if not prompt or prompt not in xd('search', '--onlyvisible', '--name', '^安全操作提示$').split():
        break
    if attempt % 2 == 0:
        key_in(prompt, 'Return')
    else:
        x, y, _, _ = geometry(prompt)
        click(x + 471, y + 401)
    time.sleep(0.8)
time.sleep(1.5)

stop_case('0. the own "急停" of "设置", nothing over it (the reference)', toolbar_window(SETTINGS),
          lambda ws: own_stop(ws[0]), reference=True)

if phase == 'main':
    # 1, 2.
    for what, button in (('设置', SETTINGS), ('the open dialog', OPEN), ('the save dialog', SAVE)):
        stop_case(f'1. the toolbar\'s "急停" behind {what}', toolbar_window(button), lambda ws: EMERGENCY)
    stop_case('2. the save dialog\'s own "急停" under its overwrite question',
              file_dialog_with_box(SAVE, existing), lambda ws: own_stop(ws[0]))
    stop_case('2. the open dialog\'s own "急停" under its "file not found" box',
              file_dialog_with_box(OPEN, missing), lambda ws: own_stop(ws[0]))

    # 3. Popups.
    def context_menu():
        before = others()
        xd('mousemove', *SPEED_FIELD, 'click', '3')
        menu = new_window(before, 3)
        return [menu] if menu else []

    def settings_list():
        before = others()
        click(*SETTINGS)
        settings = new_window(before)
        if not settings:
            return []
        x, y, width, height = geometry(settings)
        before = others()
        click(x + SETTINGS_LIST[0], y + SETTINGS_LIST[1])
        lst = new_window(before, 3)
        return [settings, lst] if lst else []

    def settings_colour_dialog():
        up = settings_list()
        if not up:
            return []
        x, y, _, _ = geometry(up[1])
        before = others()
        click(x + MORE_COLOURS[0], y + MORE_COLOURS[1])
        colours = new_window(before, 5)
        return [up[0], colours] if colours else []

    stop_case('2. the own "急停" of "设置" under 选择颜色', settings_colour_dialog, lambda ws: own_stop(ws[0]))
    stop_case('3. the toolbar\'s "急停" with the jog page\'s context menu open', context_menu,
              lambda ws: EMERGENCY)
    stop_case('3. the toolbar\'s "急停" with a list of "设置" open', settings_list, lambda ws: EMERGENCY)
    stop_case('3. the own "急停" of "设置" with its list open', settings_list, lambda ws: own_stop(ws[0]))

    # 4. One click, one press.
    if wanted('4'):
        release()
        before = others()
        click(*SETTINGS)
        settings = new_window(before)
        taken = program_lines('pressed behind a modal window')
        pressed = now_us()
        click(*EMERGENCY)
        time.sleep(1.5)
        taken = program_lines('pressed behind a modal window') - taken
        stops = commands('0806', '0001', pressed)
        close_all()
        report(bool(settings) and taken == 1 and len(stops) == 1,
               f'4. one click behind "设置": {taken} press(es) taken, {len(stops)} stop write(s)')

    # 5. Another toolbar button soon after the stop.
    for gap in (100, 200, 300, 400) if wanted('5') else ():
        release()
        before = others()
        came = ''
        for _ in range(3):
            # The server holds the second click back by the gap: the presses' own stamps are
            # that far apart whatever this script's process is doing.
            stamps = double_click(EMERGENCY, gap, SETTINGS)
            came = new_window(before, 3)
            if stamps:
                break
        close_all()
        report(bool(came), f'5. "急停" then "设置" {stamps} ms later: "设置" came up {bool(came)}')

    # Under load.
    busy = [subprocess.Popen(['sh', '-c', 'while :; do :; done']) for _ in range(8)] if wanted('6') or wanted('7') else []
    try:
        # 6. F12 held.
        if wanted('6'):
            release()
            key_in(main, 'Escape')
            taken = program_lines('emergency stop by its key')
            held = now_us()
            xd('keydown', 'F12')
            time.sleep(1.5)
            xd('keyup', 'F12')
            time.sleep(2.0)
            stops = commands('0806', '0001', held)
            taken = program_lines('emergency stop by its key') - taken
            report(len(stops) == 1 and taken == 1,
                   f'6. F12 held 1.5 s with 8 busy loops: {taken} press(es) taken, {len(stops)} stop write(s)')

        # 7. Double clicks, their presses stamped 50 to 390 ms apart by the server.
        released, judged, gaps = 0, 0, []
        for i in range(trials) if wanted('7') else ():
            release()
            gap = 50 + (i * 340) // max(1, trials - 1)
            start = now_us()
            stamps = double_click(EMERGENCY, gap)
            await_write('0001', start)
            time.sleep(1.0)  # what the second press would write
            if stamps is None or stamps >= 400:
                continue  # the server let them drift apart past a double-click: not one
            judged += 1
            gaps.append(stamps)
            released += len(commands('0806', '0000', start))

        if wanted('7'):
            report(released == 0 and judged >= trials * 3 // 4,
                   f'7. {judged} double-clicks on "急停" {min(gaps or [0])}-{max(gaps or [0])} ms apart (the '
                   f'server\'s stamps), 8 busy loops: {released} release(s) written')
    finally:
        for b in busy:
            b.kill()

    # 9-11. The moment the toolbar's button turns to "取消".
    face_trials = int(os.environ['FACE_TRIALS'])
    spread = lambda i, low, high: low + (i * (high - low)) // max(1, face_trials - 1)  # noqa: E731

    def ctl(command):
        with open(os.environ['CONTROL'], 'w') as f:
            f.write(command + '\n')

    def replies(reg, value, since):
        """The drive's answers to the writes of `value` to `reg` from `since` on, as they went out."""
        out = []
        with open(log) as f:
            for line in f:
                p = line.split()
                if (len(p) >= 4 and p[0] == 'reply' and p[3][2:4] == '26' and p[3][4:8] == reg
                        and p[3][8:12] == value and int(p[2]) >= since):
                    out.append(int(p[2]))
        return out

    def on_log_clock(stamp):
        """A server's stamp (ms, wrapping) on the request log's clock (us), or None when the server
        does not stamp on CLOCK_MONOTONIC (then nothing is timed against the drive's answers)."""
        now_ms = now_us() // 1000
        ago = (now_ms - stamp) % (1 << 32)
        return (now_ms - ago) * 1000 if ago < 60_000 else None

    def latch():
        """The stop set and its "取消" settled past a double-click."""
        if not latched():
            pressed = now_us()
            click(*EMERGENCY)
            await_write('0001', pressed)
        time.sleep(1.2)

    def spread_text(values):
        return f'{min(values)}-{max(values)}' if values else 'none'

    if wanted('9'):
        released, judged, stops, gaps, ends = 0, 0, [], [], []
        for i in range(face_trials):
            latch()
            before = others()
            click(*SETTINGS)
            settings = new_window(before)
            if not settings:
                continue
            start = now_us()
            gap = spread(i, 60, 400)
            # "设置" closed as its title bar's close does; the click follows by the gap.
            out = subprocess.run([os.environ['XCLOSECLICK'], settings, *map(str, EMERGENCY), str(gap)],
                                 env=env, capture_output=True, text=True).stdout.split()
            time.sleep(1.2)
            closed = settings not in others()
            close_all()
            if not out or not closed:
                continue
            judged += 1
            gaps.append(gap)
            released += len(commands('0806', '0000', start))
            stops.append(len(commands('0806', '0001', start)))
            ends.append(latched())
        report(released == 0 and judged >= face_trials * 3 // 4 and all(n == 1 for n in stops) and all(ends),
               f'9. {judged} clicks on the toolbar\'s button {spread_text(gaps)} ms after "设置" over a latched stop was '
               f'closed: '
               f'{released} release(s) written, stop writes per click '
               f'{spread_text(stops)}, 0806 ended 1 in {sum(ends)}')

    if wanted('10'):
        released, judged, lates, offsets, untimed = 0, 0, [], [], 0
        for i in range(face_trials):
            release()
            time.sleep(0.6)
            late = 350 + (i * 7) % 51
            ctl(f'late 0806 0001 {late}')
            time.sleep(0.2)
            start = now_us()
            # The second press held back past the answer by 0 to 300 ms (the program sends the stop
            # a few ms after the first press).
            out = subprocess.run([os.environ['XCLICK2'], *map(str, EMERGENCY), *map(str, EMERGENCY),
                                  str(late + 12 + spread(i, 0, 285))], env=env, capture_output=True,
                                 text=True).stdout.split()
            await_write('0001', start)
            time.sleep(1.5)
            answered = replies('0806', '0001', start)
            second = on_log_clock(int(out[2])) if len(out) == 3 else None
            if not out or not answered:
                continue
            if second is None:
                untimed += 1
            else:
                offsets.append((second - answered[0]) // 1000)
            judged += 1
            lates.append(late)
            released += len(commands('0806', '0000', start))
        report(released == 0 and judged >= face_trials * 3 // 4,
               f'10. {judged} second clicks on "请稍候..." over a drive {spread_text(lates)} ms late, landing '
               f'{spread_text(offsets)} ms after its answer went out ({sum(o >= 0 for o in offsets)} after it)'
               + (f' ({untimed} not timed: the server\'s clock is not the log\'s)' if untimed else '')
               + f': {released} release(s) written')

    if wanted('11'):
        counts, stray = [], 0
        for i in range(face_trials):
            latch()
            time.sleep(spread(i, 0, 800) / 1000)
            pressed = now_us()
            click(*EMERGENCY)
            await_write('0000', pressed)
            time.sleep(1.0)
            counts.append(len(commands('0806', '0000', pressed)))
            stray += len(commands('0806', '0001', pressed))
        report(bool(counts) and all(n == 1 for n in counts) and stray == 0,
               f'11. {len(counts)} clicks on "取消" 1.2-2.0 s after it came up: releases written per click '
               f'{spread_text(counts)}, stop writes after them {stray}')

    # 12. The window manager starved: it, the program and eight busy loops on one processor.
    if wanted('12'):
        cores = os.environ['STARVE_CORES']
        pinned = [p for p in (os.environ.get('WM_PID', ''), os.environ.get('PROG_PID', '')) if p]

        def pin(cpus, nice):
            for pid in pinned:
                subprocess.run(['taskset', '-apc', cpus, pid], capture_output=True)
            # The window manager the least of them: it gets the processor last, as on a machine
            # with far more to do than processors.
            if os.environ.get('WM_PID'):
                subprocess.run(['renice', '-n', str(nice), '-p', os.environ['WM_PID']], capture_output=True)

        held_trials = int(os.environ['HELD_TRIALS'])

        def stop_after(start, second_us, seconds=20):
            """The first stop command on the line at or after the second press (its server stamp on
            the log's clock, else the trial's start), once the trial's writes have settled."""
            since = second_us if second_us is not None else start
            for _ in range(int(seconds * 20)):
                stops = commands('0806', '0001', since)
                if stops:
                    return stops[0][0]
                time.sleep(0.05)
            return None

        def second_click_trials(what, first, gap_of, prepare):
            stopped, judged, held, gaps, lat, last_stop, run_after = 0, 0, 0, [], [], 0, 0
            for i in range(held_trials):
                prepare()
                gap = gap_of(i)
                taken = program_lines('the press held from the program')
                start = now_us()
                out = subprocess.run([os.environ['XCLICK2'], *map(str, first), *map(str, EMERGENCY), str(gap)],
                                     env=env, capture_output=True, text=True).stdout.split()
                if len(out) != 3:
                    continue
                second = on_log_clock(int(out[2]))
                judged += 1
                gaps.append(int(out[0]))
                at = stop_after(start, second)
                time.sleep(2.0)  # what the program still made of the two clicks
                cmds = commands('0806', None, start)
                if at is not None:
                    stopped += 1
                    if second is not None:
                        lat.append((at - second) // 1000)
                    run_after += len([v for _, v in writes('0807', None, at) if v in RUN_WORDS])
                last_stop += bool(cmds) and cmds[-1][1] == '0001'
                held += program_lines('the press held from the program') - taken
            lat.sort()
            median = lat[len(lat) // 2] if lat else None
            ratio = f' ({median / reference_ms:.1f} x the reference)' if median and reference_ms else ''
            report(judged >= held_trials * 3 // 4 and stopped == judged and last_stop == judged and run_after == 0,
                   f'12. {what}, "急停" {spread_text(gaps)} ms after it (the server\'s stamps), the window manager '
                   f'starved with 8 busy loops: {judged} trials, the second press a stop in {stopped}, the drive\'s '
                   f'last word the stop in {last_stop}, {held} press(es) the display never handed on taken from its raw '
                   f'events, run words after the stop {run_after}; the stop on the line '
                   + (f'{median} ms (median), {lat[-1]} ms (worst) after the press' if lat else 'untimed') + ratio)

        busy = [subprocess.Popen(['taskset', '-c', cores, 'sh', '-c', 'while :; do :; done']) for _ in range(8)]
        pin(cores, 19)
        try:
            second_click_trials('"取消" clicked over a set stop', EMERGENCY, lambda i: 74 + (i * 107) // max(1, held_trials - 1),
                                latch)
            release()
            second_click_trials('"使能" clicked on the jog page', JOG_SWITCH, lambda i: 65, release)
        finally:
            for b in busy:
                b.kill()
            pin(os.environ['ALL_CORES'], 0)
else:
    # 8. The desktop's GTK platform theme.
    stop_case('8. GTK theme: the open dialog\'s own "急停"', toolbar_window(OPEN), lambda ws: own_stop(ws[0]))
    stop_case('8. GTK theme: the save dialog\'s own "急停" under its question', file_dialog_with_box(SAVE, existing),
              lambda ws: own_stop(ws[0]))
    on = jog_on()
    before = others()
    click(*OPEN)
    files = new_window(before)
    pressed = now_us()
    if files:
        key_in(files, 'F12')
    time.sleep(1.5)
    stops = commands('0806', '0001', pressed)
    close_all()
    report(on and bool(files) and bool(stops), f'8. GTK theme: F12 in the open dialog: {len(stops)} stop write(s)')

print(f'{phase} phase: ' + ('all as they should be' if failures == 0 else f'{failures} not as they should be'), flush=True)
sys.exit(1 if failures else 0)
PY
  local status=$?
  # Each phase's logs apart (KEEP_LOGS keeps them).
  cp "$work/program.log" "$work/$1-program.log"
  cp "$work/requests.log" "$work/$1-requests.log"
  return $status
}

echo "window manager: $wm$([ "$wm" = none ] || echo ' (running)')"
# A phase that failed, its script's crash included, fails the run, and the last line says which:
# a later phase's own verdict speaks for itself only.
failed=()
run_checks main || failed+=(main)
# ONLY without 8 leaves the GTK theme's run out.
if [ -z "${ONLY:-}" ] || [[ ",$ONLY," == *,8,* ]]; then
  xsession_stop_program || failed+=("main (its program did not stop)")
  export QT_QPA_PLATFORMTHEME=gtk3
  run_checks gtk || failed+=(gtk)
fi
if [ ${#failed[@]} -eq 0 ]; then
  echo "every phase as it should be"
  exit 0
fi
echo "FAILED: ${failed[*]}"
exit 1
