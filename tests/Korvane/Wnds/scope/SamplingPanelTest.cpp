// The sampling panel on the simulated drive, hosted by a stand-in page and docker.
#include "ScopeLinkFixture.h"
#include "ScopePageStandIn.h"

#include "AppFlags.h"
#include "PathHelpers.h"
#include "Wnds/scope/DISelecDlg.h"
#include "Wnds/scope/NewTrigerDlg.h"
#include "Wnds/scope/ScopeConfig.h"
#include "controls/KVProcessIndicator.h"
#include "platform/LanguageConf.h"
#include "support/UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds a source by the name stored as item data, not by the shown text, which can differ: item 0
// of CH1 reads "Pos.cmd.incr(enc)-32". Returns -1 when no item carries the name, and callers test
// for that with >= 0.
int IndexOfSource(QComboBox *box, const QString &name)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toString() == name)
            return i;
    return -1;
}

class SamplingPanel : public ScopeLinkTest {
protected:
    int LinkBaud() const override { return kFastBaud; }
    // The base set-up runs first so the link and settings exist. The global flags and program
    // folder are then pointed at this fixture's own flags object and temporary folder, so tests
    // can check flags such as m_bScopeCheckCh2.
    void SetUp() override
    {
        ScopeLinkTest::SetUp();
        SetAppFlags(&flags);
        UseEnglishProgramFolder(dir.path());
    }
    // The panel window is destroyed while page and docker still exist, and the panel is released
    // before the page. The global flags pointer and program folder are cleared before the base
    // tear-down, so nothing keeps pointing at this fixture's members.
    void TearDown() override
    {
        if (panel && panel->IsCreated())
            panel->DestroyWindow();
        panel.reset();
        page.reset();
        SetAppFlags(nullptr);
        SetProgramDir(QString());
        ScopeLinkTest::TearDown();
    }
    // The panel is linked into the page before Create. The wait gives the panel up to 10 s to
    // finish reading its base period from the drive, so every test starts with BaseLabel and
    // m_dBasePeriodMs filled in.
    void Open()
    {
        page = std::make_unique<ScopePageStandIn>();
        docker = new ScopeDockerStandIn(page.get());
        panel = std::make_unique<CDlgSocpeParam>();
        page->panel = panel.get();
        panel->Create(docker);
        ASSERT_TRUE(PumpUntil([&] { return !panel->BasePending(); }, 10000));
    }
    // setCurrentIndex alone is followed by an explicit call to OnSelchangeSource, as if the user
    // had picked the item. A failed ASSERT here returns only from this helper, with the missing
    // name in the message.
    void Choose(int k, const QString &name)
    {
        QComboBox *box = panel->Source(k);
        const int i = IndexOfSource(box, name);
        ASSERT_GE(i, 0) << name.toStdString();
        box->setCurrentIndex(i);
        panel->OnSelchangeSource(k);
    }
    // Sets the tick box and then calls the panel's click handler itself, the same pattern as
    // Choose.
    void Tick(int k, bool on)
    {
        panel->Check(k)->setChecked(on);
        panel->OnClickedChannelCheck(k);
    }
    // Keeps each 8-byte request with function byte 0x26 as a pair (register, value), both
    // big-endian: bytes 2..5 of 89 5D 01 02 give (0x895D, 0x0102). Repeated identical writes are
    // all kept.
    std::vector<std::pair<int, int>> Writes() const
    {
        std::vector<std::pair<int, int>> w;
        for (const auto &r : sim.Requests())
            if (r.bytes.size() == 8 && r.bytes[1] == 0x26)
                w.emplace_back((r.bytes[2] << 8) | r.bytes[3], (r.bytes[4] << 8) | r.bytes[5]);
        return w;
    }

    // Temporary folder, removed with the fixture; it serves as the program folder and as the place
    // where captures are saved.
    QTemporaryDir dir;
    CAppFlags flags;
    std::unique_ptr<ScopePageStandIn> page;
    ScopeDockerStandIn *docker = nullptr;
    std::unique_ptr<CDlgSocpeParam> panel;
};

}

// Only CH3 offers DI and only CH4 offers DO, while CH3 and CH4 both offer Status_word. A fresh
// panel shows CH1 on its first source with scale 2000.000.
TEST_F(SamplingPanel, SourceListsOfferDiOnlyOnCh3AndDoOnlyOnCh4)
{
    Open();
    for (int k = 1; k <= 4; ++k) {
        QComboBox *box = panel->Source(k);
        EXPECT_EQ(IndexOfSource(box, "DI") >= 0, k == 3) << k;
        EXPECT_EQ(IndexOfSource(box, "DO") >= 0, k == 4) << k;
        EXPECT_EQ(IndexOfSource(box, "Status_word") >= 0, k >= 3) << k;
    }
    EXPECT_EQ(panel->Source(1)->itemText(0), "Pos.cmd.incr(enc)-32");
    EXPECT_EQ(panel->Scale(1)->currentText(), "2000.000");
}

// The wheel over the panel's lists, none of them given focus, changes nothing: twenty notches
// never walk CH3's source down to "DI" (whose dialog would open) and write nothing to the drive.
// A list the user clicked turns with the wheel.
TEST_F(SamplingPanel, WheelTurnsOnlyAListTheUserGaveFocus)
{
    Open();
    // The docker's window must be active, or a focus result would not show whether the wheel was
    // ignored.
    docker->show();
    QApplication::setActiveWindow(docker->window());
    PumpUntil([&] { return docker->window()->isActiveWindow(); }, 5000);
    // Only writes made after this point count, so the empty check at the end covers the wheel
    // turns alone.
    sim.ClearRequests();
    QList<QComboBox *> lists;
    // Only enabled lists with more than one item could change under the wheel, so only those are
    // tested.
    for (QComboBox *box : panel->findChildren<QComboBox *>())
        if (box->isEnabled() && box->count() > 1)
            lists.push_back(box);
    ASSERT_FALSE(lists.isEmpty());
    for (QComboBox *box : lists) {
        SCOPED_TRACE(box->currentText().toStdString());
        const int before = box->currentIndex();
        user_input::Wheel(box, 20);
        EXPECT_EQ(box->currentIndex(), before);
        EXPECT_FALSE(box->hasFocus());
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Writes().empty());
    QComboBox *ch1 = panel->Source(1);
    user_input::ClickToFocus(ch1);
    ASSERT_TRUE(ch1->hasFocus());
    const int before = ch1->currentIndex();
    // A negative notch moves to the next item. If CH1 already shows its last item, a positive
    // notch moves back instead, so the index changes either way.
    user_input::Wheel(ch1, 1, before + 1 < ch1->count() ? -120 : 120);
    EXPECT_NE(ch1->currentIndex(), before);
}

TEST_F(SamplingPanel, BasePeriodFromTheDrive)
{
    // Worked number: 16000 samples a second gives 1/16000 s = 62.5 us, which is 0.0625 ms, the
    // value expected in the label and in m_dBasePeriodMs.
    sim.SetRegister(SimDrive::kRegRecFrequency, 16000);
    Open();
    EXPECT_EQ(panel->BaseLabel()->text(), "×62.5us");
    EXPECT_DOUBLE_EQ(settings->m_dBasePeriodMs, 0.0625);
}

TEST_F(SamplingPanel, LayoutThreeSwitchesChannelsOffAndClearsTheTriggerWords)
{
    Open();
    panel->LayoutList()->setCurrentIndex(0);
    panel->OnSelchangeChannelWidth();
    for (WORD &w : settings->m_wTrigger)
        w = 7;
    // Choosing the layout already in force again must not clear the words set to 7 just before.
    panel->LayoutList()->setCurrentIndex(0);
    panel->OnSelchangeChannelWidth();
    EXPECT_EQ(settings->m_wTrigger[0], 7) << "the layout in force keeps the words";
    // Switching to index 3 sets m_nLayout 3, zeroes all trigger words, leaves only CH1 ticked,
    // disables the scale lists of CH2 to CH4 and clears the CH2 flag.
    panel->LayoutList()->setCurrentIndex(3);
    panel->OnSelchangeChannelWidth();
    EXPECT_EQ(settings->m_nLayout, 3);
    for (WORD w : settings->m_wTrigger)
        EXPECT_EQ(w, 0);
    EXPECT_TRUE(panel->Check(1)->isChecked());
    for (int k = 2; k <= 4; ++k) {
        EXPECT_FALSE(panel->Check(k)->isChecked()) << k;
        EXPECT_FALSE(panel->Scale(k)->isEnabled()) << k;
    }
    EXPECT_FALSE(flags.m_bScopeCheckCh2);
}

TEST_F(SamplingPanel, BitBudgetRefusesATickAndKeepsTheLayout)
{
    Open();
    // Two 32-bit sources on CH1 and CH2 fill the 64-bit budget, giving layout 2. The third tick is
    // undone, its message is the last UI call, and the layout and slot map stay as they were.
    Choose(1, "Pos.cmd.incr(enc)");
    Choose(2, "Pos.fbk.incr(enc)");
    Choose(3, "Speed.cmd(r/min)");
    Tick(1, true);
    Tick(2, true);
    EXPECT_EQ(settings->m_nLayout, 2);
    Tick(3, true);
    EXPECT_FALSE(panel->Check(3)->isChecked());
    ASSERT_FALSE(ui->Calls().empty());
    EXPECT_EQ(ui->Calls().back().text, "选择内容超过64位，请重新选择");
    EXPECT_EQ(settings->m_nLayout, 2);
    EXPECT_EQ(panel->m_nSlotChannel[3], 2) << "CH2's 32 bits take slot 3";
}

TEST_F(SamplingPanel, PeriodIsKeptWithinOneTo9999)
{
    Open();
    // Each case gives the text typed, the text shown after focus leaves, and whether the user was
    // told. Out-of-range values snap to the nearest bound, 1 or 9999.
    const struct {
        const char *typed;
        const char *shown;
        bool message;
    } cases[] = {{"0", "1", true}, {"10000", "9999", true}, {"9999", "9999", false}, {"25", "25", false}};
    for (const auto &c : cases) {
        ui->ClearCalls();
        panel->PeriodEdit()->setText(c.typed);
        panel->OnKillfocusPeriod();
        EXPECT_EQ(panel->PeriodEdit()->text(), c.shown) << c.typed;
        EXPECT_EQ(!ui->Calls().empty(), c.message) << c.typed;
    }
    // Only the last case, 25, is left in m_nPeriodCount.
    EXPECT_EQ(panel->m_nPeriodCount, 25u);
}

TEST_F(SamplingPanel, ConfirmedTriggerReachesTheDriveAndPlacesTheCapture)
{
    Open();
    panel->SingleRadio()->setChecked(true);
    panel->PeriodEdit()->setText("1");
    panel->OnKillfocusPeriod();
    // Sample m holds the value m, so the level 500 is first reached at sample 500.
    Choose(1, "FUNC_test1_2");  // counts: sample m has the value m
    Tick(1, true);
    EXPECT_EQ(settings->m_nLayout, 0);
    // Replacing m_fnRunDialog avoids a modal loop. The lambda builds the trigger dialog, fills
    // source, condition, level and percent, confirms it and returns IDOK as a user's OK would.
    panel->m_fnRunDialog = [](CDialogExMid &d) {
        auto &dlg = dynamic_cast<CNewTrigerDlg &>(d);
        dlg.Create(nullptr);
        QComboBox *a = dlg.Combo(CNewTrigerDlg::IDC_SOURCE_A);
        a->setCurrentIndex(a->findText("FUNC_test1_2"));
        dlg.OnSelchangeSourceA();
        dlg.Combo(CNewTrigerDlg::IDC_COND_A)->setCurrentIndex(2);  // at or above
        dlg.Edit(CNewTrigerDlg::IDC_LEVEL_A)->setText("500");
        dlg.Edit(CNewTrigerDlg::IDC_PERCENT)->setText("25");
        dlg.OnOK();
        dlg.DestroyWindow();
        return IDOK;
    };
    panel->OnClickedTrigger();
    EXPECT_EQ(settings->m_wTrigger[0], 0x0102);
    EXPECT_EQ(settings->m_wTrigger[1], 500);
    // The third word is 25 percent of the 1000-sample record: 1000 × 25 / 100 = 250.
    EXPECT_EQ(settings->m_wTrigger[5], 250);

    sim.ClearRequests();
    // A button-released message from the indicator acts as the start press. The indicator runs
    // until the page has taken the single capture, for up to 20 s.
    platform::SendMessage(panel.get(), UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    EXPECT_TRUE(panel->IndicatorRunning());
    ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));
    EXPECT_FALSE(panel->IndicatorRunning());
    const auto w = Writes();
    std::vector<std::pair<int, int>> trigger;
    // The six trigger words go to registers 0x895D to 0x8962 in order, so word k lands at 0x895D +
    // k; word 5, holding 250, lands at 0x8962.
    for (const auto &p : w)
        if (p.first >= 0x895D && p.first <= 0x8962)
            trigger.push_back(p);
    ASSERT_GE(trigger.size(), 6u);
    EXPECT_EQ(trigger[0], std::make_pair(0x895D, 0x0102));
    EXPECT_EQ(trigger[1], std::make_pair(0x895E, 500));
    EXPECT_EQ(trigger[5], std::make_pair(0x8962, 250));
    const CChannel &ch1 = page->view.Channels().m_ch[0];
    ASSERT_EQ(ch1.m_nCount, 1000);
    // With 250 pre-trigger samples, sample 500 (the first at the level) is shown at position 250,
    // and position 249 holds 499.
    EXPECT_DOUBLE_EQ(ch1.At(250), 500.0) << "the first sample at the level lands at the pre-trigger point";
    EXPECT_LT(ch1.At(249), 500.0);
}

TEST_F(SamplingPanel, DiSourceOpensTheDiDialogNamedFromTheDrive)
{
    GiveDriveIoFunctions(sys, sim, std::vector<int>(9, 3), {});
    const QString named = QStringLiteral("DI2:") + TrText(QString::fromUtf8("正向超程"));
    Open();
    QString caption;
    // The lambda waits up to 10 s for the dialog's names from the drive, keeps box 1's caption and
    // ticks it. Ticking box 1 alone gives nBits 1 << 1 = 2, which GetBitSet(1) reports as well.
    panel->m_fnRunDialog = [&](CDialogExMid &d) {
        auto &dlg = dynamic_cast<CDISelecDlg &>(d);
        dlg.Create(nullptr);
        EXPECT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
        caption = dlg.Box(1)->text();
        dlg.Box(1)->setChecked(true);
        dlg.OnOK();
        dlg.DestroyWindow();
        return IDOK;
    };
    Choose(3, "DI");
    EXPECT_EQ(caption, named);
    EXPECT_EQ(settings->m_selDI.nBits, 2);
    EXPECT_EQ(settings->m_selDI.arrNames, QStringList{named});
    EXPECT_EQ(panel->GetBitSet(1), 2u);
    EXPECT_EQ(panel->DiButton()->text(), "DI");
    EXPECT_TRUE(panel->DiButton()->isEnabled());
    EXPECT_FALSE(panel->Scale(3)->isEnabled());
}

TEST_F(SamplingPanel, ColourNotificationWithTheIndicatorsNumberStartsNothing)
{
    Open();
    // A colour-change notification carrying a control number must not be taken as a start press.
    // Escape afterwards must leave the panel open.
    platform::SendMessage(panel.get(), UM_COLOR_CHANGED, RGB(1, 2, 3), CDlgSocpeParam::IDC_BACK);
    EXPECT_EQ(page->starts, 0);
    EXPECT_FALSE(panel->IndicatorRunning());
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_TRUE(panel->IsCreated());
}

TEST_F(SamplingPanel, ClosingDuringARollStopsTheDrive)
{
    Open();
    panel->RollRadio()->setChecked(true);
    panel->PeriodEdit()->setText("60");
    panel->OnKillfocusPeriod();
    Choose(1, "Speed.cmd(r/min)");
    Tick(1, true);
    // A roll writes its recording into the temporary folder.
    settings->m_strContinuousPath = dir.path();
    platform::SendMessage(panel.get(), UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    // Waits for at least 32 samples in CH1, which proves the roll is streaming before the window
    // is destroyed.
    ASSERT_TRUE(PumpUntil([&] { return page->view.Channels().m_ch[0].m_nCount >= 32; }, 20000));
    EXPECT_TRUE(sys.IsDriveStreaming());
    sim.ClearRequests();
    // Destroying the window mid-roll must end the stream, clear the roll flags and the run mode,
    // and send the write of 2 to register 0x8963.
    panel->DestroyWindow();
    EXPECT_FALSE(sys.IsDriveStreaming());
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_EQ(g_nScopeRunMode, 0);
    const auto w = Writes();
    EXPECT_TRUE(std::find(w.begin(), w.end(), std::make_pair(0x8963, 2)) != w.end());
    // The simulated recorder may stop a little after the write, so it gets up to 5 s.
    ASSERT_TRUE(PumpUntil([&] { return !sim.RecorderRolling(); }, 5000));
}

// A capture saved at the scale the user chose reopens at that scale and position, not at the one
// its samples would suggest.
TEST_F(SamplingPanel, ACaptureSavedAtAScaleReopensAtIt)
{
    Open();
    CScopeChannels &ch = page->view.Channels();
    std::vector<double> speed;
    for (int i = 0; i < 1000; ++i)
        speed.push_back(i % 50);  // range 0..49: scaled to the samples, 10/div
    ch.m_ch[0].AppendFromArray(speed);
    ch.m_ch[0].AutoScale();
    ch.m_dTimePerPoint = 0.125;
    // The base period × period count (0.125 × 1) matches the channel's time per point. cfg[1]
    // holds the period count and the high byte of cfg[2] holds CH1's source code.
    settings->m_dBasePeriodMs = 0.125;
    settings->m_nPeriodCount = 1;
    WORD *cfg = settings->m_wDriveConfig;
    cfg[0] = 0;
    cfg[1] = 1;
    cfg[2] = static_cast<WORD>(settings->SourceCodeOfName("Speed.cmd(r/min)") << 8);
    cfg[3] = 0;
    const int at2000 = panel->Scale(1)->findText("2000.000");
    ASSERT_GE(at2000, 0);
    panel->Scale(1)->setCurrentIndex(at2000);
    panel->OnSelchangeScale(1);
    const double lo = ch.m_ch[0].m_dMin;
    const double hi = ch.m_ch[0].m_dMax;
    // Worked number: ten divisions at 2000 per division span 20000.
    ASSERT_DOUBLE_EQ(hi - lo, 20000.0);
    const QString path = dir.filePath("scaled.csv");
    ASSERT_TRUE(panel->SaveWaveFile(path, 1));

    const int at500 = panel->Scale(1)->findText("500.000");
    ASSERT_GE(at500, 0);
    // The scale is moved to 500 before reopening, so the restored 2000.000 can only come from the
    // file.
    panel->Scale(1)->setCurrentIndex(at500);
    panel->OnSelchangeScale(1);
    ASSERT_TRUE(panel->OpenWaveFile(panel.get(), path));
    EXPECT_EQ(panel->Scale(1)->currentText(), "2000.000");
    EXPECT_DOUBLE_EQ(ch.m_ch[0].m_dMin, lo);
    EXPECT_DOUBLE_EQ(ch.m_ch[0].m_dMax, hi);
    EXPECT_EQ(ch.m_ch[0].m_nCount, 1000);
}

TEST_F(SamplingPanel, ReopenedFileRestoresPeriodLayoutSourcesAndScales)
{
    Open();
    CScopeChannels &ch = page->view.Channels();
    std::vector<double> speed, count;
    for (int i = 0; i < 1000; ++i) {
        speed.push_back(i % 50);          // range 0..49: scale 10/div
        count.push_back(1000.0 * (i % 7));  // range 0..6000: scale 1000/div
    }
    ch.m_ch[0].AppendFromArray(speed);
    ch.m_ch[1].AppendFromArray(count);
    // The time per point, 0.375, is 0.125 × 3, matching the period count 3 stored in cfg[1].
    // cfg[2] packs CH1's code in the high byte and CH2's code in the low byte.
    ch.m_dTimePerPoint = 0.125 * 3;
    settings->m_dBasePeriodMs = 0.125;
    settings->m_nPeriodCount = 3;
    const int codeA = settings->SourceCodeOfName("Speed.cmd(r/min)");
    const int codeB = settings->SourceCodeOfName("Speed.fbk(r/min)");
    WORD *cfg = settings->m_wDriveConfig;
    cfg[0] = 0;
    cfg[1] = 3;
    cfg[2] = static_cast<WORD>(codeA << 8 | codeB);
    cfg[3] = 0;
    // The whole record chosen in the list is stored as "all", whatever the language shows.
    panel->RebuildTimeDivList(QString());
    panel->OnSelchangeTimeDiv();
    EXPECT_EQ(panel->TimeDivList()->currentText(), "All");
    EXPECT_EQ(settings->m_strTimePerDiv, "all");
    const QString path = dir.filePath("capture.csv");
    ASSERT_TRUE(panel->SaveWaveFile(path, 1));
    // After saving, the time setting, period and layout are overwritten so the reopen must bring
    // back each one.
    settings->m_strTimePerDiv = "12.0000";

    panel->PeriodEdit()->setText("7");
    panel->OnKillfocusPeriod();
    panel->LayoutList()->setCurrentIndex(3);
    panel->OnSelchangeChannelWidth();
    ASSERT_TRUE(panel->OpenWaveFile(panel.get(), path));
    EXPECT_EQ(panel->PeriodEdit()->text(), "3");
    EXPECT_EQ(panel->LayoutList()->currentIndex(), 0);
    EXPECT_EQ(panel->Source(1)->currentData().toString(), "Speed.cmd(r/min)");
    EXPECT_EQ(panel->Source(2)->currentData().toString(), "Speed.fbk(r/min)");
    const CChannel &a = ch.m_ch[0];
    const CChannel &b = ch.m_ch[1];
    // After the reopen each scale reads the channel's span over ten divisions, with three
    // decimals.
    EXPECT_EQ(panel->Scale(1)->currentText(), QString::number((a.m_dMax - a.m_dMin) / 10, 'f', 3));
    EXPECT_EQ(panel->Scale(2)->currentText(), QString::number((b.m_dMax - b.m_dMin) / 10, 'f', 3));
    EXPECT_EQ(panel->TimeDivList()->currentIndex(), 0) << "the whole record";
    EXPECT_EQ(settings->m_strTimePerDiv, "all");
}
