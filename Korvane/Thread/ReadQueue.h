#pragma once
// The read-request queue and its worker thread. Pages hand a request to AppendReadRequest on
// the GUI thread; one worker takes the requests in order, reads the parameters of a request in
// one hold of the link that lets any command or stop waiting for it go first between two
// reads (periodic work stands behind them, CLinkLock), and posts
// UM_READ_DONE to the request's windows. A request stops at the codec's "drive absent" verdict,
// the rest of its parameters marked failed. A request asking again what a request still
// waiting asks replaces it, so a periodic requester never piles up requests behind a slow
// drive. The worker ends when it finds the queue empty; the next request starts a new one.
//
// Locks: the queue lock is never held while the link lock is taken. Whether a worker will
// still take a request is decided under the queue lock, so a request appended while the
// worker decides to end is never stranded.
#include "Thread/ReadRequest.h"
#include "platform/WorkQueue.h"

#include <atomic>
#include <memory>
#include <stop_token>
#include <vector>

class CSysParam;

class CReadQueue {
public:
    explicit CReadQueue(CSysParam &sysParam);
    // Shutdown().
    ~CReadQueue();
    CReadQueue(const CReadQueue &) = delete;
    CReadQueue &operator=(const CReadQueue &) = delete;

    // GUI thread. Queues a copy of the request for the main window (platform::MainWindow())
    // and its page. Before the main window exists the copy waits in the pending list and is
    // queued, in order, ahead of the first request made after it exists.
    void AppendReadRequest(const CReadRequest &request);

    // Exit: the worker ends before its next request; requests appended afterwards stay queued.
    void SetStop();
    // Exit: SetStop, waits for the worker, frees everything still queued or pending.
    void Shutdown();

    bool IsWorkerRunning() const;
    std::size_t QueuedCount() const;
    std::size_t PendingCount() const;

    // What the worker does with one request: the parameters read in one hold of the link that
    // lets a waiting command or stop in between two reads, each result marked read or failed.
    // Stops (the rest failed) at the "drive absent" verdict or when *pStop becomes true. A read
    // the program's own hold refuses is no verdict: while the hold ends, the link is let go until
    // the line is free and the read goes again; while a roll streams on, the rest stay unread.
    static void ReadParameters(CSysParam &sysParam, CReadRequest &request,
                               const std::atomic<bool> *pStop = nullptr);

private:
    using Queued = std::shared_ptr<CReadRequest>;
    void Read(Queued &request, std::stop_token stop);

    CSysParam &m_sysParam;
    std::vector<Queued> m_arrPendingRequests;  // GUI thread only
    platform::WorkQueue<Queued> m_requests;
};

// The application's queue (null before and after it lives).
CReadQueue *GetReadQueue();
void SetReadQueue(CReadQueue *queue);
