// The mechanism analysis page against the simulated drive: the start's registers in order, the
// ends of a run (analysed, drive status, error bit, silent status, failed block, stop, page
// left) with the run flags and the status poll, and the notch-filter dialog.
#include "DriveRuns.h"
#include "LangText.h"
#include "PathHelpers.h"
#include "StatusTick.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/FreqResponse4096.h"
#include "Wnds/auxFunction/MaRun.h"
#include "Wnds/auxFunction/RunMachine.h"
#include "Wnds/auxFunction/SetXBQ.h"
#include "controls/LHBGraph.h"
#include "controls/EditUsability.h"
#include "controls/KVProcessIndicator.h"
#include "controls/ListCtrlUsabilityJog.h"
#include "support/EndingRollHold.h"
#include "support/FirstLast.h"
#include "support/InputClock.h"
#include "support/PortCloses.h"
#include "support/WriteEnds.h"
#include "support/ProgramDirCopy.h"
#include "support/SimLinkFixture.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "support/UserInput.h"
#include "support/OrdinaryUser.h"
#include "platform/SaveFile.h"
#include "SYSPARAM/LinkEnd.h"

#include <QApplication>
#include <QTest>

#include <QCheckBox>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <memory>
#include <string>

namespace {

constexpr std::uint8_t kRead = 0x23;
constexpr std::uint8_t kWrite = 0x26;
constexpr std::uint8_t kBlock = 0x2B;

bool AnalysisRegister(int a)
{
    return a == 0x092B || a == 0x8959 || a == 0x8962 || a == 0x8965 || a == 0x8923 || a == 0x8963 ||
           (a >= 0x8940 && a <= 0x894A);
}

class AnalyseRunTest : public SimLinkFixture {
protected:
    // The notch dialog's drive work runs on its worker: lets it end and its result arrive.
    void AwaitNotch()
    {
        ASSERT_TRUE(PumpUntil([&] { return !page->NotchDialog()->IsBusy(); }));
        QCoreApplication::processEvents();
    }
    // The drive seeded with `drive` and the notch dialog opened on it, its first read shown.
    CSetXBQ *NotchOn(const std::map<std::uint16_t, std::uint16_t> &drive)
    {
        sim.Seed(drive);
        page->OnSetNotch();
        AwaitNotch();
        return page->NotchDialog();
    }
    // The drive seeded with `drive`, the notch dialog opened on it and a new value (1 to 6)
    // entered in each of its rows, not yet written.
    CSetXBQ *NotchWithNewValues(const std::map<std::uint16_t, std::uint16_t> &drive)
    {
        CSetXBQ *notch = NotchOn(drive);
        for (int r = 0; r < 6; ++r)
            notch->List()->GetEditor(r)->m_strValue = QString::number(r + 1);
        return notch;
    }
    // A user's click on the notch dialog's write button, a double-click's time after the last
    // one, with the drive's log cleared before it; returns once the write is over.
    void ClickWriteAgain(QWidget *write)
    {
        sim.ClearRequests();
        inputClock.PastDoubleClick();
        QTest::mouseClick(write, Qt::LeftButton, {}, write->rect().center());
        AwaitNotch();
    }
    void SetUp() override
    {
        SimLinkFixture::SetUp();
        flags.m_bIsDangerAnalyseWnd = TRUE;
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("config/Aid"));
        SetProgramDir(dir.path());
        ASSERT_TRUE(SaveMaSettings(MaSettingsPath(), "10", "20", "16"));
        sim.SetAnalysisSeconds(0.05);
        // A run reads 64 blocks of 128 bytes, a second of line time at the link's real pace.
        // None of these tests is about the line's pace (the link's own tests are): the simulated
        // drive and the port run at eight times the usual rate (a reply never comes faster than
        // the line between them carries it).
        sim.SetBaud(8 * kBaud);
        sys.ClosePort();
        sys.m_nComBaud = 8 * kBaud;
        ASSERT_TRUE(sys.OpenPortFromSettings());
        sim.SetRegister(0x8940, 16000);
        host.resize(1000, 700);
        page = new DlgAidAnalyse();
        page->setWindowFlags(Qt::Widget);
        page->Create(&host);
        page->resize(1000, 700);
        ui->ClearCalls();
        sim.ClearRequests();
    }
    void TearDown() override
    {
        page->DestroyWindow();
        delete page;
        SetProgramDir(QString());
        SimLinkFixture::TearDown();
    }

    bool Analysed() const
    {
        return page->GainChart()->CurveCount() > 0 && !page->WorkerRunning();
    }
    // Nothing on the worker, and the page has taken the verdict of what it did.
    bool Idle() const
    {
        const runstate::State s = page->RunState();
        return !page->WorkerRunning() && s != runstate::State::Starting && s != runstate::State::Stopping;
    }
    static bool RunFlags()
    {
        CSysParam *sys = GetSysParam();
        return marun::s_bMASingleSampRecvData || sys->IsDriveStreaming() || sys->IsRecorderClaimed();
    }
    // Register traffic of the analysis as "R 092B" and "W 8959=3", each call once: the tries of
    // one call (a request the drive answered after its window, as a starved drive does) and the
    // status reads while the sweep runs are as many as the timing gives.
    std::vector<std::string> Traffic() const
    {
        std::vector<std::string> out;
        char line[32];
        for (const SimDrive::Request &r : sim.Requests()) {
            const auto &b = r.bytes;
            if (b.size() < 8 || (b[1] != kRead && b[1] != kWrite))
                continue;
            const int a = (b[2] << 8) | b[3];
            if (!AnalysisRegister(a))
                continue;
            if (b[1] == kRead)
                std::snprintf(line, sizeof line, "R %04X", a);
            else
                std::snprintf(line, sizeof line, "W %04X=%X", a, (b[4] << 8) | b[5]);
            if (!out.empty() && out.back() == line)
                continue;
            out.emplace_back(line);
        }
        return out;
    }
    std::vector<QString> Texts() const
    {
        std::vector<QString> t;
        for (const auto &c : ui->Calls())
            t.push_back(c.text);
        return t;
    }
    static QString Lang(const char *key) { return LoadLangString(QString::fromLatin1(key)); }

    // Clicks on the disc and the notch dialog's buttons are as far apart as the test says.
    TestInputClock inputClock;
    QTemporaryDir dir;
    QWidget host;
    DlgAidAnalyse *page = nullptr;
};

}

TEST_F(AnalyseRunTest, StartWritesTheTestRegistersInOrderThenAnalyses)
{
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
    const std::vector<std::string> expected = {
        "R 092B",   "W 8959=3",  "W 8962=0", "W 8965=0",  "W 8944=0",  "R 8940",   "W 8941=A", "W 8942=14",
        "W 8944=0", "W 8945=1",  "W 8943=0", "W 894A=11", "W 8943=1",  "R 8944",   "W 8943=0", "W 894A=31",
        "W 894A=41",
    };
    EXPECT_EQ(Traffic(), expected);
    // Each block read once, its tries counting once as well.
    std::size_t blocks = 0;
    std::vector<std::uint8_t> lastBlock;
    for (const auto &r : sim.Requests()) {
        if (r.bytes.size() < 2 || r.bytes[1] != kBlock || r.bytes == lastBlock)
            continue;
        ++blocks;
        lastBlock = r.bytes;
    }
    EXPECT_EQ(blocks, 64u);
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(RunFlags());
    EXPECT_FALSE(page->Docker()->IsTestRunning());
    EXPECT_EQ(page->MainResult().nCount, kMaBins);
    EXPECT_EQ(page->MainResult().nSampleRate, 16000);
    EXPECT_EQ(page->PhaseChart()->CurveCount(), 1);
}

// The start disc as a user gives it clicks and keys: a hurried double-click starts one run (its
// second click would land on the disc the start turned into a stop), and neither Return, Enter
// nor Space after the click, while the run goes or after it ended, starts or stops anything.
// The disc starts once however hurried the clicks, takes no keys, and its stop is never dropped:
// a double-click whose first press the drive took at once starts and stops.
TEST_F(AnalyseRunTest, TheStartDiscTakesOneStartNoKeysAndEveryStop)
{
    host.show();
    QApplication::setActiveWindow(&host);
    PumpUntil([this] { return host.isActiveWindow(); }, 5000);
    sim.SetAnalysisFault(SimDrive::AnalysisFault::NeverDone);
    const auto keys = [this] {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QWidget *target = QApplication::focusWidget();
            if (!target || target->window() != &host)
                target = &host;
            QTest::keyClick(target, key);
            QCoreApplication::processEvents();
        }
    };
    CKVProcessIndicator *disc = page->Docker()->Indicator();
    ASSERT_TRUE(disc->isVisible());
    user_input::DoubleClick(disc, QPoint(-1, -1), [this] {
        // The drive takes the start well within a double-click's interval.
        EXPECT_TRUE(PumpUntil([this] { return page->Docker()->IsTestRunning(); }));
    });
    ASSERT_TRUE(PumpUntil([this] { return Idle() && !sim.AnalysisRunning(); })) << "the second press, a stop, was dropped";
    EXPECT_EQ(RequestsTo(kWrite, 0x8959), 1u);
    EXPECT_FALSE(page->Docker()->IsTestRunning());

    inputClock.PastDoubleClick();
    QTest::mouseClick(disc, Qt::LeftButton, {}, disc->rect().center());
    ASSERT_TRUE(PumpUntil([this] { return page->Docker()->IsTestRunning() && sim.AnalysisRunning(); }));
    EXPECT_EQ(RequestsTo(kWrite, 0x8959), 2u);
    // A key that reached the disc or a button would have moved the run's state by the time its
    // event returned: the state table is the one way to a stop or a start.
    const runstate::State running = page->RunState();
    keys();
    EXPECT_EQ(page->RunState(), running) << "a key stopped the run";
    EXPECT_TRUE(page->Docker()->IsTestRunning());
    EXPECT_TRUE(sim.AnalysisRunning()) << "a key stopped the run";

    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_END_TEST, 0);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    EXPECT_FALSE(sim.AnalysisRunning());
    const runstate::State ended = page->RunState();
    keys();
    EXPECT_EQ(page->RunState(), ended) << "a key started a run";
    EXPECT_FALSE(page->WorkerRunning()) << "a key started a run";
    EXPECT_EQ(RequestsTo(kWrite, 0x8959), 2u) << "a key started a run";
    EXPECT_FALSE(page->Docker()->IsTestRunning());
}

TEST_F(AnalyseRunTest, TheStatusPollSendsNoHandshakeWhileARunGoes)
{
    sim.SetAnalysisFault(SimDrive::AnalysisFault::NeverDone);
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([] { return GetSysParam()->IsRecorderClaimed(); }));
    // The indicator runs from the successful start, so a click on it stops the run.
    ASSERT_TRUE(PumpUntil([this] { return page->Docker()->IsTestRunning(); }));
    CSysParamStatusLink link(sys);
    for (int i = 0; i < 3; ++i)
        RunStatusPoll(link, {});
    EXPECT_EQ(RequestsTo(kWrite, 0x8963), 0u);
    EXPECT_EQ(sim.AnalysisRunsStoppedByRecorder(), 0);
    EXPECT_TRUE(sim.AnalysisRunning());

    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_END_TEST, 0);
    EXPECT_FALSE(RunFlags());
    EXPECT_FALSE(page->Docker()->IsTestRunning());
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    EXPECT_FALSE(sim.AnalysisRunning());
    const std::vector<std::string> traffic = Traffic();
    ASSERT_GE(traffic.size(), 3u);
    const std::vector<std::string> tail(traffic.end() - 3, traffic.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"W 894A=31", "W 8943=0", "W 894A=41"}));
    // With the run over, the poll reads freely and sends its handshake again.
    RunStatusPoll(link, {});
    EXPECT_GE(RequestsTo(kWrite, 0x8963), 1u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(AnalyseRunTest, LeavingThePageEndsTheRun)
{
    sim.SetAnalysisFault(SimDrive::AnalysisFault::NeverDone);
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([] { return marun::s_bMASingleSampRecvData.load() != FALSE; }));
    platform::SendMessage(page, UM_STOP_TIMER, 0, 0);
    EXPECT_FALSE(RunFlags());
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    EXPECT_EQ(RequestsTo(kWrite, 0x8923), 1u);
    EXPECT_FALSE(sim.AnalysisRunning());
    EXPECT_EQ(page->GainChart()->CurveCount(), 0);
}

// A drive that falls silent during a run: its status cannot be read and it takes no end
// command. The run's box says the stop could not be sent and is unconfirmed, never that the test
// was stopped; once the drive takes the owed end, the same box says it stopped.
TEST_F(AnalyseRunTest, ARunWhoseDriveFallsSilentIsNotToldStopped)
{
    sim.SetAnalysisFault(SimDrive::AnalysisFault::NeverDone);
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([] { return marun::s_bMASingleSampRecvData.load() != FALSE; }));
    UseProgramWindows();
    SimDrive::Fault silent;
    silent.kind = SimDrive::FaultKind::Silence;
    silent.persistent = true;
    sim.InjectFault(silent);
    ASSERT_TRUE(PumpUntil([this] { return Idle() && !ui->Calls().empty() && !RunFlags(); }));
    EXPECT_EQ(Texts(), (std::vector<QString>{Lang("IDS_MechanismAnalysisDlg_39") + u'\n' + Lang("IDS_MechanismAnalysisDlg_188")}));
    EXPECT_EQ(ui->Calls().front().kind, platform::ScriptedUiServices::Kind::Notice)
        << "told in a box that nothing replaces once the drive takes the end";
    EXPECT_FALSE(page->Docker()->IsTestRunning());
    // The end is owed, however long the drive stays silent, and reaches it once it answers again:
    // the run register does not stay 1 behind a page that ended the run.
    EXPECT_TRUE(page->EndOwed());
    EXPECT_EQ(sim.GetRegister(0x8943), 1);
    sim.ClearFaults();
    EXPECT_TRUE(PumpUntil([this] { return !page->EndOwed(); }, 10000));
    EXPECT_EQ(sim.GetRegister(0x8943), 0);
    EXPECT_EQ(LastOf(ui->Calls()).kind, platform::ScriptedUiServices::Kind::NoticeUpdate);
    EXPECT_EQ(LastOf(ui->Calls()).text, Lang("IDS_MechanismAnalysisDlg_34"))
        << "the box that said the stop is not confirmed says the test stopped now";
}

// A user who keeps the first box up: what happens meanwhile runs in its loop.
class KeptBoxes : public platform::ScriptedUiServices
{
public:
    std::function<void()> whileFirstUp;

protected:
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        const int answer = ScriptedUiServices::DoMessageBox(text, caption, type, owner);
        if (whileFirstUp)
            std::exchange(whileFirstUp, {})();
        return answer;
    }
    void DoNotice(const QString &text, const QString &caption, QWidget *owner, const QString &key,
                  bool onlyIfOpen) override
    {
        ScriptedUiServices::DoNotice(text, caption, owner, key, onlyIfOpen);
        if (whileFirstUp && !onlyIfOpen)
            std::exchange(whileFirstUp, {})();
    }
};

// The drive silent for a while during a run, then back while the user reads the first box: the
// owed end reaches it and is acknowledged, and from then on the box no longer says the end failed
// or is unconfirmed; it says the test was stopped, and why.
TEST_F(AnalyseRunTest, BoxesAfterTheDriveTookAnOwedEndSayItStopped)
{
    auto kept = std::make_shared<KeptBoxes>();
    platform::ScopedUiServices use{kept};
    bool taken = false;
    kept->whileFirstUp = [&] {
        sim.ClearFaults();
        taken = PumpUntil([this] {
            return sim.GetRegister(0x8943) == 0 && page->RunState() == runstate::State::Off;
        }, 10000);
    };
    sim.SetAnalysisFault(SimDrive::AnalysisFault::NeverDone);
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([] { return marun::s_bMASingleSampRecvData.load() != FALSE; }));
    UseProgramWindows();
    sim.InjectFault(SimDrive::Silent());
    ASSERT_TRUE(PumpUntil([&] { return Idle() && !kept->whileFirstUp && kept->Calls().size() >= 2; }));
    ASSERT_TRUE(taken) << "the owed end did not reach the drive";
    QStringList texts;
    for (const auto &c : kept->Calls())
        texts << c.text;
    EXPECT_EQ(texts, (QStringList{Lang("IDS_MechanismAnalysisDlg_39") + u'\n' + Lang("IDS_MechanismAnalysisDlg_188"),
                                  Lang("IDS_MechanismAnalysisDlg_34")}));
    EXPECT_EQ(kept->Calls().back().kind, platform::ScriptedUiServices::Kind::NoticeUpdate)
        << "the reason came in a box of its own beside the one that says the end failed";
    EXPECT_FALSE(page->EndOwed());
    EXPECT_FALSE(sim.AnalysisRunning());
}

// A roll of the oscilloscope that begins while a sweep runs holds the line: the sweep's status
// can no longer be read, and the run's end, a command, does not go out, nor is the run told
// stopped. The end is owed and goes as a stop, which passes the hold: at every retry, and with
// all its tries when the emergency stop ends the run. It counts only once the drive acknowledged
// it: while the drive is silent to it the run stays owed; once it answers, the run is off and
// the box says the test stopped.
TEST_F(AnalyseRunTest, ASweepUnderARollIsEndedOnlyByAStopTheDriveTook)
{
    for (const bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "the emergency stop's end" : "the owed end sent again");
        ::UsePatientWindows(sys.m_ModbusRTU);
        sim.SetAnalysisFault(SimDrive::AnalysisFault::NeverDone);
        page->OnBntStartTest();
        ASSERT_TRUE(PumpUntil([] { return marun::s_bMASingleSampRecvData.load() != FALSE; }));
        ui->ClearCalls();
        sim.ClearRequests();
        // The drive silent to the run register on purpose: the program's own windows.
        UseProgramWindows();
        sim.InjectFault(SimDrive::Silent(kWrite, 0x8943));
        sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
        ASSERT_TRUE(PumpUntil([this] { return page->EndOwed() && RequestsTo(kWrite, 0x8943) >= 1; }))
            << "the owed end did not go out as a stop";
        if (emergency) {
            const std::size_t before = RequestsTo(kWrite, 0x8943);
            driveruns::EmergencyStop();
            ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kWrite, 0x8943) >= before + marun::kTries; }, 30000))
                << "the emergency stop's end took an unanswered try for acknowledged";
        } else {
            ASSERT_TRUE(PumpUntil([this] { return RequestsTo(kWrite, 0x8943) >= 2; })) << "the owed end not sent again";
        }
        EXPECT_TRUE(page->EndOwed()) << "an end the drive did not answer was taken";
        EXPECT_EQ(sim.GetRegister(0x8943), 1);
        EXPECT_FALSE(ui->Texts(platform::ScriptedUiServices::Kind::Notice).contains(Lang("IDS_MechanismAnalysisDlg_34")))
            << "told stopped";
        sim.ClearFaults();
        EXPECT_TRUE(PumpUntil([this] { return !page->EndOwed(); }));
        sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
        EXPECT_EQ(sim.GetRegister(0x8943), 0);
        EXPECT_FALSE(sim.AnalysisRunning());
        EXPECT_EQ(LastOf(ui->Calls()).text, Lang("IDS_MechanismAnalysisDlg_34"));
        ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    }
}

TEST_F(AnalyseRunTest, DriveStatusRefusesTheStart)
{
    struct Case {
        int state;
        const char *text;  // nullptr: refused without a message
    } cases[] = {{0, "IDS_MechanismAnalysisDlg_178"}, {2, "IDS_MechanismAnalysisDlg_180"},
                 {3, "IDS_MechanismAnalysisDlg_182"}, {4, nullptr}};
    for (const Case &c : cases) {
        sim.SetRegister(0x092B, static_cast<std::uint16_t>(c.state));
        ui->ClearCalls();
        sim.ClearRequests();
        page->OnBntStartTest();
        ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
        const std::vector<QString> texts = Texts();
        if (c.text) {
            ASSERT_EQ(texts.size(), 1u) << c.state;
            EXPECT_EQ(texts[0], Lang(c.text));
        } else {
            EXPECT_TRUE(texts.empty()) << c.state;
        }
        EXPECT_EQ(RequestsTo(kWrite, 0x8923), 1u) << c.state;
        EXPECT_EQ(RequestsTo(kWrite, 0x8943), 0u) << c.state;
        EXPECT_FALSE(RunFlags());
    }
}

TEST_F(AnalyseRunTest, NotConnectedSendsTheStopAndSays)
{
    sys.m_bConnected = FALSE;
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    EXPECT_EQ(Texts(), std::vector<QString>{Lang("IDS_MechanismAnalysisDlg_12")});
    EXPECT_EQ(RequestsTo(kRead, 0x092B), 0u);
}

TEST_F(AnalyseRunTest, BadInputIsRememberedThenRefused)
{
    page->Docker()->SetAmplitudeText(QStringLiteral("51"));
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].caption, Lang("IDS_MyListCtrl_2"));
    MaSettings s;
    ASSERT_TRUE(LoadMaSettings(MaSettingsPath(), s));
    EXPECT_EQ(s.nAmplitude, 51);
    EXPECT_EQ(RequestsTo(kWrite, 0x8941), 0u);
    EXPECT_EQ(RequestsTo(kWrite, 0x8923), 1u);
}

// Each way a run fails, as a test of its own (a run that fails waits its time-outs).
class AnalyseFailTest : public AnalyseRunTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(AnalyseFailTest, RunsThatFailEndWithTheirMessageAndNoCurves)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::vector<const char *> texts;
    } cases[] = {
        {"error bit", [this] { sim.SetAnalysisFault(SimDrive::AnalysisFault::ErrorBit); },
         {"IDS_MechanismAnalysisDlg_35"}},
        {"silent status",
         [this] {
             UseProgramWindows();
             SimDrive::Fault f;
             f.kind = SimDrive::FaultKind::Silence;
             f.persistent = true;
             f.function = kRead;
             f.address = 0x8944;
             sim.InjectFault(f);
         },
         {"IDS_MechanismAnalysisDlg_34"}},
        {"failed block",
         [this] {
             UseProgramWindows();
             SimDrive::Fault f;
             f.kind = SimDrive::FaultKind::Silence;
             f.persistent = true;
             sim.SetBlockFault(10, f);
         },
         {"IDS_NewScopeView_53"}},
        {"rate without a rule", [this] { sim.SetRegister(0x8940, 7000); }, {"IDS_MechanismAnalysisDlg_186"}},
    };
    {
        const Case &c = cases[GetParam()];
        sim.ClearFaults();
        sim.SetAnalysisFault(SimDrive::AnalysisFault::None);
        sim.SetRegister(0x8940, 16000);
        c.arrange();
        ui->ClearCalls();
        sim.ClearRequests();
        page->OnBntStartTest();
        // The run's end reaches the page as a posted message after the worker has gone: wait for
        // the flags and the indicator too, which a loaded machine may handle late.
        ASSERT_TRUE(PumpUntil(
            [this, &c] {
                return Idle() && ui->Calls().size() >= c.texts.size() && !RunFlags() &&
                       !page->Docker()->IsTestRunning();
            },
            15000))
            << c.name;
        const std::vector<QString> texts = Texts();
        ASSERT_EQ(texts.size(), c.texts.size()) << c.name;
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(Lang(c.texts[i]).left(8))) << c.name << ": " << texts[i].toStdString();
        EXPECT_EQ(page->GainChart()->CurveCount(), 0) << c.name;
        EXPECT_FALSE(RunFlags()) << c.name;
        EXPECT_FALSE(page->Docker()->IsTestRunning()) << c.name;
    }
}

std::string FailureName(const ::testing::TestParamInfo<int> &info)
{
    static const char *const names[] = {"ErrorBit", "SilentStatus", "FailedBlock", "RateWithoutARule"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Failures, AnalyseFailTest, ::testing::Values(0, 1, 2, 3), FailureName);

TEST_F(AnalyseRunTest, LibraryRatesDrawTheModel)
{
    sim.SetRegister(0x8940, 8000);
    SimDrive::MechanismModel model;
    model.resonanceHz = 500;
    sim.SetMechanismModel(model);
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
    const MaResult &r = page->MainResult();
    ASSERT_EQ(r.nCount, 1024);
    EXPECT_EQ(r.nSampleRate, 8000);
    EXPECT_NEAR(r.dGainMax, 20.0, 1.0);
    // The stop point is the first point below -3 dB.
    int first = -1;
    for (int i = 0; i < r.nCount && first < 0; ++i)
        if (r.gain[static_cast<size_t>(i)] < -3.0)
            first = i;
    if (first >= 0) {
        EXPECT_EQ(r.dStopFreq, r.freq[static_cast<size_t>(first)]);
    }
    EXPECT_TRUE(Texts().empty());
}

// ---- The notch-filter dialog --------------------------------------------------------------------


// A notch row the drive did not give shows "----", never a first value of the dialog's: over a
// drive that refuses the first row (the read ends there), and over one 500-800 ms late, whose
// rows show what it gave or "----".
TEST_F(AnalyseRunTest, NotchDialogShowsNoValueTheDriveDidNotGive)
{
    UseProgramWindows();
    sim.InjectFault(SimDrive::Refusing(0x090C));
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SET_NOTCH, 0);
    ASSERT_NE(page->NotchDialog(), nullptr);
    AwaitNotch();
    EXPECT_EQ(Texts(), std::vector<QString>{Lang("IDS_SetXBQ_13")});
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(page->NotchDialog()->List()->GetItemText(r, 1), QStringLiteral("----")) << r;
}

TEST_F(AnalyseRunTest, NotchDialogOverALateDriveShowsOnlyWhatTheDriveGave)
{
    UseProgramWindows();
    const std::map<std::uint16_t, std::uint16_t> drive = {{0x090C, 7203}, {0x090D, 9}, {0x090E, 43},
                                                          {0x090F, 3003}, {0x0910, 11}, {0x0911, 63}};
    sim.Seed(drive);
    sim.SetLateAnswers({500, 800, 0, 7});
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SET_NOTCH, 0);
    ASSERT_NE(page->NotchDialog(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !page->NotchDialog()->IsBusy(); }, 120000));
    sim.SetLateAnswers({});
    QCoreApplication::processEvents();
    int r = 0;
    for (const auto &[address, value] : drive) {
        const QString shown = page->NotchDialog()->List()->GetItemText(r, 1);
        EXPECT_TRUE(shown == QString::number(value) || shown == QStringLiteral("----")) << r << ": " << shown.toStdString();
        ++r;
    }
}

TEST_F(AnalyseRunTest, NotchDialogOnASilentDriveShowsNoValueAndAsksNothingWhenShownAgain)
{
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    sim.InjectFault(f);
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SET_NOTCH, 0);
    ASSERT_NE(page->NotchDialog(), nullptr);
    AwaitNotch();
    EXPECT_EQ(Texts(), std::vector<QString>{Lang("IDS_SetXBQ_13")});
    CListCtrlUsabilityJog *list = page->NotchDialog()->List();
    ASSERT_EQ(list->GetItemCount(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(list->GetItemText(r, 1), QStringLiteral("----")) << r;
    EXPECT_EQ(list->GetItemText(0, 2), QStringLiteral("50 ～ 8000"));
    // Every row and every column, the unit last, shown without scrolling; the list inside its
    // group, the buttons below it, all inside the dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    CSetXBQ *notch = page->NotchDialog();
    const QRect group = platform::FindCtrl(notch, CSetXBQ::IDC_GROUP)->geometry();
    EXPECT_TRUE(group.contains(list->geometry())) << "the list inside its group";
    EXPECT_TRUE(notch->rect().contains(group));
    for (int id : {CSetXBQ::IDC_WRITE, CSetXBQ::IDC_READ}) {
        const QRect button = platform::FindCtrl(notch, id)->geometry();
        EXPECT_TRUE(notch->rect().contains(button)) << id;
        EXPECT_GT(button.top(), group.bottom()) << id;
    }
    // The drive logs a request when it reads it: a read of ours that it logged last says it has
    // read everything sent before.
    const auto marked = [&](std::size_t after) {
        int value = 0;
        EXPECT_FALSE(sys.ReadReg(0x092B, &value, CSysParam::LinkWait::Bounded, 1)) << "the drive is silent";
        return PumpUntil([&] {
            const auto log = sim.Requests();
            return log.size() > after && log.back().bytes.size() >= 4 &&
                   ((log.back().bytes[2] << 8) | log.back().bytes[3]) == 0x092B;
        });
    };
    ASSERT_TRUE(marked(0)) << "the drive read the marker";
    const std::size_t requests = sim.Requests().size();
    page->NotchDialog()->OnClose();
    EXPECT_FALSE(page->NotchDialog()->isVisible());
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SET_NOTCH, 0);
    EXPECT_TRUE(page->NotchDialog()->isVisible());
    AwaitNotch();
    ASSERT_TRUE(marked(requests)) << "the drive read the marker";
    EXPECT_EQ(sim.Requests().size(), requests + 1) << "showing the dialog again asks the drive nothing";
    EXPECT_EQ(ui->Calls().size(), 1u);
}

// The dialog is made once; shown again after a language switch, its caption, group, buttons,
// headings, names and ranges are in the new language, and the values it holds stay.
TEST_F(AnalyseRunTest, NotchDialogShownAfterASwitchIsInTheNewLanguage)
{
    // The program's language files and translator.
    const ProgramDirCopy program;
    ASSERT_TRUE(program.IsValid());
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SET_NOTCH, 0);
    AwaitNotch();
    CSetXBQ *notch = page->NotchDialog();
    ASSERT_NE(notch, nullptr);
    CListCtrlUsabilityJog *list = notch->List();
    std::vector<QString> values;
    for (int r = 0; r < list->GetItemCount(); ++r)
        values.push_back(list->GetItemText(r, 1));
    notch->OnClose();
    struct Language {
        unsigned number;
        const char *range;
    };
    for (const Language &l : {Language{platform::CLanguageConf::kEnglish, "50 ~ 8000"},
                              Language{platform::CLanguageConf::kTraditional, "50 \uFF5E 8000"},
                              Language{platform::CLanguageConf::kSimplified, "50 \uFF5E 8000"}}) {
        SCOPED_TRACE(l.number);
        SelectLanguage(l.number);
        page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SET_NOTCH, 0);
        ASSERT_TRUE(notch->isVisible());
        EXPECT_EQ(platform::FindCtrl(notch, CSetXBQ::IDC_WRITE)->property("text").toString(),
                  ReadLangIniString(QStringLiteral("DIALOG"), QStringLiteral("IDD212_1666")));
        EXPECT_EQ(list->horizontalHeaderItem(0)->text(), Lang("IDS_SetXBQ_1"));
        EXPECT_EQ(list->GetItemText(0, 0), Lang("IDS_SetXBQ_5"));
        EXPECT_EQ(list->GetItemText(5, 0), Lang("IDS_SetXBQ_10"));
        EXPECT_EQ(list->GetItemText(0, 2), QString::fromUtf8(l.range));
        for (int r = 0; r < list->GetItemCount(); ++r)
            EXPECT_EQ(list->GetItemText(r, 1), values[std::size_t(r)]) << r;
        notch->OnClose();
    }
}

// A reply that comes too late is tried again, up to ten times a register, as every transaction of
// the tuning aids: the read shows all six rows, the write writes all six. A row the drive keeps
// refusing ends the write, and the box names the rows the drive took.
TEST_F(AnalyseRunTest, NotchDialogTriesEachRegisterAgainAndNamesTheRowsTaken)
{
    sim.Seed({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
    const auto late = [&](std::uint8_t function, int address) {
        UseProgramWindows();
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::LateReply;
        f.function = function;
        f.address = address;
        sim.InjectFault(f);
    };
    late(kRead, 0x090D);
    page->OnSetNotch();
    AwaitNotch();
    CSetXBQ *notch = page->NotchDialog();
    CListCtrlUsabilityJog *list = notch->List();
    const char *values[] = {"1200", "5", "40", "3000", "7", "60"};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(list->GetItemText(r, 1), QString::fromLatin1(values[r])) << r;
    EXPECT_TRUE(Texts().empty());

    const int wanted[] = {900, 9, 41, 2500, 8, 61};
    for (int r = 0; r < 6; ++r)
        list->GetEditor(r)->m_strValue = QString::number(wanted[r]);
    late(kWrite, 0x090D);
    QWidget *write = platform::FindCtrl(notch, CSetXBQ::IDC_WRITE);
    QTest::mouseClick(write, Qt::LeftButton, {}, write->rect().center());
    AwaitNotch();
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(sim.GetRegister(std::uint16_t(0x090C + r)), wanted[r]) << r;
    EXPECT_TRUE(Texts().empty());

    Fail(0x090E, true, kWrite);
    ClickWriteAgain(write);
    ASSERT_EQ(Texts().size(), 1u);
    // The refused row is named as refused, not as taken.
    EXPECT_EQ(Texts()[0], Lang("IDS_SetXBQ_15") + u'\n' +
                              CLinkEnd(CLinkEnd::Kind::Refused, CLinkEnd::Cause::Drive).RowText(QStringLiteral("P090E"), list->GetItemText(2, 0)) +
                              u'\n' + TrText(QStringLiteral("驱动器已接受以下各行：\n%1")).arg(list->GetItemText(0, 0) + u'\n' + list->GetItemText(1, 0)));
    EXPECT_EQ(RequestsTo(kWrite, 0x090E), 10u) << "ten tries of the refused row";
    EXPECT_EQ(RequestsTo(kWrite, 0x090F), 0u) << "the rows after it wait";
    sim.ClearFaults();
}

// The emergency stop set while the notches are written (as the drive takes the second row): the
// write ends there, and its box says how many rows the drive took and where it ended. The row
// the drive took counts as taken however late it acknowledged it, and none of its tries goes
// out after the stop.
TEST_F(AnalyseRunTest, AnEmergencyStopEndsTheNotchWriteAndItsBoxSaysWhere)
{
    CSetXBQ *notch = NotchOn({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
    CListCtrlUsabilityJog *list = notch->List();
    sim.SetWriteHook(0x090D, [this](std::uint16_t a, std::uint16_t v) {
        sim.SetRegister(a, v);
        driveruns::SetEmergencyStop(true);
        return std::uint16_t(0);
    });
    QWidget *write = platform::FindCtrl(notch, CSetXBQ::IDC_WRITE);
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "acknowledged after the stop" : "acknowledged at once");
        sim.Seed({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
        for (int r = 0; r < 6; ++r)
            list->GetEditor(r)->m_strValue = QString::number(r + 1);
        if (late) {
            UseProgramWindows();
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::LateReply;
            f.function = kWrite;
            f.address = 0x090D;
            sim.InjectFault(f);
        }
        ui->ClearCalls();
        ClickWriteAgain(write);
        ASSERT_EQ(Texts().size(), 1u);
        const QString told = Texts()[0];
        EXPECT_TRUE(told.startsWith(linkend::RunCutText(CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop), 2, 0, 4, list->GetItemText(2, 0)))) << told.toStdString();
        EXPECT_TRUE(told.contains(list->GetItemText(0, 0)) && told.contains(list->GetItemText(1, 0)));
        EXPECT_EQ(RequestsTo(kWrite, 0x090D), 1u) << "a try of the row went out after the stop";
        EXPECT_EQ(RequestsTo(kWrite, 0x090E), 0u) << "a row written after the stop";
        EXPECT_EQ(sim.GetRegister(0x090D), 2);
        EXPECT_EQ(sim.GetRegister(0x090E), 40);
        driveruns::SetEmergencyStop(false);
        sim.ClearFaults();
    }
}

// Every end the notch write can meet at its second row: the write stops at a row the drive did not
// take. A refused row is named failed and one the drive left unanswered not confirmed, each with
// the rows the drive took; a row whose answer the port's close cut off (after the user's close the
// drive did take it) is not confirmed, one line naming how the port closed and where the write
// ended; a close, a device gone, a stop or the page left before any row went sends nothing and says
// so. Nothing goes on the line after the cut.
TEST_F(AnalyseRunTest, EveryEndOfANotchRowIsToldInTheLinksWords)
{
    int entered = 0;  // the rows' values differ from what the dialog last showed, case after case
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        CSetXBQ *notch = NotchOn({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
        CListCtrlUsabilityJog *list = notch->List();
        entered = entered == 1 ? 2 : 1;
        for (int r = 0; r < 6; ++r)
            list->GetEditor(r)->m_strValue = QString::number(r + entered);
        const auto name = [&](int r) { return list->GetItemText(r, 0); };
        ui->ClearCalls();
        sim.ClearRequests();
        WriteEndPlay play(sim, sys, played, kWrite, 0x090D);
        play.Arrange();
        inputClock.PastDoubleClick();
        QWidget *write = platform::FindCtrl(notch, CSetXBQ::IDC_WRITE);
        QTest::mouseClick(write, Qt::LeftButton, {}, write->rect().center());
        ASSERT_TRUE(play.Cut(page));
        AwaitNotch();
        if (sim.IsRunning()) {
            ASSERT_TRUE(AwaitLineTakenIn(sim));
        }
        const CLinkEnd end = ExpectedEnd(played);
        const QString row = u'\n' + end.RowText(QStringLiteral("P090D"), name(1));
        const QString taken = u'\n' + TrText(QStringLiteral("驱动器已接受以下各行：\n%1")).arg(name(0));
        std::vector<QString> told;
        std::size_t rows = 2;  // the rows whose write reached the drive
        switch (played) {
        case PlayedEnd::Acknowledged: rows = 6; break;
        case PlayedEnd::Refused: told = {Lang("IDS_SetXBQ_15") + row + taken}; break;
        case PlayedEnd::Unanswered: told = {end.WriteText() + row + taken}; break;
        case PlayedEnd::CloseInFlight:
        case PlayedEnd::GoneInFlight: told = {linkend::RunCutText(end, 1, 1, 4, name(2)) + row + taken}; break;
        default:
            told = {linkend::RunCutText(end, 0, 0, 6, name(0))};
            rows = 0;
            break;
        }
        EXPECT_EQ(Texts(), told);
        for (std::uint16_t reg = 0x090C; reg <= 0x0911; ++reg)
            EXPECT_EQ(RequestsTo(kWrite, reg) > 0, reg < 0x090C + rows) << std::hex << reg;
        if (InFlight(played)) {
            EXPECT_EQ(play.RowsOnLine(), 1u) << "a try went out after the cut";
        }
        if (played == PlayedEnd::CloseInFlight) {
            EXPECT_TRUE(PumpUntil([&] { return sim.GetRegister(0x090D) == 1 + entered; })) << "the drive took the row in flight";
        }
    }
}

namespace {

// The notch registers as the drive holds them before a write.
std::map<std::uint16_t, std::uint16_t> NotchDriveValues()
{
    return {{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}};
}

// The notch dialog is made once and kept: shown again after another page wrote a notch, it shows
// the drive's value, and its write sends that value (and the user's where he gave one), never the
// one it read first.
TEST_F(AnalyseRunTest, TheNotchDialogAfterAnotherPagesWriteShowsAndWritesTheDrivesValueNow)
{
    const std::map<std::uint16_t, std::uint16_t> drive = {{0x090C, 7201}, {0x090D, 5}, {0x090E, 40},
                                                          {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}};
    CSetXBQ *notch = NotchOn(drive);
    CListCtrlUsabilityJog *list = notch->List();
    ASSERT_EQ(list->GetItemText(0, 1), "7201");
    notch->OnClose();
    // The parameter page writes the first notch's frequency.
    ASSERT_TRUE(sys.WriteReg(0x090C, 7350, CSysParam::LinkWait::Block));
    page->OnSetNotch();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemText(0, 1) == "7350"; })) << list->GetItemText(0, 1).toStdString();
    EXPECT_EQ(list->GetEditor(0)->m_strValue, "7350");
    // The user's own value of another row.
    list->GetEditor(1)->m_strValue = QStringLiteral("9");
    ClickWriteAgain(platform::FindCtrl(notch, CSetXBQ::IDC_WRITE));
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x090C, 7350}, {0x090D, 9}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}}));
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());

    // Another page's write of the frequency went unanswered: the drive may hold it or not. The
    // dialog shows no value for it, and its write reads it first and sends what the drive holds.
    UseProgramWindows();
    sim.InjectFault(SimDrive::Silent(kWrite, 0x090C));
    EXPECT_FALSE(sys.WriteReg(0x090C, 7400, CSysParam::LinkWait::Block));
    sim.ClearFaults();
    UsePatientWindows(sys.m_ModbusRTU);
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemText(0, 1) == QStringLiteral("----"); }));
    sim.SetRegister(0x090C, 7390);
    ClickWriteAgain(platform::FindCtrl(notch, CSetXBQ::IDC_WRITE));
    // 7390 is known only to a read made after the unanswered write.
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x090C, 7390}, {0x090D, 9}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}}));
    EXPECT_EQ(list->GetItemText(0, 1), "7390");
}

// Another drive on the port while the dialog was hidden: hidden, it shows none of the old drive's
// values (a row whose value equals the dialog's first one included); shown again it reads the new
// drive's, and its write gives the new drive its own.
TEST_F(AnalyseRunTest, TheNotchDialogShowsNoValueOfADriveThatLeftThePort)
{
    CSetXBQ *notch = NotchOn({{0x090C, 7201}, {0x090D, 2}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
    CListCtrlUsabilityJog *list = notch->List();
    ASSERT_EQ(list->GetItemText(0, 1), "7201");
    ASSERT_EQ(list->GetItemText(1, 1), "2");
    notch->OnClose();
    sys.ClosePort();
    sim.Seed({{0x090C, 7202}, {0x090D, 6}, {0x090E, 41}, {0x090F, 3001}, {0x0910, 8}, {0x0911, 61}});
    ASSERT_TRUE(sys.OpenPortFromSettings());
    QCoreApplication::processEvents();
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(list->GetItemText(r, 1), QStringLiteral("----")) << r;
    sim.ClearRequests();
    page->OnSetNotch();
    AwaitNotch();
    const char *values[] = {"7202", "6", "41", "3001", "8", "61"};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(list->GetItemText(r, 1), QString::fromLatin1(values[r])) << r;
    ClickWriteAgain(platform::FindCtrl(notch, CSetXBQ::IDC_WRITE));
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x090C, 7202}, {0x090D, 6}, {0x090E, 41}, {0x090F, 3001}, {0x0910, 8}, {0x0911, 61}}));
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
}

}  // namespace

// A notch write held back by a stopped roll's last frames is the user's press of before an
// emergency stop pressed (and released) meanwhile: the line freed after it sends no row, and the
// box says the stop ended the write at its first row.
TEST_F(AnalyseRunTest, ANotchWriteHeldByAnEndingRollIsDroppedByAStopPressedMeanwhile)
{
    const auto drive = NotchDriveValues();
    CSetXBQ *notch = NotchWithNewValues(drive);
    CListCtrlUsabilityJog *list = notch->List();
    QWidget *write = platform::FindCtrl(notch, CSetXBQ::IDC_WRITE);
    ui->ClearCalls();
    sim.ClearRequests();
    {
        EndingRollHold hold(sys);
        inputClock.PastDoubleClick();
        QTest::mouseClick(write, Qt::LeftButton, {}, write->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return hold.Refused(); }));
        driveruns::SetEmergencyStop(true);
        driveruns::SetEmergencyStop(false);
    }
    AwaitNotch();
    for (const auto &[reg, value] : drive)
        EXPECT_EQ(RequestsTo(kWrite, reg), 0u) << std::hex << reg << ": a row written after the stop";
    for (const auto &[reg, value] : drive)
        EXPECT_EQ(sim.GetRegister(reg), value) << std::hex << reg;
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], linkend::RunCutText(CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop), 0, 0, 6, list->GetItemText(0, 0)));
}

// While the oscilloscope's roll holds the line, the notch write sends nothing: its box says the
// write ended at the first row with none taken, and the user is told the roll held it back.
TEST_F(AnalyseRunTest, ANotchWriteWhileARollHoldsTheLineSendsNothingAndSaysNoRowWasTaken)
{
    const auto drive = NotchDriveValues();
    CSetXBQ *notch = NotchWithNewValues(drive);
    ui->ClearCalls();
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    ClickWriteAgain(platform::FindCtrl(notch, CSetXBQ::IDC_WRITE));
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_TRUE(sim.Requests().empty());
    for (const auto &[address, value] : drive)
        EXPECT_EQ(sim.GetRegister(address), value) << std::hex << address;
    EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::MessageBox),
              QStringList{linkend::RunCutText(CLinkEnd::NotSentFor(CSysParam::kErrDriveStreaming), 0, 0, 6,
                                              notch->List()->GetItemText(0, 0))});
    EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::Notice), QStringList{Lang("IDS_StreamHeldWrite")});
}

TEST_F(AnalyseRunTest, NotchDialogReadsAndWritesTheDrivesNotches)
{
    CListCtrlUsabilityJog *list = NotchOn({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}})->List();
    const char *values[] = {"1200", "5", "40", "3000", "7", "60"};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(list->GetItemText(r, 1), QString::fromLatin1(values[r])) << r;
    EXPECT_TRUE(Texts().empty());
    // The loop diagrams' notches are other registers: the dialog never touches them.
    EXPECT_EQ(RequestsTo(kRead, 0x0303), 0u);

    list->GetEditor(0)->m_strValue = QStringLiteral("900");
    sim.ClearRequests();
    page->NotchDialog()->OnWrite();
    AwaitNotch();
    EXPECT_EQ(sim.GetRegister(0x090C), 900);
    EXPECT_EQ(RequestsTo(kWrite, 0x0911), 1u);
    EXPECT_TRUE(Texts().empty());

    // A value outside its row's range is refused before anything is sent.
    sim.ClearRequests();
    list->GetEditor(3)->setText(QStringLiteral("9000"));
    list->GetEditor(3)->CommitValue();
    EXPECT_EQ(RequestsTo(kWrite, 0x090F), 0u);
    EXPECT_EQ(sim.GetRegister(0x090F), 3000);
    EXPECT_EQ(ui->Calls().size(), 1u);
    ui->ClearCalls();

    sim.Seed({{0x090D, 9}});
    page->NotchDialog()->OnRead();
    AwaitNotch();
    EXPECT_EQ(list->GetItemText(1, 1), QStringLiteral("9"));
}

// The curve switches and colour pickers have their places under the charts, and a switch
// shows or hides its curve.
TEST_F(AnalyseRunTest, CurveSwitchesAndColoursArePlacedAndWork)
{
    host.show();
    page->show();
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
    const QRect phase = page->PhaseChart()->geometry();
    std::vector<QRect> placed;
    for (int id : {DlgAidAnalyse::IDC_GAIN_CHECK, DlgAidAnalyse::IDC_GAIN_COLOUR, DlgAidAnalyse::IDC_PHASE_CHECK,
                   DlgAidAnalyse::IDC_PHASE_COLOUR, DlgAidAnalyse::IDC_BACK_COLOUR}) {
        SCOPED_TRACE(id);
        QWidget *w = platform::FindCtrl(page, id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(page->rect().contains(w->geometry()));
        EXPECT_GE(w->geometry().top(), phase.bottom()) << "under the charts";
        for (const QRect &other : placed)
            EXPECT_FALSE(other.intersects(w->geometry()));
        placed.push_back(w->geometry());
    }
    auto *gain = qobject_cast<QCheckBox *>(platform::FindCtrl(page, DlgAidAnalyse::IDC_GAIN_CHECK));
    ASSERT_TRUE(gain->isChecked());
    ASSERT_GT(page->GainChart()->CurveCount(), 0);
    auto curve = [this] {
        for (int i = 0; i < page->GainChart()->CurveCount(); ++i)
            if (page->GainChart()->Curve(i)->GetName() == QStringLiteral("增益曲线"))
                return page->GainChart()->Curve(i);
        return static_cast<CLHBCurve *>(nullptr);
    };
    ASSERT_NE(curve(), nullptr);
    gain->click();
    EXPECT_EQ(curve()->m_bVisible, 0);
    gain->click();
    EXPECT_EQ(curve()->m_bVisible, 1);
}

// A switch the user unticked keeps its curves hidden whenever they are drawn anew: after a
// new run, after a resize with an opened result file, and through a smoothing change, after
// which the curve shows smoothed as the others once it is switched on again.
TEST_F(AnalyseRunTest, UntickedSwitchesKeepTheirCurvesHiddenWhenTheyAreDrawnAnew)
{
    // A resonance: curves that smoothing changes.
    SimDrive::MechanismModel model;
    model.resonanceHz = 300;
    sim.SetMechanismModel(model);
    host.show();
    page->show();
    auto *gain = qobject_cast<QCheckBox *>(platform::FindCtrl(page, DlgAidAnalyse::IDC_GAIN_CHECK));
    auto *phase = qobject_cast<QCheckBox *>(platform::FindCtrl(page, DlgAidAnalyse::IDC_PHASE_CHECK));
    auto shown = [](CLHBGraph *chart, const QString &name) {
        for (int i = 0; i < chart->CurveCount(); ++i)
            if (chart->Curve(i)->GetName() == name)
                return chart->Curve(i)->m_bVisible;
        return -1;
    };
    auto expectSwitchesFollowed = [&] {
        EXPECT_EQ(shown(page->GainChart(), DlgAidAnalyse::kGainCurve), gain->isChecked() ? 1 : 0);
        EXPECT_EQ(shown(page->PhaseChart(), DlgAidAnalyse::kPhaseCurve), phase->isChecked() ? 1 : 0);
    };
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
    phase->click();
    ASSERT_FALSE(phase->isChecked());
    {
        SCOPED_TRACE("a new run");
        page->OnBntStartTest();
        ASSERT_TRUE(PumpUntil([this] { return !Idle(); }));
        ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
        expectSwitchesFollowed();
    }
    const QString file = dir.filePath("result.msf");
    ui->PushFile(file);
    page->OnSave();
    ASSERT_TRUE(QFileInfo::exists(file));
    ui->PushFile(file);
    page->OnOpen();
    EXPECT_TRUE(gain->isChecked() && phase->isChecked()) << "an opened result shows both";
    gain->click();
    {
        SCOPED_TRACE("a resize with an opened result");
        page->resize(900, 650);
        QCoreApplication::processEvents();
        expectSwitchesFollowed();
    }
    {
        SCOPED_TRACE("a smoothing change, then the switch on again");
        page->OnSmoothingChanged(QStringLiteral("3"));
        expectSwitchesFollowed();
        const CLHBCurve *hiddenGain = nullptr;
        for (int i = 0; i < page->GainChart()->CurveCount(); ++i)
            if (page->GainChart()->Curve(i)->GetName() == DlgAidAnalyse::kGainCurve)
                hiddenGain = page->GainChart()->Curve(i);
        ASSERT_NE(hiddenGain, nullptr);
        auto values = [](const CLHBCurve *c) {
            std::vector<float> v;
            for (const LHBPoint &p : c->m_vecPoints)
                v.push_back(p.y);
            return v;
        };
        const std::vector<float> before = values(hiddenGain);
        page->OnSmoothingChanged(QStringLiteral("20"));
        gain->click();
        expectSwitchesFollowed();
        for (int i = 0; i < page->GainChart()->CurveCount(); ++i) {
            if (page->GainChart()->Curve(i)->GetName() == DlgAidAnalyse::kGainCurve) {
                EXPECT_NE(values(page->GainChart()->Curve(i)), before) << "smoothed at the new level";
            }
        }
    }
}

// A result that cannot be written is refused with its cause named, as every other file the
// program saves: a read-only file, a full disk, a name the folder cannot hold. The old file stays.
TEST_F(AnalyseRunTest, AResultThatCannotBeWrittenNamesWhy)
{
    host.show();
    page->show();
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
    // The ordinary user may make files in the folder, just not change the read-only one.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    // What the save reads while it runs as that user lies in the same folder: the tree the test
    // runs from may be one only its owner can enter.
    const QString language = dir.filePath(QStringLiteral("chinese_S.ini"));
    ASSERT_TRUE(QFile::copy(GetLangText().m_strLangFile, language));
    ASSERT_EQ(::chmod(QFile::encodeName(language).constData(), 0644), 0);
    GetLangText().m_strLangFile = language;
    const struct {
        const char *what;
        QString name;
        bool readOnly;
        int diskError;  // errno of the save's first step, as the disk would give it; 0: none
        const char *cause;
    } cases[] = {
        {"read-only file", "ro.msf", true, 0, "文件为只读"},
        {"full disk", "full.msf", false, ENOSPC, "磁盘已满"},
        {"name of 256 bytes", QString(252, 'n') + ".msf", false, 0, "文件名过长"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(c.name);
        if (c.readOnly || c.diskError) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.readOnly ? 0444 : 0644), 0);
        }
        ui->ClearCalls();
        ui->PushFile(file);
        if (QFileInfo::exists(file))
            ui->PushAnswer(IDYES);  // the question whether to replace it
        std::unique_ptr<OrdinaryUser> user;
        if (c.readOnly) {
            user = std::make_unique<OrdinaryUser>();
            if (!user->Active()) {
                std::printf("%s: not tried, permissions do not bind this user\n", c.what);
                continue;
            }
        }
        if (c.diskError)
            platform::InjectSaveFault(platform::SaveStep::Create, 0, c.diskError);
        page->OnSave();
        platform::ClearSaveFault();
        user.reset();
        std::vector<QString> boxes;
        for (const auto &call : ui->Calls())
            if (call.kind == platform::ScriptedUiServices::Kind::MessageBox)
                boxes.push_back(call.text);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), LoadLangString(QStringLiteral("IDS_MechanismAnalysisDlg_50")) + QLatin1Char('\n') +
                                    TrText(QString::fromUtf8(c.cause)));
        if (c.readOnly || c.diskError) {
            QFile back(file);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), QByteArray("old"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}

// A result compared with another keeps the other's grey curves through whatever draws the
// charts anew for their size: a resize of the page and the side panel switched off and on.
TEST_F(AnalyseRunTest, CompareCurvesStayThroughAResizeAndASidePanelToggle)
{
    host.show();
    page->show();
    page->OnBntStartTest();
    ASSERT_TRUE(PumpUntil([this] { return Analysed(); }));
    const QString file = dir.filePath("result.msf");
    ui->PushFile(file);
    page->OnSave();
    ASSERT_TRUE(QFileInfo::exists(file));
    ui->PushFile(file);
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_OPEN, 0);
    ui->PushFile(file);
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_COMPARE, 0);
    auto compared = [&] {
        int found = 0;
        for (CLHBGraph *chart : {page->GainChart(), page->PhaseChart()})
            for (int i = 0; i < chart->CurveCount(); ++i) {
                const QString name = chart->Curve(i)->GetName();
                if ((name == DlgAidAnalyse::kGainCurveCmp || name == DlgAidAnalyse::kPhaseCurveCmp) &&
                    !chart->Curve(i)->m_vecPoints.empty())
                    ++found;
            }
        return found;
    };
    ASSERT_EQ(compared(), 2);
    page->resize(900, 650);
    QCoreApplication::processEvents();
    EXPECT_EQ(compared(), 2) << "after a resize";
    for (int i = 0; i < 2; ++i) {
        page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_SIDEBAR, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(compared(), 2) << "after the side panel toggled " << i + 1 << " time(s)";
    }
}
