#!/usr/bin/env bash
# The stop and the motion pages' safety from outside: the built program under Xvfb, driven by
# xdotool with a real pointer, talking to korvane-sim, which is changed while the program runs
# through its control pipe; the drive's request log (every request with its CLOCK_MONOTONIC time)
# is the judge. Not a test of the suite: a measurement, with its figures printed.
#
#   [TRIALS=5] [KEEP_LOGS=folder] bench/Wnds/auxFunction/motion-safety-checks.sh [build folder]
#   (needs Xvfb, xdotool, python3; KEEP_LOGS keeps the request logs and the program's output)
#
# 1. The data monitor reads all its rows from a drive that answers 20 to 40 ms late; "急停" is
#    pressed TRIALS times: the time from the press to the stop (0x0806 = 1) on the line.
#    Target: at most 300 ms.
# 2. Jog, then inertia, each:
#    a. an off the drive takes but answers 160 ms late (past the program's window): no run word
#       (0x0001, 0x0011, 0x0021) after the off;
#    b. an on answered 160 ms late: the drive is not left on behind a page that shows off (after
#       it, either the keep-alive goes on, the page being on, or the off follows);
#    c. a toolbar dialog ("设置", then "保存") open 3 s, twice the drive's watchdog: the longest
#       gap between two run words meanwhile (the watchdog is 1500 ms), and no trip;
#    d. the off clicked 250 ms after the on: written;
#    e. "急停" with the page on: no run word after the stop, and the page is off.
# 3. A frequency sweep cut by "急停": its end (0x8943 = 0 or the stop request 0x8923) follows.
# 4. "急停" pressed 200 ms after "取消": written.
# 5. Bursts of 5 presses 120 to 150 ms apart: on "急停" the drive ends latched (no 0x0806 = 0);
#    on the jog's and the inertia page's off no run word follows; on the sweep's disc no new
#    sweep starts (no 0x8943 = 1).
# 6. After "急停", until "取消": the jog's and the inertia page's on and the sweep's start reach
#    nothing in the drive.
# 7. The drive answering 100 to 500 ms late with the jog on, 8 s: the servo stays on (no 0x0041),
#    the longest gap between two keep-alives on the line (the watchdog is 1500 ms).
# 8. The jog page on, "关闭" (close the port): the off is on the line, and answered, before the
#    port closes.
# 9. The program closed during a sweep while the drive is silent: the time from the close to the
#    box that names what the drive did not confirm, the end writes meanwhile, and the time from
#    the box's OK to the program's end.
# 10. DI1 (servo enable) forced from the DI/DO page, the drive silent, "关闭": the box names
#    "DI/DO强制" and says its off goes when the port opens again; the drive answers again, "连通":
#    the time from the port's opening to the forcing's off (0x080F = 0) on the line, what went
#    before it, and its sends until the drive took it.
# 11. The simulated drive restarted (its pseudo-terminal gone, so the port closes under the
#    program), "急停": the time to the notice that the stop could not be sent, the button reads
#    "取消" (its icon), and after the restart and "连通" the stop (0x0806 = 1) is the first request
#    on the line.
# 12. "启动磁极校准", then "急停" 0.5 s in: the stop on the line, no second step (0x0803 = 1)
#    after it, and no "磁极校准成功" box.
#
# The clicks go to fixed places of the main window at 1600 x 1000 with the function pane shown
# and simplified Chinese, as a fresh build folder starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-${KORVANE_BUILD_DIR:-$root/build}}
. "$root/bench/support/xsession.sh"
xsession_require Xvfb xdotool python3 cc
xsession_wmclose
xsession_xtools
xsession_start 1600x1000
xsession_run "$build/bin" --control "$work/control"

DISPLAY=$display CONTROL="$work/control" LOG="$work/requests.log" WMCLOSE="$work/wmclose" \
  WORK="$work" BIN="$build/bin" SIMPID="$simpid" SUPPORT="$root/bench/support" python3 - <<'EOF'
import os, signal, subprocess, sys, time

sys.path.insert(0, os.environ['SUPPORT'])
from xcheck import click, env, main_window_with_functions, now_us, open_page, wait_window, window, xd  # noqa: E402

# The drive's request logs: one more for each restart of the simulated drive (one clock for all).
logs = [os.environ['LOG']]
control = os.environ['CONTROL']
work = os.environ['WORK']
trials = int(os.environ.get('TRIALS', '5'))

# Places (x, y) in the main window.
FUNCTION_TAB = (44, 795)
MONITOR, JOG, INERTIA, ANALYSIS = (58, 134), (67, 265), (69, 291), (69, 317)
MAG_CALIBRATION, DIDO_MONITOR = (69, 343), (52, 422)
EMERGENCY, SETTINGS, SAVE, CLOSE = (461, 29), (525, 29), (270, 29), (589, 29)
MONITOR_ALL, MONITOR_START, MONITOR_STOP = (1101, 141), (1103, 97), (1228, 97)
JOG_SWITCH, INERTIA_SWITCH, SWEEP_DISC = (508, 104), (896, 237), (1524, 112)
FORCE_DI, DI1_FORCED, MAG_START = (233, 423), (651, 108), (908, 641)
RUN_WORDS = ('0001', '0011', '0021')


def ctl(command):
    with open(control, 'w') as f:
        f.write(command + '\n')


def requests(kind='request'):
    out = []
    for log in logs:
        with open(log) as f:
            for line in f:
                p = line.split()
                if len(p) >= 4 and p[0] == kind:
                    out.append((int(p[2]), p[3]))
    return sorted(out)


def value_read(reg):
    """The value the drive last answered to a read of `reg` (None: never read)."""
    value, asked = None, False
    for log in logs:
        with open(log) as f:
            for line in f:
                p = line.split()
                if len(p) < 4:
                    continue
                if p[0] == 'request':
                    asked = p[3][2:4] == '23' and p[3][4:8] == reg
                elif p[0] == 'reply' and asked and p[3][2:6] == '2302':
                    value, asked = int(p[3][6:10], 16), False
    return value


def writes(reg, value=None, since=0, kind='request'):
    """(time us, value) of the single-register writes of `reg` [of `value`] since `since`."""
    return [(t, b[8:12]) for t, b in requests(kind)
            if t >= since and b[2:4] == '26' and b[4:8] == reg and (value is None or b[8:12] == value)]


def close_window(w):
    """A window closed as a window manager would (without one, dialogs have no close button)."""
    subprocess.run([os.environ['WMCLOSE'], w], env=env)


def close_boxes():
    """Closes every window but the main one: the notices, boxes and dialogs a case left up."""
    for _ in range(3):
        others = [w for w in xd('search', '--onlyvisible', '--name', '.').split()
                  if w != main and xd('getwindowname', w)]
        for w in others:
            close_window(w)
        if not others:
            return
        time.sleep(0.3)


def cancel_emergency(settle):
    """"取消" on the emergency button, a pause for the release to reach the drive, then the boxes go."""
    click(*EMERGENCY)
    time.sleep(settle)
    close_boxes()


def boxes():
    """The windows up besides the main one, a box without a title among them."""
    return [w for w in xd('search', '--onlyvisible', '--class', '.').split()
            if w != main and 'Geometry: 1x1' not in xd('getwindowgeometry', w)]


def box_text(w):
    """The text of a box, as the user selects it with the mouse (the X selection): pressed in its
    first line, dragged to the text's start, and once more to its end."""
    g = dict(l.split('=') for l in xd('getwindowgeometry', '--shell', w).splitlines())
    x, y, width, height = (int(g[k]) for k in ('X', 'Y', 'WIDTH', 'HEIGHT'))
    at = (x + width // 2, y + 17)
    parts = []
    for to in ((x + 2, y + 2), (x + width - 4, y + height - 46)):
        xd('mousemove', *at, 'click', 1)  # no selection: a press in one would drag it
        time.sleep(0.3)
        xd('mousemove', *at, 'mousedown', 1)
        for step in (((at[0] + to[0]) // 2, (at[1] + to[1]) // 2), to):
            time.sleep(0.1)
            xd('mousemove', *step)
        time.sleep(0.1)
        xd('mouseup', 1)
        time.sleep(0.2)
        parts.append(subprocess.run([os.path.join(work, 'cliptext'), 'PRIMARY'], env=env, capture_output=True,
                                    text=True).stdout)
    return ''.join(parts)


def take_boxes():
    """The texts of the boxes up, each closed once read (a modal box first: it blocks the others)."""
    texts, last = [], None
    for _ in range(6):
        up = boxes()
        if not up:
            break
        for w in up:
            xd('windowraise', w)
            text = box_text(w)
            if text and text != last:
                texts.append(text)
                last = text
                close_window(w)
                time.sleep(0.3)
                break
        else:
            for w in up:
                close_window(w)
            time.sleep(0.3)
    return texts


def emergency_shows_stop():
    """The toolbar's emergency button shows its red stop sign ("急停"), not the release ("取消")."""
    xd('mousemove', 800, 960)  # off the button: no hover look
    time.sleep(0.3)
    x, y = EMERGENCY
    pixels = subprocess.run([os.path.join(work, 'xshot'), str(x - 22), str(y - 22), '44', '40'], env=env,
                            capture_output=True).stdout
    red = sum(1 for i in range(0, len(pixels) - 2, 3)
              if pixels[i] > 150 and pixels[i + 1] < 90 and pixels[i + 2] < 90)
    return red > 100


def press_return(w):
    """Return in window `w`, focused first: a key sent to a window that closes on the press would
    have its release sent to a window gone, and the key would stay down (and repeat) in the server."""
    xd('windowfocus', '--sync', w)
    xd('key', 'Return')


def reconnect():
    """"连通" (the port closed), the connection dialog's "打开串口" by Return: the time of the Return."""
    click(*CLOSE)
    dialog = wait_window('^通信设置$', 5)
    time.sleep(0.3)
    opened = now_us()
    if dialog:
        press_return(dialog)
    return opened


def restart_drive():
    """The simulated drive ended (its pseudo-terminal goes with it) and started again on the same
    link, control pipe and settings, logging into a request log of its own."""
    global simpid
    os.kill(simpid, signal.SIGTERM)
    for _ in range(50):
        if not os.path.exists(os.path.join(work, 'drive')):
            break
        time.sleep(0.1)
    logs.append(os.path.join(work, f'requests{len(logs) + 1}.log'))
    sim = subprocess.Popen([os.path.join(os.environ['BIN'], 'korvane-sim'), '--link', os.path.join(work, 'drive'),
                            '--request-log', logs[-1], '--control', control], stdout=subprocess.DEVNULL)
    simpid = sim.pid
    with open(os.path.join(work, 'sim.pid'), 'w') as f:
        f.write(str(simpid))
    for _ in range(50):
        if os.path.exists(os.path.join(work, 'drive')):
            break
        time.sleep(0.1)
    time.sleep(0.3)
    ctl('watchdog 1500')


simpid = int(os.environ['SIMPID'])


failures = 0


def report(ok, text):
    global failures
    failures += not ok
    print(('   ' if ok else ' ! ') + text)


main = main_window_with_functions(function_tab=FUNCTION_TAB)
ctl('watchdog 1500')

# 1. The stop behind the data monitor's reads.
open_page(*MONITOR)
click(*MONITOR_ALL)
time.sleep(0.3)
click(*MONITOR_START)
ctl('latency 20 40')
time.sleep(2)
latencies = []
for trial in range(trials):
    time.sleep(0.3 + 0.17 * trial)  # somewhere else in the monitor's request each time
    pressed = now_us()
    click(*EMERGENCY)
    for _ in range(200):
        stop = writes('0806', '0001', pressed)
        if stop:
            break
        time.sleep(0.01)
    if stop:
        latencies.append((stop[0][0] - pressed) / 1000)
    time.sleep(0.8)
    click(*EMERGENCY)  # 取消
    time.sleep(1.0)
reads = len([1 for t, b in requests() if b[2:4] == '23'])
print(f'1. data monitor on, drive 20-40 ms late ({reads} reads so far): "急停" to the stop on the line, '
      f'{len(latencies)} presses: ' + ', '.join(f'{v:.0f}' for v in latencies) + ' ms')
report(len(latencies) == trials and max(latencies) <= 300, f'   worst {max(latencies or [0]):.0f} ms (target <= 300)')
ctl('latency 0 0')
click(*MONITOR_STOP)
time.sleep(1)


def motion_cases(name, page, switch, reg):
    print(f'2. {name}')
    open_page(*page)

    def switched_on():
        mark = now_us()
        click(*switch)
        time.sleep(1.6)
        return len(writes(reg, '0001', mark)) >= 2

    def switch_off():
        click(*switch)
        time.sleep(1.0)

    # a. The off answered late.
    if not switched_on():
        report(False, 'a. did not switch on')
    ctl(f'late {reg} 0041 160')
    off = now_us()
    click(*switch)
    time.sleep(3.5)
    after = [v for t, v in writes(reg, None, off)]
    report('0041' in after and not any(v in RUN_WORDS for v in after),
           f'a. off answered 160 ms late: words after it {after[:6]}{"..." if len(after) > 6 else ""}')
    close_boxes()
    time.sleep(0.6)

    # b. The on answered late.
    ctl(f'late {reg} 0001 160')
    on = now_us()
    click(*switch)
    time.sleep(3.5)
    after = [v for t, v in writes(reg, None, on)]
    late_words = [v for t, v in writes(reg, None, on + 2_000_000)]
    page_on = late_words.count('0001') >= 2  # the keep-alive goes on: the page is on
    off_followed = '0041' in after
    report(page_on or off_followed,
           f'b. on answered 160 ms late: {"page on, keep-alive goes on" if page_on else "the off followed" if off_followed else "the drive left on behind an off page!"}'
           f' (words {after[:4]}{"..." if len(after) > 4 else ""})')
    close_boxes()
    if page_on:
        switch_off()
    time.sleep(0.6)

    # c. Toolbar dialogs open past the watchdog.
    if not switched_on():
        report(False, 'c. did not switch on')
    for what, at in (('设置', SETTINGS), ('保存', SAVE)):
        opened = now_us()
        click(*at)
        time.sleep(3.0)
        close_boxes()
        time.sleep(1.0)
        times = [t for t, v in writes(reg, None, opened)]
        values = [v for t, v in writes(reg, None, opened)]
        gaps = [(b - a) / 1000 for a, b in zip(times, times[1:])]
        worst = max(gaps or [float('inf')])
        report(worst < 1500 and set(values) <= {'0001'},
               f'c. "{what}" open 3 s: {len(times)} words, longest gap {worst:.0f} ms (watchdog 1500), words {sorted(set(values))}')
    switch_off()
    time.sleep(0.6)

    # d. The off 250 ms after the on.
    on = now_us()
    click(*switch)
    time.sleep(0.25 - (now_us() - on) / 1e6)
    click(*switch)
    time.sleep(1.5)
    after = [v for t, v in writes(reg, None, on)]
    report(bool(after) and after[-1] == '0041', f'd. off clicked 250 ms after the on: words {after}')
    time.sleep(0.6)

    # e. The emergency stop with the page on.
    if not switched_on():
        report(False, 'e. did not switch on')
    stop = now_us()
    click(*EMERGENCY)
    time.sleep(2.0)
    latch = writes('0806', '0001', stop)
    after = [v for t, v in writes(reg, None, latch[0][0] if latch else stop)]
    report(bool(latch) and not any(v in RUN_WORDS for v in after),
           f'e. "急停" with the page on: latched {bool(latch)}, words after it {after}')
    cancel_emergency(1.0)


motion_cases('jog', JOG, JOG_SWITCH, '0807')
motion_cases('inertia', INERTIA, INERTIA_SWITCH, '080C')

# 3. A sweep cut by the emergency stop.
ctl('sweep 5')
open_page(*ANALYSIS)
started = now_us()
click(*SWEEP_DISC)
time.sleep(1.5)
run = writes('8943', '0001', started)
stop = now_us()
click(*EMERGENCY)
time.sleep(2.0)
ended = writes('8943', '0000', stop) + writes('8923', None, stop)
report(bool(run) and bool(ended), f'3. sweep running ({bool(run)}), "急停": its end on the line after the stop: {bool(ended)}')
cancel_emergency(1.0)

def burst(at, n=5):
    for i in range(n):
        if i:
            time.sleep(0.12 + 0.03 * (i % 2))
        click(*at)


# 5. Bursts of presses.
mark = now_us()
burst(EMERGENCY)
time.sleep(1.5)
words = [v for t, v in writes('0806', None, mark)]
report(bool(words) and set(words) == {'0001'}, f'5. "急停" x5 in 120-150 ms: 0x0806 words {words}')
cancel_emergency(1.2)
for name, page, switch, reg in (('jog', JOG, JOG_SWITCH, '0807'), ('inertia', INERTIA, INERTIA_SWITCH, '080C')):
    open_page(*page)
    click(*switch)
    time.sleep(1.6)
    mark = now_us()
    burst(switch)
    time.sleep(2.5)
    after = [v for t, v in writes(reg, None, mark)]
    report(bool(after) and '0041' in after and not any(v in RUN_WORDS for v in after[after.index('0041'):]),
           f'5. {name} off x5 in 120-150 ms: words after the first {after[:8]}{"..." if len(after) > 8 else ""}')
    close_boxes()
    time.sleep(0.6)
ctl('sweep 8')
open_page(*ANALYSIS)
click(*SWEEP_DISC)
time.sleep(1.5)
mark = now_us()
burst(SWEEP_DISC)
time.sleep(2.5)
again = writes('8943', '0001', mark)
ended = writes('8943', '0000', mark) + writes('8923', None, mark)
report(bool(ended) and not again, f'5. sweep disc x5 in 120-150 ms: ended {bool(ended)}, new sweeps {len(again)}')
close_boxes()
time.sleep(0.6)

# 6. Nothing starts through the emergency stop.
click(*EMERGENCY)
time.sleep(1.2)
stop = now_us()
for name, page, switch, reg in (('jog', JOG, JOG_SWITCH, '0807'), ('inertia', INERTIA, INERTIA_SWITCH, '080C')):
    open_page(*page)
    click(*switch)
    time.sleep(1.5)
    words = [v for t, v in writes(reg, None, stop)]
    report(not any(v in RUN_WORDS for v in words), f'6. {name} on after "急停": words {words}')
    close_boxes()
open_page(*ANALYSIS)
click(*SWEEP_DISC)
time.sleep(2.0)
started = writes('8943', '0001', stop)
report(not started, f'6. sweep start after "急停": sweeps started {len(started)}')
close_boxes()
click(*EMERGENCY)  # 取消
time.sleep(1.2)

# 7. A slow but living link.
open_page(*JOG)
click(*JOG_SWITCH)
time.sleep(1.6)
ctl('latency 100 500')
mark = now_us()
time.sleep(8)
ctl('latency 0 0')
time.sleep(0.5)
sent = writes('0807', None, mark)
gaps = [(b[0] - a[0]) / 1000 for a, b in zip(sent, sent[1:])]
values = sorted(set(v for t, v in sent))
worst = max(gaps or [0])
report(values == ['0001'] and worst < 1500, f'7. drive 100-500 ms late, jog on 8 s: {len(sent)} words {values}, '
       f'longest gap between sends {worst:.0f} ms (watchdog 1500)')
if values != ['0001'] or worst >= 1500:
    # What the line carried around the longest gap (or the first off): the keep-alives, their
    # replies and the status poll's reads, in ms from the gap's start.
    off = [t for t, v in sent if v != '0001']
    at = off[0] if off else sent[gaps.index(worst)][0] if gaps else mark
    line = sorted((t, k, b) for k in ('request', 'reply') for t, b in requests(k) if abs(t - at) < 2_000_000)
    print('    ' + ' '.join(f'{(t - at) / 1000:+.0f}:{k[:3]}:{b[2:8]}' for t, k, b in line))
click(*JOG_SWITCH)
time.sleep(1.0)
close_boxes()


# 4. "急停" 200 ms after "取消".
click(*EMERGENCY)
time.sleep(1.2)
release = now_us()
click(*EMERGENCY)  # 取消
time.sleep(0.2)
click(*EMERGENCY)
time.sleep(1.5)
words = [v for t, v in writes('0806', None, release)]
report(words[-2:] == ['0000', '0001'], f'4. "急停" 200 ms after "取消": words {words}')
click(*EMERGENCY)
time.sleep(1.0)

# 8. Closing the port with jog on.
open_page(*JOG)
mark = now_us()
click(*JOG_SWITCH)
time.sleep(1.6)
closing = now_us()
click(*CLOSE)
box = wait_window('^提示$', 10)
offs = writes('0807', '0041', closing)
answered = writes('0807', '0041', closing, kind='reply')
last = max((t for t, b in requests()), default=0)
report(bool(offs) and bool(answered) and offs[0][0] <= last,
       f'8. "关闭" with jog on: the off on the line {"and answered " if answered else ""}'
       f'{(offs[0][0] - closing) / 1000:.0f} ms after the click, before the port closed' if offs else
       '8. "关闭" with jog on: no off on the line before the port closed')
close_boxes()

# 10. DI forcing over a close of the port while the drive is silent. The port is opened again first.
reconnect()
time.sleep(3)
close_boxes()
open_page(*DIDO_MONITOR)
time.sleep(1.0)
mark = now_us()
click(*FORCE_DI)
question = wait_window('^提示$', 5)  # "是否强制执行"
if question:
    time.sleep(0.3)
    press_return(question)  # 是
time.sleep(3.0)  # the switch's writes and the page's read that follows
click(*DI1_FORCED)
time.sleep(3.0)
forced = [int(v, 16) for t, v in writes('0810', None, mark)]
enabled = [int(v, 16) for t, v in writes('080F', None, mark)]
servo = value_read('0107') == 1  # DI1's mode: 伺服使能
di1_forced = bool(forced) and bool(forced[-1] & 1) and bool(enabled) and bool(enabled[-1] & 1)
ctl('silence')
time.sleep(0.3)
closing = now_us()
click(*CLOSE)  # 关闭
time.sleep(5.0)  # the close's wait for the drive (at most 3 s), then its box
texts = take_boxes()
named = any('DI/DO强制' in t and '再次打开时会重发停止命令' in t for t in texts)
tries = len(writes('080F', '0000', closing))
ctl('answer')
time.sleep(1.6)  # three of the off's retry periods with the port closed
connect = now_us()
opened = reconnect()
time.sleep(4.0)
offs = writes('080F', '0000', opened)
taken = writes('080F', '0000', opened, kind='reply')
before = [b for t, b in requests() if opened <= t < (offs[0][0] if offs else float('inf'))]
gaps = [(b[0] - a[0]) / 1000 for a, b in zip(offs, offs[1:])]
report(servo and di1_forced and named and bool(offs) and bool(taken) and not before,
       f'10. DI1 forced (servo enable {servo}, forced {di1_forced}), drive silent, "关闭": {tries} offs tried, '
       f'the box names the forcing and its later off: {named}; after "连通": the off '
       + (f'{(offs[0][0] - opened) / 1000:.0f} ms after the port opened ({(offs[0][0] - connect) / 1000:.0f} ms after '
          f'"连通"), {len(before)} requests before it, sent {len(offs)} times'
          + (f' {", ".join(f"{g:.0f}" for g in gaps)} ms apart' if gaps else '') + f', taken: {bool(taken)}'
          if offs else 'never sent'))
if not named:
    print('    box texts: ' + ' | '.join(t.replace('\n', ' / ') for t in texts))
if before:
    print('    before the off: ' + ' '.join(b[2:8] for b in before[:12]) + (' ...' if len(before) > 12 else ''))
close_boxes()

# 11. "急停" with the port closed under the program: the simulated drive restarts.
stop_look = emergency_shows_stop()
restart_drive()
time.sleep(3.0)  # the program's next look at the line finds its port gone
pressed = now_us()
click(*EMERGENCY)
notice = wait_window('^提示$', 5)
told = now_us()
release_look = not emergency_shows_stop()
text = '\n'.join(take_boxes())
said = '急停命令未能发送' in text
ctl('sweep 8')
opened = reconnect()
time.sleep(4.0)
stops = writes('0806', '0001', opened)
before = [b for t, b in requests() if opened <= t < (stops[0][0] if stops else float('inf'))]
report(stop_look and bool(notice) and said and release_look and bool(stops) and not before,
       f'11. drive restarted, "急停": told after {(told - pressed) / 1000:.0f} ms (the stop not sent: {said}), '
       f'the button reads "取消": {release_look}; after "连通": the stop '
       + (f'{(stops[0][0] - opened) / 1000:.0f} ms after the port opened, {len(before)} requests before it'
          if stops else 'never sent'))
if not said:
    print('    notice: ' + text.replace('\n', ' / '))
if before:
    print('    before the stop: ' + ' '.join(b[2:8] for b in before[:12]) + (' ...' if len(before) > 12 else ''))
close_boxes()
cancel_emergency(1.2)

# 12. The pole-angle identification cut by "急停" half a second in.
open_page(*MAG_CALIBRATION)
mark = now_us()
click(*MAG_START)
time.sleep(max(0.0, 0.5 - (now_us() - mark) / 1e6))
stop = now_us()
click(*EMERGENCY)
time.sleep(3.5)  # past the run's next look at the drive (1 s cycles)
started = writes('0809', '0001', mark)
latched = writes('0806', '0001', stop)
second = writes('0803', '0001', mark)
texts = take_boxes()
succeeded = any('磁极校准成功' in t for t in texts)
report(bool(started) and bool(latched) and not second and not succeeded,
       f'12. "启动磁极校准", "急停" 0.5 s in: the stop on the line '
       + (f'{(latched[0][0] - stop) / 1000:.0f} ms after the press' if latched else 'never')
       + f', second steps {len(second)}, boxes: ' + (' | '.join(t.replace('\n', ' / ') for t in texts) or 'none'))
cancel_emergency(1.2)

# 9. The program closed during a sweep over a silent drive.
open_page(*ANALYSIS)
mark = now_us()
click(*SWEEP_DISC)
time.sleep(1.5)
running = bool(writes('8943', '0001', mark))
ctl('silence')
time.sleep(0.3)
closing = now_us()
close_window(main)
# First the notice of what the close waits for, then the box that names what was not confirmed.
notice = wait_window('^提示$', 30)
noticed = now_us()
box = ''
for _ in range(600):
    others = [w for w in xd('search', '--onlyvisible', '--name', '^提示$').split() if w != notice]
    if others:
        box = others[0]
        break
    time.sleep(0.05)
boxed = now_us()
ends = writes('8943', None, closing) + writes('894A', None, closing) + writes('894a', None, closing)
if box:
    close_window(box)
okd = now_us()
gone = False
for _ in range(300):
    if not window('伺服调试软件'):
        gone = True
        break
    time.sleep(0.05)
ended_at = now_us()
ctl('answer')
report(running and bool(notice) and bool(box) and (boxed - closing) / 1e6 < 5 and gone,
       f'9. close during a sweep, drive silent (sweep running {running}): the waiting notice after '
       f'{(noticed - closing) / 1000:.0f} ms, the box after {(boxed - closing) / 1000:.0f} ms, {len(ends)} end writes, '
       f'program gone {(ended_at - okd) / 1000:.0f} ms after its OK')

print('all as they should be' if failures == 0 else f'{failures} not as they should be')
sys.exit(1 if failures else 0)
EOF
