"""What the xdotool checks share: xdotool on the checks' own X server, the clock of the drive's
request log, and the program's windows and function pane."""
import os
import subprocess
import time

env = dict(os.environ)


def xd(*a):
    return subprocess.run(['xdotool', *map(str, a)], env=env, capture_output=True, text=True).stdout.strip()


def now_us():
    """CLOCK_MONOTONIC in microseconds: the clock of korvane-sim's request log."""
    return time.monotonic_ns() // 1000


def window(name):
    found = xd('search', '--onlyvisible', '--name', name)
    return found.split()[0] if found else ''


def wait_window(name, seconds):
    for _ in range(int(seconds * 20)):
        w = window(name)
        if w:
            return w
        time.sleep(0.05)
    return ''


def main_window_with_functions(size=('1600', '1000'), function_tab=(44, 795)):
    """The main window once the splash is gone and the drive was found, at `size`, with the
    function pane's tab chosen. Ends the check when the window does not come up."""
    main = wait_window('伺服调试软件', 30)
    if not main:
        raise SystemExit('the main window did not come up')
    time.sleep(4)
    xd('windowsize', main, *size)
    time.sleep(1)
    click(*function_tab)
    time.sleep(0.5)
    return main


def click(x, y, times=1):
    xd('mousemove', x, y, 'click', '--repeat', times, '--delay', '80', '1')


def open_page(x, y):
    """A page of the function pane, past its safety prompt."""
    click(x, y)
    prompt = wait_window('^安全操作提示$', 3)
    if prompt:
        g = dict(l.split('=') for l in xd('getwindowgeometry', '--shell', prompt).splitlines())
        click(int(g['X']) + 471, int(g['Y']) + 401)
    time.sleep(1.5)
