// The register-bound parameter list and its in-place editor against the simulated drive.
#include "support/SimLinkFixture.h"
#include "support/UserInput.h"

#include "DriveRuns.h"
#include "controls/ListCtrlUsabilityJog.h"
#include "platform/ControlId.h"
#include "SYSPARAM/LinkEnd.h"

#include <QTest>

namespace {

// Each test gets a shown list of four columns bound to registers 0x0304, 0x0305 and 0x0306 on the
// simulated drive. The rows start with values (1000, 5, 70000) that differ from the seeded
// registers (100, 7, 0), so a test can tell a row's own value from one read back from the drive.
class UsabilityListTest : public SimLinkFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since every step below goes through sim or the list.
        SimLinkFixture::SetUp();
        list = std::make_unique<CListCtrlUsabilityJog>();
        list->InsertColumn(0, "name", 120);
        list->InsertColumn(1, "value", 80);
        list->InsertColumn(2, "range", 120);
        list->InsertColumn(3, "unit", 60);
        // The four columns take 120 + 80 + 120 + 60 = 380 of the 500 pixels, and three rows leave
        // empty viewport below the last one, where a test double-clicks to hit nothing.
        list->resize(500, 300);
        list->show();
        sim.SetRegister(0x0304, 100);
        sim.SetRegister(0x0305, 7);
        // The two-register row at 0x0306 also spans 0x0307, so both of its words start at zero.
        sim.SetRegister(0x0306, 0);
        sim.SetRegister(0x0307, 0);
        // Arguments run name, initial value, register, unit, a count that is 1 for the
        // one-register rows and 2 for the row at 0x0306, then minimum and maximum, which the range
        // column shows as "50 ～ 8000".
        list->AddRow("notch", 1000, 0x0304, "Hz", 1, 50, 8000);
        list->AddRow("depth", 5, 0x0305, "", 1, -10, 100);
        list->AddRow("wide", 70000, 0x0306, "pulse", 2, 0, 1000000);
    }
    void TearDown() override
    {
        // Resetting here destroys the list and its editors while the base fixture still stands;
        // left to the member, the list would only go after the base TearDown.
        list.reset();
        SimLinkFixture::TearDown();
    }

    void DoubleClick(int row, int column)
    {
        // Aiming at the centre of the cell's own rectangle hits the wanted row and column whatever
        // the column widths.
        const QRect r = list->visualRect(list->model()->index(row, column));
        user_input::DoubleClickEvent(list->viewport(), Qt::LeftButton, r.center());
    }
    // Opens row 0's editor, types the text and presses Enter; the list's answer is handled.
    CEditUsability *Commit(const QString &text, int row = 0)
    {
        // Column 1 is used because the value column is the only one whose double-click shows the
        // editor.
        DoubleClick(row, 1);
        // Each row has its own editor, hidden until opened; callers inspect its text and
        // m_strValue after the commit.
        CEditUsability *edit = list->GetEditor(row);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        return edit;
    }

    // Held by pointer so TearDown can destroy the list before the base fixture.
    std::unique_ptr<CListCtrlUsabilityJog> list;
};

// Rows added without reading the drive show their own values, the range column joins minimum and
// maximum with a full-width tilde, negative minimum included, and every row's editor exists hidden
// from the start with control IDs 0x81E, 0x81F and 0x820 in row order.
TEST_F(UsabilityListTest, RowsShowValueRangeAndUnitWithHiddenEditors)
{
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), "notch");
    // 1000 is the row's own value, not the seeded register's 100.
    EXPECT_EQ(list->GetItemText(0, 1), "1000");
    EXPECT_EQ(list->GetItemText(0, 2), QString::fromUtf8("50 ～ 8000"));
    EXPECT_EQ(list->GetItemText(1, 2), QString::fromUtf8("-10 ～ 100"));
    EXPECT_EQ(list->GetItemText(2, 3), "pulse");
    for (int r = 0; r < 3; ++r) {
        ASSERT_NE(list->GetEditor(r), nullptr);
        EXPECT_EQ(platform::GetCtrlId(list->GetEditor(r)), 0x81E + r);
        EXPECT_FALSE(list->GetEditor(r)->isVisible());
    }
    // Row 2's hidden editor already holds the row's initial value as text.
    EXPECT_EQ(list->GetEditor(2)->m_strValue, "70000");
}

TEST_F(UsabilityListTest, DoubleClickOpensOnlyTheValueColumnAndRecordsTheHit)
{
    // A double-click on the name column records the hit row and column but opens nothing.
    DoubleClick(1, 0);
    EXPECT_EQ(list->m_nCurRow, 1);
    EXPECT_EQ(list->m_nCurCol, 0);
    EXPECT_FALSE(list->GetEditor(1)->isVisible());
    // The unit column opens nothing either.
    DoubleClick(1, 3);
    EXPECT_FALSE(list->GetEditor(1)->isVisible());

    DoubleClick(0, 1);
    CEditUsability *edit = list->GetEditor(0);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "1000");
    // With the whole text selected, typing replaces the value instead of adding to it.
    EXPECT_EQ(edit->selectedText(), "1000") << "opens fully selected";
    // The editor lies exactly over the value cell.
    EXPECT_EQ(edit->geometry(), list->visualRect(list->model()->index(0, 1)));

    // Below the last row: nothing hit.
    user_input::DoubleClickEvent(list->viewport(), Qt::LeftButton, QPoint(10, list->viewport()->height() - 3));
    // A miss sets both to -1 instead of keeping the last hit (0, 1).
    EXPECT_EQ(list->m_nCurRow, -1);
    EXPECT_EQ(list->m_nCurCol, -1);
}

// Each refused text: its message, nothing written, the old text back in the editor.
TEST_F(UsabilityListTest, CheckValueRefusesWithTheRightMessage)
{
    // A case names the key of the message expected for its text; a null key marks text that
    // CheckValue must accept without any message.
    struct Case
    {
        const char *text;
        const char *message;  // key of the expected message; null: accepted
    };
    // Against 50..8000: empty text, fractions, non-digits, leading zeros, "-0" and a leading space
    // are refused as bad text, while "49", "8001" and the fourteen-digit number fail only the
    // range, so an overflowing number is reported as out of range; both bounds pass.
    const Case cases[] = {
        {"", "IDS_MyListCtrl_3"},       {"1.5", "IDS_MyListCtrl_5"},   {"0.", "IDS_MyListCtrl_5"},
        {"abc", "IDS_EditUsability_5"}, {"00", "IDS_EditUsability_5"}, {"-0", "IDS_EditUsability_5"},
        {"12ab", "IDS_EditUsability_5"}, {" 60", "IDS_EditUsability_5"}, {"49", "IDS_MyListCtrl_1"},
        {"8001", "IDS_MyListCtrl_1"},   {"99999999999999", "IDS_MyListCtrl_1"},
        {"50", nullptr},                {"8000", nullptr},
    };
    // A free-standing editor with row 0's register and bounds 50..8000 tries CheckValue without
    // the list.
    CEditUsability edit(0x0304, 50, 8000, 1);
    for (const Case &c : cases) {
        // Cleared per case so the count below holds only this case's messages.
        ui->ClearCalls();
        const bool ok = edit.CheckValue(QString::fromLatin1(c.text));
        EXPECT_EQ(ok, c.message == nullptr) << c.text;
        if (!c.message) {
            EXPECT_TRUE(ui->Calls().empty()) << c.text;
            continue;
        }
        ASSERT_EQ(ui->Calls().size(), 1u) << c.text;
        // Every expected text is the message filled with "50" and "8000", whether or not the
        // message has places for them.
        EXPECT_EQ(ui->Calls()[0].text, FillLangPlaces(LoadLangString(c.message), {"50", "8000"})) << c.text;
    }
    // The range message names both bounds.
    ui->ClearCalls();
    edit.CheckValue("49");
    EXPECT_TRUE(ui->Calls()[0].text.contains("50") && ui->Calls()[0].text.contains("8000"));
    // "0" itself is a number.
    CEditUsability zero(0x0304, -5, 5, 1);
    EXPECT_TRUE(zero.CheckValue("0"));
    EXPECT_TRUE(zero.CheckValue("-5"));
}

TEST_F(UsabilityListTest, EnterWritesTheRegisterAndUpdatesTheCell)
{
    CEditUsability *edit = Commit("2500");
    // Exactly one write, to the row's register, with the typed value.
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0304, 2500}}));
    EXPECT_EQ(sim.GetRegister(0x0304), 2500);
    EXPECT_EQ(list->GetItemText(0, 1), "2500");
    EXPECT_EQ(edit->m_strValue, "2500");
    EXPECT_FALSE(edit->isVisible());
    // A committed row ends up checked.
    EXPECT_TRUE(list->GetCheck(0));
    EXPECT_TRUE(ui->Calls().empty());
    // A signed row writes its two's complement.
    Commit("-7", 1);
    // -7 in one 16-bit word is 65536 - 7 = 65529, which is 0xFFF9.
    EXPECT_EQ(sim.GetRegister(0x0305), 0xFFF9);
}

TEST_F(UsabilityListTest, RefusedTextWritesNothingAndKeepsTheCell)
{
    // The refused text writes nothing, and the editor goes back to the cell's 1000 instead of
    // keeping the typed text.
    CEditUsability *edit = Commit("12ab");
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(list->GetItemText(0, 1), "1000");
    EXPECT_EQ(edit->text(), "1000");
    ASSERT_EQ(ui->Calls().size(), 1u);
}

// A write the drive refuses on all five tries: the cell keeps the old value and the user is told.
TEST_F(UsabilityListTest, FailedWriteKeepsTheOldValueAndSaysSo)
{
    Fail(0x0304);
    CEditUsability *edit = Commit("2500");
    // Five requests with code 0x26 to 0x0304 show that a refused write is tried again before the
    // commit gives up.
    EXPECT_EQ(RequestsTo(0x26, 0x0304), 5u);
    EXPECT_EQ(list->GetItemText(0, 1), "1000");
    EXPECT_EQ(edit->m_strValue, "1000");
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].caption, LoadLangString("IDS_EditUsability_8"));
    EXPECT_TRUE(ui->Calls()[0].text.contains("0x0004")) << ui->Calls()[0].text.toStdString();
}

// A value entered after the user closed the port: nothing of it was sent, the cell keeps the
// drive's value, and the box says the port is closed (not an error of the drive's).
TEST_F(UsabilityListTest, AValueEnteredWithThePortClosedSaysThePortIsClosed)
{
    // With the port closed by the user, the commit must not reach the line at all.
    sys.ClosePort();
    CEditUsability *edit = Commit("2500");
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(list->GetItemText(0, 1), "1000");
    EXPECT_EQ(edit->m_strValue, "1000");
    // The box shows the link's own not-sent text for a closed port, so the cell and the link word
    // it alike.
    EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::MessageBox), QStringList{CLinkEnd::NotSentFor(CSysParam::kErrPortClosed).WriteText()});
}

// While the oscilloscope's roll holds the line, a value entered in a cell of one register or two
// goes nowhere: nothing on the line, the cell keeps the drive's value, and the user is told once
// that the roll held it back.
TEST_F(UsabilityListTest, AValueEnteredWhileARollHoldsTheLineIsNotSentAndTheCellKeepsItsValue)
{
    struct Case
    {
        int row;
        const char *typed;
        const char *shown;
    };
    // Row 0 holds a one-register value and row 2 a two-register value; both must be held back.
    const Case cases[] = {{0, "2500", "1000"}, {2, "70001", "70000"}};
    // The drive then holds the same 70000 that row 2 shows, so an unchanged register and an
    // unchanged cell agree.
    sim.SetRegister32(0x0306, 70000);
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        ui->ClearCalls();
        // Cleared per case so the check below sees only this case's traffic.
        sim.ClearRequests();
        CEditUsability *edit = Commit(QString::fromLatin1(c.typed), c.row);
        EXPECT_TRUE(sim.Requests().empty());
        // Both registers are checked in both cases, so neither commit touches the other row's
        // register.
        EXPECT_EQ(sim.GetRegister(0x0304), 100);
        EXPECT_EQ(sim.GetRegister32(0x0306), 70000u);
        EXPECT_EQ(list->GetItemText(c.row, 1), QString::fromLatin1(c.shown));
        EXPECT_EQ(edit->m_strValue, QString::fromLatin1(c.shown));
        EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::Notice),
                  QStringList{LoadLangString(QStringLiteral("IDS_StreamHeldWrite"))});
        // Told once, by the roll's notice: no box of the cell's besides.
        EXPECT_TRUE(ui->Texts(platform::ScriptedUiServices::Kind::MessageBox).isEmpty());
    }
    // Streaming is switched off again before the fixture ends.
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
}

TEST_F(UsabilityListTest, EscapeEndsNothingAndLeavingAbandonsTheText)
{
    DoubleClick(0, 1);
    CEditUsability *edit = list->GetEditor(0);
    edit->setText("3000");
    // Escape is ignored: the editor stays open with the typed text.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "3000");
    // The focus-out is sent straight to the editor, so the result does not depend on which window
    // holds focus; leaving hides the editor and puts 1000 back without a write.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(edit, &out);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(edit->text(), "1000");
    EXPECT_TRUE(Writes().empty());
}

TEST_F(UsabilityListTest, ThirtyTwoBitRowWritesTwoWordsInTheLinkOrder)
{
    // Both word orders are tried on the same two-register row.
    for (BOOL lowFirst : {FALSE, TRUE}) {
        sys.m_bLowWordFirst = lowFirst;
        // Register 0x8006 is set together with m_bLowWordFirst, to 1 for low word first and 0
        // otherwise.
        sim.SetRegister(0x8006, lowFirst ? 1 : 0);
        // Cleared so that back() is this commit's last request.
        sim.ClearRequests();
        Commit("70001", 2);
        const auto reqs = sim.Requests();
        ASSERT_FALSE(reqs.empty());
        const auto &b = reqs.back().bytes;
        ASSERT_EQ(b[1], 0x20);
        // Bytes 7-8 and 9-10 are read as big-endian words. 70001 is 0x11171: low word 0x1171
        // (4465), high word 1, and low first puts 4465 before 1.
        const int first = (b[7] << 8) | b[8], second = (b[9] << 8) | b[10];
        EXPECT_EQ(lowFirst ? first : second, 70001 & 0xFFFF) << lowFirst;
        EXPECT_EQ(lowFirst ? second : first, 70001 >> 16) << lowFirst;
        EXPECT_EQ(sim.GetRegister32(0x0306), 70001u);
    }
}

TEST_F(UsabilityListTest, ReadAllStopsAtTheFirstFailingRow)
{
    // 0xFFFE in the signed row reads as -2.
    sim.SetRegister32(0x0306, 123456);
    sim.SetRegister(0x0305, 0xFFFE);
    EXPECT_TRUE(list->ReadAll());
    EXPECT_EQ(list->GetItemText(0, 1), "100");
    EXPECT_EQ(list->GetItemText(1, 1), "-2") << "a signed row reads its sign";
    EXPECT_EQ(list->GetItemText(2, 1), "123456");

    // Rows 0 and 2 get new register values while row 1's read fails: row 0 shows 200, row 1 keeps
    // -2 and row 2 keeps 123456, because reading stops at row 1.
    sim.SetRegister(0x0304, 200);
    sim.SetRegister32(0x0306, 9);
    Fail(0x0305);
    sim.ClearRequests();
    EXPECT_FALSE(list->ReadAll());
    EXPECT_EQ(list->GetItemText(0, 1), "200");
    EXPECT_EQ(list->GetItemText(1, 1), "-2");
    EXPECT_EQ(list->GetItemText(2, 1), "123456") << "later rows are not read";
    // A read is tried once, unlike the five tries of a commit's write.
    EXPECT_EQ(RequestsTo(0x23, 0x0305), 1u) << "one try";
    EXPECT_EQ(RequestsTo(0x23, 0x0306), 0u);
}

TEST_F(UsabilityListTest, WriteAllWritesInOrderAndStopsAtTheFirstFailure)
{
    // WriteAll sends the cells' own values (1000, 5, 70000) over the seeded registers.
    EXPECT_TRUE(list->WriteAll());
    EXPECT_EQ(sim.GetRegister(0x0304), 1000);
    EXPECT_EQ(sim.GetRegister(0x0305), 5);
    EXPECT_EQ(sim.GetRegister32(0x0306), 70000u);

    Fail(0x0305);
    sim.ClearRequests();
    EXPECT_FALSE(list->WriteAll());
    // Stopped at row 1: one try there, and the two-register row at 0x0306 is never written.
    EXPECT_EQ(RequestsTo(0x26, 0x0305), 1u);
    EXPECT_EQ(RequestsTo(0x20, 0x0306), 0u);
    // A WriteAll failure comes back only as the result, with no message box.
    EXPECT_TRUE(ui->Calls().empty());

    // A list with no rows reads and writes nothing and reports success.
    CListCtrlUsabilityJog empty;
    EXPECT_TRUE(empty.ReadAll());
    EXPECT_TRUE(empty.WriteAll());
}

}  // namespace
