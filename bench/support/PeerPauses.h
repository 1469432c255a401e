#pragma once
// Peer processes that do nothing but wake every 10 ms and note when they could not: the pauses
// of the machine itself (another load, the host stopping a virtual processor). The host stops
// one virtual processor at a time, so there is one peer on each processor this process may use,
// and a gap the program's GUI thread shows is its own only beyond the time the peer on the
// processor it ran on was stopped too.
//
// A peer is the bench's own program started again in a peer mode, never a fork of the bench: a
// forked child shares its parent's memory until it ends, so every page the bench first wrote
// after the fork would cost it a copy, a stall of the bench's own making that lands on whatever
// thread writes first (a view's first paint, a roll's first frames). A bench with peers calls
// RunPeerIfAsked(argc, argv) first thing in main.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace benchsupport {

namespace peer {

// The descriptor a peer writes its records to.
constexpr int kRecordFd = 3;
constexpr const char *kPauseMode = "--pause-peer";
constexpr const char *kWorkMode = "--work-peer";

inline std::int64_t Ns()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Starts this program as a peer (`mode` with its argument); returns its pid and the pipe's end
// its records come from (non-blocking: once the peer is gone, all it wrote is there), or -1.
inline pid_t Spawn(const char *mode, const std::string &arg, int *readFd)
{
    *readFd = -1;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = '\0';
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // The write end must not already be the peer's record descriptor: a dup2 onto itself would
    // leave it closed at the exec.
    if (fds[1] == kRecordFd) {
        const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kRecordFd + 1);
        ::close(fds[1]);
        fds[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], kRecordFd);
    // Nothing else of the bench (the simulated drive's terminal, other peers' pipes) stays
    // open in the peer.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kRecordFd + 1);
    std::string modeArg = mode;
    std::string value = arg;
    char *argv[] = {self, modeArg.data(), value.data(), nullptr};
    pid_t pid = -1;
    const int err = fds[1] < 0 ? EBADF : ::posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0)
        ::close(fds[1]);
    if (err != 0) {
        ::close(fds[0]);
        return -1;
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    *readFd = fds[0];
    return pid;
}

// Ends a peer and reads all it wrote.
template <class Record, class Take>
void Reap(pid_t &pid, int &fd, Take take)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (fd < 0)
        return;
    Record rec;
    while (::read(fd, &rec, sizeof rec) == static_cast<ssize_t>(sizeof rec))
        take(rec);
    ::close(fd);
    fd = -1;
}

}  // namespace peer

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
            int fd = -1;
            const pid_t pid = peer::Spawn(peer::kPauseMode, std::to_string(cpu), &fd);
            if (pid < 0)
                break;
            m_peers.push_back({cpu, pid, fd, {}});
        }
        m_bRan = !m_peers.empty();
    }
    ~PeerPauses() { Stop(); }
    PeerPauses(const PeerPauses &) = delete;
    PeerPauses &operator=(const PeerPauses &) = delete;

    // Ends the peers and takes the pauses they saw (over 20 ms, on the steady clock).
    void Stop()
    {
        for (Peer &p : m_peers) {
            using Rec = std::array<std::int64_t, 2>;
            peer::Reap<Rec>(p.pid, p.fd, [&p](const Rec &rec) {
                p.pauses.emplace_back(Clock::time_point(std::chrono::nanoseconds(rec[0])),
                                      Clock::time_point(std::chrono::nanoseconds(rec[1])));
            });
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

    // The peer's own loop, on processor `cpu`, its records to `fd`; ends by a signal.
    [[noreturn]] static void Watch(int cpu, int fd)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        std::int64_t last = peer::Ns();
        for (;;) {
            const timespec step{0, 10'000'000};
            ::nanosleep(&step, nullptr);
            const std::int64_t now = peer::Ns();
            // Beyond its own 10 ms, the peer was stopped: when it last ran, and when again.
            if (now - last > 20'000'000) {
                const std::int64_t rec[2] = {last + 10'000'000, now};
                if (::write(fd, rec, sizeof rec) < 0)
                    ::_exit(0);
            }
            last = now;
        }
    }

private:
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

    explicit WorkPeer(double workMs) { m_pid = peer::Spawn(peer::kWorkMode, std::to_string(workMs), &m_fd); }
    ~WorkPeer() { Stop(); }
    WorkPeer(const WorkPeer &) = delete;
    WorkPeer &operator=(const WorkPeer &) = delete;

    void Stop()
    {
        if (m_pid <= 0)
            return;
        peer::Reap<std::int64_t>(m_pid, m_fd,
                                 [this](std::int64_t gapNs) { m_gapsMs.push_back(static_cast<double>(gapNs) / 1e6); });
        m_bStopped = true;
    }
    bool Ran() const { return m_bStopped; }
    // The peer tells only its gaps over this; a run with none says its longest stayed under it.
    static constexpr double kToldOverMs = 30;
    // The longest gap between two of its wakes, in ms; when it told none, the bound it stayed
    // under (a ratio to it is then a floor of the true one).
    double LongestMs() const
    {
        return m_gapsMs.empty() ? kToldOverMs : *std::max_element(m_gapsMs.begin(), m_gapsMs.end());
    }
    bool ToldAnyGap() const { return !m_gapsMs.empty(); }
    // How many of its gaps were longer than `ms` (which must be at least kToldOverMs).
    int GapsOver(double ms) const
    {
        return static_cast<int>(std::count_if(m_gapsMs.begin(), m_gapsMs.end(), [ms](double g) { return g > ms; }));
    }

    // The peer's own loop, its long gaps to `fd`; ends by a signal.
    [[noreturn]] static void Run(int fd, double workMs)
    {
        // The loop's size from the fastest of several tries: a try the machine stopped would
        // only make the work smaller.
        constexpr long kTrial = 1'000'000;
        std::int64_t best = INT64_MAX;
        for (int k = 0; k < 20; ++k) {
            const std::int64_t a = peer::Ns();
            Spin(kTrial);
            best = std::min(best, peer::Ns() - a);
        }
        const long n = static_cast<long>(workMs * 1e6 / static_cast<double>(std::max<std::int64_t>(best, 1)) * kTrial);
        std::int64_t last = peer::Ns();
        for (int tick = 1;; ++tick) {
            const timespec step{0, 10'000'000};
            ::nanosleep(&step, nullptr);
            if (tick % 3 == 0)
                Spin(n);
            const std::int64_t now = peer::Ns();
            // Each long gap goes out at once (the process ends by a signal); the rest are its
            // 10 ms and its work.
            if (const std::int64_t gap = now - last; gap > static_cast<std::int64_t>(kToldOverMs * 1e6)) {
                if (::write(fd, &gap, sizeof gap) < 0)
                    ::_exit(0);
            }
            last = now;
        }
    }

private:
    static double Spin(long n)
    {
        volatile double x = 0;
        for (long i = 0; i < n; ++i)
            x = x + static_cast<double>(i) * 0.5;
        return x;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bStopped = false;
    std::vector<double> m_gapsMs;  // those over 30 ms
};

// In a peer started by PeerPauses or WorkPeer, runs the peer and never returns; otherwise
// returns at once.
inline void RunPeerIfAsked(int argc, char **argv)
{
    if (argc != 3)
        return;
    if (std::strcmp(argv[1], peer::kPauseMode) == 0)
        PeerPauses::Watch(std::atoi(argv[2]), peer::kRecordFd);
    if (std::strcmp(argv[1], peer::kWorkMode) == 0)
        WorkPeer::Run(peer::kRecordFd, std::strtod(argv[2], nullptr));
}

}  // namespace benchsupport
