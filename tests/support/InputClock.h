#pragma once
// The input rules' clock owned by a test while this lives: two presses are as far apart as the
// test advances it, never more however slowly a loaded machine runs the test, never less.
#include "platform/InputRules.h"

#include <QApplication>

#include <atomic>

class TestInputClock
{
public:
    TestInputClock() : m_now(platform::InputClockMs())
    {
        platform::SetInputClock([this] { return m_now.load(); });
    }
    ~TestInputClock() { platform::SetInputClock({}); }
    TestInputClock(const TestInputClock &) = delete;
    TestInputClock &operator=(const TestInputClock &) = delete;

    void Advance(qint64 ms) { m_now += ms; }
    // A double-click's interval and more: the next press is a deliberate one, and a control that
    // came up or changed meanwhile has been up long enough to take it.
    void PastDoubleClick() { Advance(QApplication::doubleClickInterval() + 50); }
    // Well within a double-click's interval: the next press belongs to the same burst.
    void WithinDoubleClick() { Advance(QApplication::doubleClickInterval() / 4); }

private:
    std::atomic<qint64> m_now;  // read by workers stamping a drive's answer
};
