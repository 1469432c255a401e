// Starting and stopping captures on the simulated drive through the sampling panel's core.
#include "ScopeLinkFixture.h"

#include "DlgParamMointor.h"
#include "DriveRuns.h"
#include "ParamWatchBar.h"
#include "Registers.h"
#include "Thread/ReadQueue.h"
#include "platform/LanguageConf.h"
#include "Wnds/scope/ScopeControl.h"
#include "Wnds/scope/WaveFile.h"
#include "support/FirstLast.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

class ScopeControlLink : public ScopeLinkTest {
protected:
    void SetUp() override
    {
        ScopeLinkTest::SetUp();
        settings->m_arrChannelInfo.clear();
        settings->m_arrChBit.clear();
        settings->m_arrCaptureParams.clear();
        auto add = [&](int code, const char *name) {
            CChannelInfo c;
            c.nSourceCode = code;
            c.strName = QString::fromLatin1(name);
            c.fScale = 1;
            settings->m_arrChannelInfo.push_back(c);
        };
        add(0x12, "A");
        add(0x34, "B");
        add(0x8C, "Count32");
        add(0xB6, "Count16");
        add(1, "DI");
        settings->m_strContinuousPath = dir.path();
        control = std::make_unique<CScopeControl>(channels, *settings);
    }
    void TearDown() override
    {
        control.reset();
        ScopeLinkTest::TearDown();
    }

    ScopeStartChoice Choice(ScopeMode mode, unsigned cycles, std::array<const char *, 4> sources)
    {
        ScopeStartChoice c;
        c.mode = mode;
        c.nCycleCount = cycles;
        for (int i = 0; i < 4; ++i)
            c.strSource[i] = QString::fromLatin1(sources[static_cast<std::size_t>(i)]);
        c.hNotify = &receiver;
        return c;
    }
    // Runs a start to its end; the result of the call or of its callback.
    int Start(ScopeMode mode, unsigned cycles, std::array<const char *, 4> sources)
    {
        const ScopeStartChoice c = Choice(mode, cycles, sources);
        int result = 99;
        const int r = control->StartSampling(c, [&](int res, unsigned) { result = res; });
        if (r != CScopeControl::kPending)
            return r;
        EXPECT_TRUE(PumpUntil([&] { return result != 99; }));
        return result;
    }
    void Stop(ScopeMode mode)
    {
        bool done = false;
        control->StopSampling(mode, [&] { done = true; });
        EXPECT_TRUE(PumpUntil([&] { return done; }));
    }
    // The roll's frames go to the core as the panel hands them over; CH1 is "Count16".
    void TakeRollFrames()
    {
        const QString names[4] = {"Count16", "NULL", "NULL", "NULL"};
        const COLORREF colors[4] = {};
        control->SetRollTraces(names, colors);
        receiver.onMessage = [this](const ScopeReceiver::Got &g) {
            if (g.msg == UM_SCOPE_ROLL_FRAME)
                control->OnRollFrame(static_cast<int>(g.w), static_cast<int>(g.l), g.frame.get());
        };
    }
    // Registers written with function 0x26 and their values, in order; a retry of the same
    // write (a reply that came late on a loaded machine) counts once.
    std::vector<std::pair<int, int>> Writes() const
    {
        std::vector<std::pair<int, int>> w;
        for (const auto &r : sim.Requests()) {
            if (r.bytes.size() != 8 || r.bytes[1] != 0x26)
                continue;
            const std::pair<int, int> one((r.bytes[2] << 8) | r.bytes[3], (r.bytes[4] << 8) | r.bytes[5]);
            if (w.empty() || w.back() != one)
                w.push_back(one);
        }
        return w;
    }

    QTemporaryDir dir;
    CScopeChannels channels;
    std::unique_ptr<CScopeControl> control;
};

TEST_F(ScopeControlLink, SingleShotStartWritesElevenRegistersInOrder)
{
    settings->m_nSampleWords = 1024;
    sim.SetRecorderWords(1024);
    for (int i = 0; i < 6; ++i)
        settings->m_wTrigger[i] = static_cast<WORD>(i == 5 ? 3 : 0);
    sim.ClearRequests();
    ASSERT_EQ(Start(ScopeMode::SingleShot, 2, {"A", "B", "NULL", "NULL"}), 0);
    const auto w = Writes();
    ASSERT_EQ(w.size(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(w[static_cast<std::size_t>(i)].first, 0x8959 + i);
    EXPECT_EQ(w[2].second, 0x1234);
    EXPECT_EQ(w[3].second, 0);
    EXPECT_EQ(w[9].second, 3);
    EXPECT_EQ(w[10].second, 1);
    EXPECT_EQ(settings->m_bSingleRunning, 1);
    EXPECT_EQ(g_bScopeSingleBusy, 1);
    ASSERT_TRUE(PumpUntil([&] { return receiver.Count(UM_SCOPE_CAPTURE_DONE) == 1; }));
    Stop(ScopeMode::SingleShot);
    EXPECT_EQ(settings->m_bSingleRunning, 0);
    EXPECT_EQ(LastOf(Writes()), std::make_pair(0x8963, 2));
}

TEST_F(ScopeControlLink, RefusalsBeforeTheDrive)
{
    sim.ClearRequests();
    EXPECT_EQ(Start(ScopeMode::SingleShot, 0, {"A", "NULL", "NULL", "NULL"}), -2);
    EXPECT_EQ(Start(ScopeMode::SingleShot, 3, {"NULL", "NULL", "NULL", "NULL"}), -3);
    EXPECT_EQ(Start(ScopeMode::None, 3, {"A", "NULL", "NULL", "NULL"}), 0);
    EXPECT_TRUE(Writes().empty());
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, "The sampling period must not be 0!");
    sys.m_bConnected = FALSE;
    EXPECT_EQ(Start(ScopeMode::SingleShot, 3, {"A", "NULL", "NULL", "NULL"}), -1);
    EXPECT_EQ(ui->Calls().size(), 1u);
    // Roll without a link: the parameter refresh's box, then the roll's own.
    EXPECT_EQ(Start(ScopeMode::Roll, 30, {"A", "NULL", "NULL", "NULL"}), -2);
    ASSERT_EQ(ui->Calls().size(), 3u);
    EXPECT_EQ(ui->Calls()[1].caption, "Parameter Refresh");
    EXPECT_EQ(ui->Calls()[2].caption, "Oscilloscope");
}

TEST_F(ScopeControlLink, RollStartWritesFiveRegistersAndStopRecords)
{
    settings->m_nLayout = 3;
    sim.ClearRequests();
    // Below the minimum: refused with the minimum.
    const ScopeStartChoice c = Choice(ScopeMode::Roll, 5, {"Count16", "NULL", "NULL", "NULL"});
    int result = 99;
    unsigned minimum = 0;
    ASSERT_EQ(control->StartSampling(c, [&](int r, unsigned m) { result = r; minimum = m; }),
              CScopeControl::kPending);
    ASSERT_TRUE(PumpUntil([&] { return result != 99; }));
    EXPECT_EQ(result, -2);
    EXPECT_EQ(minimum, 10u);  // 16000 Hz, 64 samples a frame, 115200 baud
    EXPECT_TRUE(Writes().empty());

    ASSERT_EQ(Start(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}), 0);
    const auto w = Writes();
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], std::make_pair(0x8959, 8));
    EXPECT_EQ(w[1], std::make_pair(0x895A, 10));
    EXPECT_EQ(w[2], std::make_pair(0x895B, 0xB600));
    EXPECT_EQ(w[3], std::make_pair(0x895C, 0));
    EXPECT_EQ(w[4], std::make_pair(0x8963, 1));
    EXPECT_EQ(g_nScopeRunMode, 2);
    EXPECT_TRUE(sys.IsDriveStreaming());

    const QString names[4] = {"Count16", "NULL", "NULL", "NULL"};
    const COLORREF colors[4] = {1, 2, 3, 4};
    control->SetRollTraces(names, colors);
    receiver.onMessage = [&](const ScopeReceiver::Got &g) {
        if (g.msg == UM_SCOPE_ROLL_FRAME)
            control->OnRollFrame(static_cast<int>(g.w), static_cast<int>(g.l), g.frame.get());
    };
    ASSERT_TRUE(PumpUntil([&] { return receiver.Count(UM_SCOPE_ROLL_FRAME) >= 5; }));
    Stop(ScopeMode::Roll);
    EXPECT_FALSE(sim.RecorderRolling());
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_FALSE(sys.IsDriveStreaming());
    EXPECT_EQ(g_nScopeRunMode, 0);
    ASSERT_EQ(control->RecordingFiles().size(), 1);
    CScopeChannels back;
    ASSERT_EQ(OpenWaveFile(control->RecordingFiles()[0], back, *settings), 1);
    EXPECT_EQ(back.m_ch[0].m_nCount, channels.m_ch[0].m_nCount);
    for (int i = 0; i < back.m_ch[0].m_nCount; ++i)
        ASSERT_EQ(back.m_ch[0].m_arrData[static_cast<std::size_t>(i)], i);
}

// The status poll's handshake is the recorder's stop: a poll that gets the link while a roll's
// start is under way writes none, whichever of them the link serves first, and the drive streams.
TEST_F(ScopeControlLink, AStatusPollDuringARollsStartLeavesTheRecorderRolling)
{
    settings->m_nLayout = 3;
    sim.ClearRequests();
    const ScopeStartChoice c = Choice(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"});
    int result = 99;
    std::thread poll;
    {
        // The start and the poll both wait for the link.
        CSysParam::LinkHold held(sys, CSysParam::LinkWait::Block);
        ASSERT_EQ(control->StartSampling(c, [&](int res, unsigned) { result = res; }), CScopeControl::kPending);
        poll = std::thread([&] { sys.PollConnection(); });
    }
    ASSERT_TRUE(PumpUntil([&] { return result != 99; }));
    poll.join();
    ASSERT_EQ(result, 0);
    TakeRollFrames();
    ASSERT_TRUE(PumpUntil([&] { return receiver.Count(UM_SCOPE_ROLL_FRAME) >= 3; }));
    EXPECT_TRUE(sim.RecorderRolling());
    const auto w = Writes();
    const auto start = std::find(w.begin(), w.end(), std::make_pair(0x8963, 1));
    ASSERT_NE(start, w.end());
    EXPECT_EQ(std::find(start, w.end(), std::make_pair(0x8963, 2)), w.end()) << "a handshake after the start";
    Stop(ScopeMode::Roll);
    EXPECT_FALSE(sys.IsRecorderClaimed());
}

// A single shot started in place of a roll start still under way calls the roll off: the line
// stays held for the stream the roll may have begun until the roll's stop has gone out, and the
// single shot's set-up follows that stop, never a roll start.
TEST_F(ScopeControlLink, ASingleStartInPlaceOfARollStartKeepsTheLineUntilTheRollsStop)
{
    settings->m_nLayout = 3;
    settings->m_nSampleWords = 1024;
    sim.SetRecorderWords(1024);
    sim.ClearRequests();
    int roll = 99;
    int single = 99;
    {
        // Both starts are pressed while the roll's set-up waits for the link.
        CSysParam::LinkHold held(sys, CSysParam::LinkWait::Block);
        ASSERT_EQ(control->StartSampling(Choice(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}),
                                         [&](int r, unsigned) { roll = r; }),
                  CScopeControl::kPending);
        ASSERT_EQ(control->StartSampling(Choice(ScopeMode::SingleShot, 2, {"A", "B", "NULL", "NULL"}),
                                         [&](int r, unsigned) { single = r; }),
                  CScopeControl::kPending);
        EXPECT_TRUE(sys.IsDriveStreaming()) << "the line was let go before the roll's stop";
    }
    ASSERT_TRUE(PumpUntil([&] { return single != 99; }));
    EXPECT_EQ(single, 0);
    EXPECT_EQ(roll, 99) << "the called-off roll tells no outcome";
    EXPECT_EQ(control->CaptureState(), scopestate::State::SingleRunning);
    EXPECT_FALSE(sys.IsDriveStreaming());
    const auto w = Writes();
    const auto stop = std::find(w.begin(), w.end(), std::make_pair(0x8963, 2));
    ASSERT_NE(stop, w.end());
    ASSERT_EQ(w.end() - stop, 12) << "the single shot's eleven writes follow the roll's stop";
    EXPECT_EQ(std::find(w.begin(), stop, std::make_pair(0x8963, 1)), stop) << "the roll was started";
    EXPECT_EQ(*(stop + 1), std::make_pair(0x8959, 3));
    EXPECT_EQ(w.back(), std::make_pair(0x8963, 1));
    Stop(ScopeMode::SingleShot);
}

// A roll's start still waiting for the line when the port's close is pressed (the user's "关闭", or
// the main window's close) sends none of its writes after it: the drive never starts streaming
// behind the close's stop.
TEST_F(ScopeControlLink, ARollStartWaitingForTheLineWhenTheCloseIsPressedSendsNothingAfterIt)
{
    settings->m_nLayout = 3;
    sim.ClearRequests();
    int result = 99;
    {
        CSysParam::LinkHold held(sys, CSysParam::LinkWait::Block);
        ASSERT_EQ(control->StartSampling(Choice(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}),
                                         [&](int r, unsigned) { result = r; }),
                  CScopeControl::kPending);
        driveruns::PortClosePressed();
    }
    ASSERT_TRUE(PumpUntil([&] { return result != 99; }));
    EXPECT_EQ(result, -2);
    EXPECT_TRUE(Writes().empty()) << "a write of the start went on the line after the close was pressed";
    EXPECT_FALSE(sim.RecorderRolling());
    EXPECT_FALSE(sys.IsDriveStreaming());
}

TEST_F(ScopeControlLink, RollStopFromAFrameHandlerDoesNotHang)
{
    settings->m_nLayout = 3;
    ASSERT_EQ(Start(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}), 0);
    const QString names[4] = {"Count16", "NULL", "NULL", "NULL"};
    const COLORREF colors[4] = {};
    control->SetRollTraces(names, colors);
    bool done = false;
    receiver.onMessage = [&](const ScopeReceiver::Got &g) {
        if (g.msg != UM_SCOPE_ROLL_FRAME)
            return;
        control->OnRollFrame(static_cast<int>(g.w), static_cast<int>(g.l), g.frame.get());
        if (receiver.Count(UM_SCOPE_ROLL_FRAME) == 2) {
            // The panel's handler decides to stop while the thread waits for it.
            control->StopSampling(ScopeMode::Roll, [&] { done = true; });
        }
    };
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_FALSE(ScopeRollThreadRunning());
    EXPECT_FALSE(sim.RecorderRolling());
    EXPECT_EQ(control->RecordingFiles().size(), 1);
}

TEST_F(ScopeControlLink, StopWithoutLinkStillStops)
{
    // A roll runs; then the link is gone.
    settings->m_nLayout = 3;
    ASSERT_EQ(Start(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}), 0);
    sys.m_bConnected = FALSE;
    channels.m_ch[0].AppendFromArray({1.0, 2.0});
    sim.ClearRequests();
    Stop(ScopeMode::SingleShot);
    Stop(ScopeMode::Roll);
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_EQ(settings->m_bSingleRunning, 0);
    EXPECT_EQ(g_bScopeSingleBusy, 0);
    EXPECT_EQ(g_nScopeRunMode, 0);
    EXPECT_FALSE(sys.IsDriveStreaming());
    EXPECT_EQ(control->RecordingFiles().size(), 1);
    EXPECT_TRUE(Writes().empty());
}

// A request of ours that goes on the line while the drive streams reads the frames that come
// while it waits for its answer: the roll's start command acknowledged late (the first frames
// come before its answer) and a stop during the roll answered late. Those frames are the roll's
// all the same: every one is drawn, in order from the first, none counted lost.
TEST_F(ScopeControlLink, FramesReadByARequestOnTheStreamingLineStayTheRolls)
{
    const struct {
        const char *what;
        int address;
        int value;
    } cases[] = {{"the start acknowledged late", reg::kRecorderCommand, 1},
                 {"a stop answered late", reg::kEmergencyStop, 0}};
    sim.SetRegister(reg::kEmergencyStop, 0);
    settings->m_nLayout = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        receiver.got.clear();
        channels.ResetLive();
        SimDrive::Fault late;
        late.kind = SimDrive::FaultKind::LateReply;
        late.function = 0x26;
        late.address = c.address;
        late.value = c.value;
        late.delayMs = 150;  // almost four frames of 40 ms
        sim.InjectFault(late);
        sim.ClearFrameLog();
        TakeRollFrames();
        ASSERT_EQ(Start(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}), 0);
        ASSERT_TRUE(PumpUntil([&] { return receiver.Count(UM_SCOPE_ROLL_FRAME) >= 3; }));
        if (c.address == reg::kEmergencyStop) {
            EXPECT_TRUE(sys.WriteReg(reg::kEmergencyStop, 0, CSysParam::LinkWait::Stop));
            const std::size_t before = receiver.Count(UM_SCOPE_ROLL_FRAME);
            ASSERT_TRUE(PumpUntil([&] { return receiver.Count(UM_SCOPE_ROLL_FRAME) >= before + 3; }));
        }
        Stop(ScopeMode::Roll);
        receiver.onMessage = nullptr;
        EXPECT_EQ(control->LostFrames(), 0);
        long long expected = 0;
        for (const auto &g : receiver.got) {
            if (g.msg != UM_SCOPE_ROLL_FRAME)
                continue;
            ASSERT_EQ(g.w, 1u);
            ASSERT_EQ(g.l, 0);
            for (double v : g.ch[0])
                ASSERT_EQ(v, static_cast<double>(expected++ & 0xFFFF)) << "frame " << expected / 64;
        }
        for (const auto &e : sim.FrameLog())
            EXPECT_TRUE(e.sent);
    }
}

// While a roll streams, every other reader and writer of the program keeps off the line: the
// parameter monitor pane (one row and several), the read worker's batch, a periodic read, a
// hand-built frame (the DI/DO status read), the status poll and a user's write. Only the roll's
// own start and stop and a stop of the user's go out; every frame the drive sent is taken, none
// lost; the user is told why his write was not sent; the pane reads again once the stream ended.
TEST_F(ScopeControlLink, WhileARollStreamsNothingElseGoesOnTheLine)
{
    CDlgParamMointor::SetRefreshMs(50);
    // The pane's table names its columns in the program's own language.
    GetLangText().m_strLangFile = QCoreApplication::applicationDirPath() + QStringLiteral("/config/chinese_S.ini");
    sim.SetRegister(reg::kEmergencyStop, 0);
    const struct {
        const char *what;
        std::vector<std::uint16_t> rows;
    } cases[] = {{"one monitor row", {0x0203}}, {"several monitor rows", {0x0203, 0x0206, 0x0606}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CDataAxisParameter axis;
        axis.nAxisID = 1;
        for (std::uint16_t address : c.rows) {
            CDBDataParameter p;
            p.sNum = QStringLiteral("P%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
            p.dwAddress = address;
            p.dwWidth = 16;
            axis.m_arrParameter << p;
            sim.SetRegister(address, 1);
        }
        CDataDevice device;
        device.nDeviceID = sys.m_ProjectDatabase.m_nCurDeviceID;
        device.m_arrAxis << axis;
        sys.m_ProjectDatabase.m_Project.m_arrDevices.clear();
        sys.m_ProjectDatabase.m_Project.m_arrDevices << device;
        auto window = std::make_unique<QMainWindow>();
        auto *bar = new CParamWatchBar(QStringLiteral("参数监控"), window.get());
        window->addDockWidget(Qt::BottomDockWidgetArea, bar);
        window->show();
        QCoreApplication::processEvents();
        CDlgParamMointor *monitor = bar->Monitor();
        for (const auto &p : axis.m_arrParameter)
            ASSERT_TRUE(monitor->AddParam(p.sNum));
        const QString first = axis.m_arrParameter.front().sNum;
        ASSERT_TRUE(PumpUntil([&] { return monitor->CellText(first, CDlgParamMointor::kColCurrent) == "1"; }))
            << "the pane's first reading";

        receiver.got.clear();
        ui->ClearCalls();
        settings->m_nLayout = 3;
        sim.ClearRequests();
        sim.ClearFrameLog();
        ASSERT_EQ(Start(ScopeMode::Roll, 10, {"Count16", "NULL", "NULL", "NULL"}), 0);
        TakeRollFrames();

        // Every other reader, each on a thread of its own as in the program, busy all through.
        std::atomic<bool> readersRun{true};
        std::atomic<int> tries{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> readers;
        const auto endReaders = [&] {
            readersRun = false;
            for (auto &t : readers)
                if (t.joinable())
                    t.join();
        };
        const std::shared_ptr<void> joined(nullptr, [&](void *) { endReaders(); });
        const auto loop = [&](std::function<bool()> once) {
            readers.emplace_back([&, once] {
                while (readersRun) {
                    if (!once() && CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming)
                        ++refused;
                    ++tries;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        };
        loop([&] {
            CReadRequest request;
            request.m_arrParam = axis.m_arrParameter;
            CReadQueue::ReadParameters(sys, request, nullptr);
            return request.AllRead();
        });
        loop([&] {
            int v = 0;
            return sys.ReadReg(0x0203, &v, CSysParam::LinkWait::Periodic) != FALSE;
        });
        loop([&] {
            BYTE frame[8] = {sys.m_byStation, 0x23, 0x09, 0x25, 0x00, 0x01, 0, 0};
            const WORD crc = CModbusRTU::CRC16(frame, 6);
            frame[6] = static_cast<BYTE>(crc & 0xFF);
            frame[7] = static_cast<BYTE>(crc >> 8);
            BYTE reply[16];
            return sys.RawTransaction(frame, 8, reply, sizeof reply, 7, 100, CSysParam::LinkWait::Block) != 0;
        });
        loop([&] { return sys.PollConnection() != FALSE; });
        const int roundsBefore = monitor->Rounds();
        // Twenty frames have come and every reader has had its turns.
        ASSERT_TRUE(PumpUntil([&] {
            return receiver.Count(UM_SCOPE_ROLL_FRAME) >= 20 && monitor->Rounds() >= roundsBefore + 3 && tries >= 20;
        }));
        // A user's write is refused and he is told why; a stop goes out at once.
        EXPECT_FALSE(sys.WriteReg(0x0203, 7, CSysParam::LinkWait::Block));
        EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrDriveStreaming);
        EXPECT_TRUE(sys.WriteReg(reg::kEmergencyStop, 0, CSysParam::LinkWait::Stop));
        EXPECT_TRUE(monitor->IsStale(first)) << "shown as not refreshed";
        EXPECT_TRUE(PumpUntil([&] { return !monitor->HeldNote()->isHidden(); })) << "and said why";
        EXPECT_EQ(monitor->HeldNote()->text(), TrText(QStringLiteral("示波器采样中：数值暂停刷新，采样停止后恢复。")));
        EXPECT_TRUE(sys.m_bConnected) << "a streaming drive is no lost one";
        Stop(ScopeMode::Roll);
        endReaders();
        EXPECT_GT(refused.load(), 0);

        // On the line from the start to the stop: the roll's own writes and the user's stop only.
        const auto requests = sim.Requests();
        const auto isWrite = [](const SimDrive::Request &r, int address, int value) {
            return r.bytes.size() == 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == address &&
                   ((r.bytes[4] << 8) | r.bytes[5]) == value;
        };
        std::size_t start = requests.size();
        std::size_t stop = requests.size();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (start == requests.size() && isWrite(requests[i], reg::kRecorderCommand, 1))
                start = i;
            else if (start < i && stop == requests.size() && isWrite(requests[i], reg::kRecorderCommand, 2))
                stop = i;
        }
        ASSERT_LT(start, stop);
        ASSERT_LT(stop, requests.size());
        for (std::size_t i = start + 1; i < stop; ++i)
            EXPECT_TRUE(isWrite(requests[i], reg::kEmergencyStop, 0) || isWrite(requests[i], reg::kRecorderCommand, 1))
                << "request " << i << " during the stream";
        // Every frame the drive sent was taken, in order, none lost between two that came (the
        // last ones on their way at the stop belong to no run: the stop's timing is not the subject).
        for (const auto &e : sim.FrameLog())
            EXPECT_TRUE(e.sent);
        EXPECT_EQ(control->LostFrames(), 0);
        EXPECT_GE(receiver.Count(UM_SCOPE_ROLL_FRAME), 20u);
        long long expected = -1;
        for (const auto &g : receiver.got) {
            if (g.msg != UM_SCOPE_ROLL_FRAME)
                continue;
            ASSERT_EQ(g.w, 1u);
            ASSERT_EQ(g.l, 0);
            ASSERT_EQ(g.ch[0].size(), 64u);
            if (expected < 0)
                expected = static_cast<long long>(g.ch[0][0]);
            for (double v : g.ch[0])
                ASSERT_EQ(v, static_cast<double>(expected++ & 0xFFFF));
        }
        const auto notices = ui->Texts(platform::ScriptedUiServices::Kind::Notice);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], LoadLangString(QStringLiteral("IDS_StreamHeldWrite")));

        // The stream has ended: the pane reads again.
        sim.SetRegister(axis.m_arrParameter.back().dwAddress, 42);
        const QString last = axis.m_arrParameter.back().sNum;
        EXPECT_TRUE(PumpUntil([&] { return monitor->CellText(last, CDlgParamMointor::kColCurrent) == "42"; }));
        EXPECT_FALSE(monitor->IsStale(first));
        EXPECT_TRUE(monitor->HeldNote()->isHidden());
        window.reset();
        receiver.onMessage = nullptr;
    }
    CDlgParamMointor::SetRefreshMs(0);
}
