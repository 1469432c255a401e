#pragma once
// Peer processes that do nothing but wake every 10 ms and note when they could not: the pauses
// of the machine itself (another load, the host stopping a virtual processor). The host stops
// one virtual processor at a time, so there is one peer on each processor this process may use,
// and a gap the program's GUI thread shows is its own only beyond the time the peer on the
// processor it ran on was stopped too.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace benchsupport {

class PeerPauses {
public:
    using Clock = std::chrono::steady_clock;

    // The peers run from here until Stop() (or this object's end).
    PeerPauses()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            int fds[2];
            if (::pipe(fds) != 0)
                break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                Watch(fds[1]);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                break;
            }
            m_peers.push_back({cpu, pid, fds[0], {}});
        }
        m_bRan = !m_peers.empty();
    }
    ~PeerPauses() { Stop(); }
    PeerPauses(const PeerPauses &) = delete;
    PeerPauses &operator=(const PeerPauses &) = delete;

    // Ends the peers and takes the pauses they saw (over 20 ms, on the steady clock).
    void Stop()
    {
        for (Peer &peer : m_peers) {
            if (peer.pid <= 0)
                continue;
            ::kill(peer.pid, SIGTERM);
            ::waitpid(peer.pid, nullptr, 0);
            peer.pid = -1;
            std::int64_t rec[2];
            while (::read(peer.fd, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec))
                peer.pauses.emplace_back(Clock::time_point(std::chrono::nanoseconds(rec[0])),
                                         Clock::time_point(std::chrono::nanoseconds(rec[1])));
            ::close(peer.fd);
            peer.fd = -1;
        }
    }
    // Whether the peers ran at all.
    bool Ran() const { return m_bRan; }
    // The longest pause a peer saw, in ms.
    double Longest() const
    {
        double longest = 0;
        for (const Peer &peer : m_peers)
            for (const auto &[from, to] : peer.pauses)
                longest = std::max(longest, std::chrono::duration<double, std::milli>(to - from).count());
        return longest;
    }
    // How much of [from, to] the peer on processor `cpu` was stopped too, in ms (none for a
    // processor without a peer).
    double SharedMs(Clock::time_point from, Clock::time_point to, int cpu) const
    {
        double shared = 0;
        for (const Peer &peer : m_peers) {
            if (peer.cpu != cpu)
                continue;
            for (const auto &[a, b] : peer.pauses) {
                const auto lo = std::max(a, from), hi = std::min(b, to);
                if (hi > lo)
                    shared += std::chrono::duration<double, std::milli>(hi - lo).count();
            }
        }
        return shared;
    }

private:
    [[noreturn]] static void Watch(int fd)
    {
        const auto ns = [] {
            timespec t;
            ::clock_gettime(CLOCK_MONOTONIC, &t);
            return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        std::int64_t last = ns();
        for (;;) {
            const timespec step{0, 10'000'000};
            ::nanosleep(&step, nullptr);
            const std::int64_t now = ns();
            // Beyond its own 10 ms, the peer was stopped: when it last ran, and when again.
            if (now - last > 20'000'000) {
                const std::int64_t rec[2] = {last + 10'000'000, now};
                if (::write(fd, rec, sizeof rec) < 0)
                    ::_exit(0);
            }
            last = now;
        }
    }

    struct Peer {
        int cpu;
        pid_t pid;
        int fd;
        std::vector<std::pair<Clock::time_point, Clock::time_point>> pauses;
    };
    std::vector<Peer> m_peers;
    bool m_bRan = false;
};

// A peer process that does what a GUI thread does, and nothing of the program: it wakes every
// 10 ms, and every third wake does a fixed amount of work (a loop sized to take `workMs` on
// this machine when nothing stops it), as a view repainted every 30 ms does. The longest gap
// between its wakes, and how many are long, are what the machine alone makes of such a thread
// in the same run.
class WorkPeer {
public:
    using Clock = std::chrono::steady_clock;

    explicit WorkPeer(double workMs)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            Run(fds[1], workMs);
        }
        ::close(fds[1]);
        m_fd = fds[0];
        if (m_pid < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~WorkPeer() { Stop(); }
    WorkPeer(const WorkPeer &) = delete;
    WorkPeer &operator=(const WorkPeer &) = delete;

    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        std::int64_t gapNs = 0;
        while (::read(m_fd, &gapNs, sizeof gapNs) == static_cast<ssize_t>(sizeof gapNs))
            m_gapsMs.push_back(static_cast<double>(gapNs) / 1e6);
        m_bStopped = true;
        ::close(m_fd);
        m_fd = -1;
    }
    bool Ran() const { return m_bStopped && !m_gapsMs.empty(); }
    // The longest gap between two of its wakes, in ms.
    double LongestMs() const
    {
        return m_gapsMs.empty() ? 0 : *std::max_element(m_gapsMs.begin(), m_gapsMs.end());
    }
    // How many of its gaps were longer than `ms` (which must be at least 30).
    int GapsOver(double ms) const
    {
        return static_cast<int>(std::count_if(m_gapsMs.begin(), m_gapsMs.end(), [ms](double g) { return g > ms; }));
    }

private:
    static std::int64_t Ns()
    {
        timespec t;
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    static double Spin(long n)
    {
        volatile double x = 0;
        for (long i = 0; i < n; ++i)
            x = x + static_cast<double>(i) * 0.5;
        return x;
    }
    [[noreturn]] static void Run(int fd, double workMs)
    {
        // The loop's size from the fastest of several tries: a try the machine stopped would
        // only make the work smaller.
        constexpr long kTrial = 1'000'000;
        std::int64_t best = INT64_MAX;
        for (int k = 0; k < 20; ++k) {
            const std::int64_t a = Ns();
            Spin(kTrial);
            best = std::min(best, Ns() - a);
        }
        const long n = static_cast<long>(workMs * 1e6 / static_cast<double>(std::max<std::int64_t>(best, 1)) * kTrial);
        std::int64_t last = Ns();
        for (int tick = 1;; ++tick) {
            const timespec step{0, 10'000'000};
            ::nanosleep(&step, nullptr);
            if (tick % 3 == 0)
                Spin(n);
            const std::int64_t now = Ns();
            // Each long gap goes out at once (the process ends by a signal); the rest are its
            // 10 ms and its work.
            if (const std::int64_t gap = now - last; gap > 30'000'000) {
                if (::write(fd, &gap, sizeof gap) < 0)
                    ::_exit(0);
            }
            last = now;
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bStopped = false;
    std::vector<double> m_gapsMs;  // those over 30 ms
};

}  // namespace benchsupport
