// The simulated drive's recorder: single-shot captures into block memory and the roll stream.
#include "SimDrive.h"

#include <algorithm>
#include <cmath>

namespace {

// Each roll frame is 137 bytes: seven header bytes, then the samples from byte 7, then a two-byte
// checksum in the last two bytes. A frame's samples must end before byte 135, or the checksum
// overwrites them.
constexpr std::size_t kFrameLength = 137;

// This is one channel's share of a recording. It holds which of the four source codes feeds it,
// its sample width in bits (16 or 32), and its start byte, which is offsetInN times the
// samples-per-channel count.
struct Region {
    int channel;
    int width;
    int offsetInN;
};

// The roll layouts use this same table after 5 is subtracted. Example: layout 1 with 16 samples
// per channel puts channel 0's 32-bit samples in bytes 0–63, channel 2 in 64–95 and channel 3 in
// 96–127, and records no channel 1. An unknown layout gives no regions, so nothing is written.
std::vector<Region> RegionsOf(int layout)
{
    switch (layout) {
    case 0: return {{0, 16, 0}, {1, 16, 2}, {2, 16, 4}, {3, 16, 6}};
    case 1: return {{0, 32, 0}, {2, 16, 4}, {3, 16, 6}};
    case 2: return {{0, 32, 0}, {2, 32, 4}};
    case 3: return {{0, 16, 0}};
    case 4: return {{0, 32, 0}};
    default: return {};
    }
}

// The value is written low byte first. The upper two bytes are written only at width 32; any other
// width writes two bytes.
void PutLe(std::uint8_t *p, std::uint32_t v, int width)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    if (width == 32) {
        p[2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
        p[3] = static_cast<std::uint8_t>((v >> 24) & 0xFF);
    }
}

// This reads a stored value back the way a receiver would. At width 16 the low half is
// sign-extended, so 0xFFFE becomes -2 and 0x12345 becomes 0x2345.
std::int32_t Signed(std::uint32_t v, int width)
{
    return width == 16 ? static_cast<std::int16_t>(v & 0xFFFF) : static_cast<std::int32_t>(v);
}

// Condition 0 is a rising crossing and 1 a falling one. Conditions 2 and 3 hold whenever the level
// is met, with no crossing needed. Any other condition means exact equality.
bool Meets(int condition, std::int32_t previous, std::int32_t current, std::int32_t level)
{
    switch (condition) {
    case 0: return previous < level && current >= level;
    case 1: return previous > level && current <= level;
    case 2: return current >= level;
    case 3: return current <= level;
    default: return current == level;
    }
}

}

bool SimDrive::IsCountingSource(int code)
{
    return (code >= 0x8C && code <= 0x8F) || (code >= 0xB6 && code <= 0xB9);
}

// The order of the tests matters: counting codes are caught before the small-code ramps. Code 1
// gives (sample>>4)&0x3FF, so sample 37 yields 2, and the value wraps every 16384 samples. Code 2
// rises one step per 32 samples up to 255. Other codes below 0x80 rise one step per 8 samples up
// to 0xFFFF. Zero or negative codes give 0.
std::uint32_t SimDrive::RecorderSample(int code, long long sample, int periodCount, int frequency)
{
    if (code <= 0)
        return 0;
    if (IsCountingSource(code))
        return static_cast<std::uint32_t>(sample);
    if (code == 1)
        return static_cast<std::uint32_t>((sample >> 4) & 0x3FF);
    if (code == 2)
        return static_cast<std::uint32_t>((sample >> 5) & 0xFF);
    if (code < 0x80)
        return static_cast<std::uint32_t>((sample >> 3) & 0xFFFF);
    // Remaining codes give a sine over t = sample × periodCount / frequency seconds, with values
    // below 1 taken as 1. Example: code 0x81 (129) has amplitude 1000+100 = 1100 at 1+9 = 10 Hz.
    // Two's-complement bits are returned, and amplitudes stay within ±1700, so Signed recovers the
    // value at either width.
    const double t = static_cast<double>(sample) * std::max(periodCount, 1) / std::max(frequency, 1);
    const double amplitude = 1000 + 100 * (code % 8);
    const double hz = 1 + code % 10;
    const long v = std::lround(amplitude * std::sin(2 * M_PI * hz * t));
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// Layouts 0–2 use 8 bytes per sample instant across their channels, layout 3 uses 2 and layout 4
// uses 4. For example, 1024 bytes in layout 0 give 128 samples per channel.
int SimDrive::RecorderSamplesPerChannel(int layout, std::size_t bytes)
{
    switch (layout) {
    case 0: case 1: case 2: return static_cast<int>(bytes / 8);
    case 3: return static_cast<int>(bytes / 2);
    case 4: return static_cast<int>(bytes / 4);
    default: return 0;
    }
}

int SimDrive::RecorderSamplesPerFrame(int layout)
{
    return RecorderSamplesPerChannel(layout, kBlockSize);
}

void SimDrive::SetRecorderWords(int words)
{
    std::lock_guard lock(m_mx);
    m_nRecWords = words;
}

// A negative P or T makes LatchSingleShot choose default ring positions.
void SimDrive::SetRecorderRing(int P, int T)
{
    std::lock_guard lock(m_mx);
    m_nRingP = P;
    m_nRingT = T;
}

void SimDrive::SetRecorderStatusStuck(bool stuck)
{
    std::lock_guard lock(m_mx);
    m_bStatusStuck = stuck;
}

void SimDrive::SetRecorderTimeShare(double share)
{
    std::lock_guard lock(m_mx);
    m_dRecTimeShare = share;
}

// Stream sets m_bStreamParked only as it starts waiting, so this is true only after the thread has
// really left the rolling loop, not just after the mode changed.
bool SimDrive::RollStreamEnded() const
{
    std::lock_guard lock(m_mx);
    return m_nRecMode != 2 && m_bStreamParked;
}

bool SimDrive::RecorderRolling() const
{
    std::lock_guard lock(m_mx);
    return m_nRecMode == 2;
}

long long SimDrive::RecorderCaptureStart() const
{
    std::lock_guard lock(m_mx);
    return m_nCaptureStart;
}

void SimDrive::SetBlockFault(std::size_t index, const Fault &fault)
{
    std::lock_guard lock(m_mx);
    m_blockFaults[index] = fault;
}

std::vector<SimDrive::FrameLogEntry> SimDrive::FrameLog() const
{
    std::lock_guard lock(m_mx);
    return m_frameLog;
}

void SimDrive::InjectRollFault(const RollFault &fault)
{
    std::lock_guard lock(m_mx);
    m_rollFaults.push_back(fault);
}

void SimDrive::SetBusyLineDropsFrames(bool on)
{
    std::lock_guard lock(m_mx);
    m_bBusyLineDropsFrames = on;
}

void SimDrive::ClearFrameLog()
{
    std::lock_guard lock(m_mx);
    m_frameLog.clear();
}

bool SimDrive::SetFrameLogFile(const std::string &path)
{
    std::lock_guard lock(m_mx);
    if (m_frameLogFile)
        std::fclose(m_frameLogFile);
    // An empty path only closes the current file. The result is false only when fopen fails, and
    // the log is then off.
    m_frameLogFile = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    return path.empty() || m_frameLogFile != nullptr;
}

void SimDrive::InstallRecorderHooks()
{
    m_writeHooks[kRegRecCommand] = [this](std::uint16_t, std::uint16_t value) {
        return RecorderCommand(value);
    };
    // The status reads 1 while stuck, and 0 unless a single-shot capture is in progress. During a
    // capture it reads 1 until m_dRecSeconds have passed since the start, then 2. For example,
    // with 0.5 s set, a read at 0.3 s gives 1.
    m_readHooks[kRegRecStatus] = [this](std::uint16_t) -> Access {
        if (m_bStatusStuck)
            return {1, 0};
        if (m_nRecMode != 1)
            return {0, 0};
        const double elapsed =
            std::chrono::duration<double>(Clock::now() - m_tRecStart).count();
        return {static_cast<std::uint16_t>(elapsed >= m_dRecSeconds ? 2 : 1), 0};
    };
}

// Writing 2 stops recording, and also ends an analysis run in progress, counting it. Writing 1
// starts recording. Any other value is only stored. The answer is always 0.
std::uint16_t SimDrive::RecorderCommand(std::uint16_t value)
{
    m_registers[kRegRecCommand] = value;
    if (value == 2) {
        if (m_bAnaRunning) {
            ++m_nAnaRecorderStops;
            EndAnalysisRun();
        }
        m_nRecMode = 0;
        m_recWake.notify_all();
        return 0;
    }
    if (value != 1)
        return 0;
    // The ten set-up registers are copied only here. Later writes to them do not change a capture
    // or roll already started, because the recorder reads only m_wLatched.
    for (int i = 0; i < 10; ++i)
        m_wLatched[i] = m_registers[static_cast<std::uint16_t>(0x8959 + i)];
    // A frequency of 0 would divide by zero in every sample time and duration, so the floor is 1.
    m_nRecFrequency = std::max<int>(1, m_registers[kRegRecFrequency]);
    const int code = m_wLatched[0];
    // Codes 0–4 start a single-shot capture, 5–9 start a roll in layout code−5, and larger codes
    // start nothing. Raising the generation makes Stream restart its count and timing even when a
    // roll is already running.
    if (code <= 4) {
        LatchSingleShot();
    } else if (code <= 9) {
        m_nRecMode = 2;
        m_tRecStart = Clock::now();
        ++m_nRollGeneration;
        m_recWake.notify_all();
    }
    return 0;
}

void SimDrive::LatchSingleShot()
{
    const int layout = m_wLatched[0];
    const int p = std::max<int>(1, m_wLatched[1]);
    const int f = m_nRecFrequency;
    // The size is twice the word count, rounded down to whole blocks. A negative count, or fewer
    // words than a block, gives n = 0 and an empty capture.
    const std::size_t bytes = static_cast<std::size_t>(2 * std::max(m_nRecWords, 0)) / kBlockSize * kBlockSize;
    const int n = RecorderSamplesPerChannel(layout, bytes);
    const int codes[4] = {m_wLatched[2] >> 8, m_wLatched[2] & 0xFF, m_wLatched[3] >> 8,
                          m_wLatched[3] & 0xFF};
    const auto regions = RegionsOf(layout);

    // With no valid source (1–4), start stays 0 and the capture begins at sample 0.
    long long start = 0;
    const int source = m_wLatched[4] >> 8;
    const int condition = m_wLatched[4] & 0xFF;
    const std::int32_t level = static_cast<std::int16_t>(m_wLatched[5]);
    const long long pre = m_wLatched[9];
    if (source >= 1 && source <= 4 && n > 0) {
        // Only a channel present in the layout can trigger. For example, layout 3 records only
        // channel 0, so source 2 leaves start at 0.
        for (const Region &r : regions) {
            if (r.channel != source - 1)
                continue;
            const int c = codes[r.channel];
            // The search runs 8n samples from index pre, and start lands pre samples before the
            // hit, so the trigger sits at capture position pre. Example: code 1, rising, level 5,
            // pre 10: the ramp first reaches 5 at sample 80, so start = 70. With no hit, start
            // stays 0.
            for (long long m = pre; m < pre + 8LL * n; ++m) {
                const auto cur = Signed(RecorderSample(c, m, p, f), r.width);
                // At sample 0 the previous value equals the current one, so crossing conditions
                // cannot fire there.
                const auto prev = m > 0 ? Signed(RecorderSample(c, m - 1, p, f), r.width) : cur;
                if (Meets(condition, prev, cur, level)) {
                    start = m - pre;
                    break;
                }
            }
        }
    }

    int T = m_nRingT;
    int P = m_nRingP;
    // If either position is negative, defaults are used. For n = 64 these are T = 4 and P =
    // (4+16+3) mod 64 = 23; T is 0 when n ≤ 8.
    if (P < 0 || T < 0) {
        T = n > 8 ? 4 : 0;
        P = n > 0 ? (T + n / 4 + 3) % n : 0;
    }
    int k = 0;
    // k is the forward distance from T to P around the ring, which is 19 in the example. Equal or
    // out-of-range positions give k = 0, meaning no rotation.
    if (P >= 0 && T >= 0 && P < n && T < n && P != T)
        k = P > T ? P - T : n - T + P;

    Bytes memory(bytes, 0);
    for (const Region &r : regions) {
        const int c = codes[r.channel];
        const std::size_t base = static_cast<std::size_t>(r.offsetInN) * static_cast<std::size_t>(n);
        for (int j = 0; j < n; ++j) {
            // Sample j goes to slot (j+k) mod n. With n = 64 and k = 19, sample 0 sits in slot 19
            // and sample 45 in slot 0.
            const int pos = (j + k) % n;
            PutLe(&memory[base + static_cast<std::size_t>(pos) * static_cast<std::size_t>(r.width / 8)],
                  RecorderSample(c, start + j, p, f), r.width);
        }
    }
    m_blockMemory = std::move(memory);
    // The P and T actually used are published, so a reader can unroll the ring.
    m_registers[kRegRecRingP] = static_cast<std::uint16_t>(P);
    m_registers[kRegRecRingT] = static_cast<std::uint16_t>(T);
    m_nCaptureStart = start;
    // The capture lasts n samples of p periods at f, scaled by the time share. For example, 128 ×
    // 2 / 8000 with a share of 1 gives 32 ms.
    m_dRecSeconds = static_cast<double>(n) * p / f * m_dRecTimeShare;
    m_tRecStart = Clock::now();
    m_nRecMode = 1;
}

// Samples continue across frames: frame i carries samples i·s to i·s+s−1, so frame 3 with s = 16
// holds samples 48–63. The counter byte is index mod 256.
SimDrive::Bytes SimDrive::BuildRollFrame(long long index)
{
    const int layout = m_wLatched[0] - 5;
    const int p = std::max<int>(1, m_wLatched[1]);
    const int s = RecorderSamplesPerFrame(layout);
    const int codes[4] = {m_wLatched[2] >> 8, m_wLatched[2] & 0xFF, m_wLatched[3] >> 8,
                          m_wLatched[3] & 0xFF};
    Bytes frame{m_byStation, kFuncBlock, 0xAA, 0x0F, 0x55, 0xF0,
                static_cast<std::uint8_t>(index & 0xFF)};
    frame.resize(kFrameLength, 0);
    for (const Region &r : RegionsOf(layout)) {
        const std::size_t base = 7 + static_cast<std::size_t>(r.offsetInN) * static_cast<std::size_t>(s);
        for (int j = 0; j < s; ++j)
            PutLe(&frame[base + static_cast<std::size_t>(j) * static_cast<std::size_t>(r.width / 8)],
                  RecorderSample(codes[r.channel], index * s + j, p, m_nRecFrequency), r.width);
    }
    // The checksum is a plain byte sum of everything before the last two bytes, kept to 16 bits
    // and stored low byte first.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < kFrameLength; ++i)
        sum += frame[i];
    frame[kFrameLength - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[kFrameLength - 1] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    return frame;
}

// t_us counts from t0, which counter gaps shift. Each line is flushed at once, so an outside
// reader sees it while the stream runs.
void SimDrive::WriteFrameLogLine(const FrameLogEntry &entry, Clock::time_point t0)
{
    if (!m_frameLogFile)
        return;
    // The monotonic clock is the machine's: a program in another process compares the frame
    // times with its own readings of it.
    std::fprintf(m_frameLogFile, "frame %lld counter %d sample %lld %s t_us %lld mono_us %lld\n", entry.index,
                 entry.counter, entry.firstSample, entry.sent ? "sent" : "dropped",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(entry.at - t0).count()),
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::microseconds>(entry.at.time_since_epoch()).count()));
    std::fflush(m_frameLogFile);
}

// The lock is held except while waiting or writing. Each pass handles at most one slot and then
// re-checks stop, mode and generation, because RecorderCommand can wake any wait.
void SimDrive::Stream()
{
    std::unique_lock lock(m_mx);
    long long generation = -1;
    long long index = 0;
    Clock::time_point t0;
    Clock::duration period{};
    // Frames of a Silence or Noise fault still to pass, and whether their slots carry noise.
    int lostSlots = 0;
    bool noisySlots = false;
    while (!m_bStop) {
        if (m_nRecMode != 2) {
            m_bStreamParked = true;
            m_recWake.wait(lock, [this] { return m_bStop || m_nRecMode == 2; });
            m_bStreamParked = false;
            continue;
        }
        // A new generation restarts at index 0 from the roll's start time. The period is one frame
        // of samples: s × p / frequency, for example 16 × 2 / 8000 = 4 ms.
        if (generation != m_nRollGeneration) {
            generation = m_nRollGeneration;
            t0 = m_tRecStart;
            index = 0;
            lostSlots = 0;
            const int s = RecorderSamplesPerFrame(m_wLatched[0] - 5);
            const double seconds = static_cast<double>(s) * std::max<int>(1, m_wLatched[1]) / m_nRecFrequency;
            period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        }
        // The first frame follows the start by one period.
        const Clock::time_point due =
            t0 + std::chrono::duration_cast<Clock::duration>(period * (index + 1));
        if (Clock::now() < due) {
            m_recWake.wait_until(lock, due);
            continue;
        }
        // A Silence or Noise fault at the front of the queue is taken whole, and its count gives
        // that many consecutive slots.
        if (lostSlots == 0 && !m_rollFaults.empty() &&
            (m_rollFaults.front().kind == RollFaultKind::Silence || m_rollFaults.front().kind == RollFaultKind::Noise)) {
            lostSlots = m_rollFaults.front().count;
            noisySlots = m_rollFaults.front().kind == RollFaultKind::Noise;
            m_rollFaults.erase(m_rollFaults.begin());
        }
        // Each lost slot logs an entry not marked sent, timed at its due time, and advances the
        // index so the counter skips it.
        if (lostSlots > 0) {
            // A frame lost on the line in its own slot: the next one comes in its own time.
            --lostSlots;
            FrameLogEntry lost;
            lost.index = index;
            lost.counter = static_cast<int>(index & 0xFF);
            lost.firstSample = index * RecorderSamplesPerFrame(m_wLatched[0] - 5);
            lost.at = due;
            ++index;
            if (noisySlots) {
                Bytes noise(kFrameLength);
                for (std::size_t i = 0; i < noise.size(); ++i)
                    noise[i] = static_cast<std::uint8_t>(i * 7);
                // The line counts as busy for the noise's wire time, starting from whichever is
                // later: the due time or the end of the previous transmission.
                m_lineFreeAt = std::max(due, m_lineFreeAt) + WireTime(noise.size(), m_nBaud);
                lock.unlock();
                WriteMaster(noise);
                lock.lock();
            }
            m_frameLog.push_back(lost);
            WriteFrameLogLine(lost, t0);
            continue;
        }
        // Any other fault applies only to this frame.
        RollFault fault;
        const bool faulty = !m_rollFaults.empty();
        if (faulty) {
            fault = m_rollFaults.front();
            m_rollFaults.erase(m_rollFaults.begin());
        }
        // Example: at index 5 with count 3, frames 5–7 are logged as skipped. t0 then moves back
        // three periods, so frame 8 goes out in frame 5's slot (8+1−3 = 5+1).
        if (faulty && fault.kind == RollFaultKind::CounterGap) {
            // The skipped frames never reach the line.
            for (int i = 0; i < fault.count; ++i) {
                FrameLogEntry skipped;
                skipped.index = index;
                skipped.counter = static_cast<int>(index & 0xFF);
                skipped.firstSample = index * RecorderSamplesPerFrame(m_wLatched[0] - 5);
                skipped.at = due;
                m_frameLog.push_back(skipped);
                WriteFrameLogLine(skipped, t0);
                ++index;
            }
            // The next frame keeps this one's time slot.
            t0 -= period * fault.count;
        }
        Bytes prefix;
        // Garbage puts the bytes 0x11, 0x12, … before the frame, and Burst puts the pattern i × 7.
        // In both cases count is the number of bytes.
        if (faulty && (fault.kind == RollFaultKind::Garbage || fault.kind == RollFaultKind::Burst)) {
            for (int i = 0; i < fault.count; ++i)
                prefix.push_back(fault.kind == RollFaultKind::Garbage ? static_cast<std::uint8_t>(0x11 + i)
                                                                      : static_cast<std::uint8_t>(i * 7));
        }
        // A frame sent twice goes out whole twice, back to back.
        const std::size_t again = faulty && fault.kind == RollFaultKind::Repeat ? kFrameLength : 0;
        // The wire time covers the prefix and any repeat as well. Sending begins at the due time
        // or when the line frees, whichever is later.
        const auto wire = WireTime(kFrameLength + prefix.size() + again, m_nBaud);
        const auto begin = std::max(due, m_lineFreeAt);
        FrameLogEntry entry;
        entry.index = index;
        entry.counter = static_cast<int>(index & 0xFF);
        entry.firstSample = index * RecorderSamplesPerFrame(m_wLatched[0] - 5);
        Bytes frame;
        // A frame is dropped only when it is fault-free, busy-line dropping is on, and it would
        // finish after its slot ends.
        if (begin + wire > due + period && !faulty && m_bBusyLineDropsFrames) {
            entry.at = due;  // the line is still busy when its slot ends: the frame is lost
        } else {
            m_lineFreeAt = begin + wire;
            if (faulty && fault.kind == RollFaultKind::Split)
                m_lineFreeAt += std::chrono::milliseconds(fault.gapMs);
            frame = BuildRollFrame(index);
            // The checksum is damaged before the frame is copied, so both copies of a repeated
            // frame carry the bad sum.
            if (faulty && fault.kind == RollFaultKind::BadSum)
                frame[kFrameLength - 2] ^= 0x5A;
            if (again) {
                const Bytes copy = frame;
                frame.insert(frame.end(), copy.begin(), copy.end());
            }
            // The prefix is inserted last, so it comes before both copies.
            frame.insert(frame.begin(), prefix.begin(), prefix.end());
            entry.sent = true;
        }
        ++index;
        if (entry.sent) {
            lock.unlock();
            bool running = true;
            std::size_t first = frame.size();
            // For a Split, the first count bytes (at least one) go out once their own wire time
            // has passed. The rest go out after the full wire time plus gapMs.
            if (faulty && fault.kind == RollFaultKind::Split)
                first = std::min(frame.size(), static_cast<std::size_t>(std::max(fault.count, 1)));
            if (first < frame.size()) {
                // The lock is released during the sleeps. If a sleep returns false, the loop ends
                // and the frame is never logged.
                running = SleepUntil(begin + WireTime(first, m_nBaud));
                if (running)
                    WriteMaster(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(first)));
                running = running && SleepUntil(begin + wire + std::chrono::milliseconds(fault.gapMs));
                frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(first));
            } else {
                // A whole frame is handed over when its last byte would have left the line.
                running = SleepUntil(begin + wire);
            }
            lock.lock();
            if (!running)
                break;
            // A frame begun before the stop finishes on the line.
            WriteMaster(frame);
            // A sent frame is logged at its actual write time, not its due time.
            entry.at = Clock::now();
        }
        m_frameLog.push_back(entry);
        WriteFrameLogLine(entry, t0);
    }
}
