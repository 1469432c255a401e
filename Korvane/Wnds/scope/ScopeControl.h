#pragma once
// The sampling panel's core, free of widgets: starting and stopping captures on the drive, the
// minimum roll period, the parameters a capture records, and the roll frames' way into the
// trace view's channels and the continuous recording. The panel passes its choices in and
// keeps its controls itself.
//
// Drive I/O runs on the core's worker, with the tries, order and messages it always had; the
// result comes back on the GUI thread through the callback given to the call. The GUI thread
// never waits on the drive. The worker takes its jobs one after the other in the order they
// were given: a start given while a stop is still telling the drive goes out after that stop,
// never before it or in its place, so any sequence of presses ends as its last press says.
// Whether a capture runs is the state of the table in ScopeCaptureState.h: every press and every
// end of the worker's drive work goes through it, and the flags its actions name (the drive
// streaming, the single shot's busy mark, the run mode) are written by the core alone.
#include "DriveRuns.h"
#include "Wnds/scope/ScopeCaptureState.h"
#include "Wnds/scope/ScopeChannels.h"
#include "Wnds/scope/ScopeSettings.h"
#include "Wnds/scope/WaveFile.h"
#include "platform/PageWorker.h"
#include "platform/WorkQueue.h"

#include <QObject>

struct ScopeRollFrame;

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <optional>
#include <vector>

// Radio buttons of the mode, as the panel reports them.
enum class ScopeMode { None, SingleShot, Roll };

struct ScopeStartChoice {
    ScopeMode mode = ScopeMode::None;
    unsigned nCycleCount = 0;   // the period edit
    QString strSource[4];       // the chosen source of CH1..CH4; "NULL" for none
    platform::WindowRef hNotify;  // receives the threads' messages
};

class CScopeControl {
public:
    // Results of StartSampling.
    static constexpr int kPending = 1;  // drive I/O under way: the callback gets the result
    // The pause after a roll's stop command, for the stream to end on the line before anything
    // else talks to the drive: kStopPauseMs, unless a test of the page's logic shortened it.
    // 0 restores the default.
    static constexpr int kStopPauseMs = 200;
    static int StopPauseMs();
    static void SetStopPauseMs(int ms);

    CScopeControl(CScopeChannels &channels, CScopeSettings &settings);
    ~CScopeControl();
    CScopeControl(const CScopeControl &) = delete;
    CScopeControl &operator=(const CScopeControl &) = delete;

    // -1 not connected (single shot), -2 refused (its message shown), -3 no channel has a
    // source, 0 nothing to do (no mode); kPending: `done` receives 0 (started) or -2 (a
    // message was shown; for a period below the roll minimum, *minimum tells it).
    int StartSampling(const ScopeStartChoice &choice,
                      std::function<void(int result, unsigned minimum)> done);
    // Ends the capture of the mode: flags, threads and the roll recording always; the stop
    // command to the drive only while connected (a roll's as soon as its reader has left the
    // line). `done` runs when the drive was told and a roll's recording is written.
    // A start still under way counts as running, whatever its mode: it is called off, its
    // continuation starts nothing, and the drive is told to stop once its writes are over.
    void StopSampling(ScopeMode mode, std::function<void()> done = {});
    bool Busy() const;
    // Its worker was left to the process's end, still at a job that uses the core: the core
    // must then outlive the window.
    bool WorkerLeft() const { return m_jobs.WorkerLeft(); }
    // The roll's stream stopped coming (the link is gone): the line it held is free at once.
    void StreamWentSilent() { Fire(scopestate::Event::StreamEnded); }
    // Runs `work` on the core's worker after every job given before it (the panel's own drive
    // reads that must not share the line with a capture).
    void Queue(std::function<void(const std::atomic<bool> &stop)> work) { RunOnWorker(std::move(work)); }
    // The window goes: a roll that runs or is stopping ends here and now, its recording due
    // with every frame the reader had taken (those `frames` was posted are handled here). The
    // close waits for the reader's end, not for the file: that is written on behind the
    // window, and the program's end waits for it (FinishScopeRecordingFiles). The drive's stop
    // is the caller's; the thread of the stop a close wrote ahead of everything is joined here.
    void EndForClose(platform::MessageTarget *frames = nullptr);
    // True once, after the view took samples of a capture that no history entry holds yet.
    bool TakeFreshCapture();
    void MarkCaptureKept() { m_bFreshCapture = false; }
    // Whether a capture of the mode runs (or was started on the drive and not yet stopped).
    bool Running(ScopeMode mode) const;
    // A start whose drive I/O is under way and that no stop has called off.
    bool StartPending() const;
    // Frames of the last roll (running or ended) that the line lost: the drive's counter skipped
    // them, they came damaged, or the reader could not keep up. Each is filled with the value
    // before it, as a roll always has; each loss is logged with its time.
    int LostFrames() const { return m_nLostFrames; }
    // Where the capture stands (the table in ScopeCaptureState.h).
    scopestate::State CaptureState() const { return m_state; }

    // The minimum roll period for drive frequency f in layout 0..4 at the port's rate: never
    // below max(⌊f·1551/s/57600⌋ + 4, ⌊f·141·b/s/baud⌋ + 4) (s samples per frame, b bits a
    // byte on the line).
    static unsigned MinimumRollPeriod(unsigned f, int layout, int baud, int bitsPerByte);
    // Reads the drive's frequency (one attempt, 8000 when it fails) and applies the rule to
    // the period count in `layout`; on the worker.
    static BOOL CheckRollPeriod(unsigned nCycleCount, int layout, unsigned *minimum);
    // Reads every entry of `params` (10 attempts each); on the worker, on a copy of
    // m_arrCaptureParams. Gives up quietly once `calledOff` answers true.
    static BOOL RefreshCaptureParams(QList<CDBDataParameter> &params,
                                     const std::function<bool()> &calledOff = {});
    void RefreshCaptureParamsAsync(std::function<void(BOOL)> done);
    // Fills both parameter lists from the active device's parameters.
    void BuildCaptureParamLists(const QList<CDBDataParameter> &activeAxis);
    static const QStringList &LoadedParamCodes();
    static const QStringList &CaptureParamCodes();

    // The names and colours of the four traces during a roll capture (the panel's choice); until
    // a roll's start takes effect each frame finds their sources by these names and the layout
    // in the settings. A roll that took effect fixes its traces as the drive was told to record
    // them: names, sources and layout stay the run's whatever the panel shows meanwhile.
    void SetRollTraces(const QString names[4], const COLORREF colors[4]);
    // One UM_SCOPE_ROLL_FRAME: appends the frame to the channels, keeps the recording. The
    // samples come from the message's frame, or from the settings' buffers without one. The
    // traces' value ranges stay as they are.
    void OnRollFrame(int bDecoded, int nLost, const ScopeRollFrame *frame = nullptr);
    // A frame as the reader's message brought it to the window. The GUI thread takes it at once
    // unless it is behind the stream: a frame that waited longer than kRollPassMs for its turn,
    // and every frame after it, waits in order for passes of the event loop of its own, taken
    // kRollPassMs at a time. What the user does meanwhile (the window's close) is taken between
    // two passes, not behind every frame queued.
    static constexpr int kRollPassMs = 20;
    void OfferRollFrame(int bDecoded, int nLost, std::shared_ptr<const ScopeRollFrame> frame);
    // Frames wait for their pass.
    bool FramesWaiting() const { return !m_waitingFrames.empty(); }
    // `then` runs once the frames waiting now are taken (the reader's end comes behind its
    // frames); at once when none wait.
    void AfterWaitingFrames(std::function<void()> then);
    // Every frame waiting is taken now (a roll's last recording, the window's close).
    void TakeWaitingFrames();
    // The view follows frames taken in a pass of their own.
    void SetFramesTaken(std::function<void()> taken) { m_fnFramesTaken = std::move(taken); }
    // The recording files written so far in this run (for the panel and tests).
    const QStringList &RecordingFiles() const { return m_recordings; }
    // A recording file is due or being written (they are written off the GUI thread; a stop
    // ends only once they are on disk).
    bool RecordingsPending() const { return m_bWritingRecording || !m_pendingRecordings.empty(); }
    // The files handed to the program's writer and not yet written, each as its path (the one it
    // would take now where its write has not begun).
    static QStringList DueRecordingNames();

private:
    class Sink;
    // The drive's stream as one of the runs the program's close (and the port's) ends first.
    class StreamRun;
    // One start from the call until its continuation on the GUI thread; a stop in between
    // calls it off.
    struct StartTicket {
        explicit StartTicket(ScopeMode m) : mode(m), press(driveruns::PressNow()) {}
        const ScopeMode mode;
        // Where the start's press stands among the stops and the closes: a try of its writes
        // never goes on the line after a stop or a close pressed later.
        const driveruns::Press press;
        std::atomic<bool> cancelled{false};
        std::vector<std::function<void()>> onStopped;  // the stops' callbacks; GUI thread only
    };
    using Ticket = std::shared_ptr<StartTicket>;
    using Work = std::function<void(const std::atomic<bool> &stop)>;
    // A job that waits: the worker's stop token ends its wait at once.
    using Job = std::function<void(const std::atomic<bool> &stop, std::stop_token token)>;

    void RunOnWorker(Work work);
    void RunJob(Job job);
    // Runs `onGui` on the GUI thread, unless the core is being destroyed by then.
    void Post(std::function<void()> onGui);
    // On the worker, once a called-off start's writes are over: the stop command, then the
    // end on the GUI thread. Nothing at all when the worker itself is being stopped (the
    // panel's destruction tells the drive).
    void EndCalledOffStart(const Ticket &ticket, const std::atomic<bool> &stop);
    // On the GUI thread: a start whose writes all went out was called off before it took
    // effect.
    void StopStartedDrive(const Ticket &ticket);
    void FinishCalledOffStart(const Ticket &ticket);
    // The start is over (taken effect or refused): it no longer counts as pending.
    void EndTicket(const Ticket &ticket);
    // The ticket of a new start, the one under way (if any) called off.
    Ticket ReplaceStart(ScopeMode mode);
    // The start's outcome on the GUI thread, unless a stop called the start off meanwhile:
    // then the drive is told to stop instead.
    void PostOutcome(const Ticket &ticket, std::function<void(bool current)> outcome);
    int StartSingle(const ScopeStartChoice &choice,
                    std::function<void(int result, unsigned minimum)> done);
    int StartRoll(const ScopeStartChoice &choice,
                  std::function<void(int result, unsigned minimum)> done);
    bool FillThreadParam(CScopeThreadParam &param, const ScopeStartChoice &choice, int layoutCode);
    // The drive's base period into *basePeriodMs; on the worker.
    static bool ReadSampleBase(double *basePeriodMs);
    // A recording file due: the live channels and the header as they stood then, written off
    // the GUI thread (a full buffer takes long enough to write to freeze the window).
    struct PendingRecording {
        std::int64_t when = 0;
        CScopeChannels channels;
        WaveFileSetup setup;
        QList<CDBDataParameter> group;
        std::optional<unsigned> endsRun;  // the run's last file: its end waits for it
        QString path;
        bool written = false;
        platform::FileFault fault = platform::FileFault::None;
        QString folder;  // once handed to the writer
    };
    // Takes a copy of the live channels and writes it behind the files still being written.
    void QueueRecording(std::optional<unsigned> endsRun);
    void WriteNextRecording();
    static void WriteRecording(PendingRecording &r, const QString &folder);
    // Hands the file to the program's one writer, `then` to run on it after the write; false when
    // the writer takes no more files (WriteRefusedRecording then writes it on this thread).
    static bool HandToWriter(std::shared_ptr<PendingRecording> r, const QString &folder, std::function<void()> then);
    static void WriteRefusedRecording(PendingRecording &r, const QString &folder);
    // Every file due to the writer, without word back (the core's close and end).
    void HandOverDueRecordings();
    // The close's end of a roll that runs or is stopping: the reader joined, its frames taken,
    // the run's last recording due.
    void EndRollForClose(platform::MessageTarget *frames);
    void RecordingWritten(const PendingRecording &r);
    // Runs `then` once every file due so far is written (at once when none is).
    void WhenRecordingsWritten(std::function<void()> then);
    // The run's last recording, once the reader has ended and its frames are taken; nothing
    // when it was written already (the window closed meanwhile).
    void FinishRollRecording(unsigned run);
    // Puts the bit choices of the settings on the view's DI and DO strips.
    void ApplyBitChoices();
    // Takes the event through the capture table: the new state, logged, and the flags its
    // actions name written here and nowhere else in the core. The caller carries out the
    // actions that need its work (the stop jobs, the callbacks).
    scopestate::Transition Fire(scopestate::Event event);

    CScopeChannels &m_channels;
    CScopeSettings &m_settings;
    std::unique_ptr<Sink> m_sink;
    QString m_rollNames[4];
    COLORREF m_rollColors[4] = {};
    // The run's sources of the four traces and its layout, once its start took effect.
    std::optional<std::array<int, 4>> m_rollCodes;
    int m_nRollLayout = 0;
    QStringList m_recordings;
    scopestate::State m_state = scopestate::State::Idle;
    Ticket m_pStart;               // the start under way (or called off and not yet ended), if any
    bool m_bClosing = false;       // posted continuations do nothing any more
    // The roll run whose last recording file is still to be handed to the writer (from the
    // run's start until its stop or the window's close hands it over).
    std::optional<unsigned> m_owedRecording;
    bool m_bFreshCapture = false;
    unsigned m_nRollRun = 0;       // counts roll runs, so a late step knows its own
    int m_nLostFrames = 0;         // of the roll run m_nRollRun
    // The files due and not yet written, in their order; GUI thread only.
    std::deque<std::shared_ptr<PendingRecording>> m_pendingRecordings;
    bool m_bWritingRecording = false;
    std::vector<std::function<void()>> m_afterRecordings;
    // The line is held for the drive's stream (the table's Line::Hold until Line::Free): the
    // drive may stream.
    bool m_bLineHeld = false;
    std::unique_ptr<StreamRun> m_pStreamRun;
    // Frames (and the reader's end behind them) waiting for a pass of their own, in order.
    std::deque<std::function<void()>> m_waitingFrames;
    bool m_bPassPosted = false;
    std::function<void()> m_fnFramesTaken;
    void PostFramesPass();
    void TakeFramesPass();
    // The frames waiting, in order: all of them, or (`onePass`) at least one and as many more as
    // one pass's time allows.
    void TakeFrames(bool onePass);
    // Last: its worker stops before the rest goes. What is left when the core goes would tell
    // a window that is no more: it is dropped.
    platform::WorkQueue<Job> m_jobs;
};

// Waits until every recording file handed to the program's writer is on disk (the program's
// end, after its windows have gone), for ScopeRecordingFilesWaitMs() at most: the files not
// written by then are named, file and folder, in a box, and the writer is left to the process's
// end. The writer takes files again afterwards when they were all written.
void FinishScopeRecordingFiles();
int ScopeRecordingFilesWaitMs();
// For tests: a shorter wait; 0 puts back the program's.
void SetScopeRecordingFilesWaitMs(int ms);
// How many files the writer holds that are not yet written.
int ScopeRecordingFilesDue();
