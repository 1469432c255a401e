// The status pages against the simulated drive.
//
//   monitor <baud>: <r> x the mandated pause per read (<p> x the wire); <w> x the wire; waiting <n>
//       The data monitor running for a few seconds: the median time from a request's hand-over
//       to its answer at the page, divided by the pause the link mandates for each read (its
//       frame-time sleep plus its reply's line time, as bench_TX counts them); the same over the
//       wire alone (each read's request and reply on the line and the silence before the
//       request); and the most requests that ever waited behind the one out. Goals: at most
//       1.15 x the pause, waiting <= 1.
//   probe <case>: longest gap <r> x the probe period
//       The longest gap of a 10 ms timer on the GUI thread while a page works, over the timer's
//       period (the floor of a gap): the data monitor and the DI/DO display with the drive
//       answering and silent, and the fault history read. Goal: at most 5 (50 ms).
#include "StatusWorld.h"

#include "TX/SeriesPort.h"
#include "Wnds/DiDo/DlgDiShowSet.h"
#include "Wnds/auxFunction/DlgFaultManagement.h"
#include "Wnds/auxFunction/DlgStatusData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The data monitor with a stopwatch on its requests.
class TimedMonitor : public CDlgStatusData
{
public:
    QElapsedTimer clock;
    qint64 sentAt = -1;
    std::vector<double> times;

    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        const bool answer = msg == UM_READ_DONE && w == 1 && IsRequestOut();
        const LRESULT r = CDlgStatusData::WindowProc(msg, w, l);
        if (answer && sentAt >= 0) {
            times.push_back(double(clock.nsecsElapsed() / 1000 - sentAt) / 1000.0);
            sentAt = IsRequestOut() ? clock.nsecsElapsed() / 1000 : -1;
        }
        return r;
    }

protected:
    void OnTimer(UINT_PTR id) override
    {
        const bool sends = id == kMonitorTimer && IsRunning() && !IsRequestOut();
        CDlgStatusData::OnTimer(id);
        if (sends)
            sentAt = clock.nsecsElapsed() / 1000;
    }
};

// Runs the event loop for `ms` (or until `done`) with a 10 ms probe; answers its longest gap.
qint64 Probe(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start(10);
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest;
}

double PauseMs(const QList<CDBDataParameter> &items, int baud)
{
    double pause = 0;
    for (const CDBDataParameter &p : items)
        pause += CSeriesPort::GetFrameTime(8, baud) + (p.dwWidth == 32 ? 9 : 7) * 11000.0 / baud;
    return pause;
}

double WireMs(const QList<CDBDataParameter> &items, int baud)
{
    double wire = 0;
    for (const CDBDataParameter &p : items)
        wire += (8.0 + (p.dwWidth == 32 ? 9 : 7)) * 11000.0 / baud + CSeriesPort::SilenceMicros(baud) / 1000.0;
    return wire;
}

constexpr double kProbePeriodMs = 10;

void Monitor(int baud)
{
    World w;
    if (!w.Start(baud)) {
        std::printf("monitor %d no simulated drive\n", baud);
        return;
    }
    TimedMonitor page;
    page.Create(nullptr);
    page.clock.start();
    Probe(500);
    page.OnStart();
    Probe(6000);
    page.OnStop();
    std::vector<double> t = page.times;
    std::sort(t.begin(), t.end());
    const double p50 = t.empty() ? 0 : t[t.size() / 2];
    const double pause = PauseMs(page.Items(), baud), wire = WireMs(page.Items(), baud);
    std::printf("monitor %d: %.3f x the mandated pause per read (%.2f x the wire); %.3f x the wire; waiting %d\n",
                baud, p50 / pause, pause / wire, p50 / wire, page.MaxWaiting());
    page.DestroyWindow();
}

void ProbeMonitor(bool silent)
{
    World w;
    if (!w.Start(57600))
        return;
    CDlgStatusData page;
    page.Create(nullptr);
    Probe(300);
    page.OnStart();
    Probe(1000);
    if (silent)
        w.Silence();
    const qint64 gap = Probe(4000);
    std::printf("probe monitor-%s: longest gap %.2f x the probe period\n", silent ? "silent" : "live",
                double(gap) / kProbePeriodMs);
    page.OnStop();
    page.DestroyWindow();
}

void ProbeDiDoDisplay(bool silent)
{
    World w;
    if (!w.Start(57600))
        return;
    if (silent)
        w.Silence();
    CDlgDiShowSet page;
    page.Create(nullptr);
    const qint64 gap = Probe(5000);
    std::printf("probe dido-display-%s: longest gap %.2f x the probe period\n", silent ? "silent" : "live",
                double(gap) / kProbePeriodMs);
    page.DestroyWindow();
}

void ProbeHistory()
{
    World w;
    if (!w.Start(57600))
        return;
    CDlgFaultManagement page;
    page.Create(nullptr);
    Probe(200);
    page.StartFaultHistoryRead();
    const qint64 gap = Probe(20000, [&] { return !page.IsBusy(); });
    Probe(200);
    std::printf("probe history: longest gap %.2f x the probe period\n", double(gap) / kProbePeriodMs);
    page.DestroyWindow();
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ScopedUiServices ui(std::make_shared<platform::ScriptedUiServices>());
    Monitor(57600);
    Monitor(115200);
    ProbeMonitor(false);
    ProbeMonitor(true);
    ProbeDiDoDisplay(false);
    ProbeDiDoDisplay(true);
    ProbeHistory();
    std::printf("goals: at most 1.15 x the pause, waiting <= 1, longest gap <= 5 probe periods\n");
    return 0;
}
