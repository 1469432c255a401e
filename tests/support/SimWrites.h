#pragma once
// The one-register writes (0x26) of one register in a simulated drive's request log, with the time
// each reached the drive: what the tests of the pages that write a command word judge by.
#include "SimDrive.h"

#include <vector>

struct StampedWrite
{
    int value;
    std::chrono::steady_clock::time_point at;
};

inline std::vector<StampedWrite> WritesTo(const SimDrive &sim, int reg)
{
    std::vector<StampedWrite> w;
    for (const SimDrive::Request &r : sim.Requests()) {
        const auto &b = r.bytes;
        if (b.size() == 8 && b[1] == 0x26 && ((b[2] << 8) | b[3]) == reg)
            w.push_back({(b[4] << 8) | b[5], r.at});
    }
    return w;
}
