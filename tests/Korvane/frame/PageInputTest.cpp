// Keys, the wheel and the window on the pages that write the drive, in the main window against the
// simulated drive, as a user's keyboard and pointer make them: select-and-retype in the numeric
// boxes, the wheel over lists the user never gave focus, the inertia page's write in the tuning
// mode chosen by hand, and a window put away and brought back. The drive's log is the judge.
#include "FramePagesFixture.h"

#include "KorvaneView.h"
#include "MainFrame.h"
#include "SimAids.h"
#include "Wnds/Controls/DlgSpeedLoop.h"
#include "Wnds/auxFunction/AidSafetyPrompt.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/SetXBQ.h"
#include "Wnds/auxFunction/DlgAidInertia.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "controls/IntRangeEdit.h"
#include "platform/ControlId.h"
#include "support/SimWrites.h"
#include "support/InputClock.h"
#include "support/UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWindow>

namespace {

class PageInput : public FramePagesFixture
{
protected:
    void SetUp() override
    {
        FramePagesFixture::SetUp();
        std::string error;
        ASSERT_TRUE(m_sim.SeedFromDefaultDatabase(m_dbPath.toStdString(), 1, &error)) << error;
        m_aids = std::make_unique<SimAids>(m_sim);
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        m_sim.ClearRequests();
    }
    void TearDown() override
    {
        m_frame.reset();
        m_aids.reset();
        FramePagesFixture::TearDown();
    }
    template <class Page>
    Page *Show(int id)
    {
        m_frame->GetActiveView()->ShowPage(id);
        auto *page = dynamic_cast<Page *>(m_frame->GetActiveView()->CurrentPage());
        EXPECT_TRUE(page && SettleWindow(page));
        // Whatever the page read as it opened has come.
        EXPECT_TRUE(page && AllWorkDone(page)) << "the page's reads at opening ended";
        return page;
    }
    std::vector<int> ValuesTo(int reg) const
    {
        std::vector<int> v;
        for (const StampedWrite &w : WritesTo(m_sim, reg))
            v.push_back(w.value);
        return v;
    }
    static void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Everything the input so far asked of the page has reached the drive: the events it posted
    // are handled and the page's workers have no work left, so a write it queued is in the log.
    bool AllWorkDone(CDialogExMid *page)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return WaitFor([&] { return !page->AnyWorkerBusy(); }, 15000);
    }

    // A click a double-click's interval after the last is one of its own however slowly the
    // machine ran meanwhile.
    TestInputClock m_inputClock;
    std::unique_ptr<SimAids> m_aids;
};

// Select and retype: a click in the box, Ctrl+A, the digits, Return. The drive gets the number
// typed, not the old text with the digits put behind it.
TEST_F(PageInput, CtrlASelectsAllAndTheDigitsTypedReplaceIt)
{
    const struct {
        const char *what;
        int pageId;
        std::function<QLineEdit *(CDialogExMid *)> box;
        const char *old;
        const char *typed;
        int reg;
        // What else a value needs to reach the drive after Return (the inertia page's write).
        std::function<void(CDialogExMid *)> send;
    } cases[] = {
        {"jog speed", 4, [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->SpeedEdit(); }, "200", "5", 0x0606, {}},
        {"jog acceleration", 4, [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->AccelEdit(); }, "300", "40",
         0x060A, {}},
        {"speed loop P0608", 15, [](CDialogExMid *p) { return static_cast<CDlgSpeedLoop *>(p)->BoxEdit(1107); }, "150",
         "7", 0x0608, {}},
        {"inertia maximum speed", 5,
         [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->Edit(CDlgAidInertia::IDC_MAX_SPEED); }, "500", "300",
         0x0233,
         [this](CDialogExMid *p) {
             m_inputClock.PastDoubleClick();
             auto *write = qobject_cast<QPushButton *>(platform::FindCtrl(p, CDlgAidInertia::IDC_WRITE));
             QTest::mouseClick(write, Qt::LeftButton, {}, write->rect().center());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.SetRegister(std::uint16_t(c.reg), std::uint16_t(QString::fromLatin1(c.old).toInt()));
        CDialogExMid *page = nullptr;
        if (c.pageId == 5) {
            auto *inertia = Show<CDlgAidInertia>(5);
            // The form read from the drive first, as its first step says.
            Click(platform::FindCtrl(inertia, CDlgAidInertia::IDC_READ));
            ASSERT_TRUE(WaitFor([&] { return !inertia->IsParamsBusy(); }, 5000));
            page = inertia;
        } else if (c.pageId == 4) {
            page = Show<CDlgAidJogMove>(4);
        } else {
            page = Show<CDlgSpeedLoop>(15);
        }
        QLineEdit *box = c.box(page);
        ASSERT_NE(box, nullptr);
        if (box->text() != QString::fromLatin1(c.old)) {
            // A loop box shows nothing until written: give it the old value as a user would.
            box->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(box, QString::fromLatin1(c.old));
            QTest::keyClick(box, Qt::Key_Return);
            ASSERT_TRUE(WaitFor([&] { return !ValuesTo(c.reg).empty(); }, 5000));
        }
        m_sim.ClearRequests();
        Click(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        if (c.send)
            c.send(page);
        ASSERT_TRUE(WaitFor([&] { return !ValuesTo(c.reg).empty(); }, 5000)) << "nothing written";
        ASSERT_TRUE(AllWorkDone(page)) << "the page's writes ended";
        EXPECT_EQ(ValuesTo(c.reg), std::vector<int>{QString::fromLatin1(c.typed).toInt()});
    }
}

// After "读取参数" the read button rests and the focus falls to the tuning-mode list: the wheel over
// that list, and over the command-type list, changes nothing the next write sends. A click on a
// list is the user's: the wheel then turns it.
TEST_F(PageInput, TheWheelTurnsOnlyAListTheUserGaveFocus)
{
    m_sim.Seed({{0x0201, 0}, {0x0202, 13}, {0x0232, 0}});
    auto *page = Show<CDlgAidInertia>(5);
    QWidget *read = platform::FindCtrl(page, CDlgAidInertia::IDC_READ);
    Click(read);
    ASSERT_TRUE(WaitFor([&] { return !page->IsParamsBusy(); }, 5000));
    QComboBox *mode = page->Combo(CDlgAidInertia::IDC_TUNE_MODE);
    QComboBox *command = page->Combo(CDlgAidInertia::IDC_CMD_TYPE);
    ASSERT_EQ(mode->currentIndex(), 0);
    for (QComboBox *list : {mode, command})
        user_input::Wheel(list, 2, list->currentIndex() == 0 ? -120 : 120);
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_EQ(command->currentIndex(), 0);
    m_sim.ClearRequests();
    m_inputClock.PastDoubleClick();
    Click(platform::FindCtrl(page, CDlgAidInertia::IDC_WRITE));
    ASSERT_TRUE(WaitFor([&] { return !page->IsParamsBusy() && !ValuesTo(0x0201).empty(); }, 5000));
    EXPECT_EQ(ValuesTo(0x0201), std::vector<int>{0});
    EXPECT_EQ(ValuesTo(0x0232), std::vector<int>{0});
    EXPECT_TRUE(ValuesTo(0x0202).empty()) << "mode 0 writes no rigidity level";

    user_input::ClickToFocus(mode);
    ASSERT_TRUE(mode->hasFocus());
    user_input::Wheel(mode, 1, -120);
    EXPECT_EQ(mode->currentIndex(), 1) << "a list the user clicked follows the wheel";
}

// The rigidity tuning mode chosen by hand, nothing read before: the write checks only the boxes
// the mode writes, and writes its registers.
TEST_F(PageInput, TheRigidityModeChosenByHandWritesItsRegisters)
{
    auto *page = Show<CDlgAidInertia>(5);
    QComboBox *mode = page->Combo(CDlgAidInertia::IDC_TUNE_MODE);
    QComboBox *command = page->Combo(CDlgAidInertia::IDC_CMD_TYPE);
    // Nothing selected yet: two notches down to the second entry, one to the first.
    for (QComboBox *list : {mode, command}) {
        user_input::ClickToFocus(list);
        user_input::Wheel(list, list == mode ? 2 : 1, -120);
    }
    ASSERT_EQ(mode->currentIndex(), 1);
    ASSERT_EQ(command->currentIndex(), 0);
    const struct {
        int id;
        const char *text;
    } boxes[] = {{CDlgAidInertia::IDC_RIGIDITY, "16"},      {CDlgAidInertia::IDC_INIT_RATIO, "3.50"},
                 {CDlgAidInertia::IDC_MAX_SPEED, "500"},   {CDlgAidInertia::IDC_ACCEL_TIME, "100"},
                 {CDlgAidInertia::IDC_INTERVAL_TIME, "200"}};
    for (const auto &b : boxes) {
        QLineEdit *edit = page->Edit(b.id);
        Click(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(b.text));
    }
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    m_inputClock.PastDoubleClick();
    Click(platform::FindCtrl(page, CDlgAidInertia::IDC_WRITE));
    ASSERT_TRUE(WaitFor([&] { return !page->IsParamsBusy() && !ValuesTo(0x0235).empty(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(ValuesTo(0x0201), std::vector<int>{1});
    EXPECT_EQ(ValuesTo(0x0202), std::vector<int>{16});
    EXPECT_TRUE(ValuesTo(0x0204).empty() && ValuesTo(0x0205).empty()) << "the mode writes no gain or integral time";
    EXPECT_EQ(ValuesTo(0x0230), std::vector<int>{350});
    EXPECT_EQ(ValuesTo(0x0233), std::vector<int>{500});
    ASSERT_EQ(m_ui->Calls().size(), 1u) << [&] {
        std::string said;
        for (const auto &c : m_ui->Calls())
            said += "\n  " + c.text.toStdString();
        return said;
    }();
    EXPECT_EQ(m_ui->Calls()[0].text, LoadLangString(QStringLiteral("IDS_NewInertiaParaSetDlg_33"))) << "the success box";
}

// The main window put away and brought back, as the window system tells the page (the focus goes
// with the window, the window's showing comes back): the jog page is not shown anew (no second
// safety prompt), and the half-typed speed stays in its box, unsent.
TEST_F(PageInput, AWindowPutAwayAndBroughtBackIsNoNewShowingAndSendsNothing)
{
    int prompts = 0;
    const AidSafetyPromptRunner old =
        SetAidSafetyPromptRunner([&](QWidget *, const QString &, BOOL *) { ++prompts; });
    m_flags.m_bIsDangerJogMoveWnd = FALSE;
    auto *page = Show<CDlgAidJogMove>(4);
    ASSERT_EQ(prompts, 1);
    CIntRangeEdit *speed = page->SpeedEdit();
    Click(speed);
    QTest::keyClick(speed, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(speed, QStringLiteral("8"));
    m_sim.ClearRequests();
    // As the window system puts the window away: the focus goes with the window.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(speed, &away);
    ASSERT_TRUE(AllWorkDone(page));
    // The window system's showing of the restored window reaches the page as it does there.
    // (straight to the page: a sent event is never the window system's).
    QShowEvent back;
    QSpontaneKeyEvent::setSpontaneous(&back);
    static_cast<QObject *>(page)->event(&back);
    ASSERT_TRUE(AllWorkDone(page));
    EXPECT_EQ(prompts, 1) << "a second safety prompt";
    EXPECT_TRUE(ValuesTo(0x0606).empty()) << "the half-typed speed went to the drive";
    EXPECT_EQ(speed->text(), QStringLiteral("8"));
    SetAidSafetyPromptRunner(old);
}

// The notch dialog opened over 频率特性分析 and moved by the user (as the window system moves a
// window) belongs to its page: the page left, it is hidden, so that a click or a key meant for the
// next page cannot land in it; the page shown again, it comes back where the user left it, and so
// it does when the user closed it and opens it again.
TEST_F(PageInput, TheNotchDialogGoesWithItsPageAndComesBackWhereTheUserLeftIt)
{
    auto *page = Show<DlgAidAnalyse>(12);
    ASSERT_NE(page, nullptr);
    auto *open = qobject_cast<QAbstractButton *>(platform::FindCtrl(page, CDlgAidAnalyzeDocker::IDC_SET_NOTCH));
    ASSERT_NE(open, nullptr);
    Click(open);
    CSetXBQ *notch = page->NotchDialog();
    ASSERT_NE(notch, nullptr);
    ASSERT_TRUE(WaitFor([&] { return notch->isVisible() && !notch->IsBusy(); }, 15000));
    ASSERT_TRUE(SettleWindow(notch));
    const QPoint left = notch->pos() + QPoint(37, 23);
    notch->windowHandle()->setFramePosition(left);
    ASSERT_TRUE(WaitFor([&] { return notch->pos() == left; }, 15000)) << "the window system did not move it";
    const QPoint where = notch->mapToGlobal(notch->rect().center());

    auto *params = Show<CDialogExMid>(kParamsPageId);
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(notch->isVisible()) << "the notch dialog stayed over the next page";
    QWidget *under = QApplication::widgetAt(where);
    EXPECT_FALSE(under && (under == notch || notch->isAncestorOf(under))) << "a click there lands in the notch dialog";
    QWidget *focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && notch->isAncestorOf(focus)) << "a key goes into the notch dialog";

    EXPECT_EQ(Show<DlgAidAnalyse>(12), page);
    EXPECT_TRUE(notch->isVisible()) << "the notch dialog did not come back with its page";
    EXPECT_EQ(notch->pos(), left);

    notch->reject();
    EXPECT_FALSE(notch->isVisible());
    Show<CDialogExMid>(kParamsPageId);
    Show<DlgAidAnalyse>(12);
    EXPECT_FALSE(notch->isVisible()) << "a dialog the user closed came back with the page";
    m_inputClock.PastDoubleClick();
    Click(open);
    ASSERT_TRUE(WaitFor([&] { return notch->isVisible() && !notch->IsBusy(); }, 15000));
    EXPECT_EQ(notch->pos(), left);
    notch->reject();
}

}  // namespace
