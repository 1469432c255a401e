#!/usr/bin/env bash
# Language switches and refused values from outside, as a user with a real pointer and keyboard
# meets them: the built program under Xvfb at 1280x800, driven by xdotool, talking to
# korvane-sim, judged by the drive's request log. Not a test of the suite: a check to repeat.
#
#   bench/frame/lang-xdotool-checks.sh [build folder]   (needs Xvfb, xdotool, python3, a C compiler
#                                                        and libx11-dev for the window close)
#
# 1. Data monitor: three rows ticked, Start, then the settings sheet's language choice through
#    all six directions: after each switch the drive is asked for the same registers as before.
# 2. Parameter page: P002F picked, 99999 typed in the detail pane, its write button pressed:
#    nothing written.
# 3. Position loop: 450 written in the position-loop gain box, then "460" typed after it and
#    Return (out of range), then the box clicked into and left: one write only, the first.
#
# The program runs from a copy of the build's program folder (its settings are not touched);
# the sheet has no close button without a window manager: WM_DELETE_WINDOW closes it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${KORVANE_BUILD_DIR:-$root/build}}
. "$root/bench/support/xsession.sh"
xsession_require Xvfb xdotool python3 cc
xsession_wmclose

mkdir -p "$work/run/bin"
cp -a "$build/bin/Korvane" "$build/bin/korvane-sim" "$build/bin/config" "$build/bin/libplotix_d.so" "$work/run/bin/"
cp -a "$build/CommonRes" "$work/run/"
[ -d "$build/locale" ] && cp -a "$build/locale" "$work/run/"
printf '[Language]\nCurrent=0\n' >"$work/run/bin/config/LangConf.ini"

xsession_start 1280x800
xsession_run "$work/run/bin"

DISPLAY=$display LOG="$work/requests.log" WMCLOSE="$work/wmclose" python3 - <<'EOF'
import os, subprocess, sys, time

env = dict(os.environ)
log = os.environ['LOG']


def xd(*a):
    return subprocess.run(['xdotool', *map(str, a)], env=env, capture_output=True, text=True).stdout.strip()


def windows():
    out = []
    for w in xd('search', '--onlyvisible', '--name', '.').split():
        g = dict(l.split('=') for l in xd('getwindowgeometry', '--shell', w).splitlines())
        out.append((w, xd('getwindowname', w), int(g['WIDTH'])))
    return out


def click(x, y, button=1):
    xd('mousemove', x, y)
    time.sleep(0.1)
    xd('click', button)


def now_us():
    return time.monotonic_ns() // 1000


def requests(since):
    out = []
    with open(log) as f:
        for line in f:
            p = line.split()
            # The drive logs its replies too: only what the program asked counts.
            if len(p) >= 4 and p[0] == 'request' and int(p[2]) >= since:
                out.append(p[3])
    return out


def read_set(seconds):
    mark = now_us()
    time.sleep(seconds)
    return {b[4:8] for b in requests(mark) if b[2:4] == '23'}


def writes(since):
    # The status poll's keep-alive word (0x8963) is not the user's.
    return [b[4:12] for b in requests(since) if b[2:4] == '26' and b[4:8] != '8963']


def switch(to, now):
    """The settings sheet: language tab, the combo's entry, apply, then the sheet closed."""
    click(525, 35)
    time.sleep(1.5)
    click(288 if now == 2 else 230, 117)  # the tab's place follows its caption's width
    time.sleep(0.6)
    click(375, 164)
    time.sleep(0.6)
    click(375, 164 + (to - now) * 22)  # the open list puts the current entry over the combo
    time.sleep(0.4)
    click(515, 164)
    time.sleep(1.5)
    for w, name, width in windows():
        if width == 1016:
            subprocess.run([os.environ['WMCLOSE'], w], env=env)
    time.sleep(1)


for _ in range(300):
    if any('Halvex' in n for _, n, _ in windows()):
        break
    time.sleep(0.1)
else:
    sys.exit('the main window did not come up')
time.sleep(5)
failures = 0

# 1. The data monitor through six switches.
click(44, 595)  # the function pane's tab
time.sleep(1)
click(58, 134)  # data monitor
time.sleep(2)
for y in (214, 310, 526):
    click(899, y)
    time.sleep(0.4)
click(901, 97)  # Start
time.sleep(2)
before = read_set(3)
now = 0
for to in (2, 1, 0, 1, 2, 0):
    switch(to, now)
    now = to
    after = read_set(3)
    same = after == before
    print(f'1. switch {now}: the same registers read: {"yes" if same else "NO " + str(sorted(after ^ before))}')
    failures += not same
click(1019, 97)  # Stop

# 2. The detail pane refuses 99999 for P002F.
click(111, 595)  # the parameter pane's tab
time.sleep(1)
click(58, 187)  # all parameters
time.sleep(1.5)
click(452, 412)  # P002F
time.sleep(1.5)
mark = now_us()
click(1100, 446)
xd('key', 'ctrl+a')
xd('type', '99999')
click(973, 587)
time.sleep(2.5)
w = writes(mark)
lists = [n for _, n, _ in windows() if n not in ('', ) and 'Halvex' not in n]
print(f'2. 99999 for P002F: writes {w}, windows left {lists}')
failures += bool(w) or bool(lists)

# 3. The position-loop gain box.
click(44, 595)
time.sleep(1)
click(70, 553)  # position loop
time.sleep(2.5)
mark = now_us()
click(480, 325)
xd('type', '450')
xd('key', 'Return')
time.sleep(1.5)
click(505, 325)
xd('key', 'End')
xd('type', '460')
xd('key', 'Return')
time.sleep(1)
for wid, name, width in windows():
    if 'Halvex' not in name:
        xd('windowfocus', '--sync', wid)
        xd('key', 'Return')
time.sleep(0.5)
click(505, 325)
time.sleep(0.3)
click(310, 240)  # another box
time.sleep(1.5)
w = writes(mark)
print(f'3. loop gain box: writes {w} (expected one, 0203 01C2)')
failures += len(w) != 1 or not w[0].startswith('020301C2')

print('all as they should be' if not failures else f'{failures} check(s) failed')
sys.exit(1 if failures else 0)
EOF
