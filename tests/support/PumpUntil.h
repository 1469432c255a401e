#pragma once
// Waiting on what a worker, a timer or the simulated drive does next, with the event loop
// running meanwhile. The bound is a safety net for a loaded machine, not a measure of speed.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` have passed; answers whether it holds.
inline bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
