// korvane-sim: serves a simulated drive on a pseudo-terminal until it is told to stop
// (SIGINT, SIGTERM or SIGHUP). Prints the device path to give the program; with --link,
// keeps a symbolic link at PATH that points to it.
//   korvane-sim [--link PATH] [--baud N] [--db PATH] [--frame-log PATH] [--request-log PATH]
//               [--faults CODE,...] [--late MIN-MAX[/N]] [--control PATH]
// --frame-log writes one line per roll frame of the recorder (sent or dropped), and one per
// block request ("block <index> mono_us <steady clock, microseconds>").
// --request-log writes one line per request received ("request mono_us <steady clock,
// microseconds> <bytes in hexadecimal>"), for judging the program's line from outside, and one
// line per reply when its last byte went out ("reply mono_us <steady clock, microseconds>
// <bytes in hexadecimal>").
// SIGUSR1 silences the drive (it reads the line and answers nothing, as with its cable pulled
// at its end); SIGUSR2 makes it answer again.
// --late answers every request MIN to MAX milliseconds late (chosen at random), every N-th just
// past the program's reply window; requests that come meanwhile are answered in turn.
// --faults raises the given fault codes (hexadecimal), in order: the last one is the latest.
// --control reads commands, one a line, from the named pipe PATH (made when missing), so that a
// check from outside can change the drive while the program runs:
//   late REG VALUE MS    the next write of VALUE to REG (hexadecimal) is taken at once and
//                        answered MS milliseconds later (past the program's reply window)
//   watchdog MS          the run commands' watchdog (0: none)
//   latency MIN MAX      every reply MIN to MAX milliseconds late (0 0: on time)
//   sweep SECONDS        how long a frequency-response run lasts (negative: as the drive's rate)
//   silence / answer     as SIGUSR1 / SIGUSR2
//   drop N               the roll stream's next N frames are lost (never sent; logged as dropped)
// The parameter registers start at the default parameter database's values; the speed and
// position status values move. The drive's test functions answer as in the test suite: jog and
// inertia runs with an inertia estimate, the pole-angle identification, and a mechanism with a
// resonance at 500 Hz for the frequency-response analysis.

#include "SimAids.h"
#include "SimDrive.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: korvane-sim [--link PATH] [--baud N] [--db PATH] [--frame-log PATH] [--request-log PATH]"
                         " [--faults CODE,...] [--late MIN-MAX[/N]] [--control PATH]\n");
    return 2;
}

// Replaces `link` in one step, so that a reader never finds it missing or half made.
bool PlaceLink(const std::string &target, const std::string &link)
{
    const std::string temp = link + ".tmp" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    return ::symlink(target.c_str(), temp.c_str()) == 0 &&
           ::rename(temp.c_str(), link.c_str()) == 0;
}

void RemoveLinkIfOurs(const std::string &target, const std::string &link)
{
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

// One command of the control pipe; false when it is not one.
bool Obey(const std::string &line, SimDrive &drive, SimAids &aids)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
        return true;
    if (word == "late") {
        std::string reg, value;
        int ms = 0;
        if (!(in >> reg >> value >> ms))
            return false;
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::LateReply;
        f.function = 0x26;
        f.address = static_cast<int>(std::strtoul(reg.c_str(), nullptr, 16));
        f.value = static_cast<int>(std::strtoul(value.c_str(), nullptr, 16));
        f.delayMs = ms;
        drive.InjectFault(f);
    } else if (word == "watchdog") {
        int ms = 0;
        if (!(in >> ms))
            return false;
        aids.SetWatchdogMs(ms);
    } else if (word == "latency") {
        SimDrive::LateAnswers late;
        if (!(in >> late.minMs >> late.maxMs))
            return false;
        drive.SetLateAnswers(late);
    } else if (word == "sweep") {
        double seconds = 0;
        if (!(in >> seconds))
            return false;
        drive.SetAnalysisSeconds(seconds);
    } else if (word == "silence") {
        SimDrive::Fault silence;
        silence.kind = SimDrive::FaultKind::Silence;
        silence.persistent = true;
        drive.InjectFault(silence);
    } else if (word == "answer") {
        drive.ClearFaults();
    } else if (word == "drop") {
        SimDrive::RollFault drop;
        drop.kind = SimDrive::RollFaultKind::CounterGap;
        if (!(in >> drop.count) || drop.count < 1)
            return false;
        drive.InjectRollFault(drop);
    } else {
        return false;
    }
    return true;
}

// Reads the control pipe until `stop`; opened for reading and writing, so that it never blocks
// for want of a writer and never reaches its end between two writers.
void ServeControl(const std::string &path, SimDrive &drive, SimAids &aids, const std::atomic<bool> &stop)
{
    ::mkfifo(path.c_str(), 0600);
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "korvane-sim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::string pending;
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            continue;
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!Obey(line, drive, aids))
                std::fprintf(stderr, "korvane-sim: not a control command: %s\n", line.c_str());
        }
    }
    ::close(fd);
}

}

int main(int argc, char *argv[])
{
    std::string link;
    std::string frameLog;
    std::string requestLog;
    std::string control;
    std::vector<std::uint16_t> faults;
    std::string db = SimDrive::DefaultDatabasePath();
    int baud = SimDrive::kDefaultBaud;
    SimDrive::LateAnswers late;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (arg == "--frame-log" && i + 1 < argc) {
            frameLog = argv[++i];
        } else if (arg == "--request-log" && i + 1 < argc) {
            requestLog = argv[++i];
        } else if (arg == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else if (arg == "--faults" && i + 1 < argc) {
            std::string list = argv[++i];
            std::size_t start = 0;
            while (start <= list.size()) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                const std::string item = list.substr(start, comma - start);
                char *end = nullptr;
                const unsigned long v = std::strtoul(item.c_str(), &end, 16);
                if (item.empty() || !end || *end != '\0' || v > 0xFFFF)
                    return Usage();
                faults.push_back(static_cast<std::uint16_t>(v));
                start = comma + 1;
            }
        } else if (arg == "--late" && i + 1 < argc) {
            char *end = nullptr;
            const char *text = argv[++i];
            late.minMs = static_cast<int>(std::strtol(text, &end, 10));
            if (!end || *end != '-')
                return Usage();
            late.maxMs = static_cast<int>(std::strtol(end + 1, &end, 10));
            if (end && *end == '/')
                late.pastWindowEvery = static_cast<int>(std::strtol(end + 1, &end, 10));
            if (!end || *end != '\0' || late.minMs < 0 || late.maxMs < late.minMs || late.pastWindowEvery < 0)
                return Usage();
        } else if (arg == "--db" && i + 1 < argc) {
            db = argv[++i];
        } else if (arg == "--baud" && i + 1 < argc) {
            char *end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || v <= 0)
                return Usage();
            baud = static_cast<int>(v);
        } else {
            return Usage();
        }
    }

    // Signals are taken by sigwait below, never by the drive's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimDrive drive;
    drive.SetBaud(baud);
    std::string why;
    if (!drive.SeedFromDefaultDatabase(db, 1, &why))
        std::fprintf(stderr, "korvane-sim: parameters not seeded: %s\n", why.c_str());
    drive.EnableStatusSide();
    drive.SetStatusMoving(true);
    SimAids aids(drive);
    aids.SetInertiaRatio(350);
    SimDrive::MechanismModel mechanism;
    mechanism.resonanceHz = 500;
    mechanism.peakGain = 10;
    drive.SetMechanismModel(mechanism);
    for (std::uint16_t code : faults)
        drive.RaiseFault(code);
    drive.SetLateAnswers(late);
    // A drive on its own line, as the benches measure it: a frame the line cannot carry is lost.
    drive.SetBusyLineDropsFrames(true);
    if (!frameLog.empty() && !drive.SetFrameLogFile(frameLog)) {
        std::fprintf(stderr, "korvane-sim: cannot write %s: %s\n", frameLog.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!requestLog.empty() && !drive.SetRequestLogFile(requestLog)) {
        std::fprintf(stderr, "korvane-sim: cannot write %s: %s\n", requestLog.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!drive.Start()) {
        std::fprintf(stderr, "korvane-sim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string path = drive.SlavePath();
    if (!link.empty() && !PlaceLink(path, link)) {
        std::fprintf(stderr, "korvane-sim: cannot place link %s: %s\n", link.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    std::atomic<bool> stopControl{false};
    std::thread controlThread;
    if (!control.empty())
        controlThread = std::thread(ServeControl, control, std::ref(drive), std::ref(aids), std::cref(stopControl));

    int sig = 0;
    for (;;) {
        sigwait(&stopSignals, &sig);
        if (sig == SIGUSR1) {
            SimDrive::Fault silence;
            silence.kind = SimDrive::FaultKind::Silence;
            silence.persistent = true;
            drive.InjectFault(silence);
        } else if (sig == SIGUSR2) {
            drive.ClearFaults();
        } else {
            break;
        }
    }
    stopControl = true;
    if (controlThread.joinable())
        controlThread.join();
    drive.Stop();
    if (!link.empty())
        RemoveLinkIfOurs(path, link);
    return 0;
}
