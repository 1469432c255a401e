// The detail pane: its pictures, its value edit committed (not checked per keystroke), its
// options, and its own write through the page.
#include "ParamsFixture.h"

#include "controls/BCGPComboBoxMy.h"
#include "platform/ControlId.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

void Png(const QString &path)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "PNG"));
}

}

TEST(ParamNotePictures, FilesBeginningWithTheCodeElseTheDefault)
{
    QTemporaryDir dir;
    for (const char *name : {"P0608.png", "P06081.png", "p0608.png", "P0609.png", "default.png"})
        Png(dir.filePath(name));
    std::map<int, QString> found = CDlgParamNote::FindPictures(dir.path(), "P0608");
    std::vector<QString> names;
    for (const auto &[n, path] : found)
        names.push_back(QFileInfo(path).fileName());
    EXPECT_EQ(names, (std::vector<QString>{"P0608.png", "P06081.png"}));
    found = CDlgParamNote::FindPictures(dir.path(), "P0203");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(QFileInfo(found.at(1)).fileName(), "default.png");
    QFile::remove(dir.filePath("default.png"));
    EXPECT_TRUE(CDlgParamNote::FindPictures(dir.path(), "P0203").empty());
}

TEST_F(ParamsFixture, NotePagesThroughThreePictures)
{
    const QString folder = CDlgParamNote::PictureFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"P0203a.png", "P0203b.png", "P0203c.png"})
        Png(folder + name);
    CDlgParams &page = Page();
    CDlgParamNote *note = page.Note();
    note->SetParameter(Record("P0203"));
    EXPECT_EQ(note->PictureCount(), 3);
    EXPECT_FALSE(note->PrevButton()->isEnabled());
    EXPECT_TRUE(note->NextButton()->isEnabled());
    note->NextButton()->click();
    note->NextButton()->click();
    EXPECT_EQ(note->PicturePage(), 3);
    EXPECT_TRUE(note->PrevButton()->isEnabled());
    EXPECT_FALSE(note->NextButton()->isEnabled());
    EXPECT_EQ(note->PictureGrid()->GetRowCount(), 1);
    // One picture: no page buttons. NULL keeps the pictures and empties the value.
    note->SetParameter(Record("P0206"));
    EXPECT_FALSE(note->NextButton()->isVisibleTo(note));
    note->SetParameter(nullptr);
    EXPECT_TRUE(note->ValueEdit()->text().isEmpty());
}

// A value is checked when committed: P0204's range starts at 10, so "1" on the way to "15"
// raises nothing.
TEST_F(ParamsFixture, NoteChecksTheValueWhenCommittedNotPerKeystroke)
{
    CDlgParams &page = Page();
    CDlgParamNote *note = page.Note();
    note->SetParameter(Record("P0204"));
    QLineEdit *edit = note->ValueEdit();
    edit->clear();
    QTest::keyClicks(edit, "15");
    EXPECT_TRUE(m_ui->Calls().empty()) << "no alert while typing";
    EXPECT_EQ(Record("P0204")->iCurValue, 400);
    note->OnValueEdited();
    EXPECT_EQ(Record("P0204")->iCurValue, 15);
    EXPECT_EQ(CellText("P0204", "IDS_ParaView_3"), "15");
    BOOL ticked = FALSE;
    page.Grid()->GetRowCheck(&ticked, page.FindRowByCode("P0204"));
    EXPECT_TRUE(ticked);
    edit->setText("5");
    note->OnValueEdited();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].kind, platform::ScriptedUiServices::Kind::DesktopAlert);
    EXPECT_EQ(m_ui->Calls()[0].alert.text, QString::fromUtf8("设置值超出范围！"));
    EXPECT_EQ(edit->text(), "15");
    EXPECT_EQ(Record("P0204")->iCurValue, 15);
}

// A picked option is the parameter's value: the row shows it through a rebuild and the checked
// list holds it, so what a write sends is what the row shows.
TEST_F(ParamsFixture, NoteOptionPickIsTheValueTheRowShowsAndTheCheckedListHolds)
{
    CDlgParams &page = Page();
    CDlgParamNote *note = page.Note();
    CDBDataParameter *mode = Record("P000A");
    note->SetParameter(mode);
    ASSERT_TRUE(note->HasOptions());
    ASSERT_GE(note->Options()->count(), 3);
    note->Options()->setCurrentIndex(2);
    note->OnOptionSelected();
    const std::int32_t picked = std::int32_t(mode->m_arrSelects[2].iValue);
    const QString text = note->Options()->currentText();
    EXPECT_EQ(note->ValueEdit()->text(), QString::number(picked));
    EXPECT_EQ(mode->iCurValue, picked);
    EXPECT_EQ(CellText("P000A", "IDS_ParaView_3"), text);
    const auto queued = [&] {
        for (const CDBDataParameter &p : *page.CheckedParams())
            if (p.sNum == "P000A")
                return p.iCurValue;
        return -1;
    };
    EXPECT_EQ(queued(), picked);
    page.RefreshTable();
    EXPECT_EQ(CellText("P000A", "IDS_ParaView_3"), text);
    EXPECT_EQ(queued(), picked);
    note->SetParameter(mode);
    EXPECT_EQ(note->Options()->currentText(), text);
    // A language switch fills the pane again: the pick stays.
    note->TranslateControls();
    EXPECT_EQ(note->Options()->currentIndex(), 2);
    EXPECT_EQ(note->ValueEdit()->text(), QString::number(picked));
}

TEST_F(ParamsFixture, NoteWriteAndReadGoThroughThePage)
{
    CDlgParams &page = Page();
    CDlgParamNote *note = page.Note();
    note->SetParameter(Record("P0206"));
    note->ValueEdit()->setText("77");
    note->WriteValue();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0206, 77}}));
    EXPECT_EQ(Record("P0206")->iCurValue, 100) << "the record changes only when the edit commits";

    m_sim.SetRegister(0x0206, 88);
    note->ReadValue();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    EXPECT_EQ(Record("P0206")->iCurValue, 88);
    EXPECT_EQ(note->ValueEdit()->text(), "88");

    // Out of range: nothing written. Link down: the write does nothing, the read says so.
    m_sim.ClearRequests();
    note->ValueEdit()->setText("99999");
    note->WriteValue();
    EXPECT_TRUE(Writes().empty());
    m_sys->m_bConnected = FALSE;
    m_ui->ClearCalls();
    note->WriteValue();
    EXPECT_TRUE(m_ui->Calls().empty());
    note->ReadValue();
    EXPECT_EQ(Boxes("参数读取"), std::vector<QString>{QString::fromUtf8("请连接串口！")});
}

// The note's value box takes a whole number or nothing: a commit or a write of any other text
// changes no value, shows the value again and sends nothing.
TEST_F(ParamsFixture, NoteRefusesATextThatIsNotAWholeNumber)
{
    CDlgParams &page = Page();
    CDlgParamNote *note = page.Note();
    note->SetParameter(Record("P0206"));
    m_sim.ClearRequests();
    for (const char *text : {"1e3", "1,000", "12.7", "12abc", "abc", "", "-", "+", "0x10"}) {
        SCOPED_TRACE(text);
        note->ValueEdit()->setText(QString::fromUtf8(text));
        note->OnValueEdited();
        EXPECT_EQ(Record("P0206")->iCurValue, 100);
        EXPECT_EQ(note->ValueEdit()->text(), "100");
        note->ValueEdit()->setText(QString::fromUtf8(text));
        note->WriteValue();
        EXPECT_EQ(note->ValueEdit()->text(), "100");
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.IsTransferRunning());
    EXPECT_TRUE(m_sim.Requests().empty());
}

namespace {

// The parameter page in an active window, the detail pane showing a parameter as a click on its
// value cell shows it.
class NoteWriteFixture : public ParamsFixture
{
protected:
    // The pane's "写入伺服" button; null when it cannot be had.
    QPushButton *ShowNoteOf(const char *code)
    {
        ChooseValueCell(code);
        CDlgParamNote *note = m_page->Note();
        QApplication::setActiveWindow(m_page.get());
        if (!note->isVisible() || !QTest::qWaitForWindowActive(m_page.get()))
            return nullptr;
        for (QPushButton *b : note->findChildren<QPushButton *>())
            if (b->text() == QString::fromUtf8("写入伺服"))
                return b;
        return nullptr;
    }
    // Clicks into the pane's value box and types the text over what it shows; false when the
    // box did not take the focus.
    bool TypeIntoNote(const char *text)
    {
        QLineEdit *edit = m_page->Note()->ValueEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        if (!edit->hasFocus())
            return false;
        edit->selectAll();
        QTest::keyClicks(edit, text);
        return true;
    }
};

}

// A value outside the range typed into the pane and sent with a click on "写入伺服", as a user
// sends it: the click takes the focus from the edit, whose end refuses the value with the
// one-second alert and shows the stored value again; the click then writes nothing, and no
// confirmation list opens. A later click writes what the box shows.
TEST_F(NoteWriteFixture, NoteClickWriteAfterAValueOutOfRangeAlertsAndSendsNothing)
{
    CDlgParams &page = Page();
    QPushButton *write = ShowNoteOf("P0203");
    ASSERT_NE(write, nullptr);
    QLineEdit *edit = page.Note()->ValueEdit();
    ASSERT_TRUE(TypeIntoNote("99999"));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    m_listed.clear();
    QTest::mouseClick(write, Qt::LeftButton);
    QTest::qWait(50);
    const auto calls = m_ui->Calls();
    ASSERT_EQ(calls.size(), 1u) << "the alert, no other box";
    EXPECT_EQ(calls[0].kind, platform::ScriptedUiServices::Kind::DesktopAlert);
    EXPECT_EQ(calls[0].alert.text, QString::fromUtf8("设置值超出范围！"));
    EXPECT_EQ(calls[0].alert.seconds, 1);
    EXPECT_EQ(edit->text(), "400");
    EXPECT_TRUE(m_listed.empty()) << "no confirmation list";
    EXPECT_FALSE(page.IsTransferRunning());
    EXPECT_TRUE(Writes().empty());

    QTest::mouseClick(write, Qt::LeftButton);
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0203, 400}}));
}

// A value refused as the user left the box by Tab (or by a click elsewhere): the next click on
// "写入伺服" is a deliberate one and writes what the box shows.
TEST_F(NoteWriteFixture, NoteClickWriteAfterARefusalByLeavingTheBoxWrites)
{
    CDlgParams &page = Page();
    QPushButton *write = ShowNoteOf("P0203");
    ASSERT_NE(write, nullptr);
    QLineEdit *edit = page.Note()->ValueEdit();
    for (const char *leave : {"tab", "click on the table"}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(TypeIntoNote("99999"));
        if (leave[0] == 't')
            QTest::keyClick(edit, Qt::Key_Tab);
        else
            QTest::mouseClick(page.Grid()->GetGrid()->View(1)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(20);
        EXPECT_EQ(edit->text(), "400");
        m_sim.ClearRequests();
        m_listed.clear();
        ChooseValueCell("P0203");
        QTest::mouseClick(write, Qt::LeftButton);
        ASSERT_TRUE(WaitForResult("写参数结果"));
        EXPECT_EQ(m_listed.size(), 1u) << "the confirmation list at the first click";
        EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0203, 400}}));
        m_ui->ClearCalls();
    }
}

// The user picks an option in the pane's list, the table is rebuilt (another group, and back),
// and "勾选参数" writes: the drive gets the value the row shows.
TEST_F(ParamsFixture, WriteOfAPickedOptionSendsWhatTheRowShows)
{
    CDlgParams &page = Page();
    ChooseValueCell("P000A");
    CDlgParamNote *note = page.Note();
    QComboBox *options = note->Options();
    ASSERT_TRUE(note->HasOptions());
    options->setFocus();
    QTest::keyClick(options, Qt::Key_Down);
    QTest::keyClick(options, Qt::Key_Down);
    const CDBDataParameter *mode = Record("P000A");
    const int picked = int(mode->m_arrSelects[options->currentIndex()].iValue);
    ASSERT_NE(picked, 0);
    const QString shown = options->currentText();
    NavigationTarget all;
    all.m_nTargetId = 0;
    all.m_bAll = 1;
    page.ShowParamGroup(all);
    QCoreApplication::processEvents();
    EXPECT_EQ(CellText("P000A", "IDS_ParaView_3"), shown);
    m_sim.ClearRequests();
    auto *writeChecked = qobject_cast<QPushButton *>(platform::FindCtrl(&page, CDlgParams::IDC_WRITE_CHECKED));
    ASSERT_NE(writeChecked, nullptr);
    writeChecked->click();  // "写入到驱动器" > "勾选参数"
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{int(mode->dwAddress), picked}}));
    EXPECT_EQ(CellText("P000A", "IDS_ParaView_3"), shown);
}
