/*
 * Wraps a Linux serial device for the link code. Open takes the device exclusively with an
 * advisory lock and TIOCEXCL and sets a raw 8-bit line; reads and writes are non-blocking, and
 * every wait is a ppoll that LetGo can cut short through an eventfd. Write first waits for the
 * line to fall quiet, then reads whatever input is queued into a kept buffer that TakePurged hands
 * over, and only then sends. Read and ReadStream both take bytes off the same input queue, so each
 * stores what it took in the other's copy, under m_mxStreamCopy. m_tLastInput and m_tOutputEnd,
 * together with the silence length, decide when the line counts as quiet.
 */
#include "TX/SeriesPort.h"

#include "TraceLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *kTraceSource = "TX\\SeriesPort";
// A single budget for the whole of one Write: each poll gets only what is left of it, not a fresh
// five seconds.
constexpr int kWriteTimeoutMs = 5000;

// errno values after which the descriptor is treated as useless and OnDeviceGone closes it.
bool IsDeviceGoneErrno(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV;
}

// Any of these flags means the descriptor will carry no more data, whatever POLLIN or POLLOUT also
// says.
bool IsHangup(short revents)
{
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// termios knows a fixed set of rates.
bool BaudToSpeed(int nBaud, speed_t &speed)
{
    // Only exact rates match: 14400, for example, is not listed, so IsBaudAvailable answers false
    // and Open fails with kOpenSetupFailed.
    static const struct {
        int baud;
        speed_t speed;
    } kRates[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},
        {150, B150},       {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    };
    for (const auto &r : kRates) {
        if (r.baud == nBaud) {
            speed = r.speed;
            return true;
        }
    }
    return false;
}

// Sorts open() failures into three codes: no such device, access refused or busy, and everything
// else.
DWORD OpenErrnoToCode(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return CSeriesPort::kOpenNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
        return CSeriesPort::kOpenInUse;
    default:
        return CSeriesPort::kOpenOtherError;
    }
}

}

// If eventfd fails, m_letGoFd stays negative; LetGo then ends waits only through the m_bLetGo
// flag, which PollLine checks before and after polling.
CSeriesPort::CSeriesPort() : m_letGoFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CSeriesPort::~CSeriesPort()
{
    Release();
    if (m_letGoFd >= 0)
        ::close(m_letGoFd);
}

void CSeriesPort::LetGo()
{
    // exchange makes only the first call signal and log; repeated calls do nothing.
    if (m_bLetGo.exchange(true))
        return;
    if (m_letGoFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(m_letGoFd, &one, sizeof one);
    }
    KLOG(kTraceSource) << "串口已放开";
}

// With fd non-negative it is placed first, so p[0] holds its revents. Returns 1 once let go, so
// callers read that as ready and then find m_bLetGo set.
int CSeriesPort::PollLine(int fd, short events, int wakeFd, const struct timespec *ts, short *revents) const
{
    if (m_bLetGo)
        return 1;
    pollfd p[3];
    nfds_t n = 0;
    if (fd >= 0)
        p[n++] = {fd, events, 0};
    if (wakeFd >= 0)
        p[n++] = {wakeFd, POLLIN, 0};
    if (m_letGoFd >= 0)
        p[n++] = {m_letGoFd, POLLIN, 0};
    const int r = ::ppoll(p, n, ts, nullptr);
    if (revents)
        *revents = fd >= 0 ? p[0].revents : 0;
    // Checked again after the poll: a LetGo that woke the wait reports readiness rather than a
    // timeout or an error.
    return m_bLetGo ? 1 : r;
}

// nParity 0 means none, 1 odd, 2 even, 3 mark, 4 space (CMSPAR with or without PARODD). Any other
// value means no parity. Any non-zero nStopBits gives two stop bits.
bool CSeriesPort::MakeLineSettings(struct termios &tio, int nBaud, int nParity, int nStopBits)
{
    speed_t speed = B0;
    if (!BaudToSpeed(nBaud, speed))
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    switch (nParity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (nStopBits != 0)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME of 0, together with O_NONBLOCK, make read return at once with whatever is
    // queued.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0;
}

bool CSeriesPort::IsBaudAvailable(int nBaud)
{
    speed_t speed = B0;
    return BaudToSpeed(nBaud, speed);
}

std::string CSeriesPort::GetDeviceName(int nPort)
{
    // Ports are numbered from 1: port 1 becomes /dev/ttyS0. Below 1 the name is empty, and open
    // then fails.
    if (nPort < 1)
        return {};
    return "/dev/ttyS" + std::to_string(nPort - 1);
}

BOOL CSeriesPort::Open(int nPort, int nBaud, int nParity, int nStopBits)
{
    if (m_bLetGo) {
        m_dwLastError = kOpenOtherError;
        return FALSE;
    }
    // An open port is kept as it is: the new rate and framing are ignored.
    if (m_bOpen) {
        m_dwLastError = kOpenOk;
        return TRUE;
    }
    // The string overload sets m_nPort to 0, so the number is stored after it returns, even when
    // it failed.
    const BOOL ok = Open(GetDeviceName(nPort), nBaud, nParity, nStopBits);
    m_nPort = nPort;
    return ok;
}

BOOL CSeriesPort::Open(const std::string &strDevice, int nBaud, int nParity, int nStopBits)
{
    m_dwLastError = kOpenOk;
    m_nLastErrno = 0;
    if (m_bLetGo) {
        m_dwLastError = kOpenOtherError;
        return FALSE;
    }
    if (m_bOpen)
        return TRUE;

    m_nPort = 0;
    {
        std::lock_guard lock(m_mxDevice);
        m_strDevice = strDevice;
    }
    // The quiet-line timing starts over: with both times at the epoch, QuietFrom is long past and
    // the first Write need not wait.
    m_dwSeenQueued = 0;
    m_tLastInput = {};
    m_tOutputEnd = {};
    m_nBaud = nBaud;
    m_nParity = nParity;
    m_nStopBits = nStopBits;
    m_nDataBits = 8;

    // O_NOCTTY keeps the tty from becoming the controlling terminal. O_NONBLOCK means no read or
    // write here ever blocks; waiting is left to ppoll.
    const int fd = ::open(strDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_nLastErrno = errno;
        m_dwLastError = OpenErrnoToCode(errno);
        return FALSE;
    }
    // Another program (or another port object) already holds the device. TIOCEXCL alone
    // does not keep out a privileged opener, the advisory lock does.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_nLastErrno = errno;
        // EWOULDBLOCK is the one case that proves another holder; any other flock error counts as
        // a setup failure.
        m_dwLastError = errno == EWOULDBLOCK ? kOpenInUse : kOpenSetupFailed;
        ::close(fd);
        return FALSE;
    }
    termios tio{};
    // The settings start from the device's current ones, which MakeLineSettings then makes raw.
    bool configured = ::ioctl(fd, TIOCEXCL) == 0 && ::tcgetattr(fd, &tio) == 0;
    if (configured && !MakeLineSettings(tio, nBaud, nParity, nStopBits)) {
        KLOG(kTraceSource) << "baud rate " << nBaud << " not available";
        configured = false;
    }
    if (configured)
        configured = ::tcsetattr(fd, TCSANOW, &tio) == 0;
    if (!configured) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        m_dwLastError = kOpenSetupFailed;
        return FALSE;
    }
    // nStopBits 1 asks for 1.5 stop bits, which MakeLineSettings has already turned into 2 through
    // CSTOPB.
    if (nStopBits == 1)
        KLOG(kTraceSource) << "1.5 stop bits do not exist with 8 data bits: using 2";

    ::tcflush(fd, TCIOFLUSH);
    // Bytes drained before this opening are dropped along with the driver buffers flushed just
    // above.
    m_purged.clear();
    {
        // Nothing heard on an earlier opening answers what is sent on this one.
        std::lock_guard lock(m_mxStreamCopy);
        m_answerCopy.clear();
    }
    ++m_nOpenings;
    m_fd = fd;
    m_bDeviceGone = false;
    m_bOpen = TRUE;
    KLOG(kTraceSource) << "串口已打开";
    m_dwLastError = kOpenOk;
    return TRUE;
}

BOOL CSeriesPort::Close()
{
    if (!m_bOpen || m_fd < 0)
        return TRUE;
    // Release does not touch m_bOpen, so Close clears it itself.
    Release();
    m_bOpen = FALSE;
    KLOG(kTraceSource) << "串口已关闭";
    return TRUE;
}

void CSeriesPort::Release()
{
    // Closing the descriptor also releases the flock taken in Open.
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);  // also drops the lock
    m_fd = -1;
}

// Leaves m_fd at -1 and m_bOpen false: reads and writes then return 0, and a later Open may open
// the device again, which also clears m_bDeviceGone.
void CSeriesPort::OnDeviceGone()
{
    m_bDeviceGone = true;
    Release();
    m_bOpen = FALSE;
    KLOG(kTraceSource) << "串口拒绝访问 标志位设置为关闭";
}

std::string CSeriesPort::DevicePath() const
{
    std::lock_guard lock(m_mxDevice);
    return m_strDevice;
}

// m_tLastInput moves only when the count grows past the one seen last: 3 then 5 bytes moves it, 5
// then 5 does not. It therefore marks when new bytes were first noticed. An ioctl error gives 0
// and changes nothing.
DWORD CSeriesPort::GetBytesQueued()
{
    if (m_fd < 0)
        return 0;
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0 || n < 0)
        return 0;
    if (static_cast<DWORD>(n) > m_dwSeenQueued)
        m_tLastInput = std::chrono::steady_clock::now();
    m_dwSeenQueued = static_cast<DWORD>(n);
    return static_cast<DWORD>(n);
}

void CSeriesPort::NoteInput()
{
    GetBytesQueued();
}

// 3.5 characters of 11 bits is 38.5 bit times. At 9600 baud that is ceil(38500000 / 9600) = 4011
// µs. Above 19200, or when the rate is unknown, the wait is a fixed 1750 µs.
DWORD CSeriesPort::SilenceMicros(int nBaud)
{
    constexpr DWORD kFastLineFloor = 1750;
    if (nBaud <= 0 || nBaud > 19200)
        return kFastLineFloor;
    // 3.5 characters of 11 bits, rounded up.
    return static_cast<DWORD>((38500000ull + static_cast<unsigned>(nBaud) - 1) / static_cast<unsigned>(nBaud));
}

std::chrono::steady_clock::time_point CSeriesPort::QuietFrom() const
{
    // Measured from whichever came later, the last input noticed or the computed end of our own
    // output.
    return std::max(m_tLastInput, m_tOutputEnd) + std::chrono::microseconds(SilenceMicros(m_nBaud));
}

void CSeriesPort::Idle(DWORD dwMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMs);
    // Until input comes the wait is one poll; after that the queue is looked at every
    // fraction of a character time, so that the last byte's arrival is known closely.
    const auto step = std::chrono::microseconds(std::max<DWORD>(100, SilenceMicros(m_nBaud) / 8));
    bool readableButEmpty = false;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline || m_bLetGo)
            return;
        // With no device there is nothing to watch, so the wait simply runs out, and LetGo can
        // still end it.
        if (m_fd < 0) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
            const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
            PollLine(-1, 0, -1, &ts);
            return;
        }
        NoteInput();
        if (m_dwSeenQueued == 0 && !readableButEmpty) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
            const timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                              static_cast<long>(left.count() % 1'000'000'000)};
            if (PollLine(m_fd, POLLIN, -1, &ts) > 0) {
                // Readable with nothing queued (a hang-up, say) would wake the poll at once
                // for ever: from then on the queue is only looked at step by step.
                NoteInput();
                readableButEmpty = m_dwSeenQueued == 0;
            }
            continue;
        }
        // Sleeps one step, but never past the deadline, and then looks at the queue again.
        std::this_thread::sleep_until(std::min(deadline, now + step));
    }
}

void CSeriesPort::WaitForSilence()
{
    using Clock = std::chrono::steady_clock;
    // A line that never falls quiet does not hold the write back for ever.
    const auto giveUp = Clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        NoteInput();
        const auto now = Clock::now();
        const auto quietFrom = QuietFrom();
        // The 100 ms bound and LetGo both end the wait early, so the write may then start on a
        // line that is not quiet.
        if (now >= quietFrom || now >= giveUp || m_bLetGo)
            return;
        std::this_thread::sleep_until(std::min(quietFrom, giveUp));
    }
}

BOOL CSeriesPort::WaitForData(int nTimeoutMs)
{
    // May run beside the link's owner (without the link lock): one look at the descriptor.
    const int fd = m_fd;
    if (fd < 0)
        return FALSE;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(nTimeoutMs, 0));
    for (;;) {
        const auto ns = std::max<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count(), 0);
        const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        const int r = PollLine(fd, POLLIN, -1, &ts);
        if (r > 0)
            return TRUE;
        // errno is read only when poll failed. An interrupted poll is retried with whatever time
        // is left; any other failure ends the wait with FALSE.
        if (r == 0 || errno != EINTR)
            return FALSE;
    }
}

BOOL CSeriesPort::WaitForDataUntil(std::chrono::steady_clock::time_point until, int wakeFd)
{
    const int fd = m_fd;
    if (fd < 0)
        return FALSE;
    {
        std::lock_guard lock(m_mxStreamCopy);
        // Bytes the stream reader already took while answers were awaited count as data at once:
        // Read returns them before touching the queue.
        if (!m_answerCopy.empty())
            return TRUE;
    }
    for (;;) {
        const auto left = std::max(until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        // wakeFd lets the caller end the wait early; a wake-up then returns TRUE with possibly
        // nothing to read.
        const int r = PollLine(fd, POLLIN, wakeFd, &ts);
        if (r > 0)
            return TRUE;
        if (r == 0 || errno != EINTR)
            return FALSE;
    }
}

void CSeriesPort::Purge()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIOFLUSH);
    // With the seen count reset, the next bytes to arrive count as new input and move
    // m_tLastInput.
    m_dwSeenQueued = 0;
}

// Callers hold m_mxStreamCopy. Only the newest kStreamCopyMax bytes are kept, and the oldest are
// dropped first.
void CSeriesPort::KeepCopy(std::deque<BYTE> &copy, const BYTE *pBytes, DWORD dwCount)
{
    copy.insert(copy.end(), pBytes, pBytes + dwCount);
    if (copy.size() > kStreamCopyMax)
        copy.erase(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(copy.size() - kStreamCopyMax));
}

DWORD CSeriesPort::TakeCopy(std::deque<BYTE> &copy, BYTE *pBuffer, DWORD dwMax)
{
    std::lock_guard lock(m_mxStreamCopy);
    // Takes from the front, oldest first, and removes what it copied.
    const auto got = static_cast<DWORD>(std::min<std::size_t>(copy.size(), dwMax));
    std::copy_n(copy.begin(), got, pBuffer);
    copy.erase(copy.begin(), copy.begin() + got);
    return got;
}

DWORD CSeriesPort::Read(BYTE *pBuffer, DWORD dwMax)
{
    if (!pBuffer || dwMax == 0)
        return 0;
    // What the stream's reader took while answers were awaited came off the queue before what is
    // queued now: it comes first, and it is the stream's already.
    const DWORD kept = TakeCopy(m_answerCopy, pBuffer, dwMax);
    // The queue is read only into the room the kept bytes left.
    const DWORD got = kept < dwMax ? ReadQueued(pBuffer + kept, dwMax - kept) : 0;
    if (got > 0) {
        std::lock_guard lock(m_mxStreamCopy);
        if (m_bStreamCopy)
            KeepCopy(m_streamCopy, pBuffer + kept, got);
    }
    return kept + got;
}

void CSeriesPort::KeepStreamCopy(bool on)
{
    std::lock_guard lock(m_mxStreamCopy);
    // Switching either way empties the copy, so only bytes read after the switch are kept.
    m_bStreamCopy = on;
    m_streamCopy.clear();
}

void CSeriesPort::AwaitingAnswers(bool on)
{
    std::lock_guard lock(m_mxStreamCopy);
    m_bAnswerCopy = on;
    // Switching off empties the copy; switching on keeps what is already there.
    if (!on)
        m_answerCopy.clear();
}

bool CSeriesPort::HasStreamCopy() const
{
    std::lock_guard lock(m_mxStreamCopy);
    return !m_streamCopy.empty();
}

DWORD CSeriesPort::ReadStream(BYTE *pBuffer, DWORD dwMax)
{
    if (!pBuffer || dwMax == 0)
        return 0;
    const DWORD got = TakeCopy(m_streamCopy, pBuffer, dwMax);
    // Mirrors Read: what the stream reader takes off the queue is stored for Read while answers
    // are awaited, so each byte reaches both readers whichever of them took it first.
    const DWORD queued = got < dwMax ? ReadQueued(pBuffer + got, dwMax - got) : 0;
    if (queued > 0) {
        std::lock_guard lock(m_mxStreamCopy);
        if (m_bAnswerCopy)
            KeepCopy(m_answerCopy, pBuffer + got, queued);
    }
    return got + queued;
}

DWORD CSeriesPort::ReadQueued(BYTE *pBuffer, DWORD dwMax)
{
    if (m_fd < 0 || m_bLetGo || !pBuffer || dwMax == 0)
        return 0;
    int queued = 0;
    // Reads no more than the queue holds, so a read that returns 0 while bytes were queued is
    // taken as a hang-up, not as an empty queue.
    if (::ioctl(m_fd, FIONREAD, &queued) != 0) {
        if (IsDeviceGoneErrno(errno))
            OnDeviceGone();
        return 0;
    }
    if (queued <= 0) {
        // Nothing to read; a vanished device shows only as a hang-up here.
        pollfd p{m_fd, POLLIN, 0};
        // A zero timeout: this only checks for a hang-up and never waits.
        if (::poll(&p, 1, 0) > 0 && IsHangup(p.revents))
            OnDeviceGone();
        return 0;
    }
    if (static_cast<DWORD>(queued) > m_dwSeenQueued)
        m_tLastInput = std::chrono::steady_clock::now();
    m_dwSeenQueued = static_cast<DWORD>(queued);
    const DWORD count = std::min(static_cast<DWORD>(queued), dwMax);
    ssize_t r;
    do {
        r = ::read(m_fd, pBuffer, count);
    } while (r < 0 && errno == EINTR);
    if (r > 0) {
        // Lowered by what was read, so that later growth is measured against the bytes still
        // queued.
        m_dwSeenQueued -= std::min(m_dwSeenQueued, static_cast<DWORD>(r));
        return static_cast<DWORD>(r);
    }
    if ((r < 0 && IsDeviceGoneErrno(errno)) || r == 0)
        OnDeviceGone();  // bytes were queued, yet the device gave none: it has hung up
    return 0;
}

DWORD CSeriesPort::Write(const BYTE *pBuffer, DWORD dwLength)
{
    if (m_fd < 0 || m_bLetGo || !pBuffer)
        return 0;
    // Order matters: wait for quiet, drain the input so that what came before the request stays
    // apart from its answer, flush any partial frame left by an earlier failed write, and only
    // then send.
    WaitForSilence();
    // The input queue is emptied by reading it, not by discarding it: what came since the link
    // code last looked may be a late answer it must still book.
    BYTE buffer[512];
    for (DWORD got; (got = Read(buffer, sizeof buffer)) > 0;) {
        constexpr std::size_t kPurgedKept = 8192;
        // The kept input is capped at 8192 bytes by dropping the oldest first. With 8000 kept and
        // 512 read, 512 are dropped and then 512 added, leaving 8000.
        if (m_purged.size() + got > kPurgedKept)
            m_purged.erase(m_purged.begin(), m_purged.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(m_purged.size(), std::size_t(got))));
        m_purged.insert(m_purged.end(), buffer, buffer + got);
        // The latest moment input was noticed is the bound TakePurged reports for these bytes.
        m_tPurgedSeen = m_tLastInput;
    }
    // Draining may have found the device gone, or LetGo may have come in the meantime.
    if (m_fd < 0 || m_bLetGo)
        return 0;
    // Only what a write that gave up left behind is discarded: a whole request of ours still
    // on its way (a line slower than its time, a reader not yet round to it) goes out as sent.
    if (m_bOutputCut)
        ::tcflush(m_fd, TCOFLUSH);
    m_bOutputCut = false;
    m_dwSeenQueued = 0;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    DWORD sent = 0;
    // The destructor runs on every return: when not all bytes went out it sets m_bOutputCut, so
    // the next Write flushes the partial frame first.
    struct CutIfShort {
        const DWORD &sent;
        DWORD length;
        bool &cut;
        ~CutIfShort()
        {
            if (sent < length)
                cut = true;
        }
    } cutIfShort{sent, dwLength, m_bOutputCut};
    while (sent < dwLength) {
        const ssize_t r = ::write(m_fd, pBuffer + sent, dwLength - sent);
        if (r > 0) {
            sent += static_cast<DWORD>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return 0;
            const timespec ts{static_cast<time_t>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1'000'000};
            short revents = 0;
            const int pr = PollLine(m_fd, POLLOUT, -1, &ts, &revents);
            if (m_bLetGo)
                return 0;
            if (pr > 0 && IsHangup(revents)) {
                OnDeviceGone();
                return 0;
            }
            // A timeout gives up and returns 0; what was written so far is marked cut.
            if (pr == 0)
                return 0;
            continue;
        }
        if (r < 0 && IsDeviceGoneErrno(errno))
            OnDeviceGone();
        return 0;
    }
    // The silence before the next request counts from the last byte we sent when nothing
    // answers; the kernel took the bytes, the line carries them for their own time yet.
    const int baud = m_nBaud;
    // The kernel accepted the bytes but the line still has to carry them. For 8 bytes at 9600 baud
    // that is 8 × 11000000 / 9600 = 9166 µs past now. With an unknown rate it is 0.
    const auto lineTime = std::chrono::microseconds(
        baud > 0 ? static_cast<long long>(dwLength) * 11'000'000LL / baud : 0);
    m_tOutputEnd = Clock::now() + lineTime;
    return dwLength;
}

std::vector<BYTE> CSeriesPort::TakePurged(std::chrono::steady_clock::time_point *pSeenBy)
{
    // Hands over the drained bytes and empties the store; the time tells when the latest of them
    // had been noticed.
    if (pSeenBy)
        *pSeenBy = m_tPurgedSeen;
    std::vector<BYTE> out;
    out.swap(m_purged);
    return out;
}

// Milliseconds: bytes × 11 bits plus a margin that depends on the rate. For 8 bytes at 9600 baud
// that is 88000 / 9600 = 9, plus 32, giving 41. Unlisted rates such as 1200 get a margin of 20,
// and a rate of 0 or less gives the margin alone.
DWORD CSeriesPort::GetFrameTime(DWORD dwBytes, int nBaud)
{
    DWORD margin;
    switch (nBaud) {
    case 2400:
        margin = 80;
        break;
    case 4800:
        margin = 48;
        break;
    case 9600:
        margin = 32;
        break;
    case 19200:
    case 38400:
    case 57600:
    case 115200:
        margin = 16;
        break;
    default:
        margin = 20;
        break;
    }
    if (nBaud <= 0)
        return margin;
    return static_cast<DWORD>(static_cast<std::uint64_t>(dwBytes) * 11000u /
                              static_cast<std::uint64_t>(nBaud)) +
           margin;
}
