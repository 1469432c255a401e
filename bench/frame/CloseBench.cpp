// The main window's close as a user makes it, each in a program process of its own against the
// simulated drive, beside busy loops (one a processor unless told otherwise). The late closes take
// turns at three things running when the window is closed: IO功能监视 reading its round and a roll
// of the oscilloscope starting; a roll streaming for a while (a counting source on CH1); a write
// of all parameters ("写入到驱动器" > "所有参数"). They are over a drive late 100-600 ms on every
// reply; the floor of the same run is the first of them over a drive that answers at once. For
// each close: the time from the close to the moment a second program could open the port, and to
// the end of the process, whether the port was free once the process had ended, whether the
// drive still streamed after it (its last recorder command not a stop, or a frame sent after the
// process was gone), and for a streaming roll whether its recording holds every frame the drive
// sent, in order. Prints each late close's times and their median and worst, each a ratio to the
// floor's median. The goal: every process gone within 5 s of its close, the port free, the
// stream stopped and every recording whole after each.
//   bench_close [--runs N] [--floor N] [--busy N]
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
#include "Wnds/Params/DlgParamUploadList.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/ScopeConfig.h"
#include "Wnds/scope/ScopeSettings.h"
#include "Wnds/scope/VScope.h"
#include "Wnds/scope/WaveFile.h"
#include "platform/Messages.h"
#include "platform/UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// What runs when the window is closed.
enum class Kind { ReadAndRollStart, RollStreaming, WriteAll };
constexpr const char *kKindNames[] = {"IO read + roll start", "roll streaming", "write of all parameters"};

// The roll's CH1 on a counting source (sample m has the value m), period 60; false when the panel
// offers none.
bool PrepareCountingRoll(CDlgSocpeParam *panel)
{
    panel->RollRadio()->click();
    panel->PeriodEdit()->setText(QStringLiteral("60"));
    panel->OnKillfocusPeriod();
    QComboBox *list = panel->Source(1);
    int counting = -1;
    for (int i = 0; i < list->count() && counting < 0; ++i) {
        const QString name = list->itemData(i).toString();
        if (name.startsWith(QStringLiteral("FUNC")) && name.endsWith(QStringLiteral("1_2")))
            counting = i;
    }
    if (counting < 0)
        return false;
    list->setCurrentIndex(counting);
    panel->OnSelchangeSource(1);
    if (!panel->Check(1)->isChecked())
        panel->Check(1)->click();
    return panel->Check(1)->isChecked();
}

// Channel 1 of every recording file in the folder, in the order of their names (their times).
std::vector<double> RecordedChannel1(const QString &folder)
{
    std::vector<double> seq;
    CScopeSettings::AllowCreation();
    CScopeSettings *settings = CScopeSettings::GetInstance();
    if (!settings)
        return seq;
    ReadChannelTable(*settings);
    const QDir dir(folder);
    for (const QString &f : dir.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        CScopeChannels back;
        if (OpenWaveFile(dir.filePath(f), back, *settings) != 1)
            continue;
        for (int i = 0; i < back.m_ch[0].m_nCount; ++i)
            seq.push_back(back.m_ch[0].At(i));
    }
    CScopeSettings::DestroyInstance();
    return seq;
}

// The program: started, connected, told "go" by the bench once the drive is as the close wants
// it, then its pages set to work and its main window closed. Exit code 0 when the close ended
// the program's loop. A streaming roll's recording is read back after the end and said as
// "recording <samples> <first> <breaks>".
int Child(Kind kind)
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
    CKorvaneView *view = frame->GetActiveView();
    QString recordings;
    if (kind == Kind::RollStreaming) {
        view->ShowPage(kScopePageId);
        auto *scope = qobject_cast<CDlgScope *>(view->CurrentPage());
        if (!scope || !scope->Panel() || !PumpUntil([&] { return !scope->Panel()->BasePending(); }, kStartMs))
            return 7;
        if (!PrepareCountingRoll(scope->Panel()))
            return 8;
        recordings = CScopeSettings::GetInstance()->m_strContinuousPath;
    }
    Say("ready");
    std::string go;
    std::getline(std::cin, go);
    const auto previousRunner = CDlgParamUploadList::SetRunner([](CDlgParamUploadList &) { return IDOK; });
    if (kind == Kind::ReadAndRollStart) {
        view->ShowPage(kIoFunctionViewPage);
        auto *io = qobject_cast<CDlgDiShowSet *>(view->CurrentPage());
        if (!io || !PumpUntil([&] { return io->IsReading(); }, kStartMs))
            return 6;
        view->ShowPage(kScopePageId);
        auto *scope = qobject_cast<CDlgScope *>(view->CurrentPage());
        if (!scope || !scope->Panel() || !PumpUntil([&] { return !scope->Panel()->BasePending(); }, kStartMs))
            return 7;
        platform::SendMessage(scope->Panel(), UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    } else if (kind == Kind::RollStreaming) {
        auto *scope = qobject_cast<CDlgScope *>(view->CurrentPage());
        if (!scope || !scope->Panel())
            return 7;
        platform::SendMessage(scope->Panel(), UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        // Streaming for a while, a second or three.
        const CChannel &trace = scope->GetScopeView()->Channels().m_ch[0];
        if (!PumpUntil([&] { return trace.m_nCount > 0; }, kStartMs))
            return 9;
        PumpUntil([] { return false; }, 1000 + static_cast<int>(Now() / 1000 % 2000));
    } else {
        view->ShowPage(kParamsPageId);
        auto *params = qobject_cast<CDlgParams *>(view->CurrentPage());
        if (!params)
            return 10;
        params->WriteAllParameters();
        if (!PumpUntil([&] { return params->IsWriteRunning(); }, kStartMs))
            return 11;
        PumpUntil([] { return false; }, 1500);
        if (!params->IsWriteRunning())
            return 12;
    }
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
    CDlgParamUploadList::SetRunner(previousRunner);
    if (kind == Kind::RollStreaming) {
        const std::vector<double> seq = RecordedChannel1(recordings);
        int breaks = 0;
        for (std::size_t i = 1; i < seq.size(); ++i)
            breaks += seq[i] - seq[i - 1] != 1.0;
        Say("recording " + std::to_string(seq.size()) + " " + std::to_string(seq.empty() ? -1.0 : seq.front()) + " " +
            std::to_string(breaks));
    }
    return looped;
}

// Loops that keep every processor busy while the closes run.
class BusyLoops
{
public:
    explicit BusyLoops(int n)
    {
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop)
                    spin = spin + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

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
    bool streamingAfter = false;  // the drive's last recorder command not a stop, or it still rolls
    int framesAfter = 0;          // frames the drive sent after the process had ended
    // A streaming roll's recording against the drive's frames: whole when it holds every frame
    // the drive sent, in order, from the first.
    bool recordingChecked = false;
    bool recordingWhole = false;
    std::string recording;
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

Close RunOnce(SimDrive &drive, bool late, Kind kind)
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
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::number(static_cast<int>(kind))});
    const auto end = [&] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        drive.SetLateAnswers({});
        drive.ClearRequests();
        drive.ClearFrameLog();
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
    const Clock::time_point gone = Clock::now();
    c.ok = child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!c.ok)
        failed("not ended");
    // The drive's word on the stream: what it was told last, and what it sent once the program
    // had gone (a moment given for a frame on its way).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::optional<int> lastRecorderCommand;
    for (const SimDrive::Request &r : drive.Requests())
        if (r.bytes.size() == 8 && r.bytes[1] == 0x26 && (r.bytes[2] << 8 | r.bytes[3]) == SimDrive::kRegRecCommand)
            lastRecorderCommand = r.bytes[4] << 8 | r.bytes[5];
    c.streamingAfter = drive.RecorderRolling() || (lastRecorderCommand && *lastRecorderCommand != 2);
    const std::vector<SimDrive::FrameLogEntry> frames = drive.FrameLog();
    for (const auto &f : frames)
        c.framesAfter += f.sent && f.at > gone;
    if (kind == Kind::RollStreaming && c.ok) {
        c.recordingChecked = true;
        const std::optional<std::string> said = LineStartingWith(child, "recording ", 1000);
        long long samples = -1, breaks = -1;
        double first = -1;
        if (said)
            std::sscanf(said->c_str(), "recording %lld %lf %lld", &samples, &first, &breaks);
        long long sent = 0;
        long long firstSample = -1;
        for (const auto &f : frames) {
            if (!f.sent)
                continue;
            ++sent;
            if (firstSample < 0)
                firstSample = f.firstSample;
        }
        const long long k = frames.size() > 1 ? frames[1].firstSample - frames[0].firstSample : 0;
        c.recordingWhole = samples >= sent * k && breaks == 0 && first == static_cast<double>(firstSample);
        c.recording = std::to_string(samples) + " samples (the drive sent " + std::to_string(sent) + " frames of " +
                      std::to_string(k) + "), " + std::to_string(breaks) + " break(s)";
    }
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
    int busy = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--child" && i + 1 < argc) {
            return Child(static_cast<Kind>(std::clamp(std::atoi(argv[i + 1]), 0, 2)));
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--floor" && i + 1 < argc) {
            floorRuns = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--busy" && i + 1 < argc) {
            busy = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_close [--runs N] [--floor N] [--busy N]\n");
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
    int failed = 0, notFree = 0, over5s = 0, streaming = 0, framesAfter = 0, recordings = 0, notWhole = 0;
    const int total = runs + floorRuns;
    const BusyLoops loops(busy);
    int lateCount = 0;
    for (int r = 0; r < total; ++r) {
        const bool late = (r * floorRuns) / total == ((r + 1) * floorRuns) / total;
        const Kind kind = late ? static_cast<Kind>(lateCount++ % 3) : Kind::ReadAndRollStart;
        const Close c = RunOnce(drive, late, kind);
        if (c.ok) {
            streaming += c.streamingAfter;
            framesAfter += c.framesAfter;
            if (c.streamingAfter || c.framesAfter > 0)
                std::printf("close %d (%s): the drive streamed on after the process had gone (%d frame(s))\n", r + 1,
                            kKindNames[static_cast<int>(kind)], c.framesAfter);
            if (c.recordingChecked) {
                ++recordings;
                notWhole += !c.recordingWhole;
                std::printf("close %d (%s): recording %s: %s\n", r + 1, kKindNames[static_cast<int>(kind)],
                            c.recordingWhole ? "whole" : "NOT WHOLE", c.recording.c_str());
            }
        }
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
        std::printf("close %d (late drive, %s): port free %.0f ms, process gone %.0f ms after the close; port free "
                    "after: %s\n",
                    r + 1, kKindNames[static_cast<int>(kind)], c.freeMs, c.endMs, c.freeAfter ? "yes" : "NO");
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
    std::printf("beside %d busy loop(s): the drive streamed on after %d close(s), %d frame(s) after the process had "
                "gone; %d roll recording(s), %d not whole\n",
                busy, streaming, framesAfter, recordings, notWhole);
    return failed || notFree || over5s || streaming || framesAfter || notWhole ? 1 : 0;
}
