// The fault management page against the simulated drive: the history in order and in both
// word orders, offline refusal, a value that cannot be read, the reset, the list file and the
// cause pictures.
#include "DrivePageFixture.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "support/EndingRollHold.h"
#include "grid/DlgBCGGrid.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "Wnds/auxFunction/DlgFaultManagement.h"

#include "platform/LanguageConf.h"
#include "support/MenuDriver.h"
#include "support/ProgramDirCopy.h"
#include "support/SimLine.h"
#include "support/WriteEnds.h"
#include "grid/QLBCGGridCtrl.h"
#include "SYSPARAM/LinkEnd.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QPushButton>

#include <chrono>

namespace {

using Row = std::vector<QString>;

class FaultManagementTest : public DrivePageFixture
{
protected:
    void SetUp() override
    {
        // The drive's pause between the reset's 1 and 0 is kept, but need not take a second here.
        CDlgFaultManagement::SetResetPauseMs(kPauseMs);
        DrivePageFixture::SetUp();
    }
    void TearDown() override
    {
        DrivePageFixture::TearDown();
        CDlgFaultManagement::SetResetPauseMs(0);
    }
    static constexpr int kPauseMs = 50;
    void DestroyPages() override { m_page.reset(); }
    // A fault raised and 复位 clicked: its 1 is on the line and the reset waits in a pause that
    // only something else ends.
    void ResetInItsPause()
    {
        CDlgFaultManagement::SetResetPauseMs(60 * 60 * 1000);
        m_sim.RaiseFault(0x0A1);
        Open();
        m_sim.ClearRequests();
        m_page->ResetButton()->click();
        ASSERT_TRUE(WaitFor([&] { return Writes().size() == 1; }));
    }
    // The port's opening sends the reset's owed 0 before anything else, and the page owes nothing
    // more.
    void ReopeningSendsTheOwedZeroFirst()
    {
        m_sim.ClearRequests();
        ASSERT_TRUE(m_sys->ReopenPort());
        ASSERT_FALSE(m_sim.Requests().empty());
        EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0805, 0}}));
        EXPECT_EQ(m_sim.GetRegister(0x0805), 0);
        EXPECT_FALSE(driveruns::Owes(m_page.get()));
    }
    CDlgFaultManagement &Open()
    {
        m_page = std::make_unique<CDlgFaultManagement>();
        m_page->Create(nullptr);
        m_page->resize(900, 500);
        return *m_page;
    }
    // Clicks the history box and waits until the read has been shown.
    void ClickHistory()
    {
        m_page->HistoryBox()->click();
        ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
        Pump();
    }
    std::vector<Row> Rows() const
    {
        CGridRowDataMap rows;
        m_page->FaultGrid()->GetRowDataMap(rows);
        std::vector<Row> out;
        for (const auto &[key, row] : rows) {
            Row r;
            for (const QString &id : CDlgFaultManagement::ColumnIds()) {
                auto it = row.find(id);
                r.push_back(it == row.end() ? QStringLiteral("<none>") : it->second.m_strValue);
            }
            out.push_back(r);
        }
        return out;
    }
    void RaiseThree()
    {
        m_sim.RaiseFault({0x0A1, 50, 300, 120, -120, 3000});
        m_sim.RaiseFault({0x0FFF, 60, 0, 0, 0, 3100});
        m_sim.RaiseFault({0x1234, 12345, -1500, 1999, -250, 3115});
    }
    std::unique_ptr<CDlgFaultManagement> m_page;
};

TEST(FaultText, CodesAsTheDriveShowsThem)
{
    const std::pair<int, const char *> cases[] = {{0x0A1, "Er0A.1"}, {0x0FFF, "ErFF.F"}, {0x234, "Er23.4"}, {0, "Er00.0"}};
    for (const auto &[code, text] : cases)
        EXPECT_EQ(CDlgFaultManagement::FaultText(code), QString::fromLatin1(text)) << code;
    QStringList parts;
    CDlgFaultManagement::SplitString("a,,b", ',', parts);
    EXPECT_EQ(parts, QStringList({"a", "", "b"}));
    CDlgFaultManagement::SplitString("a,", ',', parts);
    EXPECT_EQ(parts, QStringList({"a", ""}));
}

// In both word orders of the drive (the parameter: 1, low word first).
class FaultHistoryTest : public FaultManagementTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(FaultHistoryTest, HistoryShowsTheRecordsLatestFirst)
{
    const int order = GetParam();
    m_sim.SetRegister(0x8006, WORD(order));
    m_sys->m_bLowWordFirst = order;
    RaiseThree();
    Open();
    ClickHistory();
    ASSERT_TRUE(m_page->HistoryBox()->isChecked());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], Row({"0", "Er23.4", "1234.5", "-1500", "19", "-2", "311"}));
    EXPECT_EQ(rows[1], Row({"1", "ErFF.F", "6.0", "0", "0", "0", "310"}));
    EXPECT_EQ(rows[2], Row({"2", "Er0A.1", "5.0", "300", "1", "-1", "300"}));
    // Slots the drive never filled are shown empty, not as faults "Er00.0" at time 0.
    for (std::size_t i = 3; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], Row({QString::number(i), "", "", "", "", "", ""})) << "slot " << i;
    EXPECT_TRUE(BoxTexts().empty());

    // Unchecked by the next click: the latest record alone.
    ClickHistory();
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][1], "Er23.4");
}

// The time column says in its caption the unit its values are shown in (the drive counts in
// tenths of a second; the table shows seconds), in each language.
TEST_F(FaultManagementTest, TheTimeColumnIsCaptionedInTheUnitItShows)
{
    const ProgramDirCopy program;
    ASSERT_TRUE(program.IsValid());
    m_sim.RaiseFault({0x0A1, 110, 0, 0, 0, 3000});
    const std::pair<unsigned, const char *> languages[] = {{platform::CLanguageConf::kSimplified, "时间（s）"},
                                                           {platform::CLanguageConf::kTraditional, "時間（s）"},
                                                           {platform::CLanguageConf::kEnglish, "Time (s)"}};
    for (const auto &[language, caption] : languages) {
        SCOPED_TRACE(caption);
        SelectLanguage(language);
        Open();
        m_page->show();
        ClickHistory();
        ASSERT_FALSE(Rows().empty());
        EXPECT_EQ(Rows()[0][2], "11.0") << "the register's 110 tenths";
        QHeaderView *header = m_page->FaultGrid()->GetGrid()->View(1)->horizontalHeader();
        QStringList captions;
        for (int i = 0; i < header->count(); ++i)
            captions << header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << captions.join(" | ").toStdString();
        EXPECT_FALSE(captions.join(' ').contains(QStringLiteral("0.1"))) << captions.join(" | ").toStdString();
        m_page.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(WordOrders, FaultHistoryTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) { return info.param ? "LowFirst" : "HighFirst"; });

TEST_F(FaultManagementTest, OfflineWarnsAndTouchesNeitherDriveNorTable)
{
    WriteFile(CDlgFaultManagement::ListFilePath(),
              "XML_FAULT_MANAGEMENT_ID,XML_FAULT_MANAGEMENT_ERROR\r\n0,Er0A.1\r\n");
    GoOffline();
    Open();
    ASSERT_EQ(BoxTexts().size(), 1u);  // at initialisation
    m_ui->ClearCalls();
    m_page->HistoryBox()->click();
    Pump();
    EXPECT_FALSE(m_page->IsBusy());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], LoadLangString("IDS_DlgSoftWarning_1"));
    EXPECT_TRUE(m_sim.Requests().empty());
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][1], "Er0A.1");
}

TEST_F(FaultManagementTest, AValueThatCannotBeReadEndsTheRunWithCompleteRecordsOnly)
{
    RaiseThree();
    // The V current of the third record is refused, or the register is never answered: the box
    // says which, and how many records were read.
    struct Case
    {
        const char *what;
        bool silent;
        std::size_t records;
        CLinkEnd end;
    };
    const Case cases[] = {
        {"refused", false, 2, CLinkEnd(CLinkEnd::Kind::Refused, CLinkEnd::Cause::Drive, SimDrive::kExRefused)},
        {"silent", true, 0, CLinkEnd(CLinkEnd::Kind::Unanswered, CLinkEnd::Cause::Drive, CModbusRTU::kErrBadReply)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->ClearCalls();
        if (c.silent) {
            m_sim.SetReadHook(0x093C, {});
            m_sim.InjectFault(SimDrive::Silent(-1, 0x093C));
        } else {
            m_sim.SetReadHook(0x093C, [this](std::uint16_t) -> SimDrive::Access {
                const int select = m_sim.GetRegister(0x0935);
                if (select == 2)
                    return {0, SimDrive::kExRefused};
                return {std::uint16_t(m_sim.FaultHistory()[std::size_t(select)].currentV), 0};
            });
        }
        Open();
        ClickHistory();
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), c.records);
        if (c.records == 2) {
            EXPECT_EQ(rows[0][1], "Er23.4");
            EXPECT_EQ(rows[1][1], "ErFF.F");
        }
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], QString::fromUtf8("读取失败!\r\n") + c.end.ReadText() + "\r\n" +
                                     TrText(QStringLiteral("已读取%1条记录。")).arg(c.records))
            << BoxTexts()[0].toStdString();
        m_page.reset();
    }
    m_sim.ClearFaults();
}

// The faults shown are the drive's only in the link's life they were read in. The drive lost, they
// go at once; a read under way when the link changes (another drive on the port) shows none of
// what it read, and the page reads the drive of now when shown again; what it read then stays
// when the change's notice comes after it.
TEST_F(FaultManagementTest, TheFaultsOfADriveOfBeforeGoWhenTheLinkChanges)
{
    RaiseThree();
    {
        SCOPED_TRACE("the drive lost");
        Open();
        ClickHistory();
        ASSERT_EQ(Rows().size(), 10u);
        ASSERT_NO_FATAL_FAILURE(LoseTheDrive());
        EXPECT_TRUE(Rows().empty());
    }
    SCOPED_TRACE("a read under way");
    m_page.reset();
    DriveBack();
    Open();
    m_ui->ClearCalls();
    // The first record's last value.
    ASSERT_NO_FATAL_FAILURE(ChangeLinkUnderRead(0x093C, [&] { m_page->HistoryBox()->click(); }));
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(BoxTexts().empty());
    platform::SendMessage(platform::WindowRef(m_page.get()), UM_PAGE_ACTIVATE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy() && Rows().size() == 10u; }));
    platform::PostMessage(platform::WindowRef(m_page.get()), UM_DRIVE_LINK_LIFE, 0,
                          LPARAM(m_sys->DriveValues().Life()));
    Pump();
    ASSERT_EQ(Rows().size(), 10u);
    EXPECT_EQ(Rows()[0][1], "Er23.4");
}

// While the oscilloscope's roll holds the line, the history's first record is not selected
// (nothing goes out): the page shows no record, says the read failed, and the user is told the
// roll held the selection back.
TEST_F(FaultManagementTest, AHistoryReadWhileARollHoldsTheLineSelectsNoRecordAndShowsNone)
{
    RaiseThree();
    m_sim.SetRegister(0x0935, 5);
    Open();
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    ClickHistory();
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(m_sim.GetRegister(0x0935), 5);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8("读取失败!")});
    EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice),
              QStringList{LoadLangString(QStringLiteral("IDS_StreamHeldWrite"))});
}

// The history's read selects each record by a write: an emergency stop pressed while that write
// waits for a stopped roll's last frames, or the port the user closed, ends the read with a box
// that names the cause, not only that the read failed.
TEST_F(FaultManagementTest, AHistoryReadCutByAStopOrTheClosedPortSaysWhichInItsBox)
{
    enum class Cut { Stop, PortClosed };
    struct Case
    {
        const char *what;
        Cut cut;
        QString told;
    };
    const Case cases[] = {
        {"an emergency stop", Cut::Stop, TrText(QStringLiteral("急停已按下：读取已中止。"))},
        {"the port closed", Cut::PortClosed, TrText(QStringLiteral("串口已关闭：读取没有发送到驱动器。"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        ASSERT_TRUE(m_sys->ReopenPort());
        RaiseThree();
        m_sim.SetRegister(0x0935, 5);
        Open();
        m_sim.ClearRequests();
        m_ui->ClearCalls();
        if (c.cut == Cut::Stop) {
            EndingRollHold hold(*m_sys);
            m_page->HistoryBox()->click();
            ASSERT_TRUE(WaitFor([&] { return hold.Refused(); }));
            hold.StopOrLeaveThenFree(true, m_page.get());
        } else {
            m_sys->ClosePort();
            m_page->HistoryBox()->click();
        }
        const bool ended = WaitFor([&] { return !m_page->IsBusy(); });
        driveruns::SetEmergencyStop(false);
        ASSERT_TRUE(ended);
        Pump();
        EXPECT_TRUE(m_sim.Requests().empty());
        EXPECT_EQ(m_sim.GetRegister(0x0935), 5);
        EXPECT_TRUE(Rows().empty());
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8("读取失败!\r\n") + c.told});
    }
}

// Every end the history's read can meet at its first request (the select of the first record): a
// read the drive refused or left unanswered says so with its code and how many records were read;
// one the port's close or its device's going cut after the select went out was cut short, never
// "not sent"; one they or a stop or the leave kept from going sent nothing. No request of the read
// goes on the line after the cut.
TEST_F(FaultManagementTest, EveryEndOfTheHistorysReadIsToldInTheLinksWords)
{
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        RaiseThree();
        Open();
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        WriteEndPlay play(m_sim, *m_sys, played, 0x26, 0x0935);
        play.Arrange();
        m_page->HistoryBox()->click();
        ASSERT_TRUE(play.Cut(m_page.get()));
        ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
        Pump();
        const CLinkEnd end = ExpectedEnd(played);
        QString told = QString::fromUtf8("读取失败!\r\n");
        switch (played) {
        case PlayedEnd::Acknowledged: told.clear(); break;
        case PlayedEnd::Refused:
        case PlayedEnd::Unanswered:
            told += end.ReadText() + "\r\n" + TrText(QStringLiteral("已读取%1条记录。")).arg(0);
            break;
        default: told += end.ReadText(); break;
        }
        EXPECT_EQ(BoxTexts(), told.isEmpty() ? std::vector<QString>{} : std::vector<QString>{told});
        EXPECT_EQ(Rows().size(), played == PlayedEnd::Acknowledged ? 10u : 0u);
        if (BeforeTheRow(played)) {
            EXPECT_TRUE(m_sim.Requests().empty()) << "a request of the read went out after the cut";
        } else if (InFlight(played)) {
            EXPECT_EQ(m_sim.Requests().size(), 1u) << "a request of the read went out after the cut";
        }
        m_page.reset();
    }
}

// Every end the reset's 1 can meet: told as the link tells it, the drive's refusal with its code.
// A 1 the port's close or its device's going cut after it went may have been carried out: its 0 is
// owed to the reopening and the box says so, naming how the port closed; a 1 they, a stop or the
// leave kept from going sends nothing and owes nothing.
TEST_F(FaultManagementTest, EveryEndOfTheResetsOneIsToldInTheLinksWords)
{
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        m_sim.RaiseFault(0x0A1);
        Open();
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        bool owed = false;
        {
            WriteEndPlay play(m_sim, *m_sys, played, 0x26, 0x0805);
            play.Arrange();
            m_page->ResetButton()->click();
            ASSERT_TRUE(play.Cut(m_page.get()));
            ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
            Pump();
            owed = driveruns::Owes(m_page.get());
            const CLinkEnd end = ExpectedEnd(played);
            QString told;
            switch (played) {
            case PlayedEnd::Acknowledged: told = LoadLangString("IDS_DlgSoftWarning_8"); break;
            case PlayedEnd::Refused: told = LoadLangNumber("IDS_DlgSoftWarning_9", SimDrive::kExRefused); break;
            case PlayedEnd::CloseInFlight:
            case PlayedEnd::GoneInFlight:
                told = TrText(QStringLiteral("故障复位的1驱动器未确认；%1，复位的0未发送，将在串口再次打开时首先发送。"))
                           .arg(end.CauseText());
                break;
            default: told = end.WriteText(); break;
            }
            EXPECT_EQ(BoxTexts(), std::vector<QString>{told});
            const std::size_t ones = Writes().size();
            if (BeforeTheRow(played)) {
                EXPECT_EQ(ones, 0u) << "the reset went out after the cut";
            } else if (InFlight(played)) {
                EXPECT_EQ(ones, 1u) << "the 0 went out after the cut";
            }
        }
        // The reopening sent what was owed.
        EXPECT_EQ(owed, InFlight(played));
        EXPECT_FALSE(driveruns::Owes(m_page.get()));
        m_page.reset();
    }
}

TEST_F(FaultManagementTest, ResetWritesOneThenZeroAndClearsTheAlarm)
{
    m_sim.RaiseFault(0x0A1);
    Open();
    m_sim.ClearRequests();
    m_page->ResetButton()->click();
    EXPECT_FALSE(m_page->ResetButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    EXPECT_TRUE(m_page->ResetButton()->isEnabled());
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0805, 1}, {0x0805, 0}}));
    std::vector<std::chrono::steady_clock::time_point> sent;
    for (const SimDrive::Request &r : m_sim.Requests())
        if (r.bytes.size() == 8 && r.bytes[1] == 0x26)
            sent.push_back(r.at);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GE(sent[1] - sent[0], std::chrono::milliseconds(kPauseMs)) << "the drive's pause between 1 and 0";
    EXPECT_EQ(m_sim.GetRegister(0x0931), 0);
    EXPECT_EQ(m_sim.GetRegister(0x092B), 1);
    EXPECT_EQ(m_sim.FaultHistory()[0].code, 0x0A1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], LoadLangString("IDS_DlgSoftWarning_8"));

    // A fault the drive will not reset stays; a refused 1 is reported with its code.
    m_sim.RaiseFault(0x0B2, false);
    m_sim.SetWriteHook(0x0805, [](std::uint16_t, std::uint16_t v) -> std::uint16_t { return v == 1 ? 4 : 0; });
    m_ui->ClearCalls();
    m_page->ResetButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    EXPECT_EQ(m_sim.GetRegister(0x0931), 0x0B2);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], QString::asprintf(LoadLangString("IDS_DlgSoftWarning_9").toUtf8().constData(), 4));

    GoOffline();
    m_sim.ClearRequests();
    m_ui->ClearCalls();
    m_page->ResetButton()->click();
    EXPECT_FALSE(m_page->IsBusy());
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].text, LoadLangString("IDS_DlgSoftWarning_6"));
    EXPECT_EQ(m_ui->Calls()[0].caption, LoadLangString("IDS_DlgSoftWarning_7"));
    EXPECT_TRUE(m_sim.Requests().empty());
}

// A page closed during the reset's pause goes at once: the pause ends and the 0 still goes out.
TEST_F(FaultManagementTest, ClosingDuringTheResetsPauseEndsItAndStillSendsTheZero)
{
    ASSERT_NO_FATAL_FAILURE(ResetInItsPause());
    const auto closing = std::chrono::steady_clock::now();
    m_page->DestroyWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(60)) << "the close waited out the pause";
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0805, 1}, {0x0805, 0}}));
}

// The reset's register goes back to rest after every 1 that went on the line, whatever the drive
// answered. A 1 the drive acknowledged after its window was carried out: the 0 follows and the box
// says the reset was sent. A 1 still unanswered when the user closes the port may have been
// carried out: the 0 is owed to the reopening and the box says so, not that the drive failed.
TEST_F(FaultManagementTest, AOneAnsweredLateIsToldCarriedOutOrItsZeroOwedWhenThePortClosesFirst)
{
    struct Case
    {
        const char *what;
        bool closeBeforeTheAnswer;
    };
    for (const Case c : {Case{"answered late", false}, Case{"the port closed before the late answer", true}}) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        UseProgramWindows();
        m_sim.RaiseFault(0x0A1);
        Open();
        SimDrive::Fault late;
        late.kind = SimDrive::FaultKind::LateReply;
        late.function = 0x26;
        late.address = 0x0805;
        late.held = c.closeBeforeTheAnswer;
        m_sim.InjectFault(late);
        m_sim.ClearRequests();
        m_ui->ClearCalls();
        m_page->ResetButton()->click();
        if (c.closeBeforeTheAnswer) {
            ASSERT_TRUE(WaitFor([&] { return Writes().size() == 1; }));
            m_sys->ClosePort();
        }
        ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
        Pump();
        if (!c.closeBeforeTheAnswer) {
            // Whatever the program wrote is in the drive's log before it is judged.
            ASSERT_TRUE(AwaitLineTakenIn(m_sim));
            EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0805, 1}, {0x0805, 0}}));
            EXPECT_EQ(m_sim.GetRegister(0x0805), 0);
            EXPECT_EQ(m_sim.GetRegister(0x0931), 0) << "the drive did not reset its fault";
            EXPECT_EQ(BoxTexts(), std::vector<QString>{LoadLangString("IDS_DlgSoftWarning_8")});
            EXPECT_FALSE(driveruns::Owes(m_page.get()));
            continue;
        }
        m_sim.ReleaseHeldReply();
        EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0805, 1}}));
        EXPECT_TRUE(driveruns::Owes(m_page.get()));
        EXPECT_EQ(BoxTexts(), std::vector<QString>{TrText(QStringLiteral(
                                  "故障复位的1驱动器未确认；%1，复位的0未发送，将在串口再次打开时首先发送。"))
                                                       .arg(TrText(QStringLiteral("串口已关闭")))});
        ASSERT_NO_FATAL_FAILURE(ReopeningSendsTheOwedZeroFirst());
    }
}

// A reset pressed after the user closed the port sends nothing, owes nothing (the drive never had
// the 1), and its box says the port is closed, not that the drive failed the reset.
TEST_F(FaultManagementTest, AResetWithThePortClosedSaysThePortIsClosed)
{
    Open();
    m_sys->ClosePort();
    m_page->ResetButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_FALSE(driveruns::Owes(m_page.get()));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{CLinkEnd::NotSentFor(CSysParam::kErrPortClosed).WriteText()});
}

// The port closed between the reset's 1 and its 0: the pause ends, the 0 is owed, and it is the
// first thing the drive is sent when the port opens again; the box says the 1 went and the 0 is
// owed, not that the reset was sent.
TEST_F(FaultManagementTest, APortClosedDuringTheResetsPauseOwesTheZeroToItsReopening)
{
    // A hang guard: the port's close ends the pause.
    ASSERT_NO_FATAL_FAILURE(ResetInItsPause());
    m_sys->ClosePort();
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0805, 1}}));
    EXPECT_TRUE(driveruns::Owes(m_page.get()));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0], LoadLangString("IDS_DlgSoftWarning_8"));
    EXPECT_TRUE(BoxTexts()[0].contains(TrText(QStringLiteral("串口")))) << BoxTexts()[0].toStdString();

    ASSERT_NO_FATAL_FAILURE(ReopeningSendsTheOwedZeroFirst());
}

// A reset pressed while a stopped roll's last frames pass waits for the line only while the user
// still wants it: an emergency stop pressed meanwhile, or leaving the page, drops it (its 1 and
// its 0) even when the line is freed right after, and the box says why.
TEST_F(FaultManagementTest, AResetHeldByAnEndingRollIsDroppedAtAStopOrWhenThePageIsLeft)
{
    struct Case
    {
        const char *what;
        bool emergencyStop;  // else the page is left
    };
    for (const Case c : {Case{"an emergency stop", true}, Case{"the page left", false}}) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        m_sim.RaiseFault(0x0A1);
        Open();
        EndingRollHold hold(*m_sys);
        m_sim.ClearRequests();
        m_ui->ClearCalls();
        m_page->ResetButton()->click();
        EXPECT_TRUE(WaitFor([&] { return hold.Refused(); }));
        hold.StopOrLeaveThenFree(c.emergencyStop, m_page.get());
        const bool ended = WaitFor([&] { return !m_page->IsBusy(); });
        driveruns::SetEmergencyStop(false);
        ASSERT_TRUE(ended);
        Pump();
        EXPECT_TRUE(Writes().empty()) << "the reset went out after " << c.what;
        EXPECT_EQ(m_sim.GetRegister(0x0931), 0x0A1);
        EXPECT_EQ(BoxTexts(), std::vector<QString>{c.emergencyStop ? CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop).WriteText() : CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText()});
    }
}

TEST_F(FaultManagementTest, TheShownListIsSavedOnCloseAndLoadedOnOpen)
{
    m_sim.RaiseFault({0x1234, 12345, -1500, 1999, -250, 3115});
    Open();
    ClickHistory();
    m_page->HistoryBox()->click();  // back to one row
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    m_page->DestroyWindow();
    EXPECT_EQ(ReadFile(CDlgFaultManagement::ListFilePath()),
              QByteArray("XML_FAULT_MANAGEMENT_ID,XML_FAULT_MANAGEMENT_ERROR,XML_FAULT_MANAGEMENT_TIME,"
                         "XML_FAULT_MANAGEMENT_MOTORSPEED,XML_FAULT_MANAGEMENT_CURRENTU,"
                         "XML_FAULT_MANAGEMENT_CURRENTV,XML_FAULT_MANAGEMENT_VOL\r\n"
                         "0,Er23.4,1234.5,-1500,19,-2,311\r\n"));

    // Trailing empty cells are not written; short lines are skipped; fields past the header
    // are dropped.
    WriteFile(CDlgFaultManagement::ListFilePath(),
              "XML_FAULT_MANAGEMENT_ID,XML_FAULT_MANAGEMENT_ERROR,XML_FAULT_MANAGEMENT_TIME\r\n"
              "0,Er0A.1,,\r\nx\r\n1,ErFF.F,2.0,9\r\n");
    Open();
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Row({"0", "Er0A.1", "", "<none>", "<none>", "<none>", "<none>"}));
    EXPECT_EQ(rows[1], Row({"1", "ErFF.F", "2.0", "<none>", "<none>", "<none>", "<none>"}));
    m_page->DestroyWindow();
    EXPECT_EQ(ReadFile(CDlgFaultManagement::ListFilePath()).split('\n').mid(1),
              QList<QByteArray>({"0,Er0A.1\r", "1,ErFF.F,2.0\r", ""}));

    // A header of two characters gives no keys: rows without cells.
    WriteFile(CDlgFaultManagement::ListFilePath(), "ab\r\n0,Er0A.1\r\n");
    Open();
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "<none>");
}

TEST_F(FaultManagementTest, AClickShowsTheCausePictureOfAFaultOnly)
{
    WriteFile(CDlgFaultManagement::ListFilePath(),
              "XML_FAULT_MANAGEMENT_ID,XML_FAULT_MANAGEMENT_ERROR\r\n0,Er0A.1\r\n1,----\r\n");
    Open();
    auto click = [&](CDlgBCGGrid *grid, UINT msg, int row, int col) {
        QLGridCellNotify hit;
        hit.nRow = row;
        hit.nColumn = col;
        return platform::SendMessage(platform::WindowRef(m_page.get()), msg, reinterpret_cast<WPARAM>(grid),
                                     reinterpret_cast<LPARAM>(&hit));
    };
    click(m_page->FaultGrid(), UM_GRID_CELL_LCLICK, 0, 3);
    CGridRowDataMap notes;
    m_page->NoteGrid()->GetRowDataMap(notes);
    ASSERT_EQ(notes.size(), 1u);
    const CGridCellData &cell = notes.begin()->second.at("XML_FAULT_MANAGEMENT_NOTE_ID");
    EXPECT_EQ(cell.m_byCellKind, 13);
    EXPECT_TRUE(cell.m_strValue.endsWith("/CommonRes/FaultManagementInfoRes/Er0A.1.png")) << cell.m_strValue.toStdString();

    EXPECT_EQ(click(m_page->NoteGrid(), UM_GRID_CELL_DBLCLICK, 0, 0), 1);
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].kind, platform::ScriptedUiServices::Kind::ShellOpen);
    EXPECT_EQ(m_ui->Calls()[0].text, cell.m_strValue);

    click(m_page->FaultGrid(), UM_GRID_CELL_LCLICK, 1, 1);
    m_page->NoteGrid()->GetRowDataMap(notes);
    EXPECT_TRUE(notes.empty());
}

}

// The fault table keeps its built-in layout whatever a stored file says, and offers no header menu
// to change it; the notes table reads its stored layout as any table does.
TEST_F(FaultManagementTest, TheFaultTableIgnoresStoredLayoutsAndHasNoHeaderMenu)
{
    auto *op = CGridCtrlTableAttributeOp::GetInstance();
    for (const char *id : {"XML_FAULT_MANAGEMENT", "XML_FAULT_MANAGEMENT_NOTE"}) {
        CGridTableAttribute stored;
        op->GetTableAttributeByName(QString::fromLatin1(id), stored, TRUE);
        for (auto &[key, col] : stored.m_mapColumns)
            col.strColShowName = QStringLiteral("stored");
        ASSERT_TRUE(op->SaveUserTableAttribute(QString::fromLatin1(id), stored));
    }
    Open();
    for (const auto &[key, col] : m_page->FaultGrid()->m_tableAttr.m_mapColumns)
        EXPECT_NE(col.strColShowName, QStringLiteral("stored")) << key.toStdString();
    EXPECT_EQ(m_page->FaultGrid()->m_tableAttr.m_mapColumns.size(), 7u);
    EXPECT_EQ(m_page->NoteGrid()->m_tableAttr.m_mapColumns.begin()->second.strColShowName, QStringLiteral("stored"));
    // A right-click on the fault table's header, as a user gives it, opens nothing; the same on
    // the notes table's header opens its menu.
    m_page->show();
    QCoreApplication::processEvents();
    const auto rightClickOpensAMenu = [](CDlgBCGGrid *table) {
        QHeaderView *header = table->GetGrid()->View(1)->horizontalHeader();
        const QPoint over(header->sectionViewportPosition(header->logicalIndex(0)) + 5, header->height() / 2);
        return menus::WithMenuAfter([&] { QTest::mouseClick(header->viewport(), Qt::RightButton, {}, over); },
                                    [](QMenu &) {});
    };
    EXPECT_FALSE(rightClickOpensAMenu(m_page->FaultGrid()));
    EXPECT_TRUE(rightClickOpensAMenu(m_page->NoteGrid()));
}
