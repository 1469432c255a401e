#!/usr/bin/env bash
# The oscilloscope page and the link from outside, as a user with a real pointer meets them: the
# built program under Xvfb (1280 x 800, simplified Chinese, as a fresh build folder starts),
# driven by xdotool, talking to korvane-sim, judged by the drive's request and frame logs and the
# files on disk. Not a test of the suite: a check to repeat by hand.
#
#   [TRIALS=5] [LATE=20-30] bench/scope/xdotool-checks.sh [build folder]   (needs Xvfb, xdotool, python3)
#
# 1. A double-click on the running indicator ends the roll (or keeps it running): frames arrive,
#    or the status poll (reads of 0x8006) is back; no box.
# 2. A double-click on "开始" in single-shot mode: one capture (64 block requests), one history entry.
# 3. A stop 0.5 s after a start, before any frame: the history stays as it was.
# 4. A start with no channel ticked: the status poll goes on while "请选择通道！" is open.
# 5. The window closed during a roll: the recording on disk runs from the first sample without a
#    gap, up to a frame the drive sent before the close.
# 6. With the drive answering LATE ms late (a second run of the drive), a read of all parameters:
#    the silence between each reply's last byte and the next request (target >= 1,750 us above
#    19,200 baud), and every value the recipe export holds is the one the drive gave for that
#    register.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${KORVANE_BUILD_DIR:-$root/build}}
. "$root/bench/support/xsession.sh"
xsession_require Xvfb xdotool python3
xsession_start 1280x800

start_program() {  # sim arguments...
  rm -f "$work/frames.log"
  xsession_run "$build/bin" --frame-log "$work/frames.log" "$@"
}

run_checks() {  # part
  DISPLAY=$display WORK="$work" BIN="$build/bin" PART="$1" python3 - <<'EOF'
import math, os, subprocess, sys, time

work, part = os.environ['WORK'], os.environ['PART']
history = os.path.join(os.environ['BIN'], 'ScopeData', 'History')
recordings = os.path.join(os.environ['BIN'], 'ScopeData')
MAIN = '伺服调试软件'
INDICATOR = (1217, 162)


def xd(*a):
    return subprocess.run(['xdotool', *map(str, a)], capture_output=True, text=True).stdout.strip()


def now():
    return time.monotonic_ns() // 1000


def click(x, y, n=1, delay=80):
    xd('mousemove', x, y, 'click', '--repeat', n, '--delay', delay, 1)


def log(name):
    try:
        with open(os.path.join(work, name)) as f:
            return [l.split() for l in f]
    except FileNotFoundError:
        return []


def requests(since=0):
    return [(int(p[2]), p[3]) for p in log('requests.log') if p[0] == 'request' and int(p[2]) >= since]


def polls(since):
    return [t for t, b in requests(since) if b.startswith('FA238006')]


def frames(since=0):
    return [p for p in log('frames.log') if p[0] == 'frame' and 'sent' in p and int(p[-1]) >= since]


def blocks(since):
    return [p for p in log('frames.log') if p[0] == 'block' and int(p[-1]) >= since]


def boxes():
    return [n for n in (xd('getwindowname', w) for w in xd('search', '--onlyvisible', '--name', '.').split())
            if MAIN not in n]


def close_boxes():
    for w in xd('search', '--onlyvisible', '--name', '.').split():
        if MAIN not in xd('getwindowname', w):
            xd('windowfocus', '--sync', w)
            xd('key', 'Return')
            time.sleep(0.3)


def listing(folder):
    return set(os.listdir(folder)) if os.path.isdir(folder) else set()


def wait_main():
    for _ in range(600):
        w = xd('search', '--onlyvisible', '--name', MAIN)
        if w:
            return w.split()[0]
        time.sleep(0.05)
    sys.exit('the main window did not come up')


failures = 0
main = wait_main()
time.sleep(5)  # the splash, the drive found
xd('windowsize', main, 1280, 800)
time.sleep(1)

if part == 'scope':
    click(44, 594)  # the function pane's tab
    time.sleep(0.5)
    click(52, 212)  # 示波器
    time.sleep(2.5)
    click(1061, 190)  # 滚动
    click(1001, 313)  # CH1 ticked (a start-up leaves every channel unticked)
    time.sleep(0.5)

    for trial in range(int(os.environ.get('TRIALS', '5'))):
        time.sleep(1.0)
        click(*INDICATOR)
        time.sleep(2.5)
        mark = now()
        click(*INDICATOR, n=2, delay=25)
        time.sleep(4.0)
        running = bool(frames(mark + 1_000_000))
        p = polls(mark)
        ok = (running or p) and not boxes()
        print(f'1. double-click on the running indicator, trial {trial}: '
              f'{"running" if running else "idle" if p else "DEAD (no frames, no status poll)"}'
              f'{f", first status poll {(p[0] - mark) / 1000:.0f} ms after" if p and not running else ""}'
              f'{", boxes " + str(boxes()) if boxes() else ""}')
        failures += not ok
        close_boxes()
        if running:
            time.sleep(0.6)
            click(*INDICATOR)
            time.sleep(1)

    click(999, 190)  # 单次
    time.sleep(0.5)
    before = listing(history)
    mark = now()
    click(*INDICATOR, n=2, delay=25)
    time.sleep(7)
    added = listing(history) - before
    n = len(blocks(mark))
    print(f'2. double-click on "开始", single shot: {n} block requests, {len(added)} new history entries')
    failures += n != 64 or len(added) != 1
    close_boxes()

    click(1061, 190)  # 滚动
    time.sleep(0.5)
    before = listing(history)
    mark = now()
    click(*INDICATOR)
    time.sleep(0.5)  # past the double-click interval, before the first frame
    stopped = now()
    click(*INDICATOR)
    time.sleep(4)
    after = listing(history)
    n = len(frames(mark))
    late = len(frames(stopped + 1_000_000))
    print(f'3. stop 0.5 s after the start: {n} frames{" (the start had taken effect)" if n else ""}, '
          f'{late} frames from 1 s after the stop on, history +{len(after - before)} -{len(before - after)}')
    failures += (n == 0 and after != before) or late > 0

    click(1001, 313)  # CH1 unticked
    time.sleep(0.5)
    mark = now()
    click(*INDICATOR)
    time.sleep(5)
    shown = boxes()
    p = polls(mark)
    print(f'4. start with no channel: boxes {shown}, {len(p)} status polls while it is open')
    failures += not shown or not p
    close_boxes()
    click(1001, 313)  # CH1 ticked again
    time.sleep(0.5)

    before = listing(recordings)
    mark = now()
    click(*INDICATOR)
    time.sleep(3.5)
    closed = now()
    click(1263, 10)  # the main window's close button
    time.sleep(4)
    sent = frames(mark)
    new = sorted(f for f in listing(recordings) - before if f.endswith('.csv'))
    if not new:
        print('5. close during a roll: NO recording written')
        failures += 1
    else:
        with open(os.path.join(recordings, new[-1]), encoding='latin-1') as f:
            rows = [l for l in f if l[:1] in '-0123456789' and l.count(',') >= 4]
        # The drive's test signal on the first channel (code 0x80 at period 30, 16 kHz).
        value = lambda n: round(1000 * math.sin(2 * math.pi * 9 * n * 30 / 16000))
        gaps = [i for i, l in enumerate(rows) if abs(float(l.split(',')[0]) - value(i)) > 1.5]
        per = 32
        before_close = [p for p in sent if int(p[-1]) < closed]
        print(f'5. close during a roll: {len(sent)} frames sent ({len(before_close)} before the click), '
              f'recording {new[-1]} holds {len(rows)} samples = {len(rows) / per:.1f} frames, '
              f'{"contiguous from sample 0" if not gaps else f"out of step from sample {gaps[0]}"}')
        failures += bool(gaps) or len(rows) < per * len(before_close)

if part == 'link':
    click(284, 106)  # 从驱动器读取: 所有参数
    mark = now()
    for _ in range(1200):
        if boxes():
            break
        time.sleep(0.1)
    print(f'6. read of all parameters with the drive answering late: {(now() - mark) / 1e6:.2f} s')
    close_boxes()
    click(929, 106)  # 导出
    time.sleep(2)
    for w in xd('search', '--onlyvisible', '--name', '.').split():
        if MAIN not in xd('getwindowname', w):
            xd('windowfocus', '--sync', w)
            xd('key', 'ctrl+a')
            xd('type', os.path.join(work, 'export.txt'))
            xd('key', 'Return')
    time.sleep(2)
    close_boxes()
    events = [p for p in log('requests.log') if p[0] in ('request', 'reply')]
    silences = sorted(int(b[2]) - int(a[2]) for a, b in zip(events, events[1:])
                      if a[0] == 'reply' and b[0] == 'request')
    print(f'6. silence after a reply: {len(silences)} gaps, shortest {silences[0]} us, '
          f'median {silences[len(silences) // 2]} us (target >= 1750)')
    failures += silences[0] < 1750
    # The drive answers every request in turn: the k-th reply is the k-th request's.
    asked = [p[3] for p in events if p[0] == 'request']
    answered = [p[3] for p in events if p[0] == 'reply']
    truth = {}
    for q, r in zip(asked, answered):
        if q[2:4] == '23' and r[2:4] == '23':
            n = int(r[4:6], 16)
            v = int(r[6:6 + 2 * n], 16)
            truth.setdefault(q[4:8], set()).update({v, v - (1 << (8 * n))})
    wrong = []
    try:
        with open(os.path.join(work, 'export.txt')) as f:
            for l in f:
                p = l.split()
                if len(p) == 2 and p[0].startswith('P') and p[0][1:] in truth and int(p[1]) not in truth[p[0][1:]]:
                    wrong.append(p)
    except FileNotFoundError:
        print('6. the export was not written')
        failures += 1
    print(f'6. exported values not given by the drive for their register: {wrong or "none"}')
    failures += bool(wrong)

print('all as they should be' if not failures else f'{failures} check(s) failed')
sys.exit(1 if failures else 0)
EOF
}

status=0
start_program
run_checks scope || status=1
xsession_stop_program
start_program --late "${LATE:-20-30}"
run_checks link || status=1
exit $status
