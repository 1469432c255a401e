#pragma once
// The codec's own loop at memory speed: a drive on a virtual line, the line and the program's clock
// in one, and the program that runs the codec on them. Time moves only when the codec waits, so a
// window, a late answer or a silence is judged exactly, however loaded the machine that runs it.
#include "TX/LinkLine.h"
#include "TX/ModbusRTU.h"
#include "TX/SeriesPort.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace vline {

using Bytes = std::vector<BYTE>;
using Time = CLinkLine::Time;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr BYTE kStation = 0xFA;
const Time kStart = Time{} + std::chrono::hours(1);

// How long bytes take on the line at the baud rate (eleven bits a character).
inline microseconds Wire(std::size_t bytes, int baud)
{
    return microseconds(std::uint64_t(bytes) * 11'000'000ull / unsigned(baud));
}

// The frame's CRC, over all but its last two bytes, put right.
inline void PutCrc(Bytes &frame)
{
    const WORD crc = CModbusRTU::CRC16(frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = BYTE(crc & 0xFF);
    frame[frame.size() - 1] = BYTE(crc >> 8);
}

inline Bytes ReadReplyFrame(const std::vector<WORD> &values)
{
    Bytes frame{kStation, 0x23, BYTE(2 * values.size())};
    for (WORD v : values) {
        frame.push_back(BYTE(v >> 8));
        frame.push_back(BYTE(v & 0xFF));
    }
    frame.resize(frame.size() + 2);
    PutCrc(frame);
    return frame;
}

// A drive on a virtual line: answers the reads and single-register writes it gets one at a time,
// in the order they came, each late by a random 0-300 ms and every seventh just past the
// program's window, or a second later when it was starved itself; or, when told, every n-th later
// than any allowance, or each promptly, or none for a while, or one with a relay's copy of the
// reply before it.
class VirtualDrive {
public:
    VirtualDrive(int baud, unsigned seed) : m_baud(baud), m_random(seed) {}

    void Receive(const Bytes &request, Time at)
    {
        const WORD address = WORD((request[2] << 8) | request[3]);
        ++m_count;
        m_log.push_back({at, request});
        if (m_silentFor > 0) {
            --m_silentFor;
            return;
        }
        const Time heard = at + Wire(request.size(), m_baud);
        if (m_copyNext) {
            // A relay that lost the answer repeats the frame it held, as soon as the line turned:
            // whole sooner than any answer to the request could be.
            m_copyNext = false;
            if (!m_lastReply.empty())
                Put(heard + milliseconds(1), m_lastReply);
            return;
        }
        Time start = heard;
        if (m_veryLateEvery && m_count % m_veryLateEvery == 0)
            start += milliseconds(116 + 400 + 50 + m_random() % 300);
        else if (m_prompt)
            start += milliseconds(m_random() % 20);
        else if (m_count % 7 == 0)
            start += milliseconds(116 + 40);
        else
            start += milliseconds(m_random() % 301);
        start += m_lateBy;
        if (m_glitch == Glitch::Late)
            start += m_glitchLate;
        if (m_starveNext) {
            start += std::chrono::seconds(1);
            m_starveNext = false;
        }
        start = std::max({start, m_lineFree, m_stalledUntil});
        Bytes reply;
        if (request[1] == kWrite16) {
            m_written[address] = WORD((request[4] << 8) | request[5]);
            reply.assign(request.begin(), request.begin() + 8);  // the acknowledgement repeats the request
        } else {
            std::vector<WORD> values;
            for (WORD k = 0; k < std::max<WORD>(1, request[5]); ++k)
                values.push_back(m_serve ? m_serve(WORD(address + k)) : Value(WORD(address + k)));
            reply = ReadReplyFrame(values);
        }
        m_lastReply = reply;
        switch (m_glitch) {
        case Glitch::Damaged:
            reply.back() ^= 0x5A;
            break;
        case Glitch::Garbage:
            // Line noise as long as the reply: no frame of any kind.
            for (BYTE &b : reply)
                b = BYTE(m_random() >> 8);
            break;
        case Glitch::WrongByteCount:
            reply[2] ^= 0x06;
            PutCrc(reply);
            break;
        case Glitch::WrongStation:
            reply[0] ^= 0x01;
            PutCrc(reply);
            break;
        case Glitch::WrongFunction:
            reply[1] = reply[1] == 0x23 ? kWrite16 : 0x23;
            PutCrc(reply);
            break;
        case Glitch::None:
        case Glitch::Late:
            break;
        }
        m_glitch = Glitch::None;
        Put(start + Wire(reply.size(), m_baud), reply);
    }
    // The bytes whole on the line by `at`, taken off it.
    Bytes Arrived(Time at)
    {
        Bytes out;
        while (!m_line.empty() && m_line.front().at <= at) {
            out.insert(out.end(), m_line.front().bytes.begin(), m_line.front().bytes.end());
            m_line.pop_front();
        }
        return out;
    }
    // What a register reads before anything was written to it.
    static WORD ValueOf(WORD address) { return WORD(address * 7 + 1); }
    WORD Value(WORD address) const
    {
        const auto w = m_written.find(address);
        return w == m_written.end() ? ValueOf(address) : w->second;
    }
    void StarveNextAnswer() { m_starveNext = true; }
    Time NextArrival() const { return m_line.empty() ? Time::max() : m_line.front().at; }
    void SetVeryLateEvery(int n) { m_veryLateEvery = n; }
    // Every answer well inside the program's window.
    void AnswerPromptly() { m_prompt = true; }
    // The next n requests go unanswered, as when the drive is off.
    void SilenceFor(int n) { m_silentFor = n; }
    // The next request's answer is lost; a copy of the reply before it comes instead, at once.
    void CopyLastReplyNext() { m_copyNext = true; }
    // The next answer comes damaged (its CRC wrong), as noise as long as it, `late` later, or
    // whole but naming another byte count, station or function.
    enum class Glitch { None, Damaged, Garbage, Late, WrongByteCount, WrongStation, WrongFunction };
    void GlitchNext(Glitch glitch, milliseconds late = milliseconds(0))
    {
        m_glitch = glitch;
        m_glitchLate = late;
    }
    // Reads are answered with what `value` gives for the register.
    void ServeReads(std::function<WORD(WORD address)> value) { m_serve = std::move(value); }
    // The drive is held up until `until`: what it is asked meanwhile it answers after that, in
    // turn.
    void StallUntil(Time until) { m_stalledUntil = until; }
    // Every answer from now on this much later besides.
    void LateBy(milliseconds by) { m_lateBy = by; }
    long Requests() const { return m_count; }
    // The requests as they began to go out, oldest first.
    struct Sent {
        Time at;
        Bytes bytes;
    };
    const std::vector<Sent> &Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }

private:
    static constexpr BYTE kWrite16 = 0x26;
    struct Frame {
        Time at;
        Bytes bytes;
    };
    void Put(Time whole, const Bytes &bytes)
    {
        m_lineFree = std::max(m_lineFree, whole);
        m_line.push_back({whole, bytes});
        std::stable_sort(m_line.begin(), m_line.end(), [](const Frame &a, const Frame &b) { return a.at < b.at; });
    }

    int m_baud;
    std::mt19937 m_random;
    int m_count = 0;
    bool m_starveNext = false;
    int m_veryLateEvery = 0;
    int m_silentFor = 0;
    bool m_prompt = false;
    bool m_copyNext = false;
    Time m_stalledUntil{};
    Glitch m_glitch = Glitch::None;
    milliseconds m_glitchLate{0};
    std::function<WORD(WORD)> m_serve;
    milliseconds m_lateBy{0};
    Time m_lineFree{};
    std::deque<Frame> m_line;
    Bytes m_lastReply;
    std::map<WORD, WORD> m_written;
    std::vector<Sent> m_log;
};

// The drive's line and the program's clock in one, for the codec's own loop: time moves only
// when the codec waits on the line or the clock, and at one look (freezeAt, a read of the line)
// the program does not run for a second first, as if stopped between taking the time and looking.
// Input is seen as a port sees it: when the program looks or wakes for it.
class VirtualLine final : public CLinkLine, public CLinkClock {
public:
    using Time = CLinkLine::Time;

    VirtualLine(VirtualDrive &drive, int baud, long freezeAt, bool starveDrive)
        : m_drive(drive), m_baud(baud), m_freezeAt(freezeAt), m_starveDrive(starveDrive)
    {
    }

    bool IsOpen() const override { return !m_gone; }
    unsigned Openings() const override { return 1; }
    // The line takes `n` more requests; at the one after them it is gone (its device pulled): that
    // one is not written, and nothing more is read or waited for.
    void GoneAfterWrites(int n) { m_writesLeft = n; }
    int Baud() const override { return m_baud; }
    DWORD Read(BYTE *pBuffer, DWORD dwMax) override
    {
        if (m_looks++ == m_freezeAt) {
            m_now += std::chrono::seconds(1);
            if (m_starveDrive)
                m_drive.StarveNextAnswer();
        }
        Notice();
        const DWORD n = DWORD(std::min<std::size_t>(dwMax, m_queued.size()));
        std::copy_n(m_queued.begin(), n, pBuffer);
        m_queued.erase(m_queued.begin(), m_queued.begin() + n);
        return n;
    }
    DWORD Write(const BYTE *pBuffer, DWORD dwLength) override
    {
        if (m_writesLeft == 0)
            m_gone = true;
        if (m_gone)
            return 0;
        if (m_writesLeft > 0)
            --m_writesLeft;
        Notice();
        m_purged.insert(m_purged.end(), m_queued.begin(), m_queued.end());
        if (!m_queued.empty())
            m_purgedSeen = m_lastInput;
        m_queued.clear();
        m_drive.Receive(Bytes(pBuffer, pBuffer + dwLength), m_now);
        m_outputEnd = m_now + Wire(dwLength, m_baud);
        return dwLength;
    }
    std::vector<BYTE> TakePurged(Time *pSeenBy) override
    {
        if (pSeenBy)
            *pSeenBy = m_purgedSeen;
        return std::exchange(m_purged, {});
    }
    Time LastInputAt() const override { return m_lastInput; }
    Time QuietFrom() const override
    {
        return std::max(m_lastInput, m_outputEnd) + microseconds(CSeriesPort::SilenceMicros(m_baud));
    }
    void Idle(DWORD dwMs) override
    {
        const Time until = m_now + milliseconds(dwMs);
        while (m_drive.NextArrival() <= until) {
            m_now = std::max(m_now, m_drive.NextArrival());
            Notice();
        }
        m_now = until;
    }
    BOOL WaitForDataUntil(Time until, int) override
    {
        Notice();
        if (!m_queued.empty())
            return TRUE;
        if (m_drive.NextArrival() <= until) {
            m_now = std::max(m_now, m_drive.NextArrival());
            Notice();
            return TRUE;
        }
        m_now = std::max(m_now, until);
        return FALSE;
    }

    Time Now() const override { return m_now; }
    void SleepUntil(Time until) override { m_now = std::max(m_now, until); }

    long Looks() const { return m_looks; }

private:
    void Notice()
    {
        const Bytes bytes = m_drive.Arrived(m_now);
        if (bytes.empty())
            return;
        m_queued.insert(m_queued.end(), bytes.begin(), bytes.end());
        m_lastInput = m_now;
    }

    VirtualDrive &m_drive;
    int m_baud;
    long m_freezeAt;
    bool m_starveDrive;
    Time m_now = kStart;
    long m_looks = 0;
    Bytes m_queued;
    Bytes m_purged;
    Time m_purgedSeen{};
    Time m_lastInput{};
    Time m_outputEnd{};
    int m_writesLeft = -1;  // -1: the line stays
    bool m_gone = false;
};

// The program: the codec itself, on the virtual line and clock.
class FrozenProgram {
public:
    FrozenProgram(VirtualDrive &drive, int baud, long freezeAt, bool starveDrive)
        : m_line(drive, baud, freezeAt, starveDrive)
    {
        m_codec.SetClock(&m_line);
    }

    // The value read, or -1 when the read failed.
    int ReadRegister(WORD address)
    {
        int value = 0;
        return m_codec.ReadRegister(address, &m_line, kStation, &value) ? value : -1;
    }
    long Looks() const { return m_line.Looks(); }
    CModbusRTU &Codec() { return m_codec; }
    VirtualLine &Line() { return m_line; }

private:
    VirtualLine m_line;
    CModbusRTU m_codec;
};

}  // namespace vline
