#pragma once
// The link lock: the one hand-over of the drive link, held around every drive transaction on
// any thread. Waiters are served by priority (a stop before a running motor's keep-alive before
// a user's command before periodic work), and in the order they came within one priority:
// whoever waits is never overtaken by a later waiter of the same or a lower priority, and a stop
// waits for at most the transaction under way. A holder that runs a batch (the read worker's
// reads, the connection check's tries) calls LetWaitersIn() between two transactions: a waiter
// of its own priority or above then goes first. A keep-alive stands above every read and
// command: the drive ends the motor's run when it misses them for its watchdog, whatever held
// the link meanwhile.
//
// It also knows whether the calling thread holds it: a thread holding it must not wait on the
// GUI thread (a sent message, a box), which may itself be waiting for the link. The blocking
// calls check this in every build (platform/BlockingCheck.h).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class CLinkLock {
public:
    enum class Priority { Periodic = 0, Command = 1, KeepAlive = 2, Stop = 3 };
    using Clock = std::chrono::steady_clock;

    // Waits for the link until `deadline` (none: as long as it takes; a deadline already past:
    // only when it is free and nobody waits). A thread that holds it already nests.
    bool Acquire(Priority priority, std::optional<Clock::time_point> deadline = std::nullopt);
    void Release();
    // Between two transactions of a batch: when someone of the holder's priority or above
    // waits, the link goes to them and comes back afterwards. True when it was handed over.
    // A nested hold never hands over (its outer holder is in the middle of something).
    bool LetWaitersIn();
    // A holder waiting on the line hands the link to a waiter of a higher priority than its own
    // (periodic work to a command, a command to a keep-alive, a keep-alive to a stop), not to
    // one of its own: two holders handing the link to each other while both wait for the line
    // would only take turns waiting. A stop holding the link keeps it.
    bool LetHigherWaitersIn();
    // Readable when someone began to wait for the link at a higher priority than its holder's
    // (an eventfd): a holder that waits on the line can wait on this too and hand over at once.
    // ClearWake() empties it.
    int WakeFd() const { return m_wakeFd; }
    void ClearWake();

    CLinkLock();
    ~CLinkLock();
    CLinkLock(const CLinkLock &) = delete;
    CLinkLock &operator=(const CLinkLock &) = delete;
    // Someone of `priority` or above waits for the link.
    bool Waiting(Priority priority) const;

    // Lockable for the older code and std::lock_guard: a command's wait, as long as it takes.
    void lock() { Acquire(Priority::Command); }
    bool try_lock() { return Acquire(Priority::Periodic, Clock::now()); }
    void unlock() { Release(); }
    void Lock() { lock(); }
    void Unlock() { unlock(); }

    // True while the calling thread holds any link lock.
    static bool HeldByThisThread();

private:
    struct Waiter
    {
        Priority priority;
        std::uint64_t ticket;
    };
    // The next in line (under m_mx): the highest priority, the first come within it.
    bool IsNextLocked(Priority priority, std::uint64_t ticket) const;
    bool WaitingLocked(Priority priority) const;
    // The link is ours (under m_mx, which is released).
    bool TakeLocked(std::unique_lock<std::mutex> &l, Priority priority);

    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    std::thread::id m_owner;  // under m_mx; default: free
    int m_nDepth = 0;         // under m_mx
    Priority m_ownerPriority = Priority::Periodic;
    std::uint64_t m_nextTicket = 0;
    // Few waiters at any time (the threads of the program): a small list looked through.
    static constexpr int kMaxWaiters = 64;
    Waiter m_waiters[kMaxWaiters] = {};
    int m_nWaiters = 0;
    int m_wakeFd = -1;
};

// The link held for as long as this object lives (or not at all when it could not be had in
// time). Every holder outside the transaction methods of CSysParam takes the link this way.
class CLinkHold {
public:
    CLinkHold(CLinkLock &lock, CLinkLock::Priority priority,
              std::optional<CLinkLock::Clock::time_point> deadline = std::nullopt)
        : m_lock(lock), m_bHeld(lock.Acquire(priority, deadline))
    {
    }
    ~CLinkHold()
    {
        if (m_bHeld)
            m_lock.Release();
    }
    CLinkHold(const CLinkHold &) = delete;
    CLinkHold &operator=(const CLinkHold &) = delete;
    bool Held() const { return m_bHeld; }
    bool LetWaitersIn() { return m_bHeld && m_lock.LetWaitersIn(); }

private:
    CLinkLock &m_lock;
    bool m_bHeld;
};

// Debug builds stop here when the calling thread holds the link lock.
void AssertLinkLockNotHeld();
