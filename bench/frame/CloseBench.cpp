// The main window's close as a user makes it, each in a program process of its own against the
// simulated drive: IO功能监视 reading its round and a roll of the oscilloscope starting when the
// window is closed. Most closes are over a drive late 100-600 ms on every reply; the floor of the
// same run is the same close over a drive that answers at once. For each close: the time from the
// close to the moment a second program could open the port, and to the end of the process, and
// whether the port was free once the process had ended. Prints each late close's times and their
// median and worst, each a ratio to the floor's median. The goal: every process gone within 5 s
// of its close and the port free after each.
//   bench_close [--runs N] [--floor N]
// (The program processes are this one, started with --child.)
#include "support/ProgramDirCopy.h"
#include "support/PumpUntil.h"
#include "AppFlags.h"
#include "KorvaneApp.h"
#include "KorvaneView.h"
#include "MainFrame.h"
#include "PageIds.h"
#include "SimDrive.h"
#include "TX/SeriesPort.h"
#include "Wnds/DiDo/DlgDiShowSet.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "platform/Messages.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIoFunctionViewPage = 9;
constexpr int kBaud = 115200;
// A program that does not come up or end within these is reported as such (hang guards).
constexpr int kStartMs = 60000;
constexpr int kEndMs = 120000;

long long Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void Say(const std::string &line)
{
    std::cout << line << std::endl;
}

// The program: started, connected, told "go" by the bench once the drive is as the close wants
// it, then its pages set to work and its main window closed. Exit code 0 when the close ended
// the program's loop.
int Child()
{
    ProgramDirCopy program(true);
    if (!program.IsValid())
        return 3;
    platform::ScopedUiServices ui{std::make_shared<platform::ScriptedUiServices>()};
    CKorvaneApp app;
    if (!app.InitInstance({QStringLiteral("Korvane")}))
        return 4;
    CMainFrame *frame = app.MainFrame();
    if (!PumpUntil([&] { return frame->isVisible(); }, kStartMs) || !app.g_SysParam.PollConnection())
        return 5;
    GetAppFlags()->m_bOnline = TRUE;
    Say("ready");
    std::string go;
    std::getline(std::cin, go);
    CKorvaneView *view = frame->GetActiveView();
    view->ShowPage(kIoFunctionViewPage);
    auto *io = qobject_cast<CDlgDiShowSet *>(view->CurrentPage());
    if (!io || !PumpUntil([&] { return io->IsReading(); }, kStartMs))
        return 6;
    view->ShowPage(kScopePageId);
    auto *scope = qobject_cast<CDlgScope *>(view->CurrentPage());
    if (!scope || !scope->Panel() || !PumpUntil([&] { return !scope->Panel()->BasePending(); }, kStartMs))
        return 7;
    platform::SendMessage(scope->Panel(), UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(kEndMs);
    QTimer::singleShot(0, frame, [frame] {
        Say("closing " + std::to_string(Now()));
        frame->close();
    });
    const int looped = QApplication::exec();
    guard.stop();
    app.ExitInstance();
    return looped;
}

bool PortFree(const std::string &path)
{
    CSeriesPort port;
    if (!port.Open(path, kBaud, 0, 0))
        return false;
    port.Close();
    return true;
}

struct Close
{
    bool ok = false;
    std::string failure;  // where a close that failed failed
    double freeMs = -1;  // the port first found free after the close (-1: not before the end)
    double endMs = -1;
    bool freeAfter = false;
};

std::optional<std::string> LineStartingWith(QProcess &p, const char *start, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        while (p.canReadLine()) {
            const std::string line = p.readLine().trimmed().toStdString();
            if (line.rfind(start, 0) == 0)
                return line;
        }
        if (p.state() == QProcess::NotRunning)
            return std::nullopt;
        p.waitForReadyRead(50);
    }
    return std::nullopt;
}

Close RunOnce(SimDrive &drive, bool late)
{
    Close c;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_DEVICE"), QString::fromStdString(drive.SlavePath()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    const auto failed = [&](const char *where) {
        c.failure = std::string(where) + ", exit code " +
                    (child.state() == QProcess::NotRunning ? std::to_string(child.exitCode()) : std::string("none (running)"));
    };
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    const auto end = [&] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        drive.SetLateAnswers({});
        drive.ClearRequests();
    };
    if (!child.waitForStarted(10000) || !LineStartingWith(child, "ready", kStartMs)) {
        failed("not started");
        end();
        return c;
    }
    if (late)
        drive.SetLateAnswers({100, 600, 0, 7});
    child.write("go\n");
    child.waitForBytesWritten(1000);
    const std::optional<std::string> closing = LineStartingWith(child, "closing ", kStartMs);
    if (!closing) {
        failed("not closed");
        end();
        return c;
    }
    const Clock::time_point closed{std::chrono::nanoseconds(std::atoll(closing->c_str() + 8))};
    const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - closed).count(); };
    while (child.state() != QProcess::NotRunning && since() < kEndMs) {
        if (c.freeMs < 0 && PortFree(drive.SlavePath()))
            c.freeMs = since();
        child.waitForFinished(5);
    }
    c.endMs = since();
    c.ok = child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!c.ok)
        failed("not ended");
    end();
    c.freeAfter = PortFree(drive.SlavePath());
    return c;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    int runs = 50;
    int floorRuns = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--child") {
            return Child();
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--floor" && i + 1 < argc) {
            floorRuns = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_close [--runs N] [--floor N]\n");
            return 2;
        }
    }
    SimDrive drive;
    if (!drive.Start()) {
        std::fprintf(stderr, "bench_close: the simulated drive did not start\n");
        return 1;
    }
    // The floor's closes spread over the run, among the late ones.
    std::vector<double> floorEnd, lateEnd, lateFree;
    int failed = 0, notFree = 0, over5s = 0;
    const int total = runs + floorRuns;
    for (int r = 0; r < total; ++r) {
        const bool late = (r * floorRuns) / total == ((r + 1) * floorRuns) / total;
        const Close c = RunOnce(drive, late);
        if (!c.ok) {
            ++failed;
            std::printf("close %d (%s): the program failed: %s (%.0f ms after the close)\n", r + 1,
                        late ? "late drive" : "floor", c.failure.c_str(), c.endMs);
            continue;
        }
        notFree += !c.freeAfter;
        if (!late) {
            floorEnd.push_back(c.endMs);
            std::printf("close %d (floor): process gone %.0f ms after the close; port free after: %s\n", r + 1,
                        c.endMs, c.freeAfter ? "yes" : "NO");
            continue;
        }
        lateEnd.push_back(c.endMs);
        if (c.freeMs >= 0)
            lateFree.push_back(c.freeMs);
        over5s += c.endMs > 5000;
        std::printf("close %d (late drive): port free %.0f ms, process gone %.0f ms after the close; port free after: "
                    "%s\n",
                    r + 1, c.freeMs, c.endMs, c.freeAfter ? "yes" : "NO");
    }
    const double floorMedian = std::max(Median(floorEnd), 1.0);
    const double worst = lateEnd.empty() ? 0 : *std::max_element(lateEnd.begin(), lateEnd.end());
    std::printf("floor (drive answering at once): %zu closes, process gone after %.0f ms (median)\n", floorEnd.size(),
                floorMedian);
    std::printf("late drive (100-600 ms): %zu closes, process gone after %.0f ms median (%.2f x the floor), worst "
                "%.0f ms (%.2f x); port free before the process ended in %zu, after %.0f ms median (%.2f x); "
                "%d over 5 s; port not free after the end: %d; failed: %d\n",
                lateEnd.size(), Median(lateEnd), Median(lateEnd) / floorMedian, worst, worst / floorMedian,
                lateFree.size(), Median(lateFree), Median(lateFree) / floorMedian, over5s, notFree, failed);
    return failed || notFree || over5s ? 1 : 0;
}
