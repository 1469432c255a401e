#pragma once
// A page's queue of work and the one worker that takes it, in order. The owner says how work
// goes into the queue (Post edits it under the queue's lock: at the end, before other work, in
// place of a queued item) and what happens to it on the worker (the Take it was made with).
//
// The worker waits on a condition variable that the stop wakes too: a stop reaches a waiting
// worker at once, and a running item sees it on the stop token it is given. On a stop, the
// queued items the owner's KeepOnStop picks are still taken (a motor's stop), the rest go, and
// the worker ends; the queue takes no more work. Stop() joins pumping the GUI's events (the
// worker may be waiting on the GUI thread), through the owner's PageWorker: the owner's
// DestroyWindow stops it with its other workers.
//
// With EndWhenIdle the worker ends when it finds the queue empty and the next Post starts a
// new one (a program-wide queue that should hold no thread while it has nothing to do).
#include "platform/PageWorker.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace platform {

template <class Item>
class WorkQueue
{
public:
    using Queue = std::deque<Item>;
    using Take = std::function<void(Item &item, std::stop_token stop)>;
    using Pick = std::function<bool(const Item &item)>;

    WorkQueue(MessageTarget *owner, std::string name, Take take)
        : m_take(std::move(take)), m_worker(owner, std::move(name))
    {
        m_worker.SetIdleCheck([this] { return IsIdle(); });
    }
    ~WorkQueue() { Stop(); }
    WorkQueue(const WorkQueue &) = delete;
    WorkQueue &operator=(const WorkQueue &) = delete;

    // The queued items still taken when the queue is stopped (default: none).
    void SetKeepOnStop(Pick keep) { m_keepOnStop = std::move(keep); }
    void SetEndWhenIdle(bool end) { m_bEndWhenIdle = end; }
    // The program's end leaves the queue to its owner (PageWorker::SetKeptAtTheEnd).
    void SetKeptAtTheEnd(bool kept) { m_worker.SetKeptAtTheEnd(kept); }

    // Puts work into the queue: edit(queue) runs under the queue's lock. The worker wakes to it
    // (and is started when none runs). False when the queue was stopped: nothing is queued.
    template <class Edit>
    bool Post(Edit &&edit)
    {
        {
            std::lock_guard lock(m_mx);
            if (m_bStopped || m_worker.StopRequested())
                return false;
            edit(m_items);
        }
        m_cv.notify_one();
        StartIfNeeded();
        return true;
    }
    // Edits the queue under its lock without waking or starting the worker (work kept for a
    // queue that was stopped).
    template <class F>
    void EditQueued(F &&edit)
    {
        std::lock_guard lock(m_mx);
        edit(m_items);
    }

    // f(queued items, the item being taken or null), under the queue's lock.
    template <class F>
    auto Look(F &&f) const
    {
        std::lock_guard lock(m_mx);
        return f(static_cast<const Queue &>(m_items), m_running ? &*m_running : nullptr);
    }

    // Takes the queued items `which` picks out of the queue, in order.
    Queue TakeOut(const Pick &which)
    {
        Queue out;
        std::lock_guard lock(m_mx);
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (which(*it)) {
                out.push_back(std::move(*it));
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    // Drops everything queued (the item being taken runs on).
    void Clear()
    {
        std::lock_guard lock(m_mx);
        m_items.clear();
    }

    // Nothing queued, nothing being taken.
    bool IsIdle() const
    {
        std::lock_guard lock(m_mx);
        return m_items.empty() && !m_running;
    }
    std::size_t QueuedCount() const
    {
        std::lock_guard lock(m_mx);
        return m_items.size();
    }
    bool IsWorkerRunning() const { return m_worker.IsRunning(); }
    // The end of its worker's present run (an ended one when none runs).
    std::shared_ptr<const WorkEnd> WorkerEnd() const { return m_worker.End(); }
    // Its worker was left to the process's end (PageWorker::Left): the queue must outlive it.
    bool WorkerLeft() const { return m_worker.Left(); }
    // Stopped by RequestStop or Stop, or its worker by its owner (the page going).
    bool StopRequested() const
    {
        std::lock_guard lock(m_mx);
        return m_bStopped || m_worker.StopRequested();
    }

    // The queue takes no more work and its worker ends: at once when it waits, after the item
    // it takes otherwise (which sees the stop), and after the queued items KeepOnStop picks.
    // Returns at once.
    void RequestStop()
    {
        {
            std::lock_guard lock(m_mx);
            m_bStopped = true;
        }
        m_worker.RequestStop();
        m_cv.notify_all();
    }
    // RequestStop, then joins the worker pumping the GUI's events.
    void Stop()
    {
        RequestStop();
        m_worker.Stop();
    }
    // The queue takes work again after a stop (its worker has ended or ends before the next).
    void Reopen()
    {
        m_worker.Rearm();
        std::lock_guard lock(m_mx);
        m_bStopped = false;
    }

private:
    void StartIfNeeded()
    {
        std::lock_guard lock(m_startMx);
        {
            std::lock_guard q(m_mx);
            if (m_bWorking || m_bStopped)
                return;
            m_bWorking = true;
        }
        m_worker.StartWithToken([this](std::stop_token stop) { Loop(stop); });
    }

    void Loop(std::stop_token stop)
    {
        for (;;) {
            {
                std::unique_lock lock(m_mx);
                if (m_bEndWhenIdle) {
                    if (m_items.empty() && !stop.stop_requested()) {
                        m_bWorking = false;
                        return;
                    }
                } else {
                    // The stop ends this wait as a Post does: nothing is polled.
                    m_cv.wait(lock, stop, [this] { return !m_items.empty(); });
                }
                if (stop.stop_requested()) {
                    std::erase_if(m_items, [this](const Item &i) { return !m_keepOnStop || !m_keepOnStop(i); });
                    if (m_items.empty()) {
                        m_bWorking = false;
                        return;
                    }
                }
                m_running.emplace(std::move(m_items.front()));
                m_items.pop_front();
            }
            m_take(*m_running, stop);
            std::lock_guard lock(m_mx);
            m_running.reset();
        }
    }

    Take m_take;
    Pick m_keepOnStop;
    bool m_bEndWhenIdle = false;
    mutable std::mutex m_mx;
    std::mutex m_startMx;
    std::condition_variable_any m_cv;
    Queue m_items;                 // under m_mx
    std::optional<Item> m_running;  // under m_mx; the item being taken
    bool m_bStopped = false;       // under m_mx
    bool m_bWorking = false;       // under m_mx: a worker runs or is being started
    PageWorker m_worker;           // last: it stops before the rest goes
};

}
