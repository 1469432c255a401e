#!/usr/bin/env bash
# The motion pages from outside, as a user with a real pointer and keyboard meets them: the built
# program under Xvfb, driven by xdotool, talking to korvane-sim, judged by the drive's request
# log (every request with its CLOCK_MONOTONIC time). Not a test of the suite: a measurement.
#
#   [TRIALS=6] bench/Wnds/auxFunction/xdotool-checks.sh [build folder]   (needs Xvfb, xdotool, python3)
#
# 1. Inertia page: read, "写入参数", then Return twice: the servo-on word (0x080C = 0x0001) must
#    not reach the drive.
# 2. A double-click on each off button (inertia "Servo Off", jog "使能OFF") writes the off and no
#    on after it; a double-click on the emergency stop latches it (0x0806 = 1) and writes no 0.
#    The wheel over the jog page's speed slider, never clicked, writes no speed (0x0606).
# 3. Jog page, forward held: the drive falls silent (SIGUSR1 to korvane-sim) until the lost-link
#    box is up; the button is let go 150 to 250 ms after an owed-off try (the next one is due a
#    keep-alive period, 500 ms, after it): the time from the release to the off on the line.
#    Target: at most 250 ms. The box is closed with Return and Return is pressed once more: no
#    jog-on word (0x0807 = 0x0001) may follow.
#
# The clicks go to fixed places of the main window at 1600 x 1000 with the function pane shown
# and simplified Chinese, as a fresh build folder starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-${KORVANE_BUILD_DIR:-$root/build}}
. "$root/bench/support/xsession.sh"
xsession_require Xvfb xdotool python3
xsession_start 1600x1000
xsession_run "$build/bin"

DISPLAY=$display SIMPID=$simpid LOG="$work/requests.log" SUPPORT="$root/bench/support" python3 - <<'EOF'
import os, signal, subprocess, sys, time

sys.path.insert(0, os.environ['SUPPORT'])
from xcheck import click, env, main_window_with_functions, now_us, open_page, wait_window, xd  # noqa: E402

sim = int(os.environ['SIMPID'])
log = os.environ['LOG']


def writes(reg, value=None, since=0):
    """Times (us) of single-register writes of `reg` (hex, 4 digits) [with `value`] since `since`."""
    out = []
    with open(log) as f:
        for line in f:
            p = line.split()
            # The drive logs its replies too: only what the program asked counts.
            if len(p) < 4 or p[0] != 'request':
                continue
            t, b = int(p[2]), p[3]
            if t >= since and b[2:4] == '26' and b[4:8] == reg and (value is None or b[8:12] == value):
                out.append(t)
    return out


main = main_window_with_functions()

failures = 0

# 1. Inertia: read, write, Return twice.
open_page(69, 291)
click(454, 237)  # 读取参数
time.sleep(2)
click(453, 725)  # 写入参数
box = wait_window('^写入参数$', 5)
mark = now_us()
xd('key', 'Return')
time.sleep(0.5)
xd('key', 'Return')
time.sleep(2)
on = writes('080C', '0001', mark)
print(f'1. inertia write, success box {"shown" if box else "NOT shown"}, Return twice: '
      f'{len(on)} servo-on words (0x080C = 0x0001) on the line')
failures += bool(on) or not box

# 2. Double-clicks on the off buttons and the emergency stop.
def double_click_off(what, x, y, reg):
    global failures
    click(x, y)  # switched on
    time.sleep(2)
    mark = now_us()
    click(x, y, 2)  # the hurried double-click on the off it became
    time.sleep(3)
    words = [v for t, v in sorted((t, v) for v in ('0001', '0041') for t in writes(reg, v, mark))]
    bad = '0041' not in words or '0001' in words[words.index('0041'):]
    print(f'2. {what}: double-click on the off button: words on the line after it {words[:3]}'
          f'{"..." if len(words) > 3 else ""}: {"an on after the off!" if bad else "off, no on after it"}')
    failures += bad


double_click_off('inertia "Servo Off"', 896, 237, '080C')
open_page(67, 265)  # jog
double_click_off('jog "使能OFF"', 508, 104, '0807')
# The wheel over the jog speed slider the user never clicked: three notches, nothing written.
mark = now_us()
xd('mousemove', '568', '461')
xd('click', '--repeat', '3', '--delay', '60', '4')
time.sleep(1.5)
speed = writes('0606', None, mark)
print(f'2b. jog page: three wheel notches over the unclicked speed slider: {len(speed)} speed writes (0x0606)')
failures += bool(speed)
click(568, 461)  # the user's click on it (the groove: a step towards the pointer)
time.sleep(1)
mark = now_us()
xd('click', '--repeat', '3', '--delay', '60', '4')
time.sleep(1.5)
speed = writes('0606', None, mark)
print(f'2b. the same three notches after a click on it: {len(speed)} speed writes')
failures += not speed

mark = now_us()
click(461, 35, 2)  # 急停
time.sleep(2)
latched = writes('0806', '0001', mark)
released = writes('0806', '0000', mark)
print(f'2. emergency stop double-click: {len(latched)} latch, {len(released)} release')
failures += not latched or bool(released)
time.sleep(0.6)
click(461, 35)  # a deliberate release
time.sleep(2)

# 3. The release after the lost-link box.
click(508, 104)  # the jog page is on again? it is off after the double-click: switch on
results = []
for trial in range(int(os.environ.get('TRIALS', '6'))):
    for _ in range(3):
        if len(writes('0807', '0001', now_us() - 1_000_000)) >= 2:
            break
        click(508, 104)
        time.sleep(1.3)
    xd('mousemove', '365', '282', 'mousedown', '1')  # hold forward
    time.sleep(1.0)
    os.kill(sim, signal.SIGUSR1)
    silent = now_us()
    box = wait_window('^试运转$', 10)
    time.sleep(1.5)
    released = None
    for _ in range(2000):
        offs = writes('0807', '0041', silent)
        age = (now_us() - offs[-1]) / 1000 if offs else 0
        if offs and 150 + 20 * (trial % 5) <= age <= 260:
            released = now_us()
            xd('mouseup', '1')
            break
        time.sleep(0.003)
    if released is None:
        xd('mouseup', '1')
        print(f'3. trial {trial}: no owed-off try seen')
    else:
        time.sleep(1.2)
        before = [t for t in writes('0807', '0041', silent) if t < released]
        after = writes('0807', '0041', released)
        first = (after[0] - released) / 1000 if after else float('inf')
        age = (released - before[-1]) / 1000
        results.append(first)
        print(f'3. trial {trial}: lost-link box {"up" if box else "NOT up"}; released {age:.0f} ms after an owed-off '
              f'try (next due ~{500 - age:.0f} ms later): the off on the line {first:.1f} ms after the release')
        if first > 50:
            # What held the line meanwhile (requests from 150 ms before the release on).
            with open(log) as f:
                held = [l.split() for l in f]
            for p in held:
                if len(p) >= 4 and released - 150_000 <= int(p[2]) <= released + first * 1000:
                    print(f'     {(int(p[2]) - released) / 1000:+8.1f} ms  {p[0]:7} {p[3][:12]}')
    os.kill(sim, signal.SIGUSR2)
    time.sleep(0.3)
    closed = now_us()
    if box:
        xd('windowfocus', '--sync', box)
        xd('key', 'Return')  # closes the box
        time.sleep(0.3)
        xd('key', 'Return')  # and one more, to whatever has the focus now
    time.sleep(2)
    on_again = writes('0807', '0001', closed)
    if on_again:
        print(f'3. trial {trial}: Return after the lost-link box switched the jog mode on again')
        failures += 1
if results:
    print(f'3. release to the off on the line: max {max(results):.1f} ms over {len(results)} trials (target 250 ms)')
failures += not results or max(results) > 250
print('all as they should be' if not failures else f'{failures} check(s) failed')
sys.exit(1 if failures else 0)
EOF
