// The acquisition threads against the simulated drive's recorder.
#include "ScopeLinkFixture.h"

#include "Wnds/scope/ScopeLink.h"

#include <atomic>
#include <thread>

namespace {

// This builds a channel from a source code and signedness with scale 1, so the expected values
// below are the raw sample numbers.
CChannelInfo ThreadSource(int code, bool isSigned = false)
{
    CChannelInfo c;
    c.nSourceCode = code;
    c.bSigned = isSigned ? TRUE : FALSE;
    c.fScale = 1.0f;
    return c;
}

}

class ScopeSingleShot : public ScopeLinkTest {
protected:
    int LinkBaud() const override { return kFastBaud; }

    // The single-shot start's register sequence, then the thread.
    void Start(int layout, std::array<int, 4> codes, std::array<WORD, 6> trigger = {},
               int period = 1)
    {
        auto &p = CScopeThreadParam::SingleShot();
        p = CScopeThreadParam();
        for (int i = 0; i < 4; ++i)
            p.arrChannel[i] = ThreadSource(codes[static_cast<std::size_t>(i)], true);
        p.nLayout = layout;
        p.hNotify = &receiver;
        // The eleven words go to consecutive registers from 0x8959: layout, period, the four
        // source codes packed two per word with the high byte first, six trigger words, and
        // finally 1 at 0x8963. The roll tests write 1 and 2 to that register to start and stop the
        // recorder.
        const WORD words[11] = {static_cast<WORD>(layout), static_cast<WORD>(period),
                                static_cast<WORD>(codes[0] << 8 | codes[1]),
                                static_cast<WORD>(codes[2] << 8 | codes[3]),
                                trigger[0], trigger[1], trigger[2], trigger[3], trigger[4],
                                trigger[5], 1};
        for (int i = 0; i < 11; ++i)
            ASSERT_TRUE(Write(static_cast<WORD>(0x8959 + i), words[i]));
        // The flag is set before the thread starts; clearing it later is what stops the thread
        // early.
        settings->m_bSingleRunning = 1;
        StartScopeSingleShotThread(&p);
    }
    bool WaitDone() { return PumpUntil([&] { return !ScopeSingleShotThreadRunning(); }, 20000); }

    // Every captured sample of a counting source is its sample number since the capture's start.
    void ExpectCounting(const std::vector<double> &v, std::size_t n)
    {
        ASSERT_EQ(v.size(), n);
        const long long start = sim.RecorderCaptureStart();
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_EQ(v[j], static_cast<double>(static_cast<std::int16_t>(start + static_cast<long long>(j)))) << j;
    }
};

// Every one of the 64 blocks sends a progress message numbered 1 to 64, followed by exactly one
// done message. Source 0x01 fills the DI data instead of ch[2].
TEST_F(ScopeSingleShot, ReadsEveryBlockWithProgressThenDone)
{
    sim.SetRecorderRing(10, 4);
    Start(0, {0x8C, 0xB6, 0x01, 0xB7});
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(receiver.Count(UM_SCOPE_PROGRESS), 64u);
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(receiver.got[i].w, i + 1);
    ASSERT_EQ(receiver.got.size(), 65u);
    const auto &done = receiver.got.back();
    ASSERT_EQ(done.msg, UM_SCOPE_CAPTURE_DONE);
    ExpectCounting(done.ch[0], 1024);
    ExpectCounting(done.ch[1], 1024);
    EXPECT_TRUE(done.ch[2].empty());
    EXPECT_EQ(done.di.size(), 1024u);
    ExpectCounting(done.ch[3], 1024);
    EXPECT_TRUE(ui->Calls().empty());
}

TEST_F(ScopeSingleShot, RingStartBeforeTheEnd)
{
    sim.SetRecorderWords(1024);
    settings->m_nSampleWords = 1024;
    sim.SetRecorderRing(4, 200);  // P < T: k = n - T + P
    Start(3, {0x8C, 0, 0, 0});
    ASSERT_TRUE(WaitDone());
    // In layout 3, 1024 words are read in 16 blocks.
    ASSERT_EQ(receiver.Count(UM_SCOPE_PROGRESS), 16u);
    ASSERT_EQ(receiver.got.back().msg, UM_SCOPE_CAPTURE_DONE);
    ExpectCounting(receiver.got.back().ch[0], 1024);
}

TEST_F(ScopeSingleShot, RingPositionOutsideTheCaptureIsReported)
{
    sim.SetRecorderWords(256);
    settings->m_nSampleWords = 256;
    // A ring position of 300 lies outside a 256-word capture. The capture still completes, with
    // one message to the user.
    sim.SetRecorderRing(300, 4);
    Start(3, {0x8C, 0, 0, 0});
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(receiver.got.back().msg, UM_SCOPE_CAPTURE_DONE);
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_TRUE(ui->Calls()[0].text.contains(QStringLiteral("without rotation")));
}

TEST_F(ScopeSingleShot, TriggerLandsAtThePreTriggerIndex)
{
    sim.SetRecorderWords(1024);
    settings->m_nSampleWords = 1024;
    // ThreadSource A = CH1 (a signed wave), rising through 500, 100 points before the trigger.
    Start(3, {0xA0, 0, 0, 0}, {0x0100, 500, 0, 0, 0, 100}, 3);
    ASSERT_TRUE(WaitDone());
    const auto &v = receiver.got.back().ch[0];
    ASSERT_EQ(v.size(), 1024u);
    EXPECT_GE(v[100], 500);
    EXPECT_LT(v[99], 500);
    EXPECT_GT(sim.RecorderCaptureStart(), 0);
}

TEST_F(ScopeSingleShot, StopAfterBlock10EndsWithoutDone)
{
    // The running flag is cleared from inside the tenth progress message, so no done message
    // follows and nothing is shown to the user.
    receiver.onMessage = [&](const ScopeReceiver::Got &g) {
        if (g.msg == UM_SCOPE_PROGRESS && g.w == 10)
            settings->m_bSingleRunning = 0;
    };
    Start(0, {0x8C, 0, 0, 0});
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(receiver.Count(UM_SCOPE_PROGRESS), 10u);
    EXPECT_EQ(receiver.Count(UM_SCOPE_CAPTURE_DONE), 0u);
    EXPECT_TRUE(ui->Calls().empty());
}

class ScopeBlockFault : public ScopeSingleShot,
                        public ::testing::WithParamInterface<std::tuple<SimDrive::FaultKind, bool, bool>> {
};

TEST_P(ScopeBlockFault, AtBlock10)
{
    // Each case gives the fault kind, whether it repeats on retries, and whether the capture still
    // completes.
    const auto [kind, persistent, completes] = GetParam();
    SimDrive::Fault f;
    f.kind = kind;
    f.persistent = persistent;
    sim.SetBlockFault(10, f);
    Start(3, {0x8C, 0, 0, 0});
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(receiver.Count(UM_SCOPE_CAPTURE_DONE), completes ? 1u : 0u);
    if (completes) {
        EXPECT_TRUE(ui->Calls().empty());
        return;
    }
    // A failed read ends after the ten good blocks, shows one error and posts
    // UM_SCOPE_THREAD_ENDED.
    EXPECT_EQ(receiver.Count(UM_SCOPE_PROGRESS), 10u);
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_TRUE(ui->Calls()[0].text.startsWith(QStringLiteral("Failed to read the capture memory")))
        << ui->Calls()[0].text.toStdString();
    // The panel learns that the thread ended by itself.
    EXPECT_TRUE(PumpUntil([&] { return receiver.Count(UM_SCOPE_THREAD_ENDED) == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScopeBlockFault,
    ::testing::Values(std::make_tuple(SimDrive::FaultKind::BadChecksum, false, true),  // retried
                      std::make_tuple(SimDrive::FaultKind::ErrorReply, true, false),  // refused every time
                      std::make_tuple(SimDrive::FaultKind::DeviceGone, false, false)));

TEST_F(ScopeSingleShot, StuckRecorderIsPolledWithPausesUntilStopped)
{
    sim.SetRecorderStatusStuck(true);
    Start(3, {0x8C, 0, 0, 0});
    const auto start = std::chrono::steady_clock::now();
    // Reads of status register 0x8964 are counted by their function byte 0x23.
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(0x23, 0x8964) >= 3; }, 20000)) << "polled again and again";
    // Not faster than one read and a 10 ms pause each.
    PumpUntil([] { return false; }, 300);
    const std::size_t polls = RequestsTo(0x23, 0x8964);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // At most one poll per 10 ms elapsed, plus one, is allowed.
    EXPECT_LE(polls, std::size_t(ms / 10 + 1));
    settings->m_bSingleRunning = 0;
    ASSERT_TRUE(WaitDone());
    // A stop while the status is stuck posts no message at all.
    EXPECT_TRUE(receiver.got.empty());
}

// A wait for the stream ends the moment the reader is told to stop, on an open port and
// without one; a wake that came while nobody waited ends the next wait, once.
TEST_F(ScopeSingleShot, AStreamWaitEndsAtOnceWhenWoken)
{
    const struct {
        const char *what;
        bool port;
    } cases[] = {{"open port", true}, {"no port", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.port)
            SetSysParam(nullptr);
        // Longer than the wait for its end below: only the wake ends it in time.
        constexpr int kLong = 60 * 1000;
        std::atomic<bool> waiting{false};
        std::atomic<bool> returned{false};
        std::thread reader([&] {
            BYTE buffer[64];
            waiting = true;
            scopelink::ReadStream(buffer, sizeof buffer, kLong);
            returned = true;
        });
        // The reader sets waiting just before it calls ReadStream, so the wake may come before the
        // wait begins. The test passes in either order because a remembered wake ends the next
        // wait.
        ASSERT_TRUE(PumpUntil([&] { return waiting.load(); }, 20000));
        scopelink::WakeStream();
        const bool ended = PumpUntil([&] { return returned.load(); }, 20000);
        reader.join();
        EXPECT_TRUE(ended) << "the wake did not end the wait";

        // This wake comes with no reader waiting, so the ReadStream below must return at once, not
        // after 60 s; it returns 0 bytes.
        scopelink::WakeStream();
        BYTE buffer[64];
        EXPECT_EQ(scopelink::ReadStream(buffer, sizeof buffer, kLong), 0u) << "a silent drive sends nothing";
        SetSysParam(&sys);
    }
}
