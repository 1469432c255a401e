// GUI responsiveness of the main window: a 10 ms probe timer on the GUI thread runs for 20 s
// while the frame's 2-second status tick polls the simulated drive, (a) answering, (b) silent,
// (c) answering while the read worker reads every parameter of the default database over
// and over, (d) falling silent while the monitor pane watches 20 parameters. Prints the longest
// gap between two probes of each run over the probe's own period (10 ms, the floor of a gap;
// the goal is at most 5 periods, 50 ms).
#include "DlgParamMointor.h"
#include "SimSettings.h"
#include "MainFrame.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "Thread/ReadQueue.h"
#include "database/DataProject.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Lets the GUI thread's events run for `ms`.
void WaitMs(int ms)
{
    // Runs a nested event loop, so the frame's timers, the read worker's replies and the monitor
    // keep being served while the caller waits; the loop's own single-shot timer ends it after
    // `ms`.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int kRunMs = 20000;
constexpr int kProbeMs = 10;

// Asks for every parameter again as soon as the previous read is done.
class Rereader : public QWidget, public platform::MessageTarget
{
public:
    // The request's page window is set to this widget, so the queue's UM_READ_DONE for each
    // finished read comes back to WindowProc here.
    Rereader(CReadQueue &queue, CReadRequest request) : MessageTarget(this), m_queue(queue), m_request(std::move(request))
    {
        m_request.m_hPageWnd = platform::WindowRef(this);
    }
    void Start() { m_queue.AppendReadRequest(m_request); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // Only a read-done with w == 1 counts; it bumps the counter and queues the same request
        // again, so the worker never goes idle. Every other message goes to the base handler.
        if (msg == UM_READ_DONE && w == 1) {
            ++done;
            Start();
            return 0;
        }
        return MessageTarget::WindowProc(msg, w, l);
    }
    int done = 0;

private:
    CReadQueue &m_queue;
    CReadRequest m_request;
};

enum class Drive { Answering, Silent, AnsweringWhileReadingAll, SilentWhileMonitoring };

// The gap and its end time are whole milliseconds measured from the probe clock's start;
// parameters and monitored stay 0 in runs that do not fill them.
struct Outcome
{
    qint64 longestGapMs = 0;
    qint64 longestAtMs = 0;
    int probes = 0;
    bool online = false;
    int readsDone = 0;
    int parameters = 0;
    int monitored = 0;
};

// Each run builds its own simulated drive, settings, read queue and frame, so no state carries
// over from one run to the next.
Outcome Run(Drive drive)
{
    SimDrive sim;
    sim.Start();
    const QString dbPath = QString::fromStdString(SimDrive::DefaultDatabasePath());
    sim.SeedFromDefaultDatabase(dbPath.toStdString());
    // The silence is injected before the frame exists, so the status tick never gets an answer in
    // this run.
    if (drive == Drive::Silent) {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::Silence;
        f.persistent = true;
        sim.InjectFault(f);
    }
    CSysParam sys(dbPath);
    ConnectSettingsToSim(sys, sim);
    CReadQueue queue(sys);
    SetReadQueue(&queue);

    Outcome outcome;
    {
        CMainFrame frame;
        platform::SetMainWindow(&frame);
        frame.AllowShow();
        frame.show();

        CReadRequest all;
        // Without an active axis 1 the list stays empty, and a reread then asks for nothing.
        if (const CDataAxisParameter *axis = sys.FindActiveAxis(1))
            all.m_arrParam = axis->m_arrParameter;
        outcome.parameters = int(all.m_arrParam.size());
        Rereader rereader(queue, all);
        if (drive == Drive::AnsweringWhileReadingAll)
            rereader.Start();
        if (drive == Drive::SilentWhileMonitoring) {
            // Online first, 20 parameters watched and read once, then the drive falls silent.
            QElapsedTimer wait;
            wait.start();
            // Waits at most 10 s for the connection, then goes on whether or not it came.
            while (!sys.m_bConnected && wait.elapsed() < 10000)
                WaitMs(10);
            int added = 0;
            for (const CDBDataParameter &p : all.m_arrParam) {
                if (added == 20)
                    break;
                // Parameters with a nonzero nLimit are skipped and do not count toward the 20.
                if (p.nLimit != 0)
                    continue;
                QString code = p.sNum;
                platform::SendMessage(platform::WindowRef(&frame), UM_MONITOR_ADD_PARAM, 0, reinterpret_cast<LPARAM>(&code));
                ++added;
            }
            CDlgParamMointor *monitor = frame.MonitorPane()->Monitor();
            // The same timer bounds this wait, so connecting and the first monitor round share 20
            // s together.
            while (monitor->Rounds() < 1 && wait.elapsed() < 20000)
                WaitMs(10);
            outcome.monitored = int(monitor->Monitored().size());
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::Silence;
            f.persistent = true;
            sim.InjectFault(f);
        }

        // The clock starts only after setup, so connecting and seeding never count as a gap.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The first probe only records its time, since last is still 0. Gaps are cut to whole
            // milliseconds: probes at 100.0 and 157.9 ms give a gap of 57 and a longestAtMs of
            // 157.
            if (last != 0 && (now - last) / 1000000 > outcome.longestGapMs) {
                outcome.longestGapMs = (now - last) / 1000000;
                outcome.longestAtMs = now / 1000000;
            }
            last = now;
            ++outcome.probes;
        });
        probe.start(kProbeMs);
        QEventLoop loop;
        QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        outcome.readsDone = rereader.done;
        // The status text is read while the status timer is still running, before the timer and
        // the queue are shut down.
        outcome.online = frame.StatusPane(0)->text().contains(QStringLiteral("在线"));
        frame.StopStatusTimer();
        queue.SetStop();
        queue.Shutdown();
        platform::SetMainWindow(nullptr);
    }
    // Clears the global pointers before the queue and the settings go out of scope at the end of
    // the function.
    SetReadQueue(nullptr);
    SetSysParam(nullptr);
    sim.Stop();
    return outcome;
}

}

int main(int argc, char **argv)
{
    // Runs offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices uiScope(ui);
    const struct
    {
        Drive drive;
        const char *name;
    } runs[] = {
        {Drive::Answering, "drive answering"},
        {Drive::Silent, "drive silent"},
        {Drive::AnsweringWhileReadingAll, "answering, every parameter read in the worker"},
        {Drive::SilentWhileMonitoring, "silent, 20 parameters in the monitor pane"},
    };
    bool met = true;
    for (const auto &r : runs) {
        const Outcome o = Run(r.drive);
        // The ratio is the gap over the 10 ms period: a 57 ms gap prints 5.70.
        std::printf("%-48s longest probe gap %5.2f x the probe period (%lld ms; %d probes of %d ms over %d s; status %s",
                    r.name, double(o.longestGapMs) / kProbeMs, static_cast<long long>(o.longestGapMs), o.probes,
                    kProbeMs, kRunMs / 1000, o.online ? "online" : "offline");
        if (r.drive == Drive::AnsweringWhileReadingAll)
            std::printf("; %d reads of all %d parameters", o.readsDone, o.parameters);
        if (r.drive == Drive::SilentWhileMonitoring)
            std::printf("; %d parameters monitored", o.monitored);
        std::printf("; longest gap ended %lld ms into the run)\n", static_cast<long long>(o.longestAtMs));
        std::fflush(stdout);
        // The goal holds only if every run stays at or under 50 ms. The exit code is 0 either way;
        // only the printed verdict reports it.
        met = met && o.longestGapMs <= 50;
    }
    std::printf("goal: at most 5 probe periods in every run: %s\n", met ? "met" : "NOT met");
    return 0;
}
