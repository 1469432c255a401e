/*
 * Queues the motion pages' drive jobs on one worker and posts each job's Result back to the page
 * as a registered window message. Post orders the queue by kind. Stops drop every pending run and
 * keep-alive and go ahead of all but earlier stops; a parameter replaces a queued one with the
 * same key; other kinds are appended. When the worker is stopped, only Stop items are kept and
 * run, and the destructor detaches the page before stopping so its handlers see nothing further.
 */
#include "MotionQueue.h"

#include <QString>

#include <algorithm>

// The worker runs each item's job and ignores the stop token, so a job in progress always runs to
// its end.
CMotionQueue::CMotionQueue(platform::MessageTarget *owner)
    : m_pOwner(owner), m_page(owner),
      m_queue(owner, "motion queue", [](Item &item, std::stop_token) { item.job(); })
{
    // Going (the page or the program): only the stops are still made.
    m_queue.SetKeepOnStop([](const Item &i) { return i.kind == Kind::Stop; });
}

CMotionQueue::~CMotionQueue()
{
    // The page is half gone: none of its handlers may run while the worker ends, and the stops
    // still queued go out before it does.
    if (m_queue.IsWorkerRunning() && m_pOwner)
        m_pOwner->Detach();
    m_queue.Stop();
}

UINT CMotionQueue::DoneMessage()
{
    // Registered once per process, so every queue and page agree on the message number.
    static const UINT msg = platform::RegisterWindowMessage(QStringLiteral("KORVANE_MOTION_QUEUE_DONE"));
    return msg;
}

// Example: a queue of [Stop A, Run, Param k1, KeepAlive] with Stop B posted becomes [Stop A, Stop
// B, Param k1]. A second Param k1 then swaps in its job at the same place instead of adding one.
bool CMotionQueue::Post(Kind kind, Job job, int key)
{
    return m_queue.Post([&](std::deque<Item> &items) {
        switch (kind) {
        case Kind::Stop: {
            std::erase_if(items, [](const Item &i) { return i.kind == Kind::Run || i.kind == Kind::KeepAlive; });
            // Behind the stops already queued, before everything else.
            const auto at = std::find_if(items.begin(), items.end(), [](const Item &i) { return i.kind != Kind::Stop; });
            items.insert(at, Item{kind, std::move(job), key});
            break;
        }
        case Kind::Param: {
            const auto same = std::find_if(items.begin(), items.end(),
                                           [&](const Item &i) { return i.kind == Kind::Param && i.key == key; });
            if (same != items.end())
                same->job = std::move(job);
            else
                items.push_back(Item{kind, std::move(job), key});
            break;
        }
        default:
            items.push_back(Item{kind, std::move(job), key});
            break;
        }
    });
}

bool CMotionQueue::KeepAlivePending() const
{
    // The item being run counts too, so a keep-alive already under way is not queued again.
    return m_queue.Look([](const std::deque<Item> &items, const Item *running) {
        return (running && running->kind == Kind::KeepAlive) ||
               std::any_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Kind::KeepAlive; });
    });
}

bool CMotionQueue::StopWaiting() const
{
    // Only queued stops count; one already being run does not.
    return m_queue.Look([](const std::deque<Item> &items, const Item *) {
        return std::any_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Kind::Stop; });
    });
}

bool CMotionQueue::IsIdle() const
{
    return m_queue.IsIdle();
}

// Taken out before they run, so the worker cannot also run them; they run on the caller's thread.
void CMotionQueue::RunQueuedStops()
{
    for (Item &i : m_queue.TakeOut([](const Item &i) { return i.kind == Kind::Stop; }))
        i.job();
}

void CMotionQueue::Done(Result result)
{
    // The Result is moved into a shared payload for the page given at construction.
    platform::PostMessage(m_page, DoneMessage(), 0, 0, std::make_shared<Result>(std::move(result)));
}
