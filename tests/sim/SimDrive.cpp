/*
 * Simulates a drive on a serial line backed by a pseudo-terminal, so a master program can open
 * SlavePath() and talk to it like real hardware. Start opens the terminal pair and launches the
 * serving thread, which reads request bytes from the master side, cuts them into frames, logs
 * every one, and queues those addressed to this station. Handle then builds each reply from
 * registers, hooks or block memory, optionally distorts it through an injected fault, and writes
 * it back timed to the line's byte rate. Registers, hooks, faults, the request log and the line's
 * busy time are shared with test code under m_mx, while the receive buffer and queue belong to the
 * serving thread. Stop must run before destruction; it wakes and joins both threads and closes
 * every descriptor.
 */
#include "SimDrive.h"

#include "database/DefaultRegisters.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <termios.h>
#include <unistd.h>

namespace {

// Function codes as they appear in byte 1 of a frame; TakeFrames treats kFuncWrite32 as the only
// variable-length request.
constexpr std::uint8_t kFuncRead = 0x23;
constexpr std::uint8_t kFuncWrite = 0x26;
constexpr std::uint8_t kFuncWrite32 = 0x20;
// Byte 2 of a block request must carry kBlockSubCode, otherwise BuildReply answers with an
// illegal-function block error.
constexpr std::uint8_t kBlockSubCode = 0xAD;
constexpr std::uint8_t kBlockErrorMark = 0xFB;
// BuildReply pads or trims a block reply to this length, and its last two bytes then hold the byte
// sum written by PutBlockSum.
constexpr std::size_t kBlockReplyLength = 137;
// A non-zero value here means 32-bit values are stored low word first; SetRegister32 and
// GetRegister32 both consult it.
constexpr std::uint16_t kWordOrderRegister = 0x8006;

// The master's reply time-outs; a late reply comes after them.
constexpr int kRegisterTimeoutMs = 100;
// Block reads get a flat patience in MasterPatience, independent of baud rate and request size.
constexpr int kBlockTimeoutMs = 200;
// How far past the master's patience a deliberately late reply lands, so it is certain to miss the
// window.
constexpr int kLateBeyondPatienceMs = 40;

// Bytes left over from a broken request are dropped when the line was quiet this long.
constexpr auto kResyncGap = std::chrono::milliseconds(20);
// A line mark (MarkLine): a frame of a station and function no drive uses, carrying its number.
constexpr std::uint8_t kMarkStation = 0xFF;
// With two header bytes, four mark bytes and two CRC bytes a mark frame is 8 bytes, the same
// default length TakeFrames assumes, so it is cut out like any fixed request.
constexpr std::uint8_t kMarkFunction = 0x7E;

// Reads a big-endian 16-bit word from two bytes.
std::uint16_t Word(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Appends a word high byte first, the order Word reads back.
void PushWord(std::vector<std::uint8_t> &out, std::uint16_t w)
{
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
}

// Appends the CRC low byte first; a frame closed this way gives Crc16 of zero over all its bytes,
// which is how TakeFrames and the mark check validate a frame.
void PushCrc(std::vector<std::uint8_t> &out)
{
    const std::uint16_t crc = SimDrive::Crc16(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Sums every byte except the last two and stores the 16-bit sum little-endian in those two; the
// reply must already have its final length.
void PutBlockSum(std::vector<std::uint8_t> &reply)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < reply.size(); ++i)
        sum += reply[i];
    reply[reply.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    reply[reply.size() - 1] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
}

// Registers that only report: writes are acknowledged and change nothing.
constexpr std::uint16_t kReportOnly[] = {0x092B, 0x0931, 0x8901, 0x8970, 0x8971, 0x897A,
                                         0x897B, 0x897C, 0x897D, 0x9104, 0x9105, 0x9106,
                                         0x9107};

}

// Sixty-four zeroed blocks, so block indices 0 to 63 are valid until SetBlockMemory changes the
// size.
SimDrive::SimDrive()
{
    SeedDefaults();
    m_blockMemory.assign(64 * kBlockSize, 0);
}

SimDrive::~SimDrive()
{
    // Threads are joined first so that neither is still writing to a log file when it is closed.
    Stop();
    if (m_frameLogFile)
        std::fclose(m_frameLogFile);
    if (m_requestLogFile)
        std::fclose(m_requestLogFile);
}

// Reflected CRC-16 with polynomial 0xA001, start value 0xFFFF and no final inversion; an empty
// input returns 0xFFFF.
std::uint16_t SimDrive::Crc16(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

namespace {
// A drive thread woken this much past its time has been starved by the machine: what it sends
// is late by its own fault, not by the master's.
constexpr auto kLateWake = std::chrono::milliseconds(20);
// Shared by every drive in the process, so a test reads one total for all simulated drives.
std::atomic<int> s_lateWakes{0};
// Set on each drive's serving thread.
thread_local bool t_serving = false;
}  // namespace

int SimDrive::LateWakes()
{
    return s_lateWakes.load(std::memory_order_relaxed);
}

// Plain C name for the late-wake count, so it can be looked up without C++ name mangling.
extern "C" int KorvaneSimLateWakes()
{
    return SimDrive::LateWakes();
}

// Counts 11 bit times per byte. Example: 8 bytes at 9600 baud give 8 × 11,000,000 / 9600 = 9166
// µs. A baud of zero or less yields no delay.
std::chrono::microseconds SimDrive::WireTime(std::size_t bytes, int baud)
{
    if (baud <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(static_cast<long long>(bytes) * 11'000'000LL / baud);
}

// Models how long the master waits for an answer. Example: an 8-byte register request at 9600 baud
// gives 88000 / 9600 = 9 ms of line time, plus a 32 ms margin, plus 100 ms, for 141 ms. Unlisted
// rates use a 20 ms margin.
std::chrono::microseconds SimDrive::MasterPatience(std::uint8_t function,
                                                   std::size_t requestBytes, int baud)
{
    if (function == kFuncBlock)
        return std::chrono::milliseconds(kBlockTimeoutMs);
    // The master sleeps the request's line time plus a margin before it starts waiting.
    int margin = 20;
    switch (baud) {
    case 2400: margin = 80; break;
    case 4800: margin = 48; break;
    case 9600: margin = 32; break;
    case 19200: case 38400: case 57600: case 115200: margin = 16; break;
    default: break;
    }
    const long long frameMs = baud > 0 ? static_cast<long long>(requestBytes) * 11000 / baud : 0;
    return std::chrono::milliseconds(frameMs + margin + kRegisterTimeoutMs);
}

// These identity and control values also serve SeedFromDefaultDatabase as the set of addresses a
// database load must leave untouched.
std::map<std::uint16_t, std::uint16_t> SimDrive::DefaultRegisters()
{
    return {
        {0x0806, 0x0000},  // emergency-stop latch released
        {0x0807, 0x0041},  // jog off
        {0x080C, 0x0041},  // inertia run off
        {0x092B, 0x0001},  // ready
        {0x0931, 0x0000},  // no alarm
        {0x8006, 0x0000},  // 32-bit values: high word first
        {0x8901, 0x1000},  // may be jogged
        {0x8958, 16000},   // recorder: sampling frequency in Hz
        {0x8959, 0x0000}, {0x895A, 0x0000}, {0x895B, 0x0000}, {0x895C, 0x0000},
        {0x895D, 0x0000}, {0x895E, 0x0000}, {0x895F, 0x0000}, {0x8960, 0x0000},
        {0x8961, 0x0000}, {0x8962, 0x0000},  // recorder set-up; 0x8962 also ring position P
        {0x8963, 0x0000},  // recorder command / link handshake
        {0x8965, 0x0000},  // recorder ring position T
        {0x8970, 0x4452},  // model "DR"
        {0x8971, 0x5631},  // model "V1"
        {0x8972, 0x0000}, {0x8973, 0x0000}, {0x8974, 0x0000}, {0x8975, 0x0000},
        {0x897A, 0x0012},  // serial number 12345600789abc
        {0x897B, 0x3456},
        {0x897C, 0x0078},
        {0x897D, 0x9ABC},
        {0x9104, 0x0101},  // link word / MCU standard version
        {0x9105, 0x0000}, {0x9106, 0x0000}, {0x9107, 0x0000},
    };
}

// Report-only registers get a write hook that returns exception 0, so the write is acknowledged,
// but the hook replaces the store and the value stays as seeded.
void SimDrive::SeedDefaults()
{
    std::lock_guard lock(m_mx);
    for (const auto &[address, value] : DefaultRegisters())
        m_registers[address] = value;
    for (std::uint16_t address : kReportOnly)
        m_writeHooks[address] = [](std::uint16_t, std::uint16_t) -> std::uint16_t { return 0; };
    InstallRecorderHooks();
    InstallAnalysisHooks();
}

// Returns true at once if already running. On success, both threads run and SlavePath names the
// device to open.
bool SimDrive::Start()
{
    {
        std::lock_guard lock(m_mx);
        if (m_bRunning)
            return true;
    }
    // A drive whose device vanished has ended its thread but still holds it and its wake pipe.
    Stop();
    std::lock_guard lock(m_mx);
    // The drive keeps the master side; the master program opens the slave path.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return false;
    char name[PATH_MAX] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        CloseLine();
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Holding the slave open lets the drive set raw mode and write marks into its own input behind
    // the client's bytes.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_slave < 0) {
        CloseLine();
        return false;
    }
    // A raw line from the start: no echo of requests, no line editing.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    // The wake pipe lets Stop break the serving thread out of poll or ppoll at once instead of
    // waiting out a slice.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        CloseLine();
        return false;
    }
    m_strSlavePath = name;
    // A new run starts with no partial frame or pending request left over from a previous one.
    m_rx.clear();
    m_queue.clear();
    m_bStop = false;
    m_bRunning = true;
    m_thread = std::thread([this] { Serve(); });
    m_streamThread = std::thread([this] { Stream(); });
    return true;
}

// Calling it again finds nothing to join and every descriptor already at -1.
void SimDrive::Stop()
{
    {
        std::lock_guard lock(m_mx);
        m_bStop = true;
        m_recWake.notify_all();
        // One byte in the wake pipe makes poll in Serve or ppoll in SleepUntil return, so a thread
        // in a long reply wait also ends promptly.
        if (m_wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] const ssize_t r = ::write(m_wake[1], &c, 1);
        }
    }
    // The joins happen outside the lock because both threads take m_mx themselves.
    if (m_thread.joinable())
        m_thread.join();
    if (m_streamThread.joinable())
        m_streamThread.join();
    std::lock_guard lock(m_mx);
    CloseLine();
    for (int &fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Also used by the DeviceGone fault: closing both ends makes the device vanish for the master
// program while m_bStop stays false.
void SimDrive::CloseLine()
{
    std::lock_guard lock(m_mx);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = -1;
    m_master = -1;
    m_bRunning = false;
    // Recorder mode 2 does not survive a closed line, and waiters on m_recWake are woken to see
    // the change.
    if (m_nRecMode == 2)
        m_nRecMode = 0;
    m_recWake.notify_all();
}

bool SimDrive::IsRunning() const
{
    std::lock_guard lock(m_mx);
    return m_bRunning;
}

// Writes a numbered mark into the slave side, where it queues behind every byte the client wrote
// before it. Once Serve reads the mark, all earlier requests have been taken in. Marks count from
// 1, so 0 means the line was closed or the write failed.
long long SimDrive::MarkLine()
{
    std::lock_guard lock(m_mx);
    if (m_slave < 0)
        return 0;
    const long long mark = ++m_nMarksSent;
    std::vector<std::uint8_t> frame{kMarkStation, kMarkFunction};
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<std::uint8_t>((mark >> shift) & 0xFF));
    PushCrc(frame);
    std::size_t done = 0;
    // Retries partial writes and EINTR, and waits up to 100 ms per round while the line is full.
    while (done < frame.size()) {
        const ssize_t r = ::write(m_slave, frame.data() + done, frame.size() - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EAGAIN) {
            pollfd p{m_slave, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(r < 0 && errno == EINTR)) {
            return 0;
        }
    }
    return mark;
}

// m_nMarkTaken is raised by TakeFrames when a mark frame is read; a mark of 0 never counts as
// taken.
bool SimDrive::LineTakenIn(long long mark) const
{
    return mark > 0 && m_nMarkTaken.load() >= mark;
}

std::string SimDrive::SlavePath() const
{
    std::lock_guard lock(m_mx);
    return m_strSlavePath;
}

void SimDrive::SetBaud(int nBaud)
{
    std::lock_guard lock(m_mx);
    m_nBaud = nBaud;
}

int SimDrive::Baud() const
{
    std::lock_guard lock(m_mx);
    return m_nBaud;
}

void SimDrive::SetStation(std::uint8_t byStation)
{
    std::lock_guard lock(m_mx);
    m_byStation = byStation;
}

std::uint8_t SimDrive::Station() const
{
    std::lock_guard lock(m_mx);
    return m_byStation;
}

void SimDrive::SetErrorForm(ErrorForm form)
{
    std::lock_guard lock(m_mx);
    m_errorForm = form;
}

void SimDrive::SetRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(m_mx);
    m_registers[address] = value;
}

// An absent register reads as 0 here, whereas a read over the line gets kExUnknownRegister.
std::uint16_t SimDrive::GetRegister(std::uint16_t address) const
{
    std::lock_guard lock(m_mx);
    const auto it = m_registers.find(address);
    return it == m_registers.end() ? 0 : it->second;
}

std::vector<std::uint16_t> SimDrive::RegisterAddresses() const
{
    std::lock_guard lock(m_mx);
    std::vector<std::uint16_t> addresses;
    addresses.reserve(m_registers.size());
    for (const auto &entry : m_registers)
        addresses.push_back(entry.first);
    return addresses;
}

bool SimDrive::HasRegister(std::uint16_t address) const
{
    std::lock_guard lock(m_mx);
    return m_registers.count(address) != 0;
}

void SimDrive::RemoveRegister(std::uint16_t address)
{
    std::lock_guard lock(m_mx);
    m_registers.erase(address);
}

// Example: 0x12345678 with word order 0 stores 0x1234 at address and 0x5678 at address + 1; with a
// non-zero order, the two words swap. Address 0xFFFF wraps its second word to 0x0000.
void SimDrive::SetRegister32(std::uint16_t address, std::uint32_t value)
{
    std::lock_guard lock(m_mx);
    const auto high = static_cast<std::uint16_t>(value >> 16);
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    const bool lowFirst = GetRegister(kWordOrderRegister) != 0;
    m_registers[address] = lowFirst ? low : high;
    m_registers[static_cast<std::uint16_t>(address + 1)] = lowFirst ? high : low;
}

// Reassembles the two words with the same word-order rule SetRegister32 uses, so a value written
// by one reads back unchanged through the other.
std::uint32_t SimDrive::GetRegister32(std::uint16_t address) const
{
    std::lock_guard lock(m_mx);
    const std::uint32_t first = GetRegister(address);
    const std::uint32_t second = GetRegister(static_cast<std::uint16_t>(address + 1));
    return GetRegister(kWordOrderRegister) != 0 ? (second << 16) | first : (first << 16) | second;
}

// Adds or overwrites the given registers; registers not named keep their values.
void SimDrive::Seed(const std::map<std::uint16_t, std::uint16_t> &registers)
{
    std::lock_guard lock(m_mx);
    for (const auto &[address, value] : registers)
        m_registers[address] = value;
}

// An empty hook removes the hook. A hook takes precedence over the stored register in ReadLocked
// and runs under m_mx.
void SimDrive::SetReadHook(std::uint16_t address, ReadHook hook)
{
    std::lock_guard lock(m_mx);
    if (hook)
        m_readHooks[address] = std::move(hook);
    else
        m_readHooks.erase(address);
}

void SimDrive::SetWriteHook(std::uint16_t address, WriteHook hook)
{
    std::lock_guard lock(m_mx);
    if (hook)
        m_writeHooks[address] = std::move(hook);
    else
        m_writeHooks.erase(address);
}

// The vector's size decides which block indices BuildReply accepts.
void SimDrive::SetBlockMemory(std::vector<std::uint8_t> memory)
{
    std::lock_guard lock(m_mx);
    m_blockMemory = std::move(memory);
}

// An empty path turns the log off and counts as success; only a failed open returns false.
bool SimDrive::SetRequestLogFile(const std::string &path)
{
    std::lock_guard lock(m_mx);
    if (m_requestLogFile)
        std::fclose(m_requestLogFile);
    m_requestLogFile = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    return path.empty() || m_requestLogFile != nullptr;
}

// Faults are matched in injection order by TakeFault.
void SimDrive::InjectFault(const Fault &fault)
{
    std::lock_guard lock(m_mx);
    m_faults.push_back(fault);
    // A reply held anew waits for its own release, not for one given to an earlier hold.
    if (fault.held)
        ++m_nHoldsInjected;
}

void SimDrive::ClearFaults()
{
    std::lock_guard lock(m_mx);
    m_faults.clear();
    m_blockFaults.clear();
    m_rollFaults.clear();
}

// Releases every hold injected so far, since a held reply waits while m_nHoldsReleased is below
// its own hold number.
void SimDrive::ReleaseHeldReply()
{
    m_nHoldsReleased = m_nHoldsInjected.load();
}

// Sends bytes straight to the master program, unpaced and not recorded as a reply.
void SimDrive::SendRaw(const std::vector<std::uint8_t> &bytes)
{
    WriteMaster(bytes);
}

bool SimDrive::LineSettings(struct termios &settings) const
{
    std::lock_guard lock(m_mx);
    return m_slave >= 0 && ::tcgetattr(m_slave, &settings) == 0;
}

std::vector<SimDrive::Request> SimDrive::Requests() const
{
    std::lock_guard lock(m_mx);
    return m_requests;
}

// Skipped on the serving thread, which would wait on its own intake, and when nothing is serving.
void SimDrive::ClearRequests()
{
    // A request written before the clear but not yet read (this drive's thread held up on a
    // busy machine) would be logged after it, as if it had come later: the clear waits until
    // the line behind it has been taken in. Bounded, for a line whose bytes are out of step.
    if (std::this_thread::get_id() != m_thread.get_id() && m_bServing) {
        const long long mark = MarkLine();
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (mark > 0 && !LineTakenIn(mark) && m_bServing && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::lock_guard lock(m_mx);
    m_requests.clear();
    // Later serials are offset by this count, so MarkReplied still finds a request's slot in the
    // shortened list.
    m_nRequestsCleared = m_nRequestsLogged;
}

// Stores the reply for CopyOfLastReply and stamps the request in hand. If that request was cleared
// meanwhile, its index falls outside the list and no stamp is made.
void SimDrive::MarkReplied(Clock::time_point lastWrite, const Bytes &reply)
{
    std::lock_guard lock(m_mx);
    m_lastReply = reply;
    const long long index = m_nHandling - m_nRequestsCleared;
    if (index >= 0 && index < static_cast<long long>(m_requests.size()))
        m_requests[static_cast<std::size_t>(index)].repliedAt = lastWrite;
    // The reply's last byte, so that the silence before the next request can be read off the log.
    LogFrameLocked("reply", lastWrite, reply);
}

// Caller holds m_mx. Each line reads as kind, "mono_us", the time in microseconds since Clock's
// epoch, then the bytes in hex; flushing after every line makes it readable from another process
// at once.
void SimDrive::LogFrameLocked(const char *kind, Clock::time_point at, const Bytes &bytes)
{
    if (!m_requestLogFile)
        return;
    std::fprintf(m_requestLogFile, "%s mono_us %lld ", kind,
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count()));
    for (std::uint8_t b : bytes)
        std::fprintf(m_requestLogFile, "%02X", b);
    std::fputc('\n', m_requestLogFile);
    std::fflush(m_requestLogFile);
}

// Time from each answered request's last reply byte to the next request's arrival; unanswered
// requests are skipped, and the result is microseconds::max() when no pair qualifies.
std::chrono::microseconds SimDrive::ShortestReplyGap(const std::vector<Request> &requests)
{
    auto shortest = std::chrono::microseconds::max();
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const auto replied = requests[i - 1].repliedAt;
        if (replied == Clock::time_point{})
            continue;
        shortest = std::min(shortest,
                            std::chrono::duration_cast<std::chrono::microseconds>(requests[i].at - replied));
    }
    return shortest;
}

// Unlike ShortestReplyGap, an unanswered request counts too, with its end estimated as arrival
// plus its own wire time at the given baud.
std::chrono::microseconds SimDrive::ShortestSilence(const std::vector<Request> &requests, int baud)
{
    auto shortest = std::chrono::microseconds::max();
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const Request &previous = requests[i - 1];
        const auto lastByte = previous.repliedAt != Clock::time_point{}
                                  ? previous.repliedAt
                                  : previous.at + WireTime(previous.bytes.size(), baud);
        shortest = std::min(shortest,
                            std::chrono::duration_cast<std::chrono::microseconds>(requests[i].at - lastByte));
    }
    return shortest;
}

// Same silences as ShortestSilence, but kept whole and split by whether the preceding request was
// answered.
SimDrive::Silences SimDrive::SilencesBefore(const std::vector<Request> &requests, int baud)
{
    Silences out;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const Request &previous = requests[i - 1];
        const bool replied = previous.repliedAt != Clock::time_point{};
        const auto lastByte = replied ? previous.repliedAt : previous.at + WireTime(previous.bytes.size(), baud);
        (replied ? out.afterReply : out.afterUnanswered)
            .push_back(std::chrono::duration_cast<std::chrono::microseconds>(requests[i].at - lastByte));
    }
    return out;
}

// Returns the time just before the last write call, which callers take as the moment the final
// byte went out. With the master closed, nothing is written and the current time is returned.
SimDrive::Clock::time_point SimDrive::WriteMaster(const Bytes &bytes)
{
    std::lock_guard lock(m_mx);
    std::size_t done = 0;
    Clock::time_point lastWrite = Clock::now();
    while (m_master >= 0 && done < bytes.size()) {
        lastWrite = Clock::now();
        const ssize_t r = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                return lastWrite;  // nobody reads: the bytes are lost, as on a real line
        } else if (!(r < 0 && errno == EINTR)) {
            return lastWrite;
        }
    }
    return lastWrite;
}

// Returns false when stopping or woken through the pipe, and true once the time is reached; a wake
// more than kLateWake past the target is counted as a starved thread.
bool SimDrive::SleepUntil(Clock::time_point when)
{
    // The serving thread keeps reading the line while it waits: a request sent meanwhile is on
    // the line all the same, and is answered after the one in hand.
    bool watchLine = t_serving;
    for (;;) {
        if (m_bStop)
            return false;
        const auto now = Clock::now();
        if (now >= when) {
            if (now - when > kLateWake)
                s_lateWakes.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(when - now);
        timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                    static_cast<long>(left.count() % 1'000'000'000)};
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {watchLine ? m_master : -1, POLLIN, 0}};
        // A timeout or an error just loops back to recheck the stop flag and the clock.
        if (::ppoll(p, 2, &ts, nullptr) <= 0)
            continue;
        if (p[0].revents != 0)
            return false;  // woken: stop
        if (p[1].revents & POLLIN)
            Intake();
        else if (p[1].revents != 0)
            watchLine = false;  // no reader on the line: nothing to take in for now
    }
}

// Runs until stopped, a poll error occurs, or Handle reports the device gone.
void SimDrive::Serve()
{
    t_serving = true;
    m_bServing = true;
    // Clears m_bServing on every way out of the loop, which ClearRequests relies on to stop
    // waiting.
    struct Ended {
        std::atomic<bool> &serving;
        ~Ended() { serving = false; }
    } ended{m_bServing};
    // The wait is cut into short slices only to notice a starved thread: when the machine
    // wakes it much later than asked, a request that came meanwhile was read just as late.
    constexpr int kSliceMs = 10;
    for (;;) {
        if (m_bStop)
            break;
        // Requests taken in during an earlier reply's waits are handled first and in arrival
        // order, before any new poll.
        if (!m_queue.empty()) {
            Queued next = std::move(m_queue.front());
            m_queue.pop_front();
            if (!Handle(next))
                break;
            continue;
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const auto asked = Clock::now();
        const int r = ::poll(fds, 2, kSliceMs);
        if (m_bStop)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (r == 0) {
            // A timeout that returns much later than the 10 ms slice means the thread was starved.
            if (Clock::now() - asked > std::chrono::milliseconds(kSliceMs) + kLateWake)
                s_lateWakes.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            Intake();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The line has no reader at the moment; wait for one without spinning.
            if (!SleepUntil(Clock::now() + std::chrono::milliseconds(10)))
                break;
        }
    }
}

// Reads up to 4096 bytes at a time; a partial frame older than kResyncGap is dropped first.
// Example: five bytes of a broken request followed by new bytes 30 ms later leave only the new
// bytes.
void SimDrive::Intake()
{
    std::uint8_t buf[4096];
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n <= 0)
        return;
    const auto now = Clock::now();
    if (!m_rx.empty() && now - m_lastRx > kResyncGap)
        m_rx.clear();
    m_rx.insert(m_rx.end(), buf, buf + n);
    m_lastRx = now;
    TakeFrames(now);
}

// Cuts frames off the front of m_rx. Every frame is 8 bytes except kFuncWrite32, whose length is 9
// plus the byte count in byte 6; a count of 4 gives 13 bytes.
void SimDrive::TakeFrames(Clock::time_point received)
{
    while (m_rx.size() >= 2) {
        std::size_t length = 8;
        if (m_rx[1] == kFuncWrite32) {
            if (m_rx.size() < 7)
                break;
            length = 9 + m_rx[6];
        }
        if (m_rx.size() < length)
            break;
        Bytes frame(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(length));
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(length));
        // A mark is recognised by station, function and a valid CRC, and is never logged or
        // answered.
        if (frame[0] == kMarkStation && frame[1] == kMarkFunction && Crc16(frame.data(), frame.size()) == 0) {
            m_nMarkTaken = (static_cast<long long>(frame[2]) << 24) | (frame[3] << 16) | (frame[4] << 8) | frame[5];
            continue;
        }
        std::uint8_t station;
        long long serial;
        {
            std::lock_guard lock(m_mx);
            // Every frame is logged and numbered before its checks, so a corrupt request or one
            // for another station still appears in Requests().
            m_requests.push_back({frame, received, {}});
            serial = m_nRequestsLogged++;
            LogFrameLocked("request", received, frame);
            station = m_byStation;
            // Block requests go to the frame log too: a program in another process times a
            // single shot from the first of them.
            if (m_frameLogFile && frame[1] == kFuncBlock) {
                std::fprintf(m_frameLogFile, "block %d mono_us %lld\n", (frame[2] << 8) | frame[3],
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                        received.time_since_epoch()).count()));
                std::fflush(m_frameLogFile);
            }
        }
        if (Crc16(frame.data(), frame.size()) != 0) {
            // A CRC failure also discards everything buffered after it, since frame boundaries can
            // no longer be trusted.
            m_rx.clear();  // out of step: start afresh with the next request
            continue;
        }
        // Frames for other stations are dropped silently, as a drive on a shared line would do.
        if (frame[0] != station)
            continue;
        m_queue.push_back({std::move(frame), received, serial});
    }
}

// Finds the first injected fault that matches the frame. A function or address of -1 is a
// wildcard, and a value matches only single-register writes carrying exactly that value. A
// non-persistent fault is removed once used.
bool SimDrive::TakeFault(const Bytes &frame, Fault &fault)
{
    const std::uint8_t function = frame[1];
    // Register requests carry their address in bytes 2 and 3; block reads have none.
    const int address = function != kFuncBlock && frame.size() >= 4 ? (frame[2] << 8) | frame[3] : -1;
    std::lock_guard lock(m_mx);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->function >= 0 && it->function != function)
            continue;
        if (it->address >= 0 && it->address != address)
            continue;
        if (it->value >= 0 && (function != 0x26 || frame.size() < 6 || ((frame[4] << 8) | frame[5]) != it->value))
            continue;
        fault = *it;
        if (!it->persistent)
            m_faults.erase(it);
        return true;
    }
    return false;
}

namespace {

// The reply as the drive means it, with a byte changed and its check made to match again.
void Recheck(std::vector<std::uint8_t> &reply, bool block)
{
    // Full-length block replies are re-summed; anything else of at least two bytes gets its last
    // two bytes replaced by a fresh CRC.
    if (block && reply.size() == kBlockReplyLength) {
        PutBlockSum(reply);
    } else if (reply.size() >= 2) {
        reply.resize(reply.size() - 2);
        PushCrc(reply);
    }
}

}

// Answers one queued request. Returns false only when the device is made to vanish or a wait is
// cut short by Stop, which ends Serve.
bool SimDrive::Handle(const Queued &request)
{
    const Bytes &frame = request.frame;
    const Clock::time_point received = request.received;
    // Records which serial is in hand, so MarkReplied can stamp the right log entry.
    m_nHandling = request.serial;
    const std::uint8_t function = frame[1];
    const bool block = function == kFuncBlock;
    Fault fault;
    bool faulty = false;
    if (block) {
        // Faults placed on one block index come first.
        std::lock_guard lock(m_mx);
        const auto it = m_blockFaults.find(static_cast<std::size_t>(frame[3] | (frame[4] << 8)));
        if (it != m_blockFaults.end()) {
            fault = it->second;
            faulty = true;
            if (!fault.persistent)
                m_blockFaults.erase(it);
        }
    }
    if (!faulty)
        faulty = TakeFault(frame, fault);
    // The hold a held reply waits for the release of: the last one injected.
    const unsigned hold = m_nHoldsInjected.load();
    if (faulty && fault.kind == FaultKind::DeviceGone) {
        CloseLine();
        return false;
    }
    // No reply at all and no reply stamp, so the request stays unanswered in the log.
    if (faulty && fault.kind == FaultKind::Silence)
        return true;
    if (faulty && fault.kind == FaultKind::CopyOfLastReply) {
        Bytes copy;
        {
            std::lock_guard lock(m_mx);
            copy = m_lastReply;
        }
        // The relay sends it as soon as the line has turned, not paced like a drive's answer.
        if (!copy.empty())
            WriteMaster(copy);
        return true;
    }

    Bytes reply;
    int baud;
    Clock::time_point lineFree;
    Clock::duration lateBy{};
    {
        std::lock_guard lock(m_mx);
        // A refused request is not carried out: the drive answers with its error and changes nothing.
        if (!(faulty && fault.kind == FaultKind::ErrorReply))
            reply = BuildReply(frame);
        baud = m_nBaud;
        lineFree = m_lineFreeAt;
        lateBy = NextLateness(function, frame.size());
    }
    // A reply waits for whatever the line still carries (a roll frame, an earlier reply).
    auto start = std::max(received + WireTime(frame.size(), baud) + lateBy, lineFree);
    if (faulty) {
        switch (fault.kind) {
        case FaultKind::BadChecksum:
            // Flips the low sum byte of a block reply, otherwise the CRC's last byte.
            if (block && reply.size() == kBlockReplyLength)
                reply[kBlockReplyLength - 2] ^= 0x5A;
            else if (!reply.empty())
                reply.back() ^= 0x5A;
            break;
        case FaultKind::BadHeader:
            // Only the fixed header byte is damaged; re-summing keeps the checksum valid, so the
            // header alone is wrong.
            if (block && reply.size() == kBlockReplyLength) {
                reply[3] ^= 0xFF;
                PutBlockSum(reply);
            }
            break;
        case FaultKind::ShortReply:
            // Drops shortBy bytes from the end, clamped to the reply's size; removing all of them
            // leaves no reply at all.
            reply.resize(reply.size() - std::min(reply.size(),
                                                 static_cast<std::size_t>(std::max(fault.shortBy, 0))));
            break;
        case FaultKind::WrongByteCount:
            // Reads name their data's length in byte 2, two-register writes their count in 4-5.
            if (function == kFuncRead && reply.size() >= 5 && !(reply[1] & 0x80) && reply[2] != 0x80)
                reply[2] ^= 0x06;
            else if (function == kFuncWrite32 && reply.size() == 8 && !(reply[1] & 0x80))
                reply[5] ^= 0x06;
            Recheck(reply, block);
            break;
        case FaultKind::WrongStation:
            if (!reply.empty())
                reply[0] ^= 0x01;
            Recheck(reply, block);
            break;
        case FaultKind::WrongFunction:
            // Swaps read and write codes while keeping bit 7; any other function becomes
            // kFuncRead.
            if (reply.size() >= 2)
                reply[1] = static_cast<std::uint8_t>((reply[1] & 0x80) |
                                                     ((reply[1] & 0x7F) == kFuncRead ? kFuncWrite : kFuncRead));
            Recheck(reply, block);
            break;
        case FaultKind::Garbage: {
            // Line noise as long as the reply: no frame of any kind.
            std::uint32_t x = static_cast<std::uint32_t>(request.serial) * 2654435761u + 12345u;
            for (std::uint8_t &b : reply) {
                x = x * 1103515245u + 12345u;
                b = static_cast<std::uint8_t>(x >> 16);
            }
            // Keeps the first byte from matching this station, so the noise can never begin like a
            // reply.
            if (!reply.empty() && reply[0] == m_byStation)
                reply[0] ^= 0x80;
            break;
        }
        case FaultKind::ErrorReply:
            reply = block ? BlockErrorReply(frame, fault.errorCode)
                          : ErrorReply(function, fault.errorCode,
                                       function == kFuncWrite ? ErrorForm::Bit7 : fault.form);
            break;
        case FaultKind::RawReply:
            reply = fault.raw;
            if (fault.appendCrc)
                PushCrc(reply);
            break;
        case FaultKind::ExtraReply: {
            // Both frames in one burst, as an adapter hands over frames that came close together.
            Bytes extra = fault.raw.empty() ? reply : fault.raw;
            if (!fault.raw.empty() && fault.appendCrc)
                PushCrc(extra);
            reply.insert(fault.extraFirst ? reply.begin() : reply.end(), extra.begin(), extra.end());
            break;
        }
        case FaultKind::DamagedThenStray: {
            if (!reply.empty())
                reply.back() ^= 0x5A;
            Bytes stray = fault.raw;
            if (fault.appendCrc)
                PushCrc(stray);
            reply.insert(reply.end(), stray.begin(), stray.end());
            break;
        }
        case FaultKind::LateReply:
            // The late time is measured from arrival and ignores lineFree. Example: an 8-byte read
            // at 9600 baud with no delay given goes out 141 + 40 = 181 ms after arrival.
            start = received + (fault.delayMs > 0
                                    ? std::chrono::microseconds(fault.delayMs * 1000LL)
                                    : MasterPatience(function, frame.size(), baud) +
                                          std::chrono::milliseconds(kLateBeyondPatienceMs));
            break;
        default:
            break;
        }
    }
    if (reply.empty())
        return true;
    const bool straySpaced = faulty && fault.kind == FaultKind::DamagedThenStray && fault.gapMs > 0;
    if ((faulty && fault.kind == FaultKind::SplitReply) || straySpaced) {
        const std::size_t strayBytes = fault.raw.size() + (fault.appendCrc ? 2 : 0);
        // A spaced stray is split where the stray bytes begin; otherwise the split falls at
        // splitAt, or at half the reply when splitAt is zero.
        const std::size_t first =
            straySpaced ? reply.size() - std::min(reply.size(), strayBytes)
                        : std::min(reply.size(), fault.splitAt > 0 ? static_cast<std::size_t>(fault.splitAt)
                                                                   : reply.size() / 2);
        // Each part is written when its bytes would have finished on a real line, with gapMs of
        // silence between them; this path does not reserve the line in m_lineFreeAt.
        const auto firstEnd = start + WireTime(first, baud);
        if (!SleepUntil(firstEnd))
            return false;
        WriteMaster(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(first)));
        const auto restEnd = firstEnd + std::chrono::milliseconds(fault.gapMs) +
                             WireTime(reply.size() - first, baud);
        if (!SleepUntil(restEnd))
            return false;
        MarkReplied(WriteMaster(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(first), reply.end())), reply);
        return true;
    }
    // A late reply keeps the line only from when it begins: a roll's frames go on meanwhile.
    if (faulty && fault.kind == FaultKind::LateReply && !SleepUntil(start))
        return false;
    // A held one waits for the test, reading the line meanwhile as every wait of the drive does.
    while (faulty && fault.kind == FaultKind::LateReply && fault.held && m_nHoldsReleased < hold) {
        // Waits in 5 ms slices, so bytes keep being taken in; start follows the clock, and the
        // reply's wire time is counted from the release.
        if (!SleepUntil(Clock::now() + std::chrono::milliseconds(5)))
            return false;
        start = Clock::now();
    }
    {
        std::lock_guard lock(m_mx);
        // Reserves the line until this reply ends, so the next reply cannot overlap it.
        start = std::max(start, m_lineFreeAt);
        m_lineFreeAt = start + WireTime(reply.size(), baud);
    }
    // The whole reply is written at once at the time its last byte would leave a real line.
    if (!SleepUntil(start + WireTime(reply.size(), baud)))
        return false;
    MarkReplied(WriteMaster(reply), reply);
    return true;
}

// Caller holds m_mx. With both settings off, there is no lateness. Every pastWindowEvery-th call
// lands 40 ms past patience, with the request's wire time subtracted because Handle adds it back.
// Otherwise a value from minMs to maxMs is drawn; for example, 5 and 15 give random % 11 + 5.
SimDrive::Clock::duration SimDrive::NextLateness(std::uint8_t function, std::size_t requestBytes)
{
    if (m_late.maxMs <= 0 && m_late.pastWindowEvery <= 0)
        return {};
    ++m_nLateCount;
    if (m_late.pastWindowEvery > 0 && m_nLateCount % m_late.pastWindowEvery == 0)
        return MasterPatience(function, requestBytes, m_nBaud) + std::chrono::milliseconds(kLateBeyondPatienceMs) -
               WireTime(requestBytes, m_nBaud);
    const int span = std::max(m_late.maxMs - m_late.minMs, 0);
    const int ms = m_late.minMs + (span > 0 ? static_cast<int>(m_lateRandom() % static_cast<unsigned>(span + 1)) : 0);
    return std::chrono::milliseconds(ms);
}

// Reseeding and resetting the count make the same settings produce the same lateness sequence.
void SimDrive::SetLateAnswers(const LateAnswers &late)
{
    std::lock_guard lock(m_mx);
    m_late = late;
    m_lateRandom.seed(late.seed);
    m_nLateCount = 0;
}

// Caller holds m_mx. A read hook answers even for an absent register; without one, an absent
// address yields kExUnknownRegister.
SimDrive::Access SimDrive::ReadLocked(std::uint16_t address)
{
    const auto hook = m_readHooks.find(address);
    if (hook != m_readHooks.end())
        return hook->second(address);
    const auto it = m_registers.find(address);
    if (it == m_registers.end())
        return {0, kExUnknownRegister};
    return {it->second, 0};
}

// Returns an exception code, 0 meaning success; a write never creates a register.
std::uint16_t SimDrive::WriteLocked(std::uint16_t address, std::uint16_t value)
{
    const auto hook = m_writeHooks.find(address);
    if (hook != m_writeHooks.end())
        return hook->second(address, value);
    const auto it = m_registers.find(address);
    if (it == m_registers.end())
        return kExUnknownRegister;
    it->second = value;
    return 0;
}

// Code16 form: station, function, 0x80, 0x01, a 16-bit code and CRC, 8 bytes in all. Bit7 form:
// station, function with bit 7 set, the code's low byte and CRC, 5 bytes in all.
SimDrive::Bytes SimDrive::ErrorReply(std::uint8_t function, std::uint16_t code,
                                     ErrorForm form) const
{
    Bytes reply{m_byStation};
    if (form == ErrorForm::Code16) {
        reply.push_back(function);
        reply.push_back(0x80);
        reply.push_back(0x01);
        PushWord(reply, code);
    } else {
        reply.push_back(static_cast<std::uint8_t>(function | 0x80));
        reply.push_back(static_cast<std::uint8_t>(code & 0xFF));
    }
    PushCrc(reply);
    return reply;
}

SimDrive::Bytes SimDrive::BlockErrorReply(const Bytes &frame, std::uint16_t code) const
{
    // Echoes the request's function, subcode and index bytes after the error mark, then the code
    // and CRC, 10 bytes in all.
    Bytes reply{m_byStation, kBlockErrorMark, frame[1], frame[2], frame[3], frame[4]};
    PushWord(reply, code);
    PushCrc(reply);
    return reply;
}

// Caller holds m_mx. Builds the reply the drive means to send, carrying out any write it asks for.
SimDrive::Bytes SimDrive::BuildReply(const Bytes &frame)
{
    const std::uint8_t function = frame[1];
    const std::uint16_t address = Word(&frame[2]);
    switch (function) {
    case kFuncRead: {
        const std::uint16_t count = Word(&frame[4]);
        // Only one or two registers per read; the reply is then 3 + 2 × count + 2 bytes, and a
        // failure on the second register discards the first.
        if (count != 1 && count != 2)
            return ErrorReply(function, kExBadValue, m_errorForm);
        Bytes reply{m_byStation, function, static_cast<std::uint8_t>(2 * count)};
        for (std::uint16_t i = 0; i < count; ++i) {
            const Access a = ReadLocked(static_cast<std::uint16_t>(address + i));
            if (a.exception != 0)
                return ErrorReply(function, a.exception, m_errorForm);
            PushWord(reply, a.value);
        }
        PushCrc(reply);
        return reply;
    }
    case kFuncWrite: {
        if (const std::uint16_t ex = WriteLocked(address, Word(&frame[4])))
            return ErrorReply(function, ex, ErrorForm::Bit7);
        // A successful write is answered with the request itself.
        return Bytes(frame.begin(), frame.begin() + 8);
    }
    case kFuncWrite32: {
        if (Word(&frame[4]) != 2 || frame[6] != 4)
            return ErrorReply(function, kExBadValue, m_errorForm);
        // The first word stays written even if the second write then fails.
        std::uint16_t ex = WriteLocked(address, Word(&frame[7]));
        if (ex == 0)
            ex = WriteLocked(static_cast<std::uint16_t>(address + 1), Word(&frame[9]));
        if (ex != 0)
            return ErrorReply(function, ex, m_errorForm);
        Bytes reply{m_byStation, function};
        PushWord(reply, address);
        PushWord(reply, 2);
        PushCrc(reply);
        return reply;
    }
    case kFuncBlock: {
        if (frame[2] != kBlockSubCode)
            return BlockErrorReply(frame, kExIllegalFunction);
        // The index is little-endian in bytes 3 and 4. With 64 blocks, index 63 passes the bound
        // and index 64 fails it.
        const std::size_t index = frame[3] | (frame[4] << 8);
        if ((index + 1) * kBlockSize > m_blockMemory.size())
            return BlockErrorReply(frame, kExUnknownRegister);
        Bytes reply{m_byStation, function, 0xAA, 0x0F, 0x55, 0xF0, frame[3]};
        const auto from = m_blockMemory.begin() + static_cast<std::ptrdiff_t>(index * kBlockSize);
        reply.insert(reply.end(), from, from + kBlockSize);
        reply.resize(kBlockReplyLength);
        PutBlockSum(reply);
        return reply;
    }
    default:
        return ErrorReply(function, kExIllegalFunction, ErrorForm::Bit7);
    }
}

// Returns false with a message when the database yields nothing. Otherwise it returns true, even
// if every entry was skipped. 32-bit values follow the word order already set in the drive.
bool SimDrive::SeedFromDefaultDatabase(const std::string &dbPath, int productId,
                                       std::string *error)
{
    QString why;
    const auto defaults =
        LoadDefaultRegisterValues(QString::fromStdString(dbPath), productId, &why);
    if (defaults.empty()) {
        if (error)
            *error = why.isEmpty() ? "no parameters in " + dbPath : why.toStdString();
        return false;
    }
    const auto identity = DefaultRegisters();
    for (const auto &[address, def] : defaults) {
        // The identity and control registers keep the values a live drive reports.
        if (identity.count(address))
            continue;
        if (def.width == 32)
            SetRegister32(address, def.value);
        else
            SetRegister(address, static_cast<std::uint16_t>(def.value & 0xFFFFu));
    }
    return true;
}

std::string SimDrive::DefaultDatabasePath()
{
    // A path fixed when the program is built.
    return KORVANE_DEFAULT_PARAMS_DB;
}
