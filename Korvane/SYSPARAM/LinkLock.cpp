/*
 * Hands the drive link to one thread at a time, keeping the owner, its nesting depth and its
 * priority, plus a small array of waiting tickets, all under m_mx. Acquire nests for the owner and
 * takes a free lock at once when nobody waits. Otherwise it queues a ticket and sleeps on the
 * condition variable until the lock is free and IsNextLocked picks it. Release wakes every waiter
 * so each can recheck its turn. The eventfd is signalled when a waiter of higher priority than the
 * holder arrives, and the LetWaitersIn calls release and re-acquire to get back in line.
 */
#include "SYSPARAM/LinkLock.h"

#include "platform/BlockingCheck.h"

#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

// If eventfd fails, m_wakeFd stays negative and every use checks for that, so there is simply no
// wake signal.
CLinkLock::CLinkLock() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CLinkLock::~CLinkLock()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void CLinkLock::ClearWake()
{
    std::uint64_t count = 0;
    // A read of an eventfd returns its counter and zeroes it; with EFD_NONBLOCK the next read
    // fails once it is empty, which ends the loop.
    if (m_wakeFd >= 0)
        while (::read(m_wakeFd, &count, sizeof count) > 0) {
        }
}

bool CLinkLock::IsNextLocked(Priority priority, std::uint64_t ticket) const
{
    for (int i = 0; i < m_nWaiters; ++i) {
        const Waiter &w = m_waiters[i];
        // Example: a Command waiter with ticket 5 is not next while a KeepAlive waits or a Command
        // with ticket 3 waits; its own entry never blocks it.
        if (w.priority > priority || (w.priority == priority && w.ticket < ticket))
            return false;
    }
    return true;
}

bool CLinkLock::WaitingLocked(Priority priority) const
{
    for (int i = 0; i < m_nWaiters; ++i)
        if (m_waiters[i].priority >= priority)
            return true;
    return false;
}

bool CLinkLock::Waiting(Priority priority) const
{
    std::lock_guard g(m_mx);
    return WaitingLocked(priority);
}

bool CLinkLock::Acquire(Priority priority, std::optional<Clock::time_point> deadline)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock l(m_mx);
    // Each nested Acquire needs its own Release; only the outermost one frees the link.
    if (m_owner == self) {
        ++m_nDepth;
        return true;
    }
    // Free, and nobody before us: taken at once (also by a try that may not wait).
    if (m_owner == std::thread::id() && m_nWaiters == 0)
        return TakeLocked(l, priority);
    // A past deadline returns before queuing, so try_lock never waits and never holds up others.
    if (deadline && *deadline <= Clock::now())
        return false;
    if (m_nWaiters == kMaxWaiters)
        throw std::logic_error("link lock: too many waiters");
    const std::uint64_t ticket = m_nextTicket++;
    m_waiters[m_nWaiters++] = Waiter{priority, ticket};
    // Only a waiter above the holder's priority signals the fd, and only while someone holds the
    // link.
    if (m_owner != std::thread::id() && priority > m_ownerPriority && m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(m_wakeFd, &one, sizeof one);
    }
    const auto ready = [&] { return m_owner == std::thread::id() && IsNextLocked(priority, ticket); };
    const bool got = deadline ? m_cv.wait_until(l, *deadline, ready) : (m_cv.wait(l, ready), true);
    // The entry is removed whether the wait succeeded or timed out; moving the last entry into its
    // slot is harmless because order comes from tickets.
    for (int i = 0; i < m_nWaiters; ++i) {
        if (m_waiters[i].ticket == ticket) {
            m_waiters[i] = m_waiters[--m_nWaiters];
            break;
        }
    }
    if (!got) {
        // Whoever was behind us may be next now.
        l.unlock();
        m_cv.notify_all();
        return false;
    }
    return TakeLocked(l, priority);
}

bool CLinkLock::TakeLocked(std::unique_lock<std::mutex> &l, Priority priority)
{
    m_owner = std::this_thread::get_id();
    m_nDepth = 1;
    m_ownerPriority = priority;
    l.unlock();
    // Recorded per thread after m_mx is released, which is what HeldByThisThread reads.
    platform::NoteNoBlockLockTaken();
    return true;
}

void CLinkLock::Release()
{
    std::unique_lock l(m_mx);
    assert(m_owner == std::this_thread::get_id());
    if (--m_nDepth > 0)
        return;
    m_owner = std::thread::id();
    const bool waiters = m_nWaiters > 0;
    l.unlock();
    platform::NoteNoBlockLockReleased();
    // Every waiter is woken, but only the one IsNextLocked picks proceeds.
    if (waiters)
        m_cv.notify_all();
}

bool CLinkLock::LetWaitersIn()
{
    Priority mine;
    {
        std::lock_guard g(m_mx);
        // A nested hold cannot hand over, because Release would only lower the depth.
        if (m_owner != std::this_thread::get_id() || m_nDepth != 1 || !WaitingLocked(m_ownerPriority))
            return false;
        mine = m_ownerPriority;
    }
    // Back in line behind them: every waiter of our priority or above came before our ticket.
    Release();
    Acquire(mine);
    return true;
}

bool CLinkLock::LetHigherWaitersIn()
{
    Priority mine;
    {
        std::lock_guard g(m_mx);
        if (m_owner != std::this_thread::get_id() || m_nDepth != 1 || m_ownerPriority == Priority::Stop)
            return false;
        mine = m_ownerPriority;
        // Stop was excluded above, so adding one stays inside the enum; a Command holder looks for
        // KeepAlive or Stop waiters.
        if (!WaitingLocked(static_cast<Priority>(static_cast<int>(mine) + 1)))
            return false;
    }
    Release();
    Acquire(mine);
    return true;
}

bool CLinkLock::HeldByThisThread()
{
    return platform::HoldsNoBlockLock();
}

void AssertLinkLockNotHeld()
{
    assert(!CLinkLock::HeldByThisThread() && "link lock held across a box or a message");
}
