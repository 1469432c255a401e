#pragma once
// A peer process that does nothing but wake every 10 ms and note when it could not: the pauses
// of the machine itself (another load, the host stopping the virtual machine), which stop every
// process alike. A gap the program's GUI thread shows is its own only beyond the time the peer
// was stopped too.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace benchsupport {

class PeerPauses {
public:
    using Clock = std::chrono::steady_clock;

    // The peer runs from here until Stop() (or this object's end).
    PeerPauses()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            Watch(fds[1]);
        }
        ::close(fds[1]);
        m_fd = fds[0];
        if (m_pid < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_bRan = m_pid > 0;
    }
    ~PeerPauses() { Stop(); }
    PeerPauses(const PeerPauses &) = delete;
    PeerPauses &operator=(const PeerPauses &) = delete;

    // Ends the peer and takes the pauses it saw (over 20 ms, on the steady clock).
    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        std::int64_t rec[2];
        while (::read(m_fd, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec))
            m_pauses.emplace_back(Clock::time_point(std::chrono::nanoseconds(rec[0])),
                                  Clock::time_point(std::chrono::nanoseconds(rec[1])));
        ::close(m_fd);
        m_fd = -1;
    }
    // Whether the peer ran at all.
    bool Ran() const { return m_bRan; }
    // The longest pause the peer saw, in ms.
    double Longest() const
    {
        double longest = 0;
        for (const auto &[from, to] : m_pauses)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(to - from).count());
        return longest;
    }
    // How much of [from, to] the peer was stopped too, in ms.
    double SharedMs(Clock::time_point from, Clock::time_point to) const
    {
        double shared = 0;
        for (const auto &[a, b] : m_pauses) {
            const auto lo = std::max(a, from), hi = std::min(b, to);
            if (hi > lo)
                shared += std::chrono::duration<double, std::milli>(hi - lo).count();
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

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bRan = false;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> m_pauses;
};

}  // namespace benchsupport
