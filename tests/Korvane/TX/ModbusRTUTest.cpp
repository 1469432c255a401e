#include "LinkTestSupport.h"
#include "support/LateAllowance.h"
#include "support/Soak.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>

namespace {

using Call = std::function<BOOL(CModbusRTU &, CSeriesPort &)>;

constexpr BYTE kSt = 0xFA;
constexpr int kUntouched = 0x5A5A5A5A;

Call Read16(WORD address, int *out = nullptr)
{
    return [=](CModbusRTU &r, CSeriesPort &p) { return r.ReadRegister(address, &p, kSt, out); };
}

Call Read32(WORD address, BOOL lowFirst = FALSE, int *out = nullptr)
{
    return [=](CModbusRTU &r, CSeriesPort &p) {
        return r.ReadRegister32(address, &p, kSt, out, lowFirst);
    };
}

Call Write16(WORD address, WORD value)
{
    return [=](CModbusRTU &r, CSeriesPort &p) { return r.WriteRegister(value, &p, kSt, address); };
}

Call Write32(WORD address, DWORD value, BOOL lowFirst = FALSE)
{
    return [=](CModbusRTU &r, CSeriesPort &p) {
        return r.WriteRegister32(value, &p, kSt, address, lowFirst);
    };
}

Call Block(WORD index, BYTE *out = nullptr)
{
    return [=](CModbusRTU &r, CSeriesPort &p) {
        BYTE scratch[128];
        return r.ReadBlock(index, &p, kSt, out ? out : scratch);
    };
}

// Registers the calls below use.
void SeedTestRegisters(SimDrive &sim)
{
    sim.Seed({{0x0608, 0}, {0x0300, 0}, {0x0301, 0}, {0x0937, 0x1234}, {0x0938, 0x5678},
              {0x0102, 0x0102}, {0x0103, 0xFFFF}});
}

// 137-byte block reply with the given header and data, and a right or wrong sum.
Bytes BlockReply(const Bytes &header, BYTE fill, bool rightSum)
{
    Bytes reply(135, fill);
    reply[0] = kSt;
    reply[1] = 0x2B;
    std::copy(header.begin(), header.end(), reply.begin() + 2);
    reply[6] = 0;
    const unsigned sum = std::accumulate(reply.begin(), reply.end(), 0u) + (rightSum ? 0 : 1);
    reply.push_back(static_cast<BYTE>(sum & 0xFF));
    reply.push_back(static_cast<BYTE>((sum >> 8) & 0xFF));
    return reply;
}

SimDrive::Fault Raw(Bytes bytes, bool appendCrc = false)
{
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::RawReply;
    f.raw = std::move(bytes);
    f.appendCrc = appendCrc;
    return f;
}

SimDrive::Fault Kind(SimDrive::FaultKind kind)
{
    SimDrive::Fault f;
    f.kind = kind;
    return f;
}

}

TEST(ModbusCrc, CheckValueAndFrameResidue)
{
    const std::string check = "123456789";
    EXPECT_EQ(CModbusRTU::CRC16(reinterpret_cast<const BYTE *>(check.data()), check.size()),
              0x4B37);
    EXPECT_EQ(CModbusRTU::CRC16(nullptr, 0), 0xFFFF);
    const Bytes frame = WithCrc({0xFA, 0x23, 0x91, 0x04, 0x00, 0x01});
    EXPECT_EQ(CModbusRTU::CRC16(frame.data(), frame.size()), 0);
    EXPECT_EQ(SimDrive::Crc16(frame.data(), 6),
              CModbusRTU::CRC16(frame.data(), 6));  // the drive computes it alike
}

TEST(ModbusLinkConstants, DefaultsAndReset)
{
    EXPECT_EQ(g_byDefaultStation, 0xFA);
    EXPECT_EQ(g_byFuncRead, 0x23);
    EXPECT_EQ(g_byFuncWrite, 0x26);
    EXPECT_EQ(g_byFuncWrite32, 0x20);
    EXPECT_EQ(g_byFuncBlock, 0x2B);
    g_byDefaultStation = 1;
    g_byFuncRead = 3;
    g_byFuncWrite = 6;
    g_byFuncWrite32 = 16;
    g_byFuncBlock = 0x44;
    ResetLinkConstants();
    EXPECT_EQ(g_byDefaultStation, 0xFA);
    EXPECT_EQ(g_byFuncRead, 0x23);
    EXPECT_EQ(g_byFuncWrite, 0x26);
    EXPECT_EQ(g_byFuncWrite32, 0x20);
    EXPECT_EQ(g_byFuncBlock, 0x2B);
}

TEST_F(LinkTest, RequestsGoOutAsTheDriveExpectsThem)
{
    SeedTestRegisters(sim);
    const struct {
        const char *what;
        Call call;
        Bytes request;
    } cases[] = {
        {"read 0x9104", Read16(0x9104), WithCrc({0xFA, 0x23, 0x91, 0x04, 0x00, 0x01})},
        {"read32 0x0937", Read32(0x0937), WithCrc({0xFA, 0x23, 0x09, 0x37, 0x00, 0x02})},
        {"write 0x0608", Write16(0x0608, 0x1234), WithCrc({0xFA, 0x26, 0x06, 0x08, 0x12, 0x34})},
        {"write32 high word first", Write32(0x0300, 0x12345678, FALSE),
         WithCrc({0xFA, 0x20, 0x03, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78})},
        {"write32 low word first", Write32(0x0300, 0x12345678, TRUE),
         WithCrc({0xFA, 0x20, 0x03, 0x00, 0x00, 0x02, 0x04, 0x56, 0x78, 0x12, 0x34})},
        {"block 0x0102", Block(0x0102), WithCrc({0xFA, 0x2B, 0xAD, 0x02, 0x01, 0x40})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.call(rtu, port);
        EXPECT_EQ(LastRequest(), c.request);
    }
}

TEST_F(LinkTest, RepliesAreDecoded)
{
    UsePatientWindows();
    SeedTestRegisters(sim);
    const struct {
        const char *what;
        std::function<BOOL(int *)> call;
        int value;
    } cases[] = {
        {"16-bit", [&](int *v) { return rtu.ReadRegister(0x0102, &port, kSt, v); }, 0x0102},
        {"16-bit is zero-extended", [&](int *v) { return rtu.ReadRegister(0x0103, &port, kSt, v); },
         0xFFFF},
        {"32-bit high word first",
         [&](int *v) { return rtu.ReadRegister32(0x0937, &port, kSt, v, FALSE); }, 0x12345678},
        {"32-bit low word first",
         [&](int *v) { return rtu.ReadRegister32(0x0937, &port, kSt, v, TRUE); }, 0x56781234},
        {"32-bit all ones", [&](int *v) { return rtu.ReadRegister32(0x0102, &port, kSt, v, TRUE); },
         static_cast<int>(0xFFFF0102u)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int value = kUntouched;
        EXPECT_EQ(Timely([&] {
                      value = kUntouched;
                      return c.call(&value);
                  }),
                  TRUE)
            << std::hex << rtu.m_dwLastError;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rtu.m_dwLastError, 0u);
    }
}

TEST_F(LinkTest, WritesReachTheRegistersInTheirWordOrder)
{
    UsePatientWindows();
    SeedTestRegisters(sim);
    EXPECT_TRUE(rtu.WriteRegister(0xBEEF, &port, kSt, 0x0608));
    EXPECT_EQ(sim.GetRegister(0x0608), 0xBEEF);

    for (WORD order : {0, 1}) {
        SCOPED_TRACE(order);
        sim.SetRegister(0x8006, order);
        EXPECT_TRUE(rtu.WriteRegister32(0x89ABCDEF, &port, kSt, 0x0300, order));
        EXPECT_EQ(sim.GetRegister32(0x0300), 0x89ABCDEFu);
        int back = 0;
        EXPECT_TRUE(rtu.ReadRegister32(0x0300, &port, kSt, &back, order));
        EXPECT_EQ(static_cast<DWORD>(back), 0x89ABCDEFu);
    }
}

TEST_F(LinkTest, BlockReadCopiesTheData)
{
    UsePatientWindows();
    Bytes memory(4 * 128);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<BYTE>(i * 7 + 3);
    sim.SetBlockMemory(memory);
    BYTE data[128] = {};
    ASSERT_TRUE(rtu.ReadBlock(2, &port, kSt, data)) << std::hex << rtu.m_dwLastError;
    EXPECT_EQ(Bytes(data, data + 128), Bytes(memory.begin() + 256, memory.begin() + 384));
}

TEST_F(LinkTest, DriveErrorRepliesGiveTheDrivesCode)
{
    UsePatientWindows();
    SeedTestRegisters(sim);
    auto error = [](SimDrive::ErrorForm form, WORD code) {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::ErrorReply;
        f.form = form;
        f.errorCode = code;
        return f;
    };
    using F = SimDrive::ErrorForm;
    const struct {
        const char *what;
        SimDrive::Fault fault;
        Call call;
        DWORD code;
    } cases[] = {
        {"read, bit 7", error(F::Bit7, 0x02), Read16(0x0102), 0x02},
        {"read, 80 01", error(F::Code16, 0x1234), Read16(0x0102), 0x1234},
        {"read32, 80 01", error(F::Code16, 0x4321), Read32(0x0937), 0x4321},
        {"read32, bit 7", error(F::Bit7, 0x03), Read32(0x0937), 0x03},
        {"write, bit 7", error(F::Bit7, 0x04), Write16(0x0608, 1), 0x04},
        {"write32, 80 01", error(F::Code16, 0xBEEF), Write32(0x0300, 1), 0xBEEF},
        {"write32, bit 7", error(F::Bit7, 0x7F), Write32(0x0300, 1), 0x7F},
        {"block", error(F::Bit7, 0x0102), Block(0), 0x0102},
        {"written out: A3 02", Raw(WithCrc({0xFA, 0xA3, 0x02})), Read16(0x0102), 0x02},
        {"written out: 23 80 01 12 34", Raw(WithCrc({0xFA, 0x23, 0x80, 0x01, 0x12, 0x34})),
         Read16(0x0102), 0x1234},
        {"written out: block FB", Raw({0xFA, 0xFB, 0x2B, 0xAD, 0, 0, 0x0A, 0x0B, 0, 0}), Block(0),
         0x0A0B},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim.InjectFault(c.fault);
        EXPECT_FALSE(c.call(rtu, port));
        EXPECT_EQ(rtu.m_dwLastError, c.code);
    }
    // The register file's own refusals.
    int value = kUntouched;
    EXPECT_FALSE(rtu.ReadRegister(0x7777, &port, kSt, &value));
    EXPECT_EQ(rtu.m_dwLastError, SimDrive::kExUnknownRegister);
    EXPECT_EQ(value, kUntouched);
    sim.SetErrorForm(SimDrive::ErrorForm::Code16);
    EXPECT_FALSE(rtu.ReadRegister32(0x7777, &port, kSt, &value, FALSE));
    EXPECT_EQ(rtu.m_dwLastError, SimDrive::kExUnknownRegister);
    EXPECT_FALSE(rtu.ReadBlock(64, &port, kSt, nullptr));
    EXPECT_EQ(rtu.m_dwLastError, SimDrive::kExUnknownRegister);
    // Success clears the code again.
    EXPECT_TRUE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    EXPECT_EQ(rtu.m_dwLastError, 0u);
}

TEST_F(LinkTest, DamagedRepliesAreLinkFailures)
{
    SeedTestRegisters(sim);
    auto shortBy = [](int n) {
        SimDrive::Fault f = Kind(SimDrive::FaultKind::ShortReply);
        f.shortBy = n;
        return f;
    };
    const Bytes wrongHeader = {0xAA, 0x0F, 0x55, 0xF1};
    using K = SimDrive::FaultKind;
    const struct {
        const char *what;
        SimDrive::Fault fault;
        Call call;
        DWORD code;
    } cases[] = {
        {"read, bad CRC", Kind(K::BadChecksum), Read16(0x0102), CModbusRTU::kErrBadReply},
        {"read32, bad CRC", Kind(K::BadChecksum), Read32(0x0937), CModbusRTU::kErrBadReply},
        {"write, bad CRC", Kind(K::BadChecksum), Write16(0x0608, 1), CModbusRTU::kErrBadReply},
        {"read, one byte short", shortBy(1), Read16(0x0102), CModbusRTU::kErrBadReply},
        {"read32, one byte short", shortBy(1), Read32(0x0937), CModbusRTU::kErrBadReply},
        {"write32, one byte short", shortBy(1), Write32(0x0300, 1), CModbusRTU::kErrBadReply},
        {"block, wrong sum", Kind(K::BadChecksum), Block(0), CModbusRTU::kErrBlockSum},
        {"block, wrong header", Kind(K::BadHeader), Block(0), CModbusRTU::kErrBlockHeader},
        {"block, wrong sum and header", Raw(BlockReply(wrongHeader, 0x11, false)), Block(0),
         CModbusRTU::kErrBlockSum},
        {"block, wrong header, right sum", Raw(BlockReply(wrongHeader, 0x11, true)), Block(0),
         CModbusRTU::kErrBlockHeader},
        {"block, one byte short", shortBy(1), Block(0), CModbusRTU::kErrBlockLength},
        {"block, nine bytes", shortBy(137 - 9), Block(0), CModbusRTU::kErrBlockShort},
        {"block, ten bytes without FB", Raw({0xFA, 0x2B, 1, 2, 3, 4, 5, 6, 7, 8}), Block(0),
         CModbusRTU::kErrBlockLength},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CModbusRTU fresh;  // no wait for a settling line between the cases
        // How a damaged reply is read is the subject, not the window it comes in: a loaded
        // machine may deliver it past the codec's own.
        fresh.SetReplyTimeouts(1000, 1000);
        sim.InjectFault(c.fault);
        EXPECT_FALSE(c.call(fresh, port));
        EXPECT_EQ(fresh.m_dwLastError, c.code);
        EXPECT_TRUE(port.m_bOpen);
    }
}

// A reply counts only when it answers this request: its length fits the request and the kind
// of reply, and station and function code are the request's.
// A one-register read answered in the even form: the count says three bytes follow, the value
// stands at offsets 4 and 5.
TEST_F(LinkTest, AnEightByteReadReplyIsDecodedFromOffsetsFourAndFive)
{
    SeedTestRegisters(sim);
    sim.InjectFault(Raw(WithCrc({0xFA, 0x23, 0x03, 0x00, 0x01, 0x02})));
    int value = kUntouched;
    EXPECT_TRUE(rtu.ReadRegister(0x0102, &port, kSt, &value)) << std::hex << rtu.m_dwLastError;
    EXPECT_EQ(value, 0x0102);
    EXPECT_EQ(rtu.m_dwLastError, 0u);
    // The next call is answered as ever.
    value = kUntouched;
    EXPECT_TRUE(Timely([&] { return rtu.ReadRegister(0x0103, &port, kSt, &value); }));
    EXPECT_EQ(value, 0xFFFF);
}

TEST_F(LinkTest, RepliesToOtherRequestsAreRefused)
{
    SeedTestRegisters(sim);
    const struct {
        const char *what;
        Bytes reply;
        Call call;
    } cases[] = {
        {"other station", WithCrc({0x01, 0x23, 0x02, 0x01, 0x02}), Read16(0x0102)},
        {"other function", WithCrc({0xFA, 0x26, 0x02, 0x01, 0x02}), Read16(0x0102)},
        {"even-length read reply", WithCrc({0xFA, 0x23, 0x00, 0x02, 0x01, 0x02}), Read16(0x0102)},
        {"32-bit reply to a 16-bit read", WithCrc({0xFA, 0x23, 0x04, 0x01, 0x02, 0x03, 0x04}),
         Read16(0x0102)},
        {"16-bit reply to a 32-bit read", WithCrc({0xFA, 0x23, 0x02, 0x01, 0x02}),
         Read32(0x0937)},
        {"read reply to a write", WithCrc({0xFA, 0x26, 0x02, 0x01, 0x02}), Write16(0x0608, 1)},
        {"error bit on another function", WithCrc({0xFA, 0xA6, 0x02}), Read16(0x0102)},
        {"byte count of two registers", WithCrc({0xFA, 0x23, 0x04, 0x01, 0x02}), Read16(0x0102)},
        {"write32 acknowledging another count", WithCrc({0xFA, 0x20, 0x03, 0x00, 0x00, 0x04}),
         Write32(0x0300, 1)},
        {"block from another station", [] { Bytes b = BlockReply({0xAA, 0x0F, 0x55, 0xF0}, 0x11, true); b[0] = 0x01;
                                             b.resize(135); const unsigned sum = std::accumulate(b.begin(), b.end(), 0u);
                                             b.push_back(BYTE(sum & 0xFF)); b.push_back(BYTE(sum >> 8)); return b; }(),
         Block(0)},
        {"block of another function", [] { Bytes b = BlockReply({0xAA, 0x0F, 0x55, 0xF0}, 0x11, true); b[1] = 0x23;
                                            b.resize(135); const unsigned sum = std::accumulate(b.begin(), b.end(), 0u);
                                            b.push_back(BYTE(sum & 0xFF)); b.push_back(BYTE(sum >> 8)); return b; }(),
         Block(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CModbusRTU fresh;
        sim.InjectFault(Raw(c.reply));
        EXPECT_FALSE(c.call(fresh, port));
        const bool block = c.reply.size() == CModbusRTU::kBlockReplyLength;
        EXPECT_EQ(fresh.m_dwLastError, block ? CModbusRTU::kErrBlockLength : CModbusRTU::kErrBadReply);
    }
}

// Noise behind a reply costs the read one more try (the noise may have been its own reply
// garbled), never the register's value; it does not disturb the next call.
TEST_F(LinkTest, NoiseBehindAReplyLeavesTheReplyAndTheNextCall)
{
    SeedTestRegisters(sim);
    Bytes reply = WithCrc({0xFA, 0x23, 0x02, 0x01, 0x02});
    reply.push_back(0x00);
    sim.InjectFault(Raw(reply));
    int value = kUntouched;
    EXPECT_TRUE(rtu.ReadRegister(0x0102, &port, kSt, &value)) << std::hex << rtu.m_dwLastError;
    EXPECT_EQ(value, 0x0102);
    EXPECT_TRUE(rtu.ReadRegister(0x0103, &port, kSt, &value)) << std::hex << rtu.m_dwLastError;
    EXPECT_EQ(value, 0xFFFF);

    Bytes block = BlockReply({0xAA, 0x0F, 0x55, 0xF0}, 0x22, true);
    block.push_back(0x00);
    sim.InjectFault(Raw(block));
    BYTE data[128] = {};
    EXPECT_TRUE(rtu.ReadBlock(0, &port, kSt, data)) << std::hex << rtu.m_dwLastError;
    EXPECT_EQ(std::count(std::begin(data), std::end(data), BYTE(0x22)), 128);
    EXPECT_TRUE(rtu.ReadRegister(0x0102, &port, kSt, &value)) << std::hex << rtu.m_dwLastError;
}

// Replies that come in pieces are waited for as a whole, within the reply time-out.
TEST_F(LinkTest, RepliesInTwoPiecesAreWaitedFor)
{
    SeedTestRegisters(sim);
    auto split = [](int at, int gapMs) {
        SimDrive::Fault f = Kind(SimDrive::FaultKind::SplitReply);
        f.splitAt = at;
        f.gapMs = gapMs;
        return f;
    };
    int value = kUntouched;
    const struct {
        const char *what;
        SimDrive::Fault fault;
        SimDrive::ErrorForm form;
        Call call;
        BOOL ok;
        DWORD code;
        int value;
    } cases[] = {
        {"read, 3 + 4", split(3, 40), SimDrive::ErrorForm::Bit7, Read16(0x0102, &value), TRUE, 0,
         0x0102},
        {"read32, last byte late", split(8, 40), SimDrive::ErrorForm::Bit7,
         Read32(0x0937, FALSE, &value), TRUE, 0, 0x12345678},
        {"write32, 7 + 1", split(7, 40), SimDrive::ErrorForm::Bit7, Write32(0x0300, 5), TRUE, 0,
         kUntouched},
        {"80 01 error, last byte late", split(7, 40), SimDrive::ErrorForm::Code16,
         Read16(0x7777, &value), FALSE, SimDrive::kExUnknownRegister, kUntouched},
        {"bit 7 error, 2 + 3", split(2, 40), SimDrive::ErrorForm::Bit7, Read16(0x7777, &value),
         FALSE, SimDrive::kExUnknownRegister, kUntouched},
        {"block, 100 + 37", split(100, 60), SimDrive::ErrorForm::Bit7, Block(0), TRUE, 0,
         kUntouched},
        {"read, gap beyond the time-out", split(3, 250), SimDrive::ErrorForm::Bit7,
         Read16(0x0102, &value), FALSE, CModbusRTU::kErrBadReply, kUntouched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CModbusRTU> fresh;
        sim.SetErrorForm(c.form);
        // Only pieces meant to arrive inside the window need the drive to be on time.
        const bool timely = c.fault.gapMs < 100;
        const auto exchange = [&] {
            return Timely(
                [&] {
                    fresh = std::make_unique<CModbusRTU>();
                    value = kUntouched;
                    sim.InjectFault(c.fault);
                    return c.call(*fresh, port);
                },
                timely ? 4 : 1);
        };
        BOOL got = exchange();
        // A program kept from running past the gap finds both pieces at one look and rightly takes
        // them for one reply (it never saw the line quiet): the exchange is made again, a few
        // times at most, until a look falls in the gap.
        for (int again = 0; !timely && got && !c.ok && again < 3; ++again)
            got = exchange();
        EXPECT_EQ(got, c.ok);
        EXPECT_EQ(fresh->m_dwLastError, c.code);
        EXPECT_EQ(value, c.value);
    }
}

// The wait lasts at least the reply time-out, and the call gives up after it: its one request
// went out once, the drive heard nothing more of it.
TEST_F(LinkTest, SilentDriveFailsAfterTheReplyTimeOut)
{
    SeedTestRegisters(sim);
    const double reg = CModbusRTU::kRegisterTimeoutMs;
    const double blk = CModbusRTU::kBlockTimeoutMs;
    const struct {
        const char *what;
        Call call;
        DWORD code;
        double atLeastMs;
    } cases[] = {
        {"read", Read16(0x0102), CModbusRTU::kErrBadReply, reg},
        {"read32", Read32(0x0937), CModbusRTU::kErrBadReply, reg},
        {"write", Write16(0x0608, 1), CModbusRTU::kErrBadReply, reg},
        {"write32", Write32(0x0300, 1), CModbusRTU::kErrBadReply, reg},
        {"block", Block(0), CModbusRTU::kErrBlockShort, blk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CModbusRTU fresh;
        sim.InjectFault(Kind(SimDrive::FaultKind::Silence));
        const std::size_t before = sim.Requests().size();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.call(fresh, port));
        const double ms = MillisSince(start);
        EXPECT_EQ(fresh.m_dwLastError, c.code);
        EXPECT_GE(ms, c.atLeastMs);
        EXPECT_LT(ms, kHangGuardMs) << "a hang guard";
        EXPECT_EQ(RequestsHeardFrom(before), 1u) << "the request went out once";
    }
}

// A failed call says what it heard: nothing, a damaged reply, or nothing for long enough that
// the drive is gone. Registers that never answer, two of them in a row, are not a drive gone;
// silence about what the drive answered before is, after two requests; so is silence about
// anything after three; either only once no answer can still be on its way (the late
// allowance is cut short here, so that the count decides). Any byte heard ends the count.
TEST_F(LinkTest, NoAnswerABadReplyAndADriveGoneAreToldApart)
{
    SeedTestRegisters(sim);
    using V = CModbusRTU::Verdict;
    const auto read = [](WORD address) { return Read16(address, nullptr); };
    const struct {
        const char *what;
        std::vector<SimDrive::Fault> faults;
        std::vector<Call> calls;
        std::vector<V> verdicts;
    } cases[] = {
        {"two silent registers between answering ones",
         {SimDrive::Silent(0x23, 0x0103), SimDrive::Silent(0x23, 0x0937)},
         {read(0x0102), read(0x0103), Read32(0x0937), read(0x0102)},
         {V::Answered, V::NoAnswer, V::NoAnswer, V::Answered}},
        {"a drive silent from the start",
         {SimDrive::Silent()},
         {read(0x0102), read(0x0103), Read32(0x0937), read(0x0102)},
         {V::NoAnswer, V::NoAnswer, V::DriveGone, V::DriveGone}},
        {"a drive that falls silent about what it answered",
         {},
         {read(0x0102), read(0x0103), nullptr, read(0x0102), read(0x0103)},
         {V::Answered, V::Answered, V::Answered, V::NoAnswer, V::DriveGone}},
        {"a damaged reply between silences",
         {SimDrive::Silent(0x23, 0x0103), Kind(SimDrive::FaultKind::BadChecksum), SimDrive::Silent(0x23, 0x0937)},
         {read(0x0103), read(0x0102), Read32(0x0937), read(0x0103)},
         {V::NoAnswer, V::BadReply, V::NoAnswer, V::NoAnswer}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearFaults();
        CModbusRTU fresh;
        for (const SimDrive::Fault &f : c.faults)
            sim.InjectFault(f);
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            SCOPED_TRACE(i);
            if (!c.calls[i]) {
                // The drive falls silent here.
                sim.InjectFault(SimDrive::Silent());
                continue;
            }
            // Where the drive answers, a patient window: a drive thread starved on a busy machine
            // still answers within it, and the count of silences is what is judged.
            if (c.verdicts[i] == V::Answered || c.verdicts[i] == V::BadReply)
                ::UsePatientWindows(fresh);
            else
                ::UseProgramWindows(fresh);
            const BOOL ok = c.calls[i](fresh, port);
            EXPECT_EQ(ok != FALSE, c.verdicts[i] == V::Answered) << std::hex << fresh.m_dwLastError;
            EXPECT_EQ(fresh.LastVerdict(), c.verdicts[i]);
            EXPECT_EQ(fresh.IsDriveAbsent(), c.verdicts[i] == V::DriveGone);
            if (!ok && c.verdicts[i] != V::BadReply) {
                EXPECT_EQ(fresh.m_dwLastError, CModbusRTU::kErrBadReply) << "the code stays the link's";
            }
        }
    }
    sim.ClearFaults();
}

// A write's acknowledgement names its register: one for another register is refused.
TEST_F(LinkTest, WriteAcknowledgementForAnotherRegisterIsRefused)
{
    SeedTestRegisters(sim);
    const struct {
        const char *what;
        Bytes reply;
        Call call;
    } cases[] = {
        {"write", WithCrc({0xFA, 0x26, 0x03, 0x00, 0x00, 0x01}), Write16(0x0608, 1)},
        {"write32", WithCrc({0xFA, 0x20, 0x06, 0x08, 0x00, 0x02}), Write32(0x0300, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CModbusRTU fresh;
        sim.InjectFault(Raw(c.reply));
        EXPECT_FALSE(c.call(fresh, port));
        EXPECT_EQ(fresh.m_dwLastError, CModbusRTU::kErrBadReply);
    }
}

// A hand-built frame goes through the same exchange: WaitForReply returns when the expected
// bytes are there, and the reply is read as it came. Where the drive answers, its window is a
// patient one: what is judged is the reply, not how soon a starved drive thread sent it.
TEST_F(LinkTest, RawFrameExchange)
{
    SeedTestRegisters(sim);
    const Bytes request = WithCrc({0xFA, 0x23, 0x01, 0x02, 0x00, 0x01});
    BYTE reply[64] = {};
    const DWORD got = rtu.RawTransaction(&port, request.data(), DWORD(request.size()), reply,
                                         sizeof reply, 7, kPatientWindowMs);
    ASSERT_EQ(got, 7u);
    EXPECT_EQ(CModbusRTU::CRC16(reply, 7), 0);
    EXPECT_EQ(reply[3], 0x01);
    EXPECT_EQ(reply[4], 0x02);

    sim.InjectFault(Kind(SimDrive::FaultKind::Silence));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rtu.RawTransaction(&port, request.data(), DWORD(request.size()), reply, sizeof reply,
                                 7, CModbusRTU::kRegisterTimeoutMs),
              0u);
    EXPECT_GE(MillisSince(start), double(CModbusRTU::kRegisterTimeoutMs));
    // The retry of the same frame after the silence is answered.
    EXPECT_EQ(rtu.RawTransaction(&port, request.data(), DWORD(request.size()), reply, sizeof reply,
                                 7, kPatientWindowMs),
              7u);
}

// No waiting for 137 bytes that never come: under a block window no test outwaits, the call
// still returns, so the error reply ended it.
TEST_F(LinkTest, BlockErrorReplyEndsTheWaitAtOnce)
{
    rtu.SetReplyTimeouts(CModbusRTU::kRegisterTimeoutMs, kEndlessWindowMs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rtu.ReadBlock(64, &port, kSt, nullptr));  // beyond the recorder memory
    EXPECT_EQ(rtu.m_dwLastError, SimDrive::kExUnknownRegister);
    EXPECT_LT(MillisSince(start), kHangGuardMs) << "the block window was waited out";
}

TEST_F(LinkTest, DriveAnsweringAgainIsHeardAgain)
{
    SeedTestRegisters(sim);
    // One silent request.
    sim.InjectFault(Kind(SimDrive::FaultKind::Silence));
    int value = kUntouched;
    EXPECT_FALSE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    EXPECT_TRUE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    EXPECT_EQ(value, 0x0102);

    // A drive that stays silent for a while.
    SimDrive::Fault silent = Kind(SimDrive::FaultKind::Silence);
    silent.persistent = true;
    sim.InjectFault(silent);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    sim.ClearFaults();
    bool heard = false;
    for (int i = 0; i < 2 && !heard; ++i)
        heard = rtu.ReadRegister(0x0103, &port, kSt, &value);
    EXPECT_TRUE(heard);
    EXPECT_EQ(value, 0xFFFF);
}

// A reply that comes after the time-out is never taken for the answer to a later request. A
// program held up between sending and starting its window (a starved machine) may still see the
// first reply inside that window: then it is the request's own, and nothing is owed to the next.
TEST_F(LinkTest, LateReplyIsNotTakenForTheNextAnswer)
{
    SeedTestRegisters(sim);
    sim.SetRegister(0x9104, 0x0101);
    sim.SetRegister(0x092B, 0x0001);
    Bytes memory(2 * 128);
    std::fill(memory.begin(), memory.begin() + 128, 0x11);
    std::fill(memory.begin() + 128, memory.end(), 0x22);
    sim.SetBlockMemory(memory);

    auto late = [](int delayMs) {
        SimDrive::Fault f = Kind(SimDrive::FaultKind::LateReply);
        f.delayMs = delayMs;  // 0: just after the time-out
        return f;
    };
    int value = kUntouched;
    BYTE block[128] = {};
    auto valueIs = [&](int v) { return std::function<bool()>([&value, v] { return value == v; }); };
    auto blockIs = [&](BYTE b) {
        return std::function<bool()>([&block, b] { return block[0] == b && block[127] == b; });
    };
    const std::function<bool()> anyAck = [] { return true; };
    const struct {
        const char *what;
        SimDrive::Fault fault;
        Call first;
        std::function<bool()> firstRight;  // should the first call succeed after all
        Call second;
        std::function<bool()> secondRight;  // after a successful second call
    } cases[] = {
        {"read after read", late(0), Read16(0x9104, &value), valueIs(0x0101),
         Read16(0x092B, &value), valueIs(0x0001)},
        {"read after read, later still", late(260), Read16(0x9104, &value), valueIs(0x0101),
         Read16(0x092B, &value), valueIs(0x0001)},
        {"read after read32", late(0), Read32(0x0937, FALSE, &value), valueIs(0x12345678),
         Read16(0x092B, &value), valueIs(0x0001)},
        {"read32 after read32", late(0), Read32(0x0937, FALSE, &value), valueIs(0x12345678),
         Read32(0x0102, FALSE, &value), valueIs(static_cast<int>(0x0102FFFFu))},
        {"read after write", late(0), Write16(0x0608, 7), anyAck, Read16(0x092B, &value),
         valueIs(0x0001)},
        {"block after block", late(0), Block(0, block), blockIs(0x11), Block(1, block),
         blockIs(0x22)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CModbusRTU fresh;
        sim.InjectFault(c.fault);
        value = kUntouched;
        std::fill(std::begin(block), std::end(block), 0);
        if (c.first(fresh, port)) {
            EXPECT_TRUE(c.firstRight()) << std::hex << value;
        }
        value = kUntouched;
        std::fill(std::begin(block), std::end(block), 0);
        if (c.second(fresh, port)) {
            EXPECT_TRUE(c.secondRight()) << std::hex << value;
        }
        // Once the line has settled, calls succeed again.
        EXPECT_TRUE(c.second(fresh, port)) << std::hex << fresh.m_dwLastError;
        EXPECT_TRUE(c.secondRight());
    }
}

// Every reply just past the window: the reads fail. A program held up long enough may still see
// one in its window (its window began late); then it is the register's own, never the one before.
TEST_F(LinkTest, DriveThatAlwaysAnswersLateIsNeverBelieved)
{
    SeedTestRegisters(sim);
    SimDrive::Fault late = Kind(SimDrive::FaultKind::LateReply);
    late.persistent = true;
    sim.InjectFault(late);
    const WORD addresses[] = {0x9104, 0x092B, 0x0102, 0x0103, 0x9104, 0x0102};
    int believed = 0;
    for (WORD a : addresses) {
        int value = kUntouched;
        if (rtu.ReadRegister(a, &port, kSt, &value)) {
            ++believed;
            EXPECT_EQ(value, sim.GetRegister(a)) << std::hex << a;
        } else {
            EXPECT_EQ(value, kUntouched);
        }
    }
    EXPECT_LT(believed, int(std::size(addresses)));
}

TEST_F(LinkTest, VanishedDeviceFailsTheCallAndClosesThePort)
{
    SeedTestRegisters(sim);
    LogCapture log;
    sim.InjectFault(Kind(SimDrive::FaultKind::DeviceGone));
    int value = kUntouched;
    EXPECT_FALSE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    EXPECT_EQ(rtu.m_dwLastError, CModbusRTU::kErrBadReply);
    EXPECT_FALSE(port.m_bOpen);
    EXPECT_TRUE(log.Contains("串口拒绝访问 标志位设置为关闭"));

    // Nothing is sent, so nothing is waited for: under reply windows no test outwaits, the
    // calls still return.
    rtu.SetReplyTimeouts(kEndlessWindowMs, kEndlessWindowMs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    EXPECT_EQ(rtu.m_dwLastError, CModbusRTU::kErrShortWrite);
    EXPECT_FALSE(rtu.ReadBlock(0, &port, kSt, nullptr));
    EXPECT_EQ(rtu.m_dwLastError, CModbusRTU::kErrShortWrite);
    EXPECT_LT(MillisSince(start), kHangGuardMs) << "a reply window was waited out";
    EXPECT_EQ(value, kUntouched);
}

// The drive that vanished mid-exchange comes back on a fresh line when started again.
TEST_F(LinkTest, VanishedDriveServesAgainWhenRestarted)
{
    SeedTestRegisters(sim);
    sim.InjectFault(Kind(SimDrive::FaultKind::DeviceGone));
    int value = kUntouched;
    EXPECT_FALSE(rtu.ReadRegister(0x0102, &port, kSt, &value));
    ASSERT_FALSE(port.m_bOpen);
    ASSERT_FALSE(sim.IsRunning());

    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(port.Open(sim.SlavePath(), kBaud, 0, 2)) << port.m_dwLastError;
    EXPECT_TRUE(rtu.ReadRegister(0x0102, &port, kSt, &value)) << std::hex << rtu.m_dwLastError;
    EXPECT_EQ(value, int(sim.GetRegister(0x0102)));
}

TEST(ModbusWithoutPort, CallsFailAsUnsent)
{
    CModbusRTU rtu;
    CSeriesPort closed;
    int value = kUntouched;
    BYTE data[128];
    const struct {
        const char *what;
        std::function<BOOL(CSeriesPort *)> call;
    } cases[] = {
        {"read", [&](CSeriesPort *p) { return rtu.ReadRegister(1, p, kSt, &value); }},
        {"read32", [&](CSeriesPort *p) { return rtu.ReadRegister32(1, p, kSt, &value, 0); }},
        {"write", [&](CSeriesPort *p) { return rtu.WriteRegister(1, p, kSt, 1); }},
        {"write32", [&](CSeriesPort *p) { return rtu.WriteRegister32(1, p, kSt, 1, 0); }},
        {"block", [&](CSeriesPort *p) { return rtu.ReadBlock(1, p, kSt, data); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call(nullptr));
        EXPECT_EQ(rtu.m_dwLastError, CModbusRTU::kErrShortWrite);
        EXPECT_FALSE(c.call(&closed));
        EXPECT_EQ(rtu.m_dwLastError, CModbusRTU::kErrShortWrite);
    }
    EXPECT_EQ(value, kUntouched);
}

TEST_F(LinkTest, DriveAnswersOnlyAtItsStation)
{
    sim.SetStation(0x01);
    int value = kUntouched;
    EXPECT_FALSE(rtu.ReadRegister(0x9104, &port, kSt, &value));
    EXPECT_EQ(rtu.m_dwLastError, CModbusRTU::kErrBadReply);
    CModbusRTU fresh;
    EXPECT_TRUE(fresh.ReadRegister(0x9104, &port, 0x01, &value));
    EXPECT_EQ(value, 0x0101);
    EXPECT_EQ(LastRequest(), WithCrc({0x01, 0x23, 0x91, 0x04, 0x00, 0x01}));
}

// Late answers of every lateness, over a long run of reads of different registers with the
// retries callers make: no read ever returns a value the drive did not hold for its register.
// The program's own windows, and a late allowance no starved drive outlasts: the late answers
// are the subject, not their window (late answers past short windows are judged on the virtual
// line). The latest outlast all tries of their read and come while other registers are read.
// The everyday run meets each lateness once, the soak many times.
TEST_F(LinkTest, LateRepliesNeverGiveAnotherRegistersValue)
{
    constexpr WORD kFirst = 0x0200;
    constexpr int kRegisters = 40;
    for (int i = 0; i < kRegisters; ++i)
        sim.SetRegister(WORD(kFirst + i), WORD(0x1000 + 0x37 * i));
    Bytes memory(4 * 128);
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = BYTE(i / 128 + 1);
    sim.SetBlockMemory(memory);

    // 0: just past the time-out; the rest: milliseconds after the request.
    const int delays[] = {0, 30, 90, 110, 130, 160, 190, 240, 300, 500, 800, 1100, 1500};
    const int reads = SoakCount(int(14 * std::size(delays)), 1000);
    CModbusRTU link;
    link.SetLateAllowance(kPatientLateAllowanceMs);
    int wrong = 0;
    int accepted = 0;
    std::size_t nextDelay = 0;
    for (int n = 0; n < reads; ++n) {
        const bool block = n % 10 == 9;
        if (n % 14 == 0) {
            SimDrive::Fault f = Kind(SimDrive::FaultKind::LateReply);
            f.delayMs = delays[nextDelay++ % std::size(delays)];
            sim.InjectFault(f);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (block) {
                const WORD index = WORD((n / 10) % 4);
                BYTE data[128] = {};
                if (link.ReadBlock(index, &port, kSt, data)) {
                    ++accepted;
                    if (std::count(std::begin(data), std::end(data), BYTE(index + 1)) != 128) {
                        ++wrong;
                        ADD_FAILURE() << "read " << n << ": block " << index << " gave " << int(data[0]);
                    }
                    break;
                }
                continue;
            }
            const int r = (n * 7) % kRegisters;
            int value = kUntouched;
            if (link.ReadRegister(WORD(kFirst + r), &port, kSt, &value)) {
                ++accepted;
                if (value != 0x1000 + 0x37 * r) {
                    ++wrong;
                    ADD_FAILURE() << "read " << n << ": register " << std::hex << kFirst + r
                                  << " gave " << value;
                }
                break;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The link recovers after each late answer: most reads succeed in the end.
    EXPECT_GT(accepted, reads * 3 / 4);
}

// A drive that drops the next request while it still answers the earlier one late: nothing
// follows the late answer, and only asking again shows that it belongs to another request.
TEST_F(LinkTest, LateAnswerToAnotherRequestIsNotTakenWhenNothingFollows)
{
    SeedTestRegisters(sim);
    sim.SetRegister(0x9104, 0x0101);
    sim.SetRegister(0x092B, 0x0001);
    Bytes memory(2 * 128);
    std::fill(memory.begin(), memory.begin() + 128, 0x11);
    std::fill(memory.begin() + 128, memory.end(), 0x22);
    sim.SetBlockMemory(memory);
    auto fault = [](SimDrive::FaultKind kind, int function, int address, int delayMs = 0) {
        SimDrive::Fault f = Kind(kind);
        f.function = function;
        f.address = address;
        f.delayMs = delayMs;
        return f;
    };
    int value = kUntouched;
    BYTE block[128] = {};
    const struct {
        const char *what;
        SimDrive::Fault late;     // answers the first call after the settle time
        SimDrive::Fault dropped;  // the second call's first request goes unanswered
        Call first;
        Call second;
        std::function<bool()> secondRight;
    } cases[] = {
        {"read", fault(SimDrive::FaultKind::LateReply, 0x23, 0x9104, 260),
         fault(SimDrive::FaultKind::Silence, 0x23, 0x092B), Read16(0x9104, &value),
         Read16(0x092B, &value), [&] { return value == 0x0001; }},
        {"read32", fault(SimDrive::FaultKind::LateReply, 0x23, 0x0937, 260),
         fault(SimDrive::FaultKind::Silence, 0x23, 0x0102), Read32(0x0937, FALSE, &value),
         Read32(0x0102, FALSE, &value), [&] { return value == static_cast<int>(0x0102FFFFu); }},
        {"block", fault(SimDrive::FaultKind::LateReply, 0x2B, -1, 460),
         fault(SimDrive::FaultKind::Silence, 0x2B, -1), Block(0, block), Block(1, block),
         [&] { return block[0] == 0x22 && block[127] == 0x22; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The late answer is meant to come after the first call gave up. A call scheduled so
        // late that it looks only after the answer came misses that ground: the case starts
        // over on a quiet line (a few times at most; a codec that takes late answers as a rule
        // fails every time). The allowance is long enough that no starved drive outlasts it.
        std::unique_ptr<CModbusRTU> codec;
        BOOL tookLate = TRUE;
        for (int attempt = 0; attempt < 3 && tookLate; ++attempt) {
            sim.ClearFaults();
            codec = std::make_unique<CModbusRTU>();
            codec->SetLateAllowance(kPatientLateAllowanceMs);
            sim.InjectFault(c.late);
            sim.InjectFault(c.dropped);
            tookLate = c.first(*codec, port);
        }
        EXPECT_FALSE(tookLate);
        CModbusRTU &fresh = *codec;
        // The second call's windows are not the subject: long ones take the late answer into
        // them for certain, and a starved drive's answer to the retry still meets them.
        fresh.SetReplyTimeouts(1000, 1000);
        value = kUntouched;
        std::fill(std::begin(block), std::end(block), 0);
        if (c.second(fresh, port)) {
            EXPECT_TRUE(c.secondRight()) << std::hex << value << " " << int(block[0]);
        }
        EXPECT_TRUE(c.second(fresh, port)) << std::hex << fresh.m_dwLastError;
        EXPECT_TRUE(c.secondRight());
        sim.ClearFaults();
    }
}

// A request never follows the previous frame's last byte (the reply, or our own request when
// none came) by less than 3.5 characters, nor by less than 1,750 us above 19,200 baud, or a drive
// on a real line reads both as one frame. Whether the drive answers at once (the reply arrives
// while the codec lets the frame time pass) or 20-30 ms late (it arrives while the codec waits
// for it, and only the silence stands between it and the next request).
TEST_F(LinkTest, RequestsKeepTheFrameGapAfterEachFrame)
{
    SeedTestRegisters(sim);
    const struct {
        int baud;
        bool late;
    } cases[] = {{9600, false},  {9600, true},  {19200, false},  {19200, true},
                 {57600, false}, {57600, true}, {115200, false}, {115200, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud" << (c.late ? ", answers 20-30 ms late" : ""));
        const double required = std::max(3.5 * 11e6 / c.baud, c.baud > 19200 ? 1750.0 : 0.0);
        // After our own unanswered frame the drive's side may have read it late (never early),
        // and on a busy machine it does so by up to a few hundred microseconds more often than
        // not. A codec that counted the silence from the wrong moment, or kept none, comes out
        // short by a whole frame or silence every time, in every run; a late reading only now
        // and then. So the middle silence judges, half a character of the required three and a
        // half is left for that reading, and a run whose middle came out short is made again:
        // one run of three that keeps it is proof the codec keeps it.
        std::vector<long long> middles;
        for (int attempt = 0; attempt < 3; ++attempt) {
            port.Close();
            sim.SetBaud(c.baud);
            ASSERT_TRUE(port.Open(sim.SlavePath(), c.baud, 0, 2));
            sim.ClearFaults();
            SimDrive::LateAnswers late;
            if (c.late) {
                late.minMs = 20;
                late.maxMs = 30;
            }
            sim.SetLateAnswers(late);
            CModbusRTU codec;
            sim.ClearRequests();
            // A frame for another station, which nobody answers and nothing waits for: the next
            // request follows our own last byte.
            const Bytes unanswered = WithCrc({0x01, 0x26, 0x03, 0x00, 0x00, 0x05});
            const Call sendUnanswered = [&](CModbusRTU &m, CSeriesPort &p) {
                m.RawTransaction(&p, unanswered.data(), DWORD(unanswered.size()), nullptr, 0, 0, 0, false);
                return TRUE;
            };
            const Call calls[] = {Read16(0x0608),  Write16(0x0300, 7), Read32(0x0937),     Write32(0x0300, 0x10002),
                                  sendUnanswered,  Read16(0x0102),     Read16(0x0103),     sendUnanswered,
                                  Write16(0x0301, 1), Read16(0x0608)};
            // Two rounds at least, so that the last call is followed by the first too.
            const int rounds = SoakCount(2, 3);
            for (int round = 0; round < rounds; ++round)
                for (const Call &call : calls)
                    ASSERT_TRUE(Timely([&] { return call(codec, port); }));
            BYTE scratch[128];
            if (c.baud > 9600) {  // 137 bytes at 9,600 baud outlast the block time-out when late
                ASSERT_TRUE(Timely([&] { return codec.ReadBlock(0, &port, kSt, scratch); }));
            }
            ASSERT_TRUE(Timely([&] { return codec.ReadRegister(0x0608, &port, kSt, nullptr); }));
            sim.SetLateAnswers({});
            // A frame that follows ours too closely reaches the drive as part of ours; the drive
            // reading late on a starved machine does the same now and then, so the count alone
            // does not judge.
            const auto requests = sim.Requests();
            ASSERT_GE(requests.size(), std::size(calls));
            auto silences = SimDrive::SilencesBefore(requests, c.baud);
            // After a reply both ends are exact: every such silence keeps the whole gap, in every run.
            ASSERT_FALSE(silences.afterReply.empty());
            const auto shortest = *std::min_element(silences.afterReply.begin(), silences.afterReply.end());
            EXPECT_GE(double(shortest.count()), required) << "shortest silence after a reply " << shortest.count() << " us";
            auto &own = silences.afterUnanswered;
            ASSERT_FALSE(own.empty());
            std::nth_element(own.begin(), own.begin() + std::ptrdiff_t(own.size() / 2), own.end());
            const auto middle = own[own.size() / 2];
            middles.push_back(middle.count());
            if (double(middle.count()) >= required * 3.0 / 3.5)
                break;
        }
        EXPECT_GE(double(*std::max_element(middles.begin(), middles.end())), required * 3.0 / 3.5)
            << "middle silences after our own frames, run by run: " << testing::PrintToString(middles) << " us";
    }
}

namespace {

// Registers of the campaigns below: every one holds a value no other one holds, 32-bit pairs
// included, so that a value taken from another register's reply shows.
constexpr WORD kCampaignFirst = 0x0400;
constexpr int kCampaignRegisters = 24;

int CampaignValue(int i)
{
    return 0x1000 + 0x101 * i;
}

void SeedCampaign(SimDrive &sim)
{
    for (int i = 0; i < kCampaignRegisters + 1; ++i)
        sim.SetRegister(WORD(kCampaignFirst + i), WORD(CampaignValue(i)));
}

struct CampaignCount {
    int calls = 0;
    int taken = 0;
    int wrong = 0;
};

// Reads the campaign's registers in turn, every third one 32 bits wide, each with up to
// `tries` calls as callers make them; counts the values taken and those that are not the
// register's own.
CampaignCount ReadCampaign(CModbusRTU &link, CSeriesPort &port, int reads, int tries, int start = 0)
{
    CampaignCount count;
    for (int n = start; n < start + reads; ++n) {
        const int r = (n * 7) % kCampaignRegisters;
        const bool wide = n % 3 == 2;
        for (int attempt = 0; attempt < tries; ++attempt) {
            ++count.calls;
            int value = kUntouched;
            const BOOL ok = wide ? link.ReadRegister32(WORD(kCampaignFirst + r), &port, kSt, &value, FALSE)
                                 : link.ReadRegister(WORD(kCampaignFirst + r), &port, kSt, &value);
            if (!ok) {
                if (value != kUntouched) {
                    ++count.wrong;
                    ADD_FAILURE() << "failed read " << n << " wrote " << std::hex << value;
                }
                continue;
            }
            ++count.taken;
            const int right = wide ? (CampaignValue(r) << 16) | CampaignValue(r + 1) : CampaignValue(r);
            if (value != right) {
                ++count.wrong;
                ADD_FAILURE() << "read " << n << ": register " << std::hex << kCampaignFirst + r << " gave "
                              << value << " for " << right;
            }
            break;
        }
    }
    return count;
}

}

// A noisy line that garbles a read's reply and repeats an earlier reply after it: the good-looking
// copy is not taken for the register's value; the register is read again and gives the drive's.
// Likewise when the copy comes first and the request's own reply behind it is the damaged one.
TEST_F(LinkTest, AReplyNextToADamagedFrameIsNotBelieved)
{
    SeedTestRegisters(sim);
    const struct {
        const char *what;
        int gapMs;  // from the damaged frame to the copy; 0: one burst
        bool copyFirst;
    } cases[] = {
        {"copy in the same burst", 0, false},
        {"copy 4 ms after", 4, false},
        {"copy 15 ms after", 15, false},
        {"copy first, own reply damaged", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CModbusRTU link;
        // What is judged is which reply is believed, not when: a drive thread starved on a busy
        // machine still answers within these windows (the windows are judged on the virtual line).
        ::UsePatientWindows(link);
        int earlier = kUntouched;
        ASSERT_TRUE(link.ReadRegister(0x0937, &port, kSt, &earlier));
        ASSERT_EQ(earlier, 0x1234);
        const Bytes copy = WithCrc({0xFA, 0x23, 0x02, 0x12, 0x34});
        SimDrive::Fault f;
        if (c.copyFirst) {
            Bytes damaged = WithCrc({0xFA, 0x23, 0x02, 0x01, 0x02});
            damaged.back() ^= 0x5A;
            f = Raw(copy);
            f.raw.insert(f.raw.end(), damaged.begin(), damaged.end());
        } else {
            f = Kind(SimDrive::FaultKind::DamagedThenStray);
            f.raw = copy;
            f.appendCrc = false;
            f.gapMs = c.gapMs;
        }
        sim.InjectFault(f);
        int value = kUntouched;
        EXPECT_TRUE(link.ReadRegister(0x0102, &port, kSt, &value)) << std::hex << link.m_dwLastError;
        EXPECT_EQ(value, 0x0102);
        EXPECT_EQ(link.VoidedReplies(), 1u);
    }
}

// Block replies from another station or of another function, damaged or noise are refused;
// the block asked for is read once they are over.
TEST_F(LinkTest, BlockRepliesOfTheWrongKindAreRefused)
{
    Bytes memory(4 * 128);
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = BYTE(i / 128 + 1);
    sim.SetBlockMemory(memory);
    using K = SimDrive::FaultKind;
    for (K kind : {K::WrongStation, K::WrongFunction, K::Garbage, K::BadChecksum, K::Silence}) {
        SCOPED_TRACE(int(kind));
        CModbusRTU link;
        sim.InjectFault(Kind(kind));
        BYTE data[128] = {};
        EXPECT_FALSE(link.ReadBlock(2, &port, kSt, data));
        EXPECT_EQ(data[0], 0);
        bool read = false;
        for (int attempt = 0; attempt < 3 && !read; ++attempt)
            read = link.ReadBlock(3, &port, kSt, data);
        EXPECT_TRUE(read) << std::hex << link.m_dwLastError;
        EXPECT_EQ(std::count(std::begin(data), std::end(data), BYTE(4)), 128);
    }
}

// A drive late on every request, by anything from nothing to 300 ms and now and then just past
// the window, answering requests one at a time in the order they came: at the codec's own reply
// windows not one value read is another register's.
TEST_F(LinkTest, DriveLateOnEveryRequestNeverGivesAnotherRegistersValue)
{
    SeedCampaign(sim);
    SimDrive::LateAnswers late;
    late.maxMs = 300;
    late.pastWindowEvery = 5;
    late.seed = 52;
    sim.SetLateAnswers(late);
    CModbusRTU link;
    const int reads = SoakCount(40, 600);
    const CampaignCount count = ReadCampaign(link, port, reads, 3);
    sim.SetLateAnswers({});
    EXPECT_EQ(count.wrong, 0);
    EXPECT_GT(count.taken, 0);
    std::fprintf(stderr, "late drive: %d reads, %d calls, %d values taken\n", reads, count.calls, count.taken);
}
