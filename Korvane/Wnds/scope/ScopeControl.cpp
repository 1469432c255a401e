#include "Wnds/scope/ScopeControl.h"
#include "Registers.h"

#include "DlgDesktop.h"
#include "DriveRuns.h"
#include "FileFaultText.h"
#include "LangFormat.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "Wnds/scope/ScopeLink.h"
#include "Wnds/scope/ScopeThreads.h"
#include "Wnds/scope/WaveFile.h"
#include "platform/LanguageConf.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"
#include "platform/Adjustable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cmath>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr int kControlTries = 10;
platform::Adjustable<int> g_stopPauseMs;

void Box(const QString &text, const char *captionKey)
{
    platform::Ui().MessageBox(text, LoadLangString(captionKey), MB_OK);
}

// The recorder command's word that stops a capture.
constexpr WORD kRecorderStop = 2;

bool WriteTries(WORD address, WORD value, int tries)
{
    // The recorder's stop ends the stream: no emergency stop pressed meanwhile refuses its tries.
    std::optional<driveruns::OffScope> ends;
    if (address == reg::kRecorderCommand && value == kRecorderStop)
        ends.emplace();
    return scopelink::WriteReg(address, value, tries);
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How long a window's close waits for the roll's reader to leave (it does within one pass of
// its loop) before it joins it pumping the events: only a reader held up on the GUI thread (a
// box it shows) takes longer.
constexpr std::chrono::milliseconds kCloseReaderWait{3000};

// The program's one writer of recording files, in the order they were handed over. It
// outlives the windows that hand them over: a window that goes leaves its files to it, and
// the program's end waits for them.
using RecordingJob = std::function<void()>;
platform::WorkQueue<RecordingJob> &RecordingWriter()
{
    static platform::WorkQueue<RecordingJob> writer(nullptr, "oscilloscope recording files",
                                                    [](RecordingJob &job, std::stop_token) { job(); });
    static const bool configured = [] {
        // No thread while no file is due; a file handed over is written even when the
        // writer is stopped.
        writer.SetEndWhenIdle(true);
        writer.SetKeepOnStop([](const RecordingJob &) { return true; });
        // The program's end waits for its files (FinishScopeRecordingFiles) rather than
        // stopping it mid-file: the roll's last recording is handed over after that stop.
        writer.SetKeptAtTheEnd(true);
        return true;
    }();
    (void)configured;
    return writer;
}

// The files handed to the writer and not yet written, in their order: what the program's end
// names when its bounded wait is over.
std::mutex g_dueLock;
std::vector<std::shared_ptr<const void>> &DueFiles()
{
    static std::vector<std::shared_ptr<const void>> due;  // under g_dueLock
    return due;
}

// How long the program's end waits for the recording files (a folder on a share that holds its
// writes holds no close longer).
constexpr int kRecordingFilesWaitMs = 10000;
platform::Adjustable<int> g_recordingFilesWaitMs;

bool Connected()
{
    return scopelink::Connected();
}

}

// The close writes the recorder's stop itself, on a thread of its own, ahead of every page's
// work on the line: the core's worker may be held by a start or a read the close would drop,
// and the drive would stream on after the program has gone. A stop the drive did not confirm is
// named by the close. The emergency stop leaves the roll streaming (it stops motion only).
class CScopeControl::StreamRun final : public IDriveRun
{
public:
    explicit StreamRun(CScopeControl &core) : m_core(core), m_worker(nullptr, "oscilloscope stop at the close")
    {
        driveruns::Register(this);
    }
    ~StreamRun() override
    {
        driveruns::Unregister(this);
        m_worker.Stop();
    }
    StreamRun(const StreamRun &) = delete;
    StreamRun &operator=(const StreamRun &) = delete;

    // A new hold of the line is a new stream: the last close's verdict was about the one before.
    void NewStream() { *m_confirmed = false; }
    // The close's stop has had its turn: its thread is joined (bounded at the program's end).
    void Join() { m_worker.Stop(); }

    QString RunName() const override { return TrText(QStringLiteral("示波器连续采样")); }
    bool MovesTheMotor() const override { return false; }
    bool MayRun() const override { return (m_core.m_bLineHeld && !*m_confirmed) || m_worker.IsRunning(); }
    bool EndPending() const override { return m_worker.IsRunning(); }
    void EndFor(End why) override
    {
        if (why == End::EmergencyStop || m_worker.IsRunning())
            return;
        // A start still on its way starts nothing once the program closes: its stop is this one.
        // (Over the port's close it fails on the closed port and ends as a refused start.)
        if (why == End::ProgramClose && m_core.m_pStart)
            m_core.m_pStart->cancelled = true;
        KLOG("Wnds\\scope\\ScopeControl") << "the recorder's stop goes ahead of the close";
        // The verdict is shared: a worker left to the process's end writes into nothing gone.
        m_worker.StartWithToken([confirmed = m_confirmed](std::stop_token) {
            const driveruns::OffScope off;
            CSysParam *sys = GetSysParam();
            // A reply behind a frame of the stream does not count: the tries go on until one is
            // read clean, a stop behind the transaction under way each.
            const bool ok = sys && sys->m_SeriesPort.m_bOpen &&
                            sys->WriteReg(reg::kRecorderCommand, kRecorderStop, CSysParam::LinkWait::Stop, kCloseStopTries);
            *confirmed = ok;
            if (!ok)
                KLOG("Wnds\\scope\\ScopeControl") << "the recorder's stop at the close was not confirmed: 0x" << std::hex
                                                    << CSysParam::LastLinkError();
        });
    }

private:
    static constexpr int kCloseStopTries = 3;
    CScopeControl &m_core;
    std::shared_ptr<std::atomic<bool>> m_confirmed = std::make_shared<std::atomic<bool>>(false);
    platform::PageWorker m_worker;
};

class CScopeControl::Sink : public QObject, public platform::MessageTarget {
public:
    Sink() : MessageTarget(this) {}
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg != UM_SCOPE_CORE_RESULT)
            return MessageTarget::WindowProc(msg, w, l);
        if (auto f = Payload<std::function<void()>>())
            (*f)();
        return 0;
    }
};

int CScopeControl::StopPauseMs()
{
    return g_stopPauseMs.Or(kStopPauseMs);
}

void CScopeControl::SetStopPauseMs(int ms)
{
    g_stopPauseMs.Set(ms);
}

CScopeControl::CScopeControl(CScopeChannels &channels, CScopeSettings &settings)
    : m_channels(channels), m_settings(settings), m_sink(std::make_unique<Sink>()),
      m_jobs(m_sink.get(), "oscilloscope commands", [](Job &job, std::stop_token stop) {
          // The streamer's own: its set-up, start and stop go on the line it holds for its stream.
          const CSysParam::StreamPass own;
          std::atomic<bool> stopped{stop.stop_requested()};
          std::stop_callback onStop(stop, [&stopped] { stopped = true; });
          job(stopped, stop);
      })
{
    // No thread while there is nothing to tell the drive: the next job starts one.
    m_jobs.SetEndWhenIdle(true);
    m_pStreamRun = std::make_unique<StreamRun>(*this);
}

CScopeControl::~CScopeControl()
{
    // A continuation the join below lets through finds the panel half gone: it does nothing.
    m_bClosing = true;
    m_jobs.Stop();
    // A start whose reader never began (its continuation dropped with the core) leaves no copy
    // of the stream kept behind it.
    if (!ScopeRollThreadRunning())
        scopelink::KeepStream(false);
    // A panel destroyed mid-run loses no file due, and its window does not wait.
    HandOverDueRecordings();
    // A panel that goes mid-capture (a single shot has no close of its own in the table) leaves
    // the recorder to nobody: its destruction tells the drive to stop, and the status poll's
    // handshake may go out again.
    if (CSysParam *sys = GetSysParam()) {
        sys->ClaimRecorder(CSysParam::DriveStreamer::Scope, false);
        sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    }
}

bool CScopeControl::Busy() const
{
    return m_jobs.IsWorkerRunning();
}

bool CScopeControl::StartPending() const
{
    return scopestate::StartPending(m_state);
}

bool CScopeControl::Running(ScopeMode mode) const
{
    switch (mode) {
    case ScopeMode::SingleShot: return scopestate::SingleRuns(m_state);
    case ScopeMode::Roll: return scopestate::RollRuns(m_state);
    default: return false;
    }
}

scopestate::Transition CScopeControl::Fire(scopestate::Event event)
{
    using namespace scopestate;
    const State from = m_state;
    const Transition t = Next(from, event);
    m_state = t.next;
    if (t.next != from || t.actions != kNone)
        KLOG("Wnds\\scope\\ScopeControl") << "capture " << Name(from) << " --" << Name(event) << "--> "
                                          << Name(t.next);
    if (t.actions & kSingleBusyOn)
        g_bScopeSingleBusy = 1;
    if (t.actions & kSingleBusyOff)
        g_bScopeSingleBusy = 0;
    // The one writer of the drive-streaming flag on the oscilloscope's side.
    if (CSysParam *sys = GetSysParam()) {
        // A hold kept past its roll's stop ends with the stream's tail: the pages' transactions
        // may wait for it rather than fail. Said before a new hold begins, so that none waits on
        // a roll that is only starting.
        sys->SetStreamHoldEnding(!RollRuns(t.next));
        if (t.line != Line::Keep)
            sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, t.line == Line::Hold);
    }
    if (t.line != Line::Keep) {
        if (t.line == Line::Hold && !m_bLineHeld && m_pStreamRun)
            m_pStreamRun->NewStream();
        m_bLineHeld = t.line == Line::Hold;
    }
    if (CSysParam *sys = GetSysParam()) {
        // Held from the press, before the start's writes ask for the link: a status poll that
        // gets the link after them must not stop the recorder they started.
        sys->ClaimRecorder(CSysParam::DriveStreamer::Scope, t.next != State::Idle);
    }
    if (t.actions & kRollModeOn)
        g_nScopeRunMode = 2;
    if (t.actions & kRollModeOff)
        g_nScopeRunMode = 0;
    return t;
}

void CScopeControl::RunOnWorker(Work work)
{
    RunJob([work = std::move(work)](const std::atomic<bool> &stop, std::stop_token) { work(stop); });
}

void CScopeControl::RunJob(Job job)
{
    m_jobs.Post([&](std::deque<Job> &jobs) { jobs.push_back(std::move(job)); });
}

void CScopeControl::Post(std::function<void()> onGui)
{
    platform::PostMessage(m_sink.get(), UM_SCOPE_CORE_RESULT, 0, 0,
                          std::make_shared<std::function<void()>>([this, onGui = std::move(onGui)] {
                              if (!m_bClosing)
                                  onGui();
                          }));
}

void CScopeControl::EndCalledOffStart(const Ticket &ticket, const std::atomic<bool> &stop)
{
    // No reader takes what was kept of a stream this start may have begun.
    scopelink::KeepStream(false);
    if (stop)
        return;
    // The drive may have taken some of the set-up, or the start command itself.
    if (Connected()) {
        const bool roll = ticket->mode == ScopeMode::Roll;
        WriteTries(reg::kRecorderCommand, kRecorderStop, roll ? kControlTries : 3);
        // A roll it started streams until the stop: its last bytes leave the line before the
        // line is given back.
        if (roll && !stop)
            Sleep(StopPauseMs());
    }
    Post([this, ticket] { FinishCalledOffStart(ticket); });
}

void CScopeControl::StopStartedDrive(const Ticket &ticket)
{
    RunOnWorker([this, ticket](const std::atomic<bool> &stop) { EndCalledOffStart(ticket, stop); });
}

void CScopeControl::FinishCalledOffStart(const Ticket &ticket)
{
    if (m_pStart == ticket)
        Fire(scopestate::Event::CalledOffEnded);
    // Its stop has gone out: the stream it may have begun is over, whatever was pressed since.
    Fire(scopestate::Event::StreamEnded);
    EndTicket(ticket);
    const auto callbacks = std::move(ticket->onStopped);
    for (const auto &f : callbacks)
        if (f)
            f();
}

CScopeControl::Ticket CScopeControl::ReplaceStart(ScopeMode mode)
{
    // A start still under way is called off, not left to run beside the new one: its stop goes
    // out on the worker before the new start's writes, and a roll it may have begun keeps the line
    // until then.
    if (m_pStart)
        m_pStart->cancelled = true;
    return m_pStart = std::make_shared<StartTicket>(mode);
}

void CScopeControl::EndTicket(const Ticket &ticket)
{
    if (m_pStart == ticket)
        m_pStart.reset();
}

void CScopeControl::PostOutcome(const Ticket &ticket, std::function<void(bool current)> outcome)
{
    Post([this, ticket, outcome = std::move(outcome)] {
        if (ticket->cancelled)
            return StopStartedDrive(ticket);
        // A start that a later one took the place of tells the table nothing.
        const bool current = m_pStart == ticket;
        EndTicket(ticket);
        outcome(current);
    });
}

unsigned CScopeControl::MinimumRollPeriod(unsigned f, int layout, int baud, int bitsPerByte)
{
    const double s = ScopeRollSamplesPerFrame(layout);
    const double part = std::floor(static_cast<double>(f) * 1551.0 / s / 57600.0 + 4);
    double line = part;
    if (baud > 0 && bitsPerByte > 0)
        line = std::floor(static_cast<double>(f) * 141.0 * bitsPerByte / s / baud + 4);
    return static_cast<unsigned>(std::max(part, line));
}

BOOL CScopeControl::CheckRollPeriod(unsigned nCycleCount, int layout, unsigned *minimum)
{
    int f = 8000;
    if (!scopelink::ReadReg(reg::kRecorderFrequency, &f))
        f = 8000;
    *minimum = MinimumRollPeriod(static_cast<unsigned>(f) & 0xFFFF, layout, scopelink::Baud(),
                                 scopelink::BitsPerByte());
    return nCycleCount >= *minimum ? TRUE : FALSE;
}

bool CScopeControl::ReadSampleBase(double *basePeriodMs)
{
    if (!Connected())
        return false;
    int f = 0;
    for (int i = 0; i < kControlTries; ++i) {
        if (scopelink::ReadReg(reg::kRecorderFrequency, &f)) {
            const unsigned hz = static_cast<unsigned>(f) & 0xFFFF;
            if (hz != 0)
                *basePeriodMs = 1000.0 / hz;
            return true;
        }
    }
    return false;
}

BOOL CScopeControl::RefreshCaptureParams(QList<CDBDataParameter> &params,
                                         const std::function<bool()> &calledOff)
{
    if (!Connected()) {
        Box(LoadLangString("IDS_NewScopeView_94"), "IDS_NewScopeView_95");
        return FALSE;
    }
    for (auto &p : params) {
        if (calledOff && calledOff())
            return FALSE;
        bool ok = false;
        int value = 0;
        for (int i = 0; i < kControlTries && !ok; ++i) {
            if (p.dwWidth == 16)
                ok = scopelink::ReadReg(static_cast<WORD>(p.dwAddress), &value);
            else if (p.dwWidth == 32)
                ok = scopelink::ReadReg32(static_cast<WORD>(p.dwAddress), &value);
            else
                break;
        }
        if (!ok) {
            Box(LoadLangString("IDS_NewScopeView_96"), "IDS_NewScopeView_97");
            return FALSE;
        }
        p.iCurValue = value;
    }
    return TRUE;
}

void CScopeControl::RefreshCaptureParamsAsync(std::function<void(BOOL)> done)
{
    // The worker reads into its own copy: the GUI thread may write a capture file from the
    // list meanwhile. The values read so far are taken over on the GUI thread.
    RunOnWorker([this, params = m_settings.m_arrCaptureParams, done = std::move(done)](const std::atomic<bool> &) mutable {
        const BOOL ok = RefreshCaptureParams(params);
        Post([this, done, ok, params] {
            m_settings.m_arrCaptureParams = params;
            if (done)
                done(ok);
        });
    });
}

const QStringList &CScopeControl::LoadedParamCodes()
{
    static const QStringList codes{"H0506", "H0703", "H0705", "H0800", "H0801", "H0802",
                                   "H0803", "H0804", "H0805", "H0815", "H0819", "H0821"};
    return codes;
}

const QStringList &CScopeControl::CaptureParamCodes()
{
    static const QStringList codes{"H0000", "H0202", "H0504", "H0506", "H0507", "H0509",
                                   "H0511", "H0513", "H0519", "H0605", "H0606", "H0611",
                                   "H0705", "H0800", "H0801", "H0802", "H0803", "H0804",
                                   "H0805", "H0808", "H0809", "H0810", "H0815", "H0818",
                                   "H0819", "H0820", "H0821", "H0822", "H0824"};
    return codes;
}

void CScopeControl::BuildCaptureParamLists(const QList<CDBDataParameter> &activeAxis)
{
    auto fill = [&](QList<CDBDataParameter> &list, const QStringList &codes) {
        list.clear();
        for (const QString &code : codes) {
            for (const auto &p : activeAxis) {
                if (p.sNum == code) {
                    list.append(p);
                    break;
                }
            }
        }
    };
    fill(m_settings.m_arrParamList, LoadedParamCodes());
    fill(m_settings.m_arrCaptureParams, CaptureParamCodes());
}

bool CScopeControl::FillThreadParam(CScopeThreadParam &param, const ScopeStartChoice &choice,
                                    int layoutCode)
{
    bool any = false;
    param = CScopeThreadParam();
    for (int c = 0; c < 4; ++c) {
        const QString &name = choice.strSource[c];
        if (name != QLatin1String("NULL"))
            any = true;
        const int i = m_settings.FindChannelInfo(name);
        if (i >= 0) {
            param.arrChannel[c] = m_settings.m_arrChannelInfo[static_cast<std::size_t>(i)];
        } else if (c >= 2) {
            const int b = m_settings.FindBitSource(name);
            if (b >= 0) {
                CChannelInfo bit;
                bit.nSourceCode = m_settings.m_arrChBit[static_cast<std::size_t>(b)].nId;
                bit.fScale = 0;
                param.arrChannel[c] = bit;
            }
        }
    }
    param.nLayout = layoutCode;
    param.hNotify = choice.hNotify;
    return any;
}

int CScopeControl::StartSampling(const ScopeStartChoice &choice,
                                 std::function<void(int result, unsigned minimum)> done)
{
    // What the view holds now is no capture of this start: a stop before its first samples
    // adds nothing to the history.
    m_bFreshCapture = false;
    switch (choice.mode) {
    case ScopeMode::SingleShot: return StartSingle(choice, std::move(done));
    case ScopeMode::Roll: return StartRoll(choice, std::move(done));
    default: return 0;
    }
}

int CScopeControl::StartSingle(const ScopeStartChoice &choice,
                               std::function<void(int result, unsigned minimum)> done)
{
    if (!Connected())
        return -1;
    m_settings.m_nPeriodCount = static_cast<int>(choice.nCycleCount);
    if (choice.nCycleCount == 0) {
        Box(LoadLangString("IDS_NewScopeView_48"), "IDS_NewScopeView_49");
        return -2;
    }
    // The thread of the last capture may still be ending: it reads its own copy of the
    // record, so filling the shared one here is safe.
    CScopeThreadParam &param = CScopeThreadParam::SingleShot();
    if (!FillThreadParam(param, choice, m_settings.m_nLayout))
        return -3;
    WORD *w = m_settings.m_wDriveConfig;
    w[0] = static_cast<WORD>(m_settings.m_nLayout);
    w[1] = static_cast<WORD>(m_settings.m_nPeriodCount);
    w[2] = static_cast<WORD>((param.arrChannel[0].nSourceCode << 8) | (param.arrChannel[1].nSourceCode & 0xFF));
    w[3] = static_cast<WORD>((param.arrChannel[2].nSourceCode << 8) | (param.arrChannel[3].nSourceCode & 0xFF));
    for (int i = 0; i < 6; ++i)
        w[4 + i] = m_settings.m_wTrigger[i];
    w[10] = 1;
    // While a roll streams no start is taken (the panel offers none).
    if (Fire(scopestate::Event::StartSinglePress).next != scopestate::State::StartingSingle)
        return 0;
    std::array<WORD, 11> words;
    std::copy(w, w + 11, words.begin());
    const Ticket ticket = ReplaceStart(ScopeMode::SingleShot);

    RunOnWorker([this, words, done, ticket](const std::atomic<bool> &stop) {
        const driveruns::PressScope pressed(ticket->press);
        auto calledOff = [&] { return stop || ticket->cancelled; };
        double base = 0;
        const bool baseRead = ReadSampleBase(&base);
        for (int i = 0; i < 11; ++i) {
            if (calledOff())
                return EndCalledOffStart(ticket, stop);
            if (!WriteTries(static_cast<WORD>(reg::kRecorderLayout + i), words[static_cast<std::size_t>(i)], kControlTries)) {
                if (calledOff())
                    return EndCalledOffStart(ticket, stop);
                Box(LoadLangNumber("IDS_NewScopeView_56", scopelink::LastError()), "IDS_NewScopeView_57");
                PostOutcome(ticket, [this, done](bool current) {
                    if (current)
                        Fire(scopestate::Event::StartRefused);
                    if (done)
                        done(-2, 0);
                });
                return;
            }
        }
        if (calledOff())
            return EndCalledOffStart(ticket, stop);
        PostOutcome(ticket, [this, done, base, baseRead](bool current) {
            if (baseRead && base > 0)
                m_settings.m_dBasePeriodMs = base;
            m_channels.m_bSelect = false;
            m_channels.ResetLive();
            m_channels.ResetCompare();
            m_settings.m_arrCtrlSingle.clear();
            m_settings.m_tStart = static_cast<std::int64_t>(std::time(nullptr));
            m_settings.m_bSingleRunning = 1;
            if (current)
                Fire(scopestate::Event::StartTookEffect);
            StartScopeSingleShotThread(&CScopeThreadParam::SingleShot());
            if (done)
                done(0, 0);
        });
    });
    return kPending;
}

int CScopeControl::StartRoll(const ScopeStartChoice &choice,
                             std::function<void(int result, unsigned minimum)> done)
{
    const unsigned cycles = choice.nCycleCount;
    // Without a channel there is nothing to ask the drive, not even its parameters.
    if (std::all_of(std::begin(choice.strSource), std::end(choice.strSource),
                    [](const QString &name) { return name == QLatin1String("NULL"); }))
        return -3;
    // The worker reads and fills copies only; the settings (which the GUI thread may be
    // writing a capture file from) take the results on the GUI thread.
    const int layout = m_settings.m_nLayout;
    if (Fire(scopestate::Event::StartRollPress).next != scopestate::State::StartingRoll)
        return 0;
    const Ticket ticket = ReplaceStart(ScopeMode::Roll);
    RunOnWorker([this, choice, cycles, layout, done, ticket,
                 params = m_settings.m_arrCaptureParams](const std::atomic<bool> &stop) mutable {
        const driveruns::PressScope pressed(ticket->press);
        auto calledOff = [&] { return stop || ticket->cancelled; };
        auto finish = [this, done, ticket, &stop, &calledOff](int result, unsigned minimum) {
            if (calledOff())
                return EndCalledOffStart(ticket, stop);
            PostOutcome(ticket, [this, done, result, minimum](bool current) {
                if (current)
                    Fire(scopestate::Event::StartRefused);
                if (done)
                    done(result, minimum);
            });
        };
        RefreshCaptureParams(params, calledOff);
        double base = 0;
        const bool baseRead = !calledOff() && ReadSampleBase(&base);
        Post([this, params, base, baseRead] {
            m_settings.m_arrCaptureParams = params;
            if (baseRead && base > 0)
                m_settings.m_dBasePeriodMs = base;
        });
        if (calledOff())
            return EndCalledOffStart(ticket, stop);
        if (!Connected()) {
            Box(LoadLangString("IDS_NewScopeView_59"), "IDS_NewScopeView_60");
            return finish(-2, 0);
        }
        unsigned minimum = 0;
        if (!CheckRollPeriod(cycles, layout, &minimum)) {
            if (!calledOff())
                Box(LoadLangNumber("IDS_NewScopeView_61", minimum), "IDS_NewScopeView_62");
            return finish(-2, minimum);
        }
        auto param = std::make_shared<CScopeThreadParam>();
        if (!FillThreadParam(*param, choice, layout + kScopeRollLayoutOffset))
            return finish(-3, 0);
        WORD w[4];
        w[0] = static_cast<WORD>(layout);
        w[1] = static_cast<WORD>(cycles);
        w[2] = static_cast<WORD>((param->arrChannel[0].nSourceCode << 8) | (param->arrChannel[1].nSourceCode & 0xFF));
        w[3] = static_cast<WORD>((param->arrChannel[2].nSourceCode << 8) | (param->arrChannel[3].nSourceCode & 0xFF));
        const WORD setup[4] = {static_cast<WORD>(param->nLayout), w[1], w[2], w[3]};
        for (int i = 0; i < 4; ++i) {
            if (calledOff())
                return EndCalledOffStart(ticket, stop);
            if (!WriteTries(static_cast<WORD>(reg::kRecorderLayout + i), setup[i], kControlTries)) {
                if (!calledOff())
                    Box(LoadLangNumber("IDS_NewScopeView_112", scopelink::LastError()), "IDS_NewScopeView_113");
                return finish(-2, 0);
            }
        }
        if (calledOff())
            return EndCalledOffStart(ticket, stop);
        // The stream may begin before the acknowledgement is read: what its reading takes of the
        // first frames is the reader's.
        scopelink::KeepStream(true);
        if (!WriteTries(reg::kRecorderCommand, 1, kControlTries)) {
            scopelink::KeepStream(false);
            if (!calledOff())
                Box(LoadLangNumber("IDS_NewScopeView_114", scopelink::LastError()), "IDS_NewScopeView_115");
            return finish(-2, 0);
        }
        if (calledOff())
            return EndCalledOffStart(ticket, stop);
        const std::array<WORD, 4> words{w[0], w[1], w[2], w[3]};
        PostOutcome(ticket, [this, done, cycles, param, words, layout, names = std::to_array(choice.strSource)](bool current) {
            std::copy(words.begin(), words.end(), m_settings.m_wDriveConfig);
            CScopeThreadParam::Roll() = *param;
            // The traces record what the drive was told, and nothing else: a channel left
            // unticked takes no frame, whatever its controls show by the time one comes.
            std::array<int, 4> codes{};
            for (int t = 0; t < 4; ++t) {
                m_rollNames[t] = names[static_cast<std::size_t>(t)];
                codes[static_cast<std::size_t>(t)] = param->arrChannel[t].nSourceCode;
            }
            m_rollCodes = codes;
            m_nRollLayout = layout;
            m_channels.m_bSelect = false;
            m_channels.m_dTimePerPoint = m_settings.m_dBasePeriodMs * cycles;
            m_settings.m_nPeriodCount = static_cast<int>(cycles);
            m_channels.ResetLive();
            m_channels.ResetCompare();
            m_recordings.clear();
            ++m_nRollRun;
            m_nLostFrames = 0;
            m_owedRecording = m_nRollRun;
            // The strips of stored DI, DO or bit choices are drawn from the run's first
            // frame, not only once a single shot has named them.
            ApplyBitChoices();
            m_settings.m_tStart = static_cast<std::int64_t>(std::time(nullptr));
            m_settings.m_bRollRunning = 1;
            if (current)
                Fire(scopestate::Event::StartTookEffect);
            StartScopeRollThread(&CScopeThreadParam::Roll());
            m_channels.m_bRoll = true;
            if (done)
                done(0, 0);
        });
    });
    return kPending;
}

void CScopeControl::StopSampling(ScopeMode mode, std::function<void()> done)
{
    using namespace scopestate;
    const bool connected = Connected();
    // A stop of no mode ends only a start under way.
    if (mode != ScopeMode::SingleShot && mode != ScopeMode::Roll && !scopestate::StartPending(m_state) &&
        m_state != State::CallingOff) {
        if (done)
            done();
        return;
    }
    const Transition t = Fire(mode == ScopeMode::Roll ? Event::StopRollPress : Event::StopSinglePress);
    if (t.actions & kCallOff) {
        // The start's writes are under way (or its continuation is queued): calling it off
        // here is the only way the drive hears of the stop, since the capture it would start
        // is not running yet.
        if (m_pStart) {
            m_pStart->cancelled = true;
            m_pStart->onStopped.push_back(std::move(done));
        } else if (done) {
            done();
        }
        return;
    }
    if (t.actions & kStopSingle) {
        m_settings.m_bSingleRunning = 0;
        platform::WakePauses();
        // The thread may be the caller (its completion handler stops the capture): the
        // worker waits for it to leave, so that a start queued behind this stop never finds
        // it still reading.
        RunJob([this, connected, done, reader = ScopeSingleShotThreadEnd()](const std::atomic<bool> &stop,
                                                                           std::stop_token token) {
            reader->Wait(token);
            if (connected && !stop)
                WriteTries(reg::kRecorderCommand, kRecorderStop, 3);
            Post([this, done] {
                Fire(Event::StopEnded);
                if (done)
                    done();
            });
        });
        return;
    }
    if (t.actions & kStopRoll) {
        m_settings.m_bRollRunning = 0;
        scopelink::WakeStream();
        const unsigned run = m_nRollRun;
        m_owedRecording = run;
        RunJob([this, connected, done, run, pause = StopPauseMs(),
                reader = ScopeRollThreadEnd()](const std::atomic<bool> &stop, std::stop_token token) {
            // The reader ends within one pass of its loop once its flag is clear; then the drive
            // is told at once. What it sends meanwhile belongs to no run: the recording is what
            // the reader took, written behind the frames it posted, which wait in the event queue.
            reader->Wait(token);
            if (connected && !stop) {
                // The stream may still be arriving while the stop goes out, and a reply behind a
                // frame does not count: the stop tries as often as any other write.
                WriteTries(reg::kRecorderCommand, kRecorderStop, kControlTries);
            }
            Post([this, run] { FinishRollRecording(run); });
            // The stream's last bytes leave the line before anything else talks to the drive.
            if (connected && !stop)
                Sleep(pause);
            Post([this] { Fire(Event::StreamEnded); });
            // The stop is over once its recording is on disk.
            Post([this, done] {
                WhenRecordingsWritten([done] {
                    if (done)
                        done();
                });
            });
        });
        return;
    }
    // Nothing of the kind captures, or its stop is on its way already: no stop goes to the
    // drive and no recording is written, so leaving the page or an emergency stop in between
    // captures leaves no trace.
    if (done)
        done();
}

void CScopeControl::OfferRollFrame(int bDecoded, int nLost, std::shared_ptr<const ScopeRollFrame> frame)
{
    const bool late = frame && frame->posted != std::chrono::steady_clock::time_point{} &&
                      std::chrono::steady_clock::now() - frame->posted > std::chrono::milliseconds(kRollPassMs);
    if (m_waitingFrames.empty() && !late) {
        OnRollFrame(bDecoded, nLost, frame.get());
        return;
    }
    m_waitingFrames.push_back([this, bDecoded, nLost, frame] { OnRollFrame(bDecoded, nLost, frame.get()); });
    PostFramesPass();
}

void CScopeControl::AfterWaitingFrames(std::function<void()> then)
{
    if (m_waitingFrames.empty()) {
        then();
        return;
    }
    m_waitingFrames.push_back(std::move(then));
}

void CScopeControl::TakeWaitingFrames()
{
    TakeFrames(false);
}

void CScopeControl::PostFramesPass()
{
    // Posted while the event loop sends what was posted before: it comes in the loop's next
    // pass, behind the input and timers of this one.
    if (std::exchange(m_bPassPosted, true))
        return;
    Post([this] { TakeFramesPass(); });
}

void CScopeControl::TakeFramesPass()
{
    m_bPassPosted = false;
    TakeFrames(true);
    if (!m_waitingFrames.empty())
        PostFramesPass();
}

void CScopeControl::TakeFrames(bool onePass)
{
    QElapsedTimer pass;
    pass.start();
    bool took = false;
    while (!m_waitingFrames.empty() && (!onePass || !took || pass.elapsed() < kRollPassMs)) {
        auto next = std::move(m_waitingFrames.front());
        m_waitingFrames.pop_front();
        next();
        took = true;
    }
    if (took && m_fnFramesTaken)
        m_fnFramesTaken();
}

void CScopeControl::FinishRollRecording(unsigned run)
{
    // The frames the reader posted before its end are the run's, however far behind the GUI is.
    TakeWaitingFrames();
    if (!m_owedRecording || *m_owedRecording != run)
        return;
    m_owedRecording.reset();
    KLOG("Wnds\\scope\\ScopeControl") << "roll ended: " << m_nLostFrames << " frame(s) lost on the line";
    QueueRecording(run);
    m_channels.m_bRoll = false;
}

void CScopeControl::QueueRecording(std::optional<unsigned> endsRun)
{
    auto r = std::make_shared<PendingRecording>();
    r->when = static_cast<std::int64_t>(std::time(nullptr));
    r->endsRun = endsRun;
    r->setup = WaveFileSetup::Of(m_settings);
    r->group = ScopeGroupParameters();
    CScopeChannels &to = r->channels;
    // A copy of a full buffer is a few megabytes, far less than writing it out as text.
    for (int t = 0; t < 4; ++t)
        to.m_ch[t] = m_channels.m_ch[t];
    to.m_di = m_channels.m_di;
    to.m_do = m_channels.m_do;
    to.m_dTimePerPoint = m_channels.m_dTimePerPoint;
    std::copy(std::begin(m_channels.m_nTraceChannel), std::end(m_channels.m_nTraceChannel), to.m_nTraceChannel);
    m_pendingRecordings.push_back(std::move(r));
    WriteNextRecording();
}

void CScopeControl::WriteRecording(PendingRecording &r, const QString &folder)
{
    // The name is chosen only now, behind the files written before it, so that two files due
    // in the same second never take the same one.
    const QString path = RecordingFilePath(folder, r.when);
    {
        std::lock_guard lock(g_dueLock);  // the program's end may name it meanwhile
        r.path = path;
    }
    r.written = SaveWaveFile(path, 0, r.channels, r.setup, r.group, &r.fault);
}

bool CScopeControl::HandToWriter(std::shared_ptr<PendingRecording> r, const QString &folder, std::function<void()> then)
{
    {
        std::lock_guard lock(g_dueLock);
        r->folder = folder;
        DueFiles().push_back(r);
    }
    const bool handed = RecordingWriter().Post([&](std::deque<RecordingJob> &jobs) {
        jobs.push_back([r, folder, then = std::move(then)] {
            WriteRecording(*r, folder);
            {
                std::lock_guard lock(g_dueLock);
                std::erase(DueFiles(), r);
            }
            if (then)
                then();
        });
    });
    if (!handed) {
        std::lock_guard lock(g_dueLock);
        std::erase(DueFiles(), r);
    }
    return handed;
}

void CScopeControl::HandOverDueRecordings()
{
    // Behind the one the writer writes now, without word back to the panel: whatever becomes of
    // this core afterwards (a worker left to the process's end keeps it to then), nothing else
    // would hand them over.
    for (auto &r : m_pendingRecordings)
        if (!HandToWriter(r, m_settings.m_strContinuousPath, {}))
            WriteRefusedRecording(*r, m_settings.m_strContinuousPath);
    m_pendingRecordings.clear();
}

void CScopeControl::WriteRefusedRecording(PendingRecording &r, const QString &folder)
{
    // A writer that takes no more files leaves it to this thread: nothing handed over is lost.
    KLOG("Wnds\\scope\\ScopeControl") << "the recording files' writer refused a file: written at once";
    WriteRecording(r, folder);
    if (!r.written)
        KLOG("Wnds\\scope\\ScopeControl") << "recording not written: " << r.path.toStdString();
}

void CScopeControl::WriteNextRecording()
{
    if (m_bWritingRecording)
        return;
    if (m_pendingRecordings.empty()) {
        auto after = std::move(m_afterRecordings);
        m_afterRecordings.clear();
        for (auto &then : after)
            then();
        return;
    }
    std::shared_ptr<PendingRecording> r = std::move(m_pendingRecordings.front());
    m_pendingRecordings.pop_front();
    m_bWritingRecording = true;
    // The news goes through the panel's mailbox: once the panel has gone, it goes nowhere.
    const platform::WindowRef sink = m_sink->GetWindowRef();
    auto written = std::make_shared<std::function<void()>>([this, r] {
        if (m_bClosing)
            return;
        m_bWritingRecording = false;
        RecordingWritten(*r);
        WriteNextRecording();
    });
    const bool handed = HandToWriter(r, m_settings.m_strContinuousPath,
                                     [sink, written] { platform::PostMessage(sink, UM_SCOPE_CORE_RESULT, 0, 0, written); });
    if (!handed) {
        // Told as any other, here.
        WriteRefusedRecording(*r, m_settings.m_strContinuousPath);
        (*written)();
    }
}

void CScopeControl::WhenRecordingsWritten(std::function<void()> then)
{
    if (!RecordingsPending()) {
        then();
        return;
    }
    m_afterRecordings.push_back(std::move(then));
}

void CScopeControl::RecordingWritten(const PendingRecording &r)
{
    if (r.written) {
        m_recordings << r.path;
    } else {
        // The stream goes on: a short alert and the log, never a box that would hold it up.
        KLOG("Wnds\\scope\\ScopeControl") << "recording not written: " << r.path.toStdString();
        ShowDesktopAlert(2, WithFileFaultShown(FillLangFormat(LoadLangString("IDS_NewScopeView_120"), {r.path}), r.fault),
                         kAlertFailureColour);
    }
    if (r.endsRun)
        Fire(scopestate::Event::RecordingWritten);
}

void CScopeControl::EndForClose(platform::MessageTarget *frames)
{
    // The window goes: the stop a close wrote for the stream ahead of everything has been given
    // its turn, and its thread is joined here, also when the core itself stays to the process's
    // end behind a worker left there.
    if (m_pStreamRun)
        m_pStreamRun->Join();
    const scopestate::Transition t = Fire(scopestate::Event::Close);
    if ((t.actions & scopestate::kEndRollNow) || m_owedRecording)
        EndRollForClose(frames);
    // The files due go to the writer now, whatever the state of the core's worker: one left to
    // the process's end keeps the core, which would never hand them over.
    HandOverDueRecordings();
}

void CScopeControl::EndRollForClose(platform::MessageTarget *frames)
{
    m_settings.m_bRollRunning = 0;
    scopelink::WakeStream();
    // The reader leaves within one pass of its loop; the close is woken by its end. A reader
    // that has not left by then waits on the GUI thread: the join pumps the events for it.
    if (!ScopeRollThreadEnd()->WaitFor(kCloseReaderWait)) {
        KLOG("Wnds\\scope\\ScopeControl") << "roll reader still running at the close; joined pumping";
        JoinScopeRollThread();
    }
    // Every frame it took is posted by now: they are taken here, before the recording.
    if (frames)
        frames->TakePosted();
    TakeWaitingFrames();
    if (ScopeRollFramesInFlight() > 0)
        KLOG("Wnds\\scope\\ScopeControl") << "roll frames not taken at the close: " << ScopeRollFramesInFlight();
    // A stop's own end, or a close before this one, may have handed it over already.
    if (m_owedRecording)
        FinishRollRecording(*m_owedRecording);
}

int ScopeRecordingFilesWaitMs()
{
    return g_recordingFilesWaitMs.Or(kRecordingFilesWaitMs);
}

void SetScopeRecordingFilesWaitMs(int ms)
{
    g_recordingFilesWaitMs.Set(ms);
}

int ScopeRecordingFilesDue()
{
    std::lock_guard lock(g_dueLock);
    return int(DueFiles().size());
}

QStringList CScopeControl::DueRecordingNames()
{
    QStringList names;
    std::lock_guard lock(g_dueLock);
    for (const auto &due : DueFiles()) {
        const auto *r = static_cast<const PendingRecording *>(due.get());
        // A file whose write has not begun has no name yet: the one it would take now.
        QString path = r->path;
        if (path.isEmpty())
            path = RecordingFilePath(r->folder, r->when);
        for (int i = 2; names.contains(path); ++i)
            path = QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName() + QStringLiteral("_%1.csv").arg(i));
        names << path;
    }
    return names;
}

void FinishScopeRecordingFiles()
{
    // The writer takes its files in order: once this mark is taken, every file handed over
    // before it is on disk. The writer never waits on the GUI thread, so nothing is pumped.
    auto mark = std::make_shared<std::promise<void>>();
    std::future<void> reached = mark->get_future();
    if (!RecordingWriter().Post([&](std::deque<RecordingJob> &jobs) { jobs.push_back([mark] { mark->set_value(); }); }))
        return;
    if (reached.wait_for(std::chrono::milliseconds(ScopeRecordingFilesWaitMs())) != std::future_status::ready) {
        // A folder whose writes do not come back (a share that holds them) holds the close no
        // longer: what is not on disk is named, file and folder, and the writer is left to the
        // process's end, which it may still see.
        QStringList said;
        for (const QString &path : CScopeControl::DueRecordingNames()) {
            said << TrText(QStringLiteral("文件 %1（文件夹 %2）")).arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath());
            KLOG("Wnds\\scope\\ScopeControl") << "recording not written by the program's end: " << path.toStdString();
        }
        if (!said.isEmpty()) {
            const platform::ClosingWordScope closeSays;
            platform::Ui().MessageBox(
                TrText(QStringLiteral("以下示波器记录在程序退出前没有写完，可能不完整或丢失：\n%1")).arg(said.join(QLatin1Char('\n'))),
                TrText(QStringLiteral("提示")), MB_OK | MB_ICONWARNING);
        }
        // Past the program's bound the join below leaves it to the process's end.
        RecordingWriter().Stop();
        return;
    }
    // Its thread, ending now that the queue is empty, is joined before the program goes on
    // to tear down; the writer takes files again afterwards (a window opened later). It ends
    // by itself: waited for here, the join below finds it ended whatever bound the program's
    // end has passed, and it is never left to the process's end.
    if (!RecordingWriter().WorkerEnd()->WaitFor(std::chrono::seconds(5)))
        KLOG("Wnds\\scope\\ScopeControl") << "the recording files' writer did not end once its files were written";
    RecordingWriter().Stop();
    RecordingWriter().Reopen();
}

bool CScopeControl::TakeFreshCapture()
{
    const bool fresh = m_bFreshCapture;
    m_bFreshCapture = false;
    return fresh;
}

void CScopeControl::ApplyBitChoices()
{
    for (const bool bDO : {false, true}) {
        const ScopeIoSelection &sel = bDO ? m_settings.m_selDO : m_settings.m_selDI;
        CDIDOChannel &d = bDO ? m_channels.m_do : m_channels.m_di;
        d.SetBits(std::bitset<16>(static_cast<unsigned long>(sel.nBits & 0xFFFF)), sel.arrNames, sel.arrColors);
    }
}

void CScopeControl::SetRollTraces(const QString names[4], const COLORREF colors[4])
{
    for (int i = 0; i < 4; ++i) {
        m_rollNames[i] = names[i];
        m_rollColors[i] = colors[i];
    }
    m_rollCodes.reset();
}

void CScopeControl::OnRollFrame(int bDecoded, int nLost, const ScopeRollFrame *frame)
{
    const int layout = m_rollCodes ? m_nRollLayout : m_settings.m_nLayout;
    QString names[4];
    int codes[4];
    for (int i = 0; i < 4; ++i) {
        names[i] = m_rollNames[i];
        codes[i] = m_rollCodes ? (*m_rollCodes)[static_cast<std::size_t>(i)] : m_settings.SourceCodeOfName(names[i]);
    }
    // The traces the layout does not carry take nothing.
    const auto off = [&](std::initializer_list<int> traces) {
        for (int t : traces) {
            names[t] = QStringLiteral("NULL");
            codes[t] = 0;
        }
    };
    if (layout == 1)
        off({1});
    else if (layout == 2)
        off({1, 3});
    else if (layout == 3 || layout == 4)
        off({1, 2, 3});
    const int k = ScopeRollSamplesPerFrame(layout);
    const int before = m_channels.PointCount();
    const int room = kChannelCapacity - before;
    const int lost = std::max(nLost, 0);
    const int decoded = bDecoded ? 1 : 0;
    if (lost > 0) {
        m_nLostFrames += lost;
        // The log's own line time is when the loss was found; the sample number places it in
        // the recording.
        KLOG("Wnds\\scope\\ScopeControl")
            << "roll: " << lost << " frame(s) lost on the line at "
            << QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString() << ", before sample "
            << (before + k * lost) << " of the view; " << m_nLostFrames << " lost in this roll";
    }

    struct Pending {
        std::vector<double> analog;
        std::vector<int> word;
    } rest[4];
    for (int t = 0; t < 4; ++t) {
        const int code = codes[t];
        if (code == 0)
            continue;
        const bool bitWord = t >= 2 && code >= 1 && code < kScopeFirstValueSource;
        if (bitWord) {
            CDIDOChannel &d = t == 2 ? m_channels.m_di : m_channels.m_do;
            const auto &buffer = frame ? (t == 2 ? frame->di : frame->dout) : (t == 2 ? m_settings.m_vecDI : m_settings.m_vecDO);
            std::vector<int> points;
            const int last = d.m_nCount > 0 ? d.m_arrData[static_cast<std::size_t>(d.m_nCount - 1)] : 0;
            points.insert(points.end(), static_cast<std::size_t>(k * lost), last);
            for (int i = 0; i < k * decoded; ++i)
                points.push_back(i < static_cast<int>(buffer.size()) ? buffer[static_cast<std::size_t>(i)] : 0);
            const int fit = std::min<int>(static_cast<int>(points.size()), std::max(room, 0));
            d.AppendFromVector(points, fit);
            rest[t].word.assign(points.begin() + fit, points.end());
            continue;
        }
        CChannel &c = m_channels.m_ch[t];
        const auto &buffer = frame ? frame->ch[t] : m_settings.m_vecCh[t];
        std::vector<double> points;
        const double last = c.m_nCount > 0 ? c.m_arrData[static_cast<std::size_t>(c.m_nCount - 1)] : 0.0;
        points.insert(points.end(), static_cast<std::size_t>(k * lost), last);
        for (int i = 0; i < k * decoded; ++i)
            points.push_back(i < static_cast<int>(buffer.size()) ? buffer[static_cast<std::size_t>(i)] : 0.0);
        const int fit = std::min<int>(static_cast<int>(points.size()), std::max(room, 0));
        c.AppendFromVector(points, fit);
        rest[t].analog.assign(points.begin() + fit, points.end());
        c.m_strName = names[t];
        c.m_clrTrace = m_rollColors[t];
    }
    if (k * (decoded + lost) > 0)
        m_bFreshCapture = true;
    m_channels.m_nWindowEnd = before;
    m_channels.m_nWindowStart = before - 10 * m_settings.m_nPointsPerDiv;
    m_settings.m_bHasData = 1;

    if (room < k * (decoded + lost)) {
        QueueRecording(std::nullopt);
        m_channels.ResetLive();
        for (int t = 0; t < 4; ++t) {
            if (!rest[t].analog.empty())
                m_channels.m_ch[t].AppendFromArray(rest[t].analog);
            if (!rest[t].word.empty()) {
                CDIDOChannel &d = t == 2 ? m_channels.m_di : m_channels.m_do;
                d.AppendFromVector(rest[t].word, static_cast<int>(rest[t].word.size()));
            }
        }
    }
}
