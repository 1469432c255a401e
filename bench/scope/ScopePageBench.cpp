// The oscilloscope page with its side panel against the simulated drive, through the whole
// GUI: a roll capture at the minimum period (f = 16000, 115,200 baud, layout 0, counting
// sources), started and stopped at the sampling panel's indicator, with a 10 ms probe timer
// on the GUI thread. Each gap between two probe ticks is printed over the probe's own period
// (10 ms, the floor of a gap) and over the longest gap of the same page idle for two seconds
// before the start (the peer); the goal is no gap over 5 periods (50 ms). Prints
//   roll frames <logged> matched <n> lost <n> dup <n> files <n>
//   probe max <ratio> of the period, <ratio> of idle; outside cuts the same; each cut's gap
//   the longest gap beyond the machine's pauses (peers sleeping on each processor), and the
//   same at the roll's start (from the press to a second into the roll)
//   the longest gap over that of a peer process doing a view's work at a view's pace
//   bench_scope_page [--seconds S] [--trace-stalls MS]
// --trace-stalls prints what the GUI thread does whenever its loop stalls longer than MS (the
// event and the thread's stack): a diagnostic, which also costs the loop a little.
#include "RollCheck.h"
#include "support/PeerPauses.h"
#include "support/StallTrace.h"

#include "AppFlags.h"
#include "LangText.h"
#include "PathHelpers.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/ScopeControl.h"
#include "Wnds/scope/ScopeThreads.h"
#include "Wnds/scope/VScope.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;

bool PumpUntil(const std::function<bool()> &f, double seconds)
{
    QElapsedTimer t;
    t.start();
    while (!f() && t.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return f();
}

bool Choose(CDlgSocpeParam *panel, int k, const QString &name)
{
    QComboBox *box = panel->Source(k);
    for (int j = 0; j < box->count(); ++j) {
        if (box->itemData(j).toString() != name)
            continue;
        box->setCurrentIndex(j);
        panel->OnSelchangeSource(k);
        panel->Check(k)->setChecked(true);
        panel->OnClickedChannelCheck(k);
        return true;
    }
    return false;
}

// Lets the GUI thread's events run for `seconds` in a blocking event loop, as the program's own
// loop does: a loop that spins on processEvents keeps the thread always runnable, and a loaded
// machine's scheduler then lets it wait behind the other work.
void RunLoopFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// One probe tick: when it came and what the view held.
struct Tick {
    Clock::time_point at;
    int count;
    int cpu;  // the processor the GUI thread was on
};


// The time in ms below which a fraction q of the values lie.
double Percentile(std::vector<double> ms, double q)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
}

int Run(stalltrace::TimedApplication &app, double seconds)
{
    constexpr int kBaud = 115200;
    auto ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices scopeUi(ui);
    QTemporaryDir dir;
    const QString appDir = QCoreApplication::applicationDirPath();
    QDir().mkpath(dir.filePath("config/Scope"));
    for (const char *f : {"config/Scope/NewChannel_E.set", "config/Scope/ChBit_E.txt", "config/Scope/Triger_E.txt",
                          "config/english_US.ini"})
        QFile::copy(appDir + "/" + f, dir.filePath(f));
    SetProgramDir(dir.path());
    GetLangText().m_strLangFile = dir.filePath("config/english_US.ini");
    GetLangText().m_strLanguage = QStringLiteral("EnglishUS");
    CAppFlags flags;
    SetAppFlags(&flags);

    SimDrive sim;
    if (!sim.Start()) {
        std::fprintf(stderr, "bench_scope_page: no pseudo-terminal\n");
        return 1;
    }
    sim.SetBaud(kBaud);
    sim.SetRegister(0x8958, 16000);
    CSysParam sys;
    sys.m_strDevicePath = QString::fromStdString(sim.SlavePath());
    sys.m_nComBaud = kBaud;
    if (!sys.OpenPortFromSettings()) {
        std::fprintf(stderr, "bench_scope_page: cannot open the port\n");
        return 1;
    }
    sys.m_bConnected = TRUE;
    SetSysParam(&sys);
    CScopeSettings *settings = CScopeSettings::GetInstance();
    settings->m_strContinuousPath = dir.filePath("rec");
    QDir().mkpath(settings->m_strContinuousPath);

    // The peers run from before the page, so that their pauses and the work peer's gaps cover
    // the idle phase too.
    // About what one repaint of the rolling view costs here (the run prints its paints' times
    // next to the peer's figure).
    constexpr double kPeerWorkMs = 2;
    benchsupport::PeerPauses peer;
    benchsupport::WorkPeer workPeer(kPeerWorkMs);

    QWidget host;
    host.resize(1280, 800);
    int status = 0;
    {
        CDlgScope page;
        page.m_fnMainStatusTimer = [](bool) {};
        page.m_fnRestartShownPageTimer = {};
        page.Create(&host);
        page.setGeometry(0, 0, 1280, 800);
        host.show();
        page.show();
        CDlgSocpeParam *panel = page.Panel();
        PumpUntil([&] { return !panel->BasePending(); }, 10);
        const unsigned p = CScopeControl::MinimumRollPeriod(16000, 0, kBaud, 11);
        panel->RollRadio()->setChecked(true);
        panel->PeriodEdit()->setText(QString::number(p));
        panel->OnKillfocusPeriod();
        const QString sources[4] = {"FUNC_test1_2", "FUNC_test2_2", "FUNC_test3_2", "FUNC_test4_2"};
        for (int k = 1; k <= 4; ++k)
            if (!Choose(panel, k, sources[k - 1])) {
                std::fprintf(stderr, "bench_scope_page: no source %s\n", qPrintable(sources[k - 1]));
                return 1;
            }
        if (settings->m_nLayout != 0) {
            std::fprintf(stderr, "bench_scope_page: layout %d, not 0\n", settings->m_nLayout);
            return 1;
        }

        std::vector<Tick> ticks;
        ticks.reserve(static_cast<std::size_t>(seconds * 120));
        CVScope *view = page.GetScopeView();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ticks.push_back({Clock::now(), view->Channels().m_ch[0].m_nCount, ::sched_getcpu()});
        });

        // The peer: the same page and probe, nothing running.
        constexpr double kProbeMs = 10;
        probe.start(static_cast<int>(kProbeMs));
        RunLoopFor(2);
        probe.stop();
        double idleMax = kProbeMs;
        for (std::size_t i = 1; i < ticks.size(); ++i)
            idleMax = std::max(idleMax, std::chrono::duration<double, std::milli>(ticks[i].at - ticks[i - 1].at).count());
        ticks.clear();

        // The view's paints during the roll, timed, to show the work peer's share is like the
        // GUI thread's own.
        app.paintsOf = view;
        sim.ClearFrameLog();
        // The press comes through the running loop, as a click does, with the probe already
        // ticking: what the press itself does on the GUI thread falls inside a gap it sees.
        constexpr double kBeforePressS = 5 * kProbeMs / 1000;
        Clock::time_point started;
        QTimer::singleShot(static_cast<int>(kBeforePressS * 1000), [&] {
            started = Clock::now();
            platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        });
        probe.start(static_cast<int>(kProbeMs));
        RunLoopFor(kBeforePressS + seconds);
        probe.stop();
        peer.Stop();
        workPeer.Stop();
        app.paintsOf = nullptr;
        const Clock::time_point stopAt = Clock::now();
        platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        PumpUntil([&] { return !sim.RecorderRolling() && !ScopeRollThreadRunning(); }, 10);
        PumpUntil([] { return false; }, 1);

        // Gaps between probe ticks; a gap over which the view's count fell holds a file cut.
        double maxAll = 0, maxOutside = 0, maxAt = 0, maxOwn = 0, maxOwnAt = 0;
        int over50 = 0;
        std::vector<std::pair<double, double>> cuts;  // (seconds since start, gap ms)
        struct Own {
            double own, gap, machine, at;
            int cpuFrom, cpuTo;
        };
        std::vector<Own> owns;
        // The start: from the press until the roll has run a second (its first frames, the
        // axes set from them, the first paints of the rolling view).
        constexpr std::chrono::seconds kStartSpan{1};
        Own startOwn{};
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(ticks[i].at - ticks[i - 1].at).count();
            over50 += gap > 50 ? 1 : 0;
            if (gap > maxAll) {
                maxAll = gap;
                maxAt = std::chrono::duration<double>(ticks[i].at - started).count();
            }
            // Beyond the pauses of the machine on the processor the thread ran on (where it
            // moved during the gap, the larger of the two). Time the host stops a running
            // processor is charged to the thread as run time, so the thread's own account
            // cannot tell it from its work; a sleeping peer on the same processor can.
            const double machine = std::max(peer.SharedMs(ticks[i - 1].at, ticks[i].at, ticks[i - 1].cpu),
                                            peer.SharedMs(ticks[i - 1].at, ticks[i].at, ticks[i].cpu));
            const double own = gap - machine;
            owns.push_back({own, gap, machine, std::chrono::duration<double>(ticks[i].at - started).count(),
                            ticks[i - 1].cpu, ticks[i].cpu});
            if (own > maxOwn) {
                maxOwn = own;
                maxOwnAt = std::chrono::duration<double>(ticks[i].at - started).count();
            }
            // A gap that began before the start's second was over is the start's.
            if (ticks[i - 1].at < started + kStartSpan && own > startOwn.own)
                startOwn = owns.back();
            if (ticks[i].count < ticks[i - 1].count)
                cuts.emplace_back(std::chrono::duration<double>(ticks[i].at - started).count(), gap);
            else
                maxOutside = std::max(maxOutside, gap);
        }
        std::vector<RollLoggedFrame> logged;
        for (const auto &e : sim.FrameLog())
            logged.push_back({e.index, e.firstSample, e.sent, std::chrono::duration<double>(e.at - started).count()});
        const QStringList files = panel->Core().RecordingFiles();
        const std::vector<double> seq = RecordedChannel1(files, *settings);
        const RollCheck c = CheckRollRecording(logged, seq, ScopeRollSamplesPerFrame(0),
                                               std::chrono::duration<double>(stopAt - started).count());
        std::printf("roll p%u frames %zu expected %lld matched %lld lost %lld dup %lld files %d\n", p, logged.size(),
                    c.expected, c.matched, c.missing, c.dup, static_cast<int>(files.size()));
        std::printf("probe ticks %zu: longest gap %.2f x the probe period (%.2f x idle's longest, %.1f ms, ended %.1f s "
                    "into the roll); outside file cuts %.2f x the period (%.2f x idle)\n",
                    ticks.size(), maxAll / kProbeMs, maxAll / idleMax, maxAll, maxAt, maxOutside / kProbeMs,
                    maxOutside / idleMax);
        if (peer.Ran())
            std::printf("beyond the machine's own pauses (peers waking every 10 ms, one on each processor, were "
                        "stopped %.1f ms at the longest): longest gap %.1f ms = %.2f x the 50 ms goal (ended %.1f s "
                        "into the roll)\n",
                        peer.Longest(), maxOwn, maxOwn / 50.0, maxOwnAt);
        if (peer.Ran())
            std::printf("at the roll's start (press to 1 s): longest gap beyond the machine's pauses %.1f ms = %.2f x "
                        "the 50 ms goal (gap %.1f ms, the machine's %.1f ms, ended %.3f s into the roll)\n",
                        startOwn.own, startOwn.own / 50.0, startOwn.gap, startOwn.machine, startOwn.at);
        // The five longest, with what the machine took of each, to stderr.
        std::sort(owns.begin(), owns.end(), [](const Own &a, const Own &b) { return a.own > b.own; });
        for (std::size_t k = 0; k < std::min<std::size_t>(5, owns.size()); ++k)
            std::fprintf(stderr, "gap at %.3f s: %.1f ms, the machine's %.1f ms, own %.1f ms (processor %d to %d)\n",
                         owns[k].at, owns[k].gap, owns[k].machine, owns[k].own, owns[k].cpuFrom, owns[k].cpuTo);
        if (workPeer.Ran()) {
            std::printf("longest gap %s%.2f x that of a peer process doing %.0f ms of work every third of its 10 ms "
                        "wakes (%s%.1f ms; the view's paints took %.1f ms in the middle, %.1f ms at the 90th "
                        "percentile, %zu paints)\n",
                        workPeer.ToldAnyGap() ? "" : "at least ", maxAll / workPeer.LongestMs(), kPeerWorkMs,
                        workPeer.ToldAnyGap() ? "" : "under ", workPeer.LongestMs(), Percentile(app.paintMs, 0.5),
                        Percentile(app.paintMs, 0.9), app.paintMs.size());
            std::printf("gaps over the 50 ms goal: %d of the GUI thread's, %d of that peer's\n", over50,
                        workPeer.GapsOver(50));
        }
        for (const auto &[at, gap] : cuts)
            std::printf("cut at %.1f s: gap %.2f x the probe period (%.2f x idle)\n", at, gap / kProbeMs, gap / idleMax);
        for (const auto &call : ui->Calls())
            std::fprintf(stderr, "bench_scope_page: box: %s\n", qPrintable(call.text));
        if (c.missing || c.dup)
            status = 1;
        page.DestroyWindow();
    }
    SetSysParam(nullptr);
    SetAppFlags(nullptr);
    return status;
}

}

int main(int argc, char **argv)
{
    benchsupport::RunPeerIfAsked(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    stalltrace::TimedApplication app(argc, argv);
    double seconds = 70;
    int traceMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--trace-stalls" && i + 1 < argc) {
            traceMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_scope_page [--seconds S] [--trace-stalls MS]\n");
            return 2;
        }
    }
    std::unique_ptr<stalltrace::Watcher> watcher;
    if (traceMs > 0)
        watcher = std::make_unique<stalltrace::Watcher>(app, traceMs);
    const int r = Run(app, seconds);
    CScopeSettings::DestroyInstance();
    return r;
}
