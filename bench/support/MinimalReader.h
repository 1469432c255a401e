#pragma once
// The peer of an upload over the serial line: the least a program can do to read the same
// replies, run in the same benchmark on the same line right after the program let it go.
#include "TX/ModbusRTU.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace benchsupport {

using Clock = std::chrono::steady_clock;
using Frame = std::vector<std::uint8_t>;

inline speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    default: return B115200;
    }
}

// The peer: the least a program can do to read the same replies. Writes each request once the
// line has been quiet for `silenceUs`, reads its reply whole (a block's length is fixed, a
// register read's follows from its byte count), and goes on. Seconds from the first write to
// the last reply's last byte; a negative value when a reply did not come.
inline double MinimalReader(const std::string &device, int baud, const std::vector<Frame> &requests, long silenceUs)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, SpeedOf(baud));
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIOFLUSH);
    std::uint8_t buf[512];
    Clock::time_point lastByte = Clock::now() - std::chrono::seconds(1), first{};
    bool ok = true;
    for (const Frame &q : requests) {
        std::this_thread::sleep_until(lastByte + std::chrono::microseconds(silenceUs));
        if (first == Clock::time_point{})
            first = Clock::now();
        if (::write(fd, q.data(), q.size()) != static_cast<ssize_t>(q.size())) {
            ok = false;
            break;
        }
        const std::size_t blockLength = CModbusRTU::kBlockReplyLength;
        std::size_t have = 0, want = q[1] == 0x2B ? blockLength : 5;
        while (have < want) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                ok = false;
                break;
            }
            const ssize_t n = ::read(fd, buf + have, sizeof buf - have);
            if (n > 0)
                have += static_cast<std::size_t>(n);
            if (q[1] != 0x2B && have >= 3)
                want = 5u + buf[2];
        }
        if (!ok)
            break;
        lastByte = Clock::now();
    }
    ::close(fd);
    return ok ? std::chrono::duration<double>(lastByte - first).count() : -1;
}

// Bytes on the line for the requests and their replies (register read replies as the drive
// answers them: one register two bytes, two four).
inline double LineBytes(const std::vector<Frame> &requests)
{
    double bytes = 0;
    for (const Frame &q : requests) {
        bytes += static_cast<double>(q.size());
        if (q[1] == 0x2B)
            bytes += CModbusRTU::kBlockReplyLength;
        else
            bytes += 5 + 2 * (q.size() >= 6 ? q[5] : 1);
    }
    return bytes;
}

}
