#pragma once
// A worker thread owned by a page: a thread and its stop. The page starts it with the work to
// do; the work looks at the flag it is given, or waits on the stop token (a wait on it ends the
// moment the stop comes), and returns soon after the stop. A pause inside the work is a
// PauseWork: it too ends the moment the stop comes, so no work sleeps in slices to look at
// its flag. Stop() sets the flag and joins, keeping the GUI thread's events flowing meanwhile,
// so that a worker waiting on the GUI thread (a message it sends, a box it shows) can finish;
// the join ends when the work's end says so, not on a poll. Past the deadline it logs once and
// goes on pumping and joining, except at the program's end: there every join is bounded
// (LimitWorkerJoins), and a worker that has not ended by the last bound is left to the process's
// end, logged (its thread detached; the process then ends without destroying what it uses).
//
// The page's window detaches its mailbox before it stops its workers (CDialogExMid does both
// in DestroyWindow); the destructor stops the worker too, for a page that forgot.
#include "platform/Messages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// The end of one run of a worker's work, to wait on from any thread: the wait is woken the
// moment the work returns, or the waiter's own stop comes.
class WorkEnd
{
public:
    bool Ended() const { return m_bEnded; }
    const std::atomic<bool> &Flag() const { return m_bEnded; }
    // True once the work has returned; false when `stop` came first.
    bool Wait(std::stop_token stop) const;
    // True once the work has returned; false when `limit` passed first.
    bool WaitFor(std::chrono::milliseconds limit) const;
    // The work has returned (the worker's thread says so, once).
    void Signal();
    // `ended` is called once when the work returns (on the worker's thread, or here when it
    // has already returned) unless the returned id is dropped first with Forget. It must not
    // call back into this WorkEnd.
    int WhenEnded(std::function<void()> ended) const;
    void Forget(int id) const;

private:
    mutable std::mutex m_mx;
    mutable std::condition_variable_any m_cv;
    std::atomic<bool> m_bEnded{false};
    mutable std::vector<std::pair<int, std::function<void()>>> m_whenEnded;  // under m_mx
    mutable int m_nNextId = 0;                                                // under m_mx
};

// A pause inside a worker's work. It ends when `length` has passed, the moment the stop of the
// worker running on this thread comes, or once `over` says true (whoever makes it true calls
// WakePauses). True when the whole pause passed; false when the stop or `over` cut it short.
// Off a worker's thread only `over` cuts it short. `over` is asked under the pauses' lock: a
// look at a flag, never a call of WakePauses.
bool PauseWork(std::chrono::milliseconds length, const std::function<bool()> &over = {});
// Makes every pause look at its `over` again: call it after making one true.
void WakePauses();
// The stop of the worker running on this thread (one that never comes elsewhere).
std::stop_token CurrentWorkStop();

// The program's end (GUI thread): from here on a join waits for its worker until `until` at the
// latest. Past it a worker is waited for no more: with `leave` it is left to the process's end
// (detached, logged, counted), without it it stays to be joined later.
void LimitWorkerJoins(std::chrono::steady_clock::time_point until, bool leave);
// No bound again (tests that run the program's end more than once in one process).
void UnlimitWorkerJoins();
// The bound of LimitWorkerJoins has passed.
bool WorkerJoinLimitPassed();
// Pumps events until no worker alive is busy (each has ended, or waits for work), within the
// bound: what was queued before (a stop's write) is done.
void AwaitEveryWorkerIdle();
// Every worker at work is told to stop, then joined within the bound (one waiting for work
// between its jobs stays).
void StopEveryWorker();
// How many workers were left to the process's end so far.
int WorkersLeft();

class PageWorker
{
public:
    using Work = std::function<void(const std::atomic<bool> &stop)>;

    // `owner`: the window whose worker this is (may be null). The owner's DestroyWindow (or
    // the exit) stops it through MessageTarget::StopWorkersForGood.
    explicit PageWorker(MessageTarget *owner, std::string name = "page worker");
    // A page that forgot to stop its worker: the owner's mailbox is detached first, so that
    // no handler of the half-destroyed window runs while the worker is joined.
    ~PageWorker();
    PageWorker(const PageWorker &) = delete;
    PageWorker &operator=(const PageWorker &) = delete;

    // Starts `work` on a new thread; a worker still running is stopped first.
    void Start(Work work);
    // The same for work that waits on the stop token.
    void StartWithToken(std::function<void(std::stop_token stop)> work);
    // Sets the stop flag, requests the stop and returns at once.
    void RequestStop()
    {
        m_bStop = true;
        m_thread.request_stop();
    }
    bool StopRequested() const { return m_bStop; }
    // Joins a stopped worker and takes back its stop, so that work may be started again.
    void Rearm()
    {
        Stop();
        m_bStop = false;
    }
    const std::atomic<bool> &StopFlag() const { return m_bStop; }
    // True from Start until the work has returned.
    bool IsRunning() const;
    // The end of the work started last (an ended one when none was): take it on the thread
    // that starts the worker, wait on it anywhere.
    std::shared_ptr<const WorkEnd> End() const;
    // A worker that stands by for work between its jobs (a page's queue) tells when it has
    // none: it is not busy then.
    void SetIdleCheck(std::function<bool()> idle) { m_idle = std::move(idle); }
    // A worker the program's end neither waits for nor stops: a program-wide queue that uses
    // nothing of the link and whose work must all be done (the recording files' writer). Its
    // owner waits for its work at the end itself.
    void SetKeptAtTheEnd(bool kept) { m_bKeptAtTheEnd = kept; }
    bool KeptAtTheEnd() const { return m_bKeptAtTheEnd; }
    // The program's end gave up on it: its thread runs on, detached, and may still use what its
    // work was given (its owner keeps that to the process's end).
    bool Left() const { return m_bLeft; }
    // Running and at work.
    bool IsBusy() const { return IsRunning() && !(m_idle && m_idle()); }
    // RequestStop, then joins while pumping events (on the GUI thread; elsewhere it just
    // waits). Logs once when the worker is still running after `logAfter`. False when the
    // program's end bounds the join and the worker had not ended by then.
    bool Stop(std::chrono::milliseconds logAfter = std::chrono::milliseconds(5000));

    // Joins a worker whose stop was requested, pumping events; the same rules as Stop.
    static bool JoinPumping(std::jthread &thread, const WorkEnd &end,
                            const std::string &name, std::chrono::milliseconds logAfter);

private:
    MessageTarget *m_pOwner = nullptr;
    std::string m_name;
    std::jthread m_thread;
    std::atomic<bool> m_bStop{false};
    std::shared_ptr<WorkEnd> m_pEnd;
    std::function<bool()> m_idle;
    std::atomic<bool> m_bKeptAtTheEnd{false};
    std::atomic<bool> m_bLeft{false};
};

}
