/*
 * Tests for CSeriesPort: its pure helpers for frame time, device name, line settings and
 * inter-frame silence are checked against worked numbers, and Open, Read, Write and WaitForData
 * are driven against a SimDrive pseudo-terminal or a LinkTest fixture. The stream-copy tests
 * follow the shared state between the link's Read/Write and the stream's ReadStream, switched by
 * KeepStreamCopy and AwaitingAnswers. Because bytes reach the port on another thread, each read is
 * preceded by WaitQueued, so the counts asserted do not depend on timing.
 */
#include "LinkTestSupport.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// Waits until the port has `count` bytes queued (the drive's thread writes them).
bool WaitQueued(CSeriesPort &port, DWORD count)
{
    // Two seconds only guards against a hang; a normal run leaves the loop as soon as enough bytes
    // are queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (port.GetBytesQueued() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // WaitForData wakes early when input arrives, and the 1 ms sleep keeps the loop from
        // spinning when it returns at once.
        port.WaitForData(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}

// Each expected value is the whole milliseconds of 11 bits per byte, truncated, plus a margin
// chosen by rate. For example, 8 bytes at 9600 give 88 bits, which is 9.17 ms, truncated to 9,
// plus 32; 137 bytes at 57600 give 1507 bits, which is 26.2 ms, truncated to 26, plus 16.
TEST(SeriesPortFrameTime, ElevenBitTimesPerBytePlusMarginByRate)
{
    const struct {
        DWORD bytes;
        int baud;
        DWORD ms;
    } cases[] = {
        {8, 57600, 1 + 16},   {8, 9600, 9 + 32},    {13, 115200, 1 + 16}, {8, 2400, 36 + 80},
        {8, 14400, 6 + 20},   {8, 4800, 18 + 48},   {8, 19200, 4 + 16},   {8, 38400, 2 + 16},
        {137, 57600, 26 + 16}, {0, 57600, 16},      {8, 0, 20},
    };
    // The last two cases pin the edges: zero bytes leave only the 57600 margin, and a zero baud
    // rate yields a flat 20 rather than dividing by zero.
    for (const auto &c : cases)
        EXPECT_EQ(CSeriesPort::GetFrameTime(c.bytes, c.baud), c.ms)
            << c.bytes << " bytes at " << c.baud;
}

TEST(SeriesPortDeviceName, NumberedPortsCountFromOne)
{
    // Port numbers are one-based, so port n maps to ttyS(n-1), and port 0 has no device.
    EXPECT_EQ(CSeriesPort::GetDeviceName(1), "/dev/ttyS0");
    EXPECT_EQ(CSeriesPort::GetDeviceName(10), "/dev/ttyS9");
    EXPECT_EQ(CSeriesPort::GetDeviceName(0), "");
}

// Each failure is classified by what open or setup hit, and after any of them the port must still
// be closed and reads must return nothing.
TEST(SeriesPortOpen, FailuresGiveTheirCodeAndLeaveThePortClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string plainFile = (dir.path() + "/not-a-tty").toStdString();
    // A regular file that can be opened, so the failure comes from setting up the line rather than
    // from opening.
    const int fd = ::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const struct {
        const char *what;
        std::string path;
        DWORD code;
    } cases[] = {
        {"missing device", dir.path().toStdString() + "/ttyUSB9", CSeriesPort::kOpenNotFound},
        {"empty name", "", CSeriesPort::kOpenNotFound},
        {"directory", dir.path().toStdString(), CSeriesPort::kOpenOtherError},
        {"plain file", plainFile, CSeriesPort::kOpenSetupFailed},
        {"not a serial line", "/dev/null", CSeriesPort::kOpenSetupFailed},
    };
    for (const auto &c : cases) {
        CSeriesPort port;
        EXPECT_FALSE(port.Open(c.path, 57600, 0, 2)) << c.what;
        EXPECT_EQ(port.m_dwLastError, c.code) << c.what;
        EXPECT_FALSE(port.m_bOpen) << c.what;
        // A closed port returns 0 even for a null buffer of length 0, so no caller can reach the
        // descriptor after a failed Open.
        EXPECT_EQ(port.Read(nullptr, 0), 0u);
    }
}

TEST(SeriesPortOpen, NumberedPortThatDoesNotExistIsNotFound)
{
    CSeriesPort port;
    EXPECT_FALSE(port.Open(4000, 57600, 0, 2));
    EXPECT_EQ(port.m_dwLastError, CSeriesPort::kOpenNotFound);
    // The requested number and its derived path are kept even though Open failed, so callers can
    // report which device was missing.
    EXPECT_EQ(port.m_nPort, 4000);
    EXPECT_EQ(port.DevicePath(), "/dev/ttyS3999");
}

TEST(SeriesPortOpen, DeviceWithoutPermissionCountsAsInUse)
{
    // Root ignores permission bits, so the mode 0000 file would open and the test could not see
    // the in-use code.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/locked").toStdString();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0000);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CSeriesPort port;
    EXPECT_FALSE(port.Open(path, 57600, 0, 2));
    EXPECT_EQ(port.m_dwLastError, CSeriesPort::kOpenInUse);
}

TEST(SeriesPortOpen, UnsupportedBaudRateFailsTheSetUp)
{
    SimDrive sim;
    ASSERT_TRUE(sim.Start());
    CSeriesPort port;
    // GetFrameTime accepts 14400, but the line setup does not; the rejection must come after the
    // device was opened and must release it again.
    EXPECT_FALSE(port.Open(sim.SlavePath(), 14400, 0, 2));
    EXPECT_EQ(port.m_dwLastError, CSeriesPort::kOpenSetupFailed);
    EXPECT_FALSE(port.m_bOpen);
    // The device is free again.
    EXPECT_TRUE(port.Open(sim.SlavePath(), 57600, 0, 2));
}

TEST(SeriesPortOpen, SecondUserIsRefusedUntilTheFirstCloses)
{
    SimDrive sim;
    ASSERT_TRUE(sim.Start());
    CSeriesPort first, second;
    ASSERT_TRUE(first.Open(sim.SlavePath(), 57600, 0, 2));
    // Access is exclusive: a second CSeriesPort on the same device fails with the in-use code
    // until the first one calls Close.
    EXPECT_FALSE(second.Open(sim.SlavePath(), 57600, 0, 2));
    EXPECT_EQ(second.m_dwLastError, CSeriesPort::kOpenInUse);
    EXPECT_FALSE(second.m_bOpen);
    EXPECT_TRUE(first.Close());
    EXPECT_TRUE(second.Open(sim.SlavePath(), 57600, 0, 2));
    // A successful Open resets the error left over from the refused attempt.
    EXPECT_EQ(second.m_dwLastError, CSeriesPort::kOpenOk);
}

TEST(SeriesPortLine, RateParityAndStopBitsByCode)
{
    const struct {
        int baud, parity, stop;
        speed_t speed;
        // Codes 1 and 2 give odd and even parity; 3 and 4 add CMSPAR for a fixed (stick) parity
        // bit, set by PARODD or clear without it.
        tcflag_t parityFlags;  // of PARENB | PARODD | CMSPAR
        bool twoStopBits;
    } cases[] = {
        {57600, 0, 2, B57600, 0, true},
        {115200, 0, 0, B115200, 0, false},
        {2400, 1, 0, B2400, PARENB | PARODD, false},
        {9600, 2, 0, B9600, PARENB, false},
        {19200, 3, 0, B19200, PARENB | PARODD | CMSPAR, false},
        {38400, 4, 0, B38400, PARENB | CMSPAR, false},
        {57600, 7, 0, B57600, 0, false},  // unknown parity code: none
        {57600, 0, 1, B57600, 0, true},   // one and a half: two
        {57600, 0, 5, B57600, 0, true},   // unknown stop code: two
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " parity " << c.parity << " stop " << c.stop);
        termios tio{};
        // Every flag that raw mode must clear is preset here, so the checks below prove
        // MakeLineSettings clears them instead of relying on a zeroed struct.
        tio.c_cflag = PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CS5;  // left over
        tio.c_lflag = ICANON | ECHO | ISIG;
        tio.c_iflag = IXON | IXOFF | ICRNL;
        ASSERT_TRUE(CSeriesPort::MakeLineSettings(tio, c.baud, c.parity, c.stop));
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        // With VMIN and VTIME both zero, a read returns at once with whatever is queued; this is
        // why Read never waits.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
    termios tio{};
    // An unsupported rate is refused here without touching the descriptor; the Open test above
    // builds on this.
    EXPECT_FALSE(CSeriesPort::MakeLineSettings(tio, 14400, 0, 2));
}

// A pseudo-terminal keeps no parity, the rest of the set-up shows on the line.
TEST(SeriesPortOpen, TheLineGetsItsSettings)
{
    // The stop code 2 means two stop bits and 0 means one, so CSTOPB on the sim's side must follow
    // whether the code is nonzero.
    for (const auto &[baud, stop, speed] : {std::tuple{57600, 2, B57600}, {115200, 0, B115200},
                                            {2400, 0, B2400}}) {
        SCOPED_TRACE(baud);
        SimDrive sim;
        ASSERT_TRUE(sim.Start());
        CSeriesPort port;
        ASSERT_TRUE(port.Open(sim.SlavePath(), baud, 0, stop));
        EXPECT_EQ(port.m_nDataBits, 8);
        termios tio{};
        // The settings are read from the sim's end of the pseudo-terminal, which shows what Open
        // actually applied to the line.
        ASSERT_TRUE(sim.LineSettings(tio));
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(speed));
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, stop != 0);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    }
}

TEST_F(LinkTest, OpenOnAnOpenPortKeepsItsSettings)
{
    // The fixture has already opened the port at kBaud with no parity and stop code 2; a second
    // Open reports success but applies none of its new arguments.
    EXPECT_TRUE(port.Open(sim.SlavePath(), 9600, 2, 0));
    EXPECT_EQ(port.m_dwLastError, CSeriesPort::kOpenOk);
    EXPECT_EQ(port.m_nBaud, kBaud);
    EXPECT_EQ(port.m_nParity, 0);
    EXPECT_EQ(port.m_nStopBits, 2);
    termios tio{};
    ASSERT_TRUE(sim.LineSettings(tio));
    // The line still runs at B57600 rather than 9600, which confirms the device was not
    // reconfigured.
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
}

TEST_F(LinkTest, ReadTakesOnlyWhatIsQueued)
{
    BYTE buf[100] = {};
    // With an empty queue, Read returns 0 at once and does not block.
    EXPECT_EQ(port.Read(buf, sizeof buf), 0u);  // nothing there: no wait, nothing read

    sim.SendRaw({1, 2, 3});
    ASSERT_TRUE(WaitQueued(port, 3));
    EXPECT_EQ(port.Read(buf, 100), 3u);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{1, 2, 3}));

    sim.SendRaw({4, 5, 6, 7, 8});
    ASSERT_TRUE(WaitQueued(port, 5));
    // A short read leaves the rest queued in order, and the next Read continues from byte 6.
    EXPECT_EQ(port.Read(buf, 2), 2u);
    EXPECT_EQ(port.Read(buf + 2, 100), 3u);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{4, 5, 6, 7, 8}));
    EXPECT_TRUE(port.m_bOpen);
}

// While a stream's copy is kept, what the link's reads and a write's purge take is the stream
// reader's too, in its order on the line and before what is still queued; the stream's own read
// copies nothing; off, the copy is dropped; past its bound its oldest bytes go.
TEST_F(LinkTest, AStreamCopyKeepsWhatOtherReadsTookForTheStreamsReader)
{
    BYTE buf[64] = {};
    sim.SendRaw({1, 2, 3});
    ASSERT_TRUE(WaitQueued(port, 3));
    // Bytes taken before KeepStreamCopy(true) are never copied, so the stream reader's first bytes
    // are 3 onward.
    EXPECT_EQ(port.Read(buf, 2), 2u);  // before the copy: the reader never sees these
    port.KeepStreamCopy(true);
    EXPECT_EQ(port.Read(buf, 64), 1u);
    sim.SendRaw({4, 5});
    ASSERT_TRUE(WaitQueued(port, 2));
    const BYTE junk[] = {1, 2, 3, 4};
    // Write first purges the queued 4 and 5; with the copy on, the purge feeds them into the copy
    // just like a read.
    EXPECT_EQ(port.Write(junk, sizeof junk), 4u);  // its purge takes 4 and 5
    sim.SendRaw({6, 7});
    ASSERT_TRUE(WaitQueued(port, 2));
    EXPECT_TRUE(port.HasStreamCopy());
    EXPECT_EQ(port.ReadStream(buf, 2), 2u);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{3, 4}));
    // The copy holds only 5, so the read takes that one byte and then 6 and 7 from the live queue,
    // 3 bytes in all.
    EXPECT_EQ(port.ReadStream(buf, 64), 3u);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{5, 6, 7}));
    EXPECT_FALSE(port.HasStreamCopy());
    // The stream's own reads are not copied again.
    sim.SendRaw({8});
    ASSERT_TRUE(WaitQueued(port, 1));
    EXPECT_EQ(port.ReadStream(buf, 64), 1u);
    EXPECT_FALSE(port.HasStreamCopy());

    sim.SendRaw({9});
    ASSERT_TRUE(WaitQueued(port, 1));
    EXPECT_EQ(port.Read(buf, 64), 1u);
    port.KeepStreamCopy(false);
    EXPECT_FALSE(port.HasStreamCopy());
    // Turning the copy off drops byte 9, which Read had copied, so the stream reader gets nothing.
    EXPECT_EQ(port.ReadStream(buf, 64), 0u);

    // Bounded: the newest kStreamCopyMax bytes stay.
    port.KeepStreamCopy(true);
    // The sender writes 1000 bytes more than the bound, with each byte's value equal to its
    // position modulo 251, so the bytes that survive show which end was dropped.
    const std::size_t total = CSeriesPort::kStreamCopyMax + 1000;
    for (std::size_t sent = 0; sent < total;) {
        const std::size_t n = std::min<std::size_t>(1000, total - sent);
        Bytes chunk(n);
        for (std::size_t i = 0; i < n; ++i)
            chunk[i] = static_cast<std::uint8_t>((sent + i) % 251);
        sim.SendRaw(chunk);
        ASSERT_TRUE(WaitQueued(port, static_cast<DWORD>(n)));
        // Draining every chunk through Read moves it into the copy, which is the only path by
        // which these bytes reach the stream side.
        while (port.Read(buf, 64) > 0) {
        }
        sent += n;
    }
    std::vector<BYTE> kept(total);
    std::size_t got = 0;
    for (DWORD n; (n = port.ReadStream(kept.data() + got, 4096)) > 0;)
        got += n;
    ASSERT_EQ(got, CSeriesPort::kStreamCopyMax);
    // The first byte kept is the one at position 1000, which shows the oldest 1000 bytes were
    // discarded and the newest kStreamCopyMax were kept.
    EXPECT_EQ(kept[0], static_cast<BYTE>(1000 % 251));
    EXPECT_EQ(kept[got - 1], static_cast<BYTE>((total - 1) % 251));
    port.KeepStreamCopy(false);
}

// The other way round: while the link awaits answers, what the stream's reader takes off the
// queue is the link's too, in front of what is queued then, and never comes back to the reader
// a second time; once no answer is awaited, the copy goes.
TEST_F(LinkTest, WhileAnswersAreAwaitedTheLinkReadsWhatTheStreamsReaderTook)
{
    BYTE buf[64] = {};
    port.KeepStreamCopy(true);
    sim.SendRaw({1});
    ASSERT_TRUE(WaitQueued(port, 1));
    // Byte 1 was read before AwaitingAnswers(true), so the link's copy never gets it.
    EXPECT_EQ(port.ReadStream(buf, 64), 1u);  // before the wait: the link never sees it
    port.AwaitingAnswers(true);
    sim.SendRaw({2, 3});
    ASSERT_TRUE(WaitQueued(port, 2));
    EXPECT_EQ(port.ReadStream(buf, 64), 2u);
    sim.SendRaw({4, 5});
    ASSERT_TRUE(WaitQueued(port, 2));
    // The link first gets 2 and 3, which the stream reader had taken, and then 4 from the queue,
    // so the copy comes ahead of newer input.
    EXPECT_EQ(port.Read(buf, 3), 3u);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{2, 3, 4}));
    EXPECT_EQ(port.Read(buf, 64), 1u);
    EXPECT_EQ(buf[0], 5);
    // The reader gets what the link took off the queue, not what it had taken itself.
    EXPECT_EQ(port.ReadStream(buf, 64), 2u);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{4, 5}));
    EXPECT_EQ(port.Read(buf, 64), 0u);

    sim.SendRaw({6});
    ASSERT_TRUE(WaitQueued(port, 1));
    EXPECT_EQ(port.ReadStream(buf, 64), 1u);
    // Ending the wait drops byte 6 from the link's copy, and byte 7, read afterwards, is not
    // copied at all.
    port.AwaitingAnswers(false);
    EXPECT_EQ(port.Read(buf, 64), 0u);
    sim.SendRaw({7});
    ASSERT_TRUE(WaitQueued(port, 1));
    EXPECT_EQ(port.ReadStream(buf, 64), 1u);
    EXPECT_EQ(port.Read(buf, 64), 0u);
    port.KeepStreamCopy(false);
}

TEST_F(LinkTest, WriteDiscardsUnreadInputFirst)
{
    sim.SendRaw({9, 9, 9});
    ASSERT_TRUE(WaitQueued(port, 3));
    // Junk that forms no valid frame, so the sim sends no reply that could refill the queue after
    // the purge.
    const BYTE junk[] = {1, 2, 3, 4};  // no frame the drive answers
    EXPECT_EQ(port.Write(junk, sizeof junk), 4u);
    EXPECT_EQ(port.GetBytesQueued(), 0u);
    BYTE buf[16];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
}

TEST_F(LinkTest, WaitForDataReturnsWhenBytesArrive)
{
    // No input arrives, so the wait times out after 20 ms and returns false.
    EXPECT_FALSE(port.WaitForData(20));
    std::thread sender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sim.SendRaw({0x55});
    });
    // The sender thread writes after 30 ms, and the wait must return true as soon as the byte
    // arrives, well within 2000 ms.
    EXPECT_TRUE(port.WaitForData(2000));
    sender.join();
    BYTE b = 0;
    EXPECT_EQ(port.Read(&b, 1), 1u);
    EXPECT_EQ(b, 0x55);
}

TEST_F(LinkTest, OpenAndCloseLeaveTraceLines)
{
    LogCapture log;
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.m_bOpen);
    EXPECT_TRUE(log.Contains("串口已关闭"));
    // Close on a port that is already closed still returns true.
    EXPECT_TRUE(port.Close());  // closing a closed port is harmless
    ASSERT_TRUE(port.Open(sim.SlavePath(), kBaud, 0, 2));
    EXPECT_TRUE(log.Contains("串口已打开"));
}

TEST_F(LinkTest, VanishedDeviceClosesThePort)
{
    const struct {
        const char *what;
        DWORD (*use)(CSeriesPort &);
    } cases[] = {
        {"read", [](CSeriesPort &p) { BYTE b[8]; return p.Read(b, sizeof b); }},
        {"write", [](CSeriesPort &p) { const BYTE b[] = {1, 2}; return p.Write(b, sizeof b); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SimDrive drive;
        ASSERT_TRUE(drive.Start());
        CSeriesPort p;
        ASSERT_TRUE(p.Open(drive.SlavePath(), kBaud, 0, 2));
        LogCapture log;
        // Stopping the sim removes the device from under the open port, so the next read or write
        // fails at the system level.
        drive.Stop();  // the adapter is pulled out
        // Either operation returns 0, marks the port closed and logs the close line, instead of
        // reporting the failure to the caller.
        EXPECT_EQ(c.use(p), 0u);
        EXPECT_FALSE(p.m_bOpen);
        EXPECT_TRUE(log.Contains("串口拒绝访问 标志位设置为关闭"));
        // Later users find it closed and get nothing.
        BYTE b[4] = {};
        EXPECT_EQ(p.Read(b, sizeof b), 0u);
        EXPECT_EQ(p.Write(b, sizeof b), 0u);
        // Once closed, WaitForData returns false at once, so polling loops such as WaitQueued
        // cannot hang on a dead port.
        EXPECT_FALSE(p.WaitForData(1));
        EXPECT_TRUE(p.Close());
    }
}

TEST(SeriesPortReopen, ADeviceThatCameBackOpensAgain)
{
    SimDrive first;
    ASSERT_TRUE(first.Start());
    CSeriesPort port;
    ASSERT_TRUE(port.Open(first.SlavePath(), 57600, 0, 2));
    first.Stop();
    BYTE b[4];
    // The result is ignored; this read only serves to make the port notice the vanished device and
    // close itself.
    port.Read(b, sizeof b);
    ASSERT_FALSE(port.m_bOpen);

    SimDrive second;
    ASSERT_TRUE(second.Start());
    // The same object reopens on a new path, so the earlier failure left no state behind that
    // blocks a later Open.
    EXPECT_TRUE(port.Open(second.SlavePath(), 57600, 0, 2));
    EXPECT_TRUE(port.m_bOpen);
}

// Three and a half characters of 11 bits up to 19,200 baud; above it a fixed 1,750 us, which a
// drive's receiver needs there whatever the rate.
TEST(SeriesPortSilence, ThreeAndAHalfCharactersWithAFloorOnFastLines)
{
    // The expected values are 38.5 bit times rounded up to whole microseconds; at 2400 baud, 38.5
    // / 2400 s is 16041.7 µs, which becomes 16042. A zero baud rate falls into the fixed 1750 µs
    // case.
    const struct {
        int baud;
        DWORD micros;
    } cases[] = {{2400, 16042}, {9600, 4011}, {19200, 2006}, {38400, 1750},
                 {57600, 1750}, {115200, 1750}, {0, 1750}};
    for (const auto &c : cases)
        EXPECT_EQ(CSeriesPort::SilenceMicros(c.baud), c.micros) << c.baud;
}
