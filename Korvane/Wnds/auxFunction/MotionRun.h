#pragma once
// The run command word of a tuning aid that moves the motor while a control is held (the jog
// page's 0x0807, the inertia page's 0x080C), carried out for the run-state table (RunState.h):
// - the on, the offs, the idle command that ends a hold and the keep-alive run on the page's
//   worker (CMotionQueue), in order; an off or an end of a hold overtakes every queued run
//   command and keep-alive and takes the link ahead of every other waiter;
// - the keep-alive re-asserts the user's last command every period on its own timer (no page
//   timer: a toolbar command that stops the page's timer leaves it running, and a modal box's
//   loop runs it); it writes the command the state holds when it goes out, never an older one;
// - the drive drops a servo that hears no command for its watchdog (three keep-alive periods):
//   a keep-alive that finds the last acknowledged command older than that sends the off in its
//   place (the pause may have let the drive drop the servo, and a command now would switch it
//   on again by itself); the gap is the one between two commands leaving for the line, however
//   late the drive answers them;
// - a busy link is not a lost one: the keep-alive stands ahead of every read and command for
//   the link (behind a stop only); one that cannot have the link soon gives up for this period,
//   unless the next period would come too late for the watchdog (then it waits as long as the
//   watchdog allows); only failed transactions count. The tries of one command keep the link
//   between them (a stop still goes in between);
// - a slow drive is not a lost one: a try the drive acknowledged after its window reached it,
//   and the command is taken; before another try goes, the last one's late acknowledgement is
//   waited for as long as it may still come (a stop goes first meanwhile).
#include "Wnds/auxFunction/MotionQueue.h"
#include "Wnds/auxFunction/RunMachine.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

class CMotionRun : public CRunMachine
{
public:
    static constexpr WORD kCmdIdle = 0x0001;
    static constexpr WORD kCmdForward = 0x0011;
    static constexpr WORD kCmdReverse = 0x0021;
    static constexpr WORD kCmdOff = 0x0041;
    static constexpr int kTries = 10;
    static constexpr UINT kKeepAliveMs = 500;
    // The keep-alive period: kKeepAliveMs, unless a test shortened it (together with its simulated
    // drive's watchdog). 0 restores the default. The owed off's retries follow it.
    static UINT KeepAliveMs();
    static void SetKeepAliveMs(UINT ms);
    // The drive's watchdog as the program knows it: three keep-alive periods.
    static int WatchdogMs();

    // `page`: the page whose worker does the drive work and which gets the results.
    CMotionRun(platform::MessageTarget *page, WORD reg, const char *runName);
    ~CMotionRun() override;

    // ---- The user's commands
    // Runs `check` on the worker (false: it told the user why, nothing is written), then the
    // idle command with `tries`, then `after` once the drive took it (its result runs on the
    // GUI thread after the page followed the new state).
    using Check = std::function<bool()>;
    using After = std::function<CMotionQueue::Result()>;
    void SwitchOn(int tries, Check check, After after);
    void SwitchOff();
    // The page is left or closed.
    void Leave();
    // A hold begins: forward or reverse while on; false (the page is told to hint) otherwise.
    bool Press(bool forward);
    // A hold ends (a release, focus or window lost, a box): the idle command at once while on.
    void Release();

    // The compact state the pages' older code knows: 0 off (or not yet on), 1 idle, 2 forward,
    // 3 reverse.
    int LegacyState() const;
    // The command a keep-alive sends in a state (0: none).
    static WORD CommandOf(runstate::State s);

    // Other drive work of the page, in the same order (parameter writes, polls).
    CMotionQueue &Queue() { return m_queue; }
    const CMotionQueue &Queue() const { return m_queue; }
    // The queue's result messages: true when `msg` was one (it has run).
    bool HandleMessage(UINT msg, const std::shared_ptr<CMotionQueue::Result> &payload);

protected:
    void SendOn() override;
    void SendOff(runstate::Event cause) override;
    void SendIdle() override;
    void RunKeepAlive(bool run) override;
    void Entered(runstate::State state) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Sent { Acked, Unanswered, Refused, Busy, Overtaken, Gap };
    // What one write of the command word carries: a word fixed when it was queued, or the
    // keep-alive's, the word the state holds when it goes out.
    struct Command
    {
        static Command Word(WORD word) { return {word, false}; }
        static Command KeepAlive() { return {0, true}; }
        WORD word;
        bool keepAlive;
    };
    // One command written on the worker, the watchdog kept in view: the time of the last command
    // the drive acknowledged moves on with it.
    // `stop`: ahead of every other waiter for the link (an end of a hold), else in a command's place.
    Sent WriteCommand(Command what, int tries, bool stop, DWORD *error);
    void KeepAliveTick();

    CMotionQueue m_queue;
    WORD m_reg;
    QTimer m_keepAlive;
    bool m_bKeepAliveInFlight = false;  // posted and its verdict not yet back here
    // The command the state holds now (0: none), read by the keep-alive when it goes out.
    std::atomic<WORD> m_wCommand{0};
    // When the last acknowledged command went out (steady clock, ns; 0: none yet).
    std::atomic<long long> m_nLastAck{0};
    int m_nOnTries = kTries;
    Check m_fnCheck;
    After m_fnAfter;
};
