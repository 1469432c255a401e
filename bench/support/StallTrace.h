#pragma once
// What the GUI thread does when its event loop stalls, for a bench run with --trace-stalls:
// every event handled longer than the bound is printed with its receiver, and a watcher
// thread prints the GUI thread's stack (taken by a signal) while the loop has not come round
// for longer than the bound, once a stall and then every 50 ms of it. Diagnostics only: the
// figures a bench prints do not come from here.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stalltrace {

using Clock = std::chrono::steady_clock;

inline std::atomic<long long> g_beatNs{0};
inline std::atomic<bool> g_sampled{false};
inline void *g_frames[64];
inline std::atomic<int> g_frameCount{0};
inline Clock::time_point g_origin = Clock::now();

inline long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - g_origin).count();
}

inline void Beat()
{
    g_beatNs = NowNs();
}

inline void OnSample(int)
{
    g_frameCount = backtrace(g_frames, 64);
    g_sampled = true;
}

// The application with every event timed; events over the bound are printed.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    int boundMs = 0;  // 0: nothing is printed
    // When set, the paint events of this object are timed into `paintMs`.
    const QObject *paintsOf = nullptr;
    std::vector<double> paintMs;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const int type = event->type();
        const bool timedPaint = paintsOf && receiver == paintsOf && type == QEvent::Paint;
        if (boundMs <= 0 && !timedPaint)
            return QApplication::notify(receiver, event);
        // Named before the event: its handling may delete the receiver (a single-shot timer
        // does) or its parent.
        const QObject *parent = receiver ? receiver->parent() : nullptr;
        const char *receiverName = receiver ? receiver->metaObject()->className() : "?";
        const char *parentName = parent ? parent->metaObject()->className() : "-";
        const auto start = Clock::now();
        const bool r = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (timedPaint)
            paintMs.push_back(ms);
        if (boundMs > 0 && ms > boundMs)
            std::fprintf(stderr, "stall-trace: event %d to %s (parent %s) took %.1f ms at %.3f s\n", type, receiverName,
                         parentName, ms, std::chrono::duration<double>(start - g_origin).count());
        Beat();
        return r;
    }
};

// Watches the GUI thread's loop through a timer of its own and the timed events.
class Watcher
{
public:
    Watcher(TimedApplication &app, int boundMs) : m_gui(pthread_self()), m_boundMs(boundMs)
    {
        app.boundMs = boundMs;
        struct sigaction sa {};
        sa.sa_handler = OnSample;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGUSR2, &sa, nullptr);
        Beat();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [] { Beat(); });
        m_timer.start(5);
        m_thread = std::jthread([this](std::stop_token stop) { Loop(stop); });
    }

private:
    void Loop(std::stop_token stop)
    {
        long long sampledBeat = -1;
        long long lastSampleNs = 0;
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const long long beat = g_beatNs;
            const long long now = NowNs();
            const double sinceMs = (now - beat) / 1e6;
            if (sinceMs < m_boundMs)
                continue;
            if (beat == sampledBeat && now - lastSampleNs < 50'000'000)
                continue;
            sampledBeat = beat;
            lastSampleNs = now;
            g_sampled = false;
            pthread_kill(m_gui, SIGUSR2);
            for (int i = 0; i < 100 && !g_sampled; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!g_sampled)
                continue;
            std::fprintf(stderr, "stall-trace: loop away %.1f ms at %.3f s; GUI thread:\n", sinceMs, now / 1e9);
            backtrace_symbols_fd(g_frames, g_frameCount, STDERR_FILENO);
        }
    }

    pthread_t m_gui;
    int m_boundMs;
    QTimer m_timer;
    std::jthread m_thread;
};

}
