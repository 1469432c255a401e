#pragma once
// Waiting on what a worker, a timer or the simulated drive does next, with the event loop
// running meanwhile. The bound is a safety net for a loaded machine, not a measure of speed.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` have passed; answers whether it held.
// `done` is asked once per round and its answer kept: a question that asks the drive may get
// another answer the second time.
inline bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        if (t.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
