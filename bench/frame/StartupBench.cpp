// The GUI thread from the program's start until a while after it found the drive: the
// application object starts as the user starts it (splash, main window, status tick) against
// the simulated drive, and a 10 ms probe timer on the GUI thread times every round of its
// event loop. The program starts on product 2 of its database (a copy with a second product)
// and the drive is of product 1, so finding it switches the product, as it does for a user
// whose last drive was another one. Prints, for each run, the longest gap between two probes
//   - in the first second after the window is shown (its first answers), and
//   - in the 3 s after the drive was found (the product switch, the pages' first reads),
// over the probe's own period (10 ms, the floor of a gap) and over the longest gap of the same
// span of a run with no drive at all (the peer, its port never opening). The goal is no gap
// over 5 periods (50 ms). Each run is followed by one whose product switch is made on the GUI
// thread, as it was before the switch went to a worker (the comparison).
//   bench_startup [--runs N] [--load THREADS] [--trace-stalls MS]
// --load keeps THREADS threads spinning (a loaded machine); --trace-stalls prints what the GUI
// thread does whenever its loop stalls longer than MS (a diagnostic).
#include "support/ProgramDirCopy.h"
#include "support/StallTrace.h"
#include "AppFlags.h"
#include "KorvaneApp.h"
#include "MainFrame.h"
#include "SimDrive.h"
#include "database/ADODataBase.h"
#include "database/DbServices.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaud = 115200;
constexpr double kProbeMs = 10;
constexpr double kFirstAnswersMs = 1000;
constexpr double kAfterFoundMs = 3000;
// With no drive: how long the window is watched once shown.
constexpr double kNoDriveMs = 5500;

struct Spans {
    double shownAtS = -1;     // since the start of InitInstance
    double foundAfterS = -1;  // since the window was shown (negative: before); unset: never
    bool found = false;
    double maxFirst = 0;      // longest gap in the first second after shown
    double maxAfter = 0;      // longest gap in the span after found (with no drive: the whole watch)
};

// The program folder's CommonRes: the build's, but for a database copy holding a second
// product with product 1's groups and parameters.
bool CommonResWithSecondProduct(const ProgramDirCopy &program)
{
    const QString built = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../CommonRes")).absolutePath();
    const QString mine = program.Root() + QStringLiteral("/CommonRes");
    QDirIterator it(built, QDir::AllEntries | QDir::NoDotAndDotDot);
    QDir().mkpath(mine + QStringLiteral("/ParamsData"));
    while (it.hasNext()) {
        it.next();
        if (it.fileName() != QLatin1String("ParamsData") && !QFile::link(it.filePath(), mine + QLatin1Char('/') + it.fileName()))
            return false;
    }
    QDirIterator data(built + QStringLiteral("/ParamsData"), QDir::Files);
    while (data.hasNext()) {
        data.next();
        const QString to = mine + QStringLiteral("/ParamsData/") + data.fileName();
        if (!QFile::copy(data.filePath(), to))
            return false;
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    CADODataBase writer;
    if (!writer.Open(CADODataBase::MakeConnectionString(DefaultParamsDbPath(), CADODataBase::OpenMode::Exclusive), {}, {}))
        return false;
    for (const char *sql : {"insert into PRODUCTS values(2,'DRV2',1,'',0)",
                            "insert into SYSTEMGROUPS select 2,nAxisID,sGroupNO,sGroupName,sDbFileVersion,"
                            "nGroupIndex from SYSTEMGROUPS where nProductID=1",
                            "insert into PARAMETER select sDbFileVersion,2,nAxisID,nDeviceID,bSign,iCurValue,"
                            "iDefaultValue,iMax,iMin,dwWidth,dwAddress,dwInput,sGroupNO,sNum,sName,sUnit,"
                            "nModify,nEffective,nLimit from PARAMETER where nProductID=1"})
        if (!writer.Execute(QString::fromLatin1(sql)))
            return false;
    return true;
}

// Runs the GUI thread's events in a blocking loop, as the program's own loop does (one that
// spins on processEvents keeps the thread always runnable, and a loaded machine's scheduler
// then lets it wait behind other work), until `done` holds or `ms` have passed.
void Pump(const std::function<bool()> &done, double ms)
{
    if (done())
        return;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

// `switchOnGui`: the product switch made as it was, on the GUI thread (the comparison).
std::optional<Spans> RunOnce(bool withDrive, bool switchOnGui = false)
{
    const ProgramDirCopy program(false);
    SetDbProgramDir(program.Bin(QString()));
    SimDrive sim;
    if (!program.IsValid() || !CommonResWithSecondProduct(program)) {
        std::fprintf(stderr, "bench_startup: no program folder\n");
        return std::nullopt;
    }
    if (withDrive) {
        if (!sim.Start())
            return std::nullopt;
        sim.SeedFromDefaultDatabase(SimDrive::DefaultDatabasePath());
        sim.SetBaud(kBaud);
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(sim.SlavePath()));
    } else {
        qputenv("KORVANE_DEVICE", QByteArrayLiteral("/dev/korvane-bench-no-such-port"));
    }
    platform::IniFile::WriteString(program.Bin("config/config.ini"), "SerialPort", "ComBaud", QString::number(kBaud));
    platform::IniFile::WriteString(program.Bin("config/config.ini"), "LastState", "LastProductID", QStringLiteral("2"));
    platform::ScopedUiServices ui{std::make_shared<platform::ScriptedUiServices>()};

    Spans s;
    {
        CKorvaneApp korvane;
        std::vector<Clock::time_point> ticks;
        ticks.reserve(2000);
        std::optional<Clock::time_point> shown, found;
        CMainFrame *frame = nullptr;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            ticks.push_back(now);
            if (!shown && frame && frame->isVisible())
                shown = now;
            if (!found && GetAppFlags() && GetAppFlags()->m_bOnline)
                found = now;
        });
        const auto start = Clock::now();
        probe.start(static_cast<int>(kProbeMs));
        if (!korvane.InitInstance({QStringLiteral("Korvane")}))
            return std::nullopt;
        frame = korvane.MainFrame();
        if (switchOnGui)
            frame->m_fnSwitchProduct = {};
        Pump([&] { return shown.has_value(); }, 15000);
        if (!shown)
            return std::nullopt;
        if (withDrive)
            Pump([&] { return found.has_value(); }, 15000);
        const auto ms = [](double v) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(v)); };
        const auto endAt = found ? std::max(*found + ms(kAfterFoundMs), *shown + ms(kFirstAnswersMs)) : *shown + ms(kNoDriveMs);
        Pump([&] { return Clock::now() >= endAt; }, 20000);
        probe.stop();
        s.shownAtS = std::chrono::duration<double>(*shown - start).count();
        if (found) {
            s.found = true;
            s.foundAfterS = std::chrono::duration<double>(*found - *shown).count();
        }
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count();
            if (ticks[i] > *shown && ticks[i] <= *shown + ms(kFirstAnswersMs))
                s.maxFirst = std::max(s.maxFirst, gap);
            const bool after = found ? ticks[i] > *found && ticks[i] <= *found + ms(kAfterFoundMs) : ticks[i] > *shown;
            if (after)
                s.maxAfter = std::max(s.maxAfter, gap);
        }
        korvane.ExitInstance();
    }
    qunsetenv("KORVANE_DEVICE");
    sim.Stop();
    SetDbProgramDir(QString());
    return s;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    stalltrace::TimedApplication app(argc, argv);
    int runs = 3;
    int load = 0;
    int traceMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--load" && i + 1 < argc) {
            load = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--trace-stalls" && i + 1 < argc) {
            traceMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_startup [--runs N] [--load THREADS] [--trace-stalls MS]\n");
            return 2;
        }
    }
    std::atomic<bool> spin{true};
    std::vector<std::jthread> loaders;
    for (int i = 0; i < load; ++i)
        loaders.emplace_back([&spin] {
            volatile unsigned long x = 0;
            while (spin)
                x = x + 1;
        });
    std::unique_ptr<stalltrace::Watcher> watcher;
    if (traceMs > 0)
        watcher = std::make_unique<stalltrace::Watcher>(app, traceMs);

    // The peer first: the same window with no drive to find.
    const std::optional<Spans> peer = RunOnce(false);
    if (!peer) {
        std::fprintf(stderr, "bench_startup: the program did not start\n");
        return 1;
    }
    const double peerFirst = std::max(peer->maxFirst, kProbeMs);
    const double peerAll = std::max(peer->maxAfter, kProbeMs);
    std::printf("no drive: window shown %.2f s after the start; longest gap in its first second %.1f ms (%.2f x the "
                "probe period), over %.1f s %.1f ms (%.2f x)\n",
                peer->shownAtS, peer->maxFirst, peer->maxFirst / kProbeMs, kNoDriveMs / 1000, peer->maxAfter,
                peer->maxAfter / kProbeMs);
    int status = 0;
    for (int r = 0; r < 2 * runs; ++r) {
        // Each run twice: the switch as the program makes it, then made on the GUI thread.
        const bool onGui = r % 2 == 1;
        const std::optional<Spans> s = RunOnce(true, onGui);
        if (!s || !s->found) {
            std::fprintf(stderr, "bench_startup: run %d: the drive was not found\n", r / 2 + 1);
            status = 1;
            continue;
        }
        std::printf("run %d%s: window shown %.2f s after the start, drive found %+.2f s from then; longest gap in the "
                    "window's first second %.1f ms (%.2f x the period, %.2f x no drive's); in the %.0f s after found "
                    "%.1f ms (%.2f x the period, %.2f x no drive's)\n",
                    r / 2 + 1, onGui ? " (switch on the GUI thread)" : "", s->shownAtS, s->foundAfterS, s->maxFirst, s->maxFirst / kProbeMs, s->maxFirst / peerFirst,
                    kAfterFoundMs / 1000, s->maxAfter, s->maxAfter / kProbeMs, s->maxAfter / peerAll);
    }
    spin = false;
    return status;
}
