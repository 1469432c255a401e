// The oscilloscope page with its side panel and sampling panel, on the simulated drive.
#include "ScopeLinkFixture.h"

#include "AppFlags.h"
#include "KorvaneView.h"
#include "PageIds.h"
#include "PathHelpers.h"
#include "Wnds/scope/ChBitDlg.h"
#include "Wnds/scope/DISelecDlg.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgHistoryData.h"
#include "Wnds/scope/DlgScopeChsel.h"
#include "Wnds/scope/DlgScopeDocker.h"
#include "Wnds/scope/DlgScopeSet.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/NewScopeCursorDlg.h"
#include "Wnds/scope/NewTrigerDlg.h"
#include "Wnds/scope/ScopeConfig.h"
#include "Wnds/scope/WaveFile.h"
#include "controls/KVProcessIndicator.h"
#include "controls/MyProgressCtrl.h"
#include "grid/BCGPGridCtrlEx.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/SaveFile.h"
#include "support/FileBytes.h"
#include "support/InputClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>
#include <tuple>

namespace {

// The page, with what the tests watch of the capture messages.
class WatchedScope : public CDlgScope
{
public:
    LRESULT OnCaptureProgress(WPARAM w, LPARAM l) override
    {
        progress.push_back(static_cast<int>(w));
        shownDuringProgress = shownDuringProgress && Progress()->isVisible();
        return CDlgScope::OnCaptureProgress(w, l);
    }
    LRESULT OnCaptureDone(WPARAM w, LPARAM l) override
    {
        ++captures;
        return CDlgScope::OnCaptureDone(w, l);
    }
    std::vector<int> progress;
    bool shownDuringProgress = true;
    int captures = 0;
};

class ScopePage : public ScopeLinkTest
{
protected:
    int LinkBaud() const override { return kFastBaud; }
    void SetUp() override
    {
        ScopeLinkTest::SetUp();
        // What the page does with a capture is under test, not the drive's recording time:
        // a single shot of the shipped period would record for two seconds.
        sim.SetRecorderTimeShare(0.05);
        SetAppFlags(&flags);
        UseEnglishProgramFolder(dir.path());
        // Trace colours that show on the black background.
        QFile ini(dir.filePath("config/Scope/scope.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[NewScopeColor]\nch1=65535\nch2=16776960\nch3=16711935\nch4=65280\nback=0\n");
        ini.close();
        settings->m_strContinuousPath = dir.filePath("rec");
        QDir().mkpath(settings->m_strContinuousPath);
    }
    void TearDown() override
    {
        if (page && page->IsCreated())
            page->DestroyWindow();
        page.reset();
        SetAppFlags(nullptr);
        SetProgramDir(QString());
        ScopeLinkTest::TearDown();
    }
    void Open()
    {
        host.resize(1280, 800);
        page = std::make_unique<WatchedScope>();
        page->m_fnMainStatusTimer = [this](bool run) { statusTimer.push_back(run); };
        page->m_fnRestartShownPageTimer = {};
        page->Create(&host);
        page->setGeometry(0, 0, 1280, 800);
        host.show();
        page->show();
        panel = page->Panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !panel->BasePending(); }, 10000));
    }
    void Choose(int k, const QString &name)
    {
        QComboBox *box = panel->Source(k);
        int i = -1;
        for (int j = 0; j < box->count() && i < 0; ++j)
            if (box->itemData(j).toString() == name)
                i = j;
        ASSERT_GE(i, 0) << name.toStdString();
        box->setCurrentIndex(i);
        panel->OnSelchangeSource(k);
        panel->Check(k)->setChecked(true);
        panel->OnClickedChannelCheck(k);
    }
    void StartRoll()
    {
        panel->RollRadio()->setChecked(true);
        panel->PeriodEdit()->setText("60");
        panel->OnKillfocusPeriod();
        Choose(1, "Speed.cmd(r/min)");
        platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        ASSERT_TRUE(PumpUntil([&] { return page->GetScopeView()->Channels().m_ch[0].m_nCount >= 32; }, 20000));
        ASSERT_TRUE(panel->IndicatorRunning());
    }
    // A click on the start/stop indicator, as the mouse gives it to the window (Qt's own
    // double-click detection sees two of these as two clicks).
    void Click()
    {
        CKVProcessIndicator *w = panel->Indicator();
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
    }
    // A click that is not the second half of a double-click with the one before it.
    void ClickAlone()
    {
        inputClock.PastDoubleClick();
        Click();
    }
    // A double-click on it, as Qt delivers it from the window's events.
    void DoubleClick()
    {
        CKVProcessIndicator *w = panel->Indicator();
        ASSERT_TRUE(w->isVisible());
        QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
    }
    void PrepareRoll(const char *source = "Speed.cmd(r/min)")
    {
        panel->RollRadio()->click();
        panel->PeriodEdit()->setText("60");
        panel->OnKillfocusPeriod();
        Choose(1, source);
    }
    // The value of the last 0x8963 write, -1 when there was none.
    int LastCommand() const
    {
        int last = -1;
        for (const auto &r : sim.Requests())
            if (r.bytes.size() == 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == 0x8963)
                last = (r.bytes[4] << 8) | r.bytes[5];
        return last;
    }
    int BoxesSaying(const QString &text) const
    {
        int n = 0;
        for (const auto &b : Boxes())
            n += b.text == text;
        return n;
    }
    // The drive gives its DI terminals the function "正向超程" and its DO terminals "抱闸输出",
    // in the DI/DO register map the DI/DO pages read.
    void DriveNamesTerminals() { GiveDriveIoFunctions(sys, sim, std::vector<int>(9, 3), std::vector<int>(5, 6)); }
    static QString Fwd(int line) { return QStringLiteral("DI%1:").arg(line) + TrText(QString::fromUtf8("正向超程")); }
    static QString Brake(int line) { return QStringLiteral("DO%1:").arg(line) + TrText(QString::fromUtf8("抱闸输出")); }
    // The page opened as after a restart with the drive not yet there, CH1 on `ch1Source` and
    // CH3 on DI with terminals 1 and 3 chosen, both ticked and stored.
    void OpenOfflineWithDiOnCh3(const char *ch1Source)
    {
        Open();
        const int ch1 = panel->Source(1)->findData(QString::fromLatin1(ch1Source));
        const int di = panel->Source(3)->findData(QStringLiteral("DI"));
        ASSERT_GE(ch1, 0);
        ASSERT_GE(di, 0);
        page->DestroyWindow();
        page.reset();
        ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(
            dir.filePath("config/Scope/scope.ini"),
            QStringLiteral("[NewScopeColor]\nch1=65535\nch2=16776960\nch3=16711935\nch4=65280\nback=0\n"
                           "[NewScopeChannel]\ncyclecount=60\nmode=0\nch1sel=%1\nch2sel=0\nch3sel=%2\nch4sel=0\n")
                .arg(ch1)
                .arg(di)
                .toUtf8()));
        settings->m_arrBitSetCh.clear();
        BitSetCh bits;
        bits.nId = 1;
        bits.bits = std::bitset<16>(0b101);
        settings->m_arrBitSetCh.push_back(bits);
        ASSERT_TRUE(WriteBitSelections(*settings));
        settings->m_selDI = ScopeIoSelection();
        flags.m_bScopeIsOnce = TRUE;
        flags.m_bScopeCheckCh1 = flags.m_bScopeCheckCh3 = TRUE;
        flags.m_bScopeCheckCh2 = flags.m_bScopeCheckCh4 = FALSE;
        sys.m_bConnected = FALSE;
        Open();
    }
    bool Wrote(int address, int value) const
    {
        for (const auto &r : sim.Requests())
            if (r.bytes.size() == 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == address &&
                ((r.bytes[4] << 8) | r.bytes[5]) == value)
                return true;
        return false;
    }
    QStringList HistoryFiles() const
    {
        return QDir(GetHistoryDataDir()).entryList({"*.csv"}, QDir::Files, QDir::Name);
    }
    void PutHistoryFiles(int n, int first = 0)
    {
        for (int i = first; i < first + n; ++i) {
            QFile f(GetHistoryDataDir() + QStringLiteral("/20200101_0000%1.csv").arg(i, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // A capture in the view without the drive: 1000 samples on CH1.
    void FillView()
    {
        CChannel &c = page->GetScopeView()->Channels().m_ch[0];
        std::vector<double> v(1000);
        for (int i = 0; i < 1000; ++i)
            v[static_cast<std::size_t>(i)] = i % 50;
        c.m_nCount = 0;
        c.AppendFromVector(v, 1000);
        c.m_strName = QStringLiteral("Speed.cmd(r/min)");
    }
    std::vector<platform::ScriptedUiServices::Call> Boxes() const
    {
        std::vector<platform::ScriptedUiServices::Call> boxes;
        for (const auto &c : ui->Calls())
            if (c.kind == platform::ScriptedUiServices::Kind::MessageBox)
                boxes.push_back(c);
        return boxes;
    }
    // Writes a picture of the page when KORVANE_SCREENSHOTS names a folder.
    void Screenshot(const char *name)
    {
        const QByteArray folder = qgetenv("KORVANE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QCoreApplication::processEvents();
        host.grab().save(QString::fromLocal8Bit(folder) + "/" + QString::fromLatin1(name) + ".png");
    }

    // Clicks on the indicator are as far apart as the test says: a stop a double-click's
    // interval after the start is a click of its own however slowly the frames came.
    TestInputClock inputClock;
    QTemporaryDir dir;
    CAppFlags flags;
    QWidget host;
    std::unique_ptr<WatchedScope> page;
    CDlgSocpeParam *panel = nullptr;
    std::vector<bool> statusTimer;
};

}

TEST_F(ScopePage, SingleShotShowsTheCaptureBlockByBlockAndKeepsItInTheHistory)
{
    Open();
    panel->SingleRadio()->setChecked(true);
    panel->PeriodEdit()->setText("1");
    panel->OnKillfocusPeriod();
    Choose(1, "FUNC_test1_2");  // counts: sample m has the value m
    Choose(2, "Speed.cmd(r/min)");
    Choose(3, "Speed.fbk(r/min)");
    Choose(4, "Torque.cmd(%)");
    ASSERT_EQ(settings->m_nLayout, 0);

    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    EXPECT_TRUE(panel->IndicatorRunning());
    EXPECT_FALSE(page->Button(CDlgScope::IDC_START)->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));

    const int blocks = 2 * settings->m_nSampleWords / 128;
    ASSERT_EQ(static_cast<int>(page->progress.size()), blocks);
    for (int i = 0; i < blocks; ++i)
        EXPECT_EQ(page->progress[static_cast<std::size_t>(i)], i + 1) << "one step per block";
    EXPECT_TRUE(page->shownDuringProgress);
    EXPECT_FALSE(page->Progress()->isVisible());
    EXPECT_FALSE(panel->IndicatorRunning());
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    EXPECT_FALSE(page->Button(CDlgScope::IDC_STOP)->isEnabled());
    EXPECT_EQ(statusTimer, (std::vector<bool>{false, true})) << "the status poll pauses for the capture only";

    const CScopeChannels &ch = page->GetScopeView()->Channels();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ch.m_ch[t].m_nCount, 1000) << "CH" << t + 1;
    EXPECT_DOUBLE_EQ(ch.m_ch[0].At(999) - ch.m_ch[0].At(0), 999.0);

    const QStringList history = HistoryFiles();
    ASSERT_EQ(history.size(), 1);
    // The whole record in view, the cursors on, as a user would set them.
    panel->TimeDivList()->setCurrentIndex(0);
    panel->OnSelchangeTimeDiv();
    page->Docker()->SelectTab(CDlgScopeDocker::kTabCursor);
    page->Docker()->CursorDlg()->m_chkShowCursor->click();
    Screenshot("scope-single-shot-cursors");

    // Chosen on the history tab, the history file comes back as the comparison capture.
    CDlgScopeDocker *docker = page->Docker();
    docker->SelectTab(CDlgScopeDocker::kTabHistory);
    CBCGPGridCtrlEx *files = docker->HistoryPage().FileList();
    ASSERT_EQ(files->GetRowCount(), 1);
    files->SetCurSel(platform::GridItemID{0, 0});
    ASSERT_TRUE(PumpUntil([&] { return page->m_bHistoryCompare == 1; }, 5000));
    Screenshot("scope-history-comparison");
    EXPECT_EQ(page->m_bHistoryCompare, 1);
    EXPECT_EQ(page->GetScopeView()->m_bCompare, 1);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ch.m_cmp[t].m_nCount, 1000) << "CH" << t + 1;
    EXPECT_DOUBLE_EQ(ch.m_cmp[0].At(500), ch.m_ch[0].At(500));
    // Drawn over the same span as the live capture, not squeezed into the first tenth.
    EXPECT_EQ(page->GetScopeView()->m_nCmpXFirst, 0);
    EXPECT_EQ(page->GetScopeView()->m_nCmpXLast, 1000);
}

// The data choice ("数据设定") as a user makes it: the dialog's boxes ticked and confirmed, the
// DI or DO dialog confirmed when it opens. A single shot then records exactly what was ticked,
// the DI (DO) word on the channel the layout gives it, and nothing the user did not choose; the
// DI or DO dialog opens only for a channel that records it.
TEST_F(ScopePage, TheDataChoiceRecordsExactlyWhatWasTicked)
{
    Open();
    panel->SingleRadio()->click();
    panel->PeriodEdit()->setText("1");
    panel->OnKillfocusPeriod();
    // What the user ticks in the next data choice; the bit dialogs that open meanwhile.
    std::vector<int> tick;
    std::vector<std::string> opened;
    const CDialogExMid *lastBits = nullptr;
    bool working = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = dynamic_cast<CDialogExMid *>(QApplication::activeModalWidget());
        if (!dlg || working)
            return;
        working = true;
        if (auto *choice = dynamic_cast<DlgScopeChsel *>(dlg)) {
            // On the box itself: the control is wider than its text.
            for (int id : tick)
                QTest::mouseClick(choice->Box(id), Qt::LeftButton, {}, QPoint(6, choice->Box(id)->height() / 2));
            QTest::qWait(150);  // the total refreshes
        } else if (dlg != lastBits) {
            // A bit dialog (its OK may take a few tries while it reads the terminals' names).
            lastBits = dlg;
            opened.push_back(dynamic_cast<CDOSelecDlg *>(dlg) ? "DO" : dynamic_cast<CDISelecDlg *>(dlg) ? "DI" : "?");
        }
        QTest::mouseClick(qobject_cast<QPushButton *>(platform::FindCtrl(dlg, IDOK)), Qt::LeftButton);
        working = false;
    });
    poll.start();
    const struct {
        const char *what;
        std::vector<int> boxes;
        int layout;
        int ch12, ch34;  // 0x895B, 0x895C
        std::vector<std::string> dialogs;
        bool ticked[4];
        bool columns[6];  // the saved file's columns that hold a channel: four analog, DI, DO
    } cases[] = {
        {"32-bit + DO", {1146, 2322}, 1, 0x8C00, 0x0002, {"DO"}, {true, false, false, true}, {1, 0, 0, 0, 0, 1}},
        {"two 16-bit + DO", {1148, 1149, 2322}, 0, 0xA0A1, 0x0002, {"DO"}, {true, true, false, true}, {1, 1, 0, 0, 0, 1}},
        {"32-bit + DI", {1146, 2321}, 1, 0x8C00, 0x0100, {"DI"}, {true, false, true, false}, {1, 0, 0, 0, 1, 0}},
        // CH3's list still shows DI, but the channel records nothing: no dialog.
        {"32-bit alone", {1146}, 4, 0x8C00, 0x0000, {}, {true, false, false, false}, {1, 0, 0, 0, 0, 0}},
    };
    int captures = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tick = c.boxes;
        opened.clear();
        lastBits = nullptr;
        QTest::mouseClick(qobject_cast<QPushButton *>(platform::FindCtrl(panel, CDlgSocpeParam::IDC_DATA_CHOICE)),
                          Qt::LeftButton);
        EXPECT_EQ(opened, c.dialogs);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(panel->Check(k)->isChecked(), c.ticked[k - 1]) << "CH" << k;
        EXPECT_EQ(panel->LayoutList()->currentIndex(), c.layout);
        sim.ClearRequests();
        ClickAlone();
        ASSERT_TRUE(PumpUntil([&] { return page->captures == captures + 1; }, 20000));
        ++captures;
        EXPECT_TRUE(Wrote(0x8959, c.layout));
        EXPECT_TRUE(Wrote(0x895B, c.ch12));
        EXPECT_TRUE(Wrote(0x895C, c.ch34));
        const CScopeChannels &ch = page->GetScopeView()->Channels();
        EXPECT_EQ(ch.m_di.m_nCount > 0, (c.ch34 >> 8) == 1) << "the DI word";
        EXPECT_EQ(ch.m_do.m_nCount > 0, (c.ch34 & 0xFF) == 2) << "the DO word";

        // Saved, the file names and fills only the columns of what was recorded: a channel
        // left out (or carrying the DI or DO word) has no name and no values, not zeros.
        const QString path = dir.filePath(QStringLiteral("choice%1.csv").arg(captures));
        ui->PushFile(path);
        page->OnSaveCapture();
        const QList<QByteArray> lines = testfiles::ReadAll(path).split('\n');
        qsizetype data = -1;
        for (qsizetype i = 0; i < lines.size() && data < 0; ++i)
            if (lines[i].startsWith("Data,"))
                data = i;
        ASSERT_GT(data, 0);
        const QList<QByteArray> names = lines[data].split(',');
        ASSERT_GE(names.size(), 7);
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(names[col + 1].isEmpty(), !c.columns[col]) << "name of column " << col + 1;
        const int rows = ch.PointCount();
        ASSERT_GE(lines.size(), data + 1 + rows);
        int wrong = 0;
        for (int r = 1; r <= rows; ++r) {
            const QList<QByteArray> f = lines[data + r].split(',');
            ASSERT_EQ(f.size(), 6) << "row " << r;
            for (int col = 0; col < 6; ++col)
                wrong += f[col].isEmpty() == c.columns[col];
        }
        EXPECT_EQ(wrong, 0) << "fields filled where nothing was recorded, or empty where something was";

        // ... and opens again as the capture it was.
        const std::vector<double> first(ch.m_ch[0].m_arrData.begin(), ch.m_ch[0].m_arrData.begin() + ch.m_ch[0].m_nCount);
        const int di = ch.m_di.m_nCount, dout = ch.m_do.m_nCount;
        ui->PushFile(path);
        page->OnOpenCapture();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(std::vector<double>(ch.m_ch[0].m_arrData.begin(), ch.m_ch[0].m_arrData.begin() + ch.m_ch[0].m_nCount),
                  first);
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(ch.m_ch[t].m_nCount > 0, c.columns[t]) << "trace " << t + 1;
        EXPECT_EQ(ch.m_di.m_nCount, di);
        EXPECT_EQ(ch.m_do.m_nCount, dout);
    }
    EXPECT_TRUE(Boxes().empty());
}

// The base period beside the period count is the drive's: shown once the link comes up (the
// page is made before it is, at the program's start) and after a capture, whose time base
// follows it.
TEST_F(ScopePage, TheBasePeriodIsTheDrivesOnceTheLinkIsUpAndAfterACapture)
{
    CDlgSocpeParam::SetLinkWatchMs(20);
    const struct {
        int hz;
        const char *label;
    } drives[] = {{8000, "×125us"}, {4000, "×250us"}};
    for (const auto &d : drives) {
        SCOPED_TRACE(d.label);
        sim.SetRegister(0x8958, static_cast<std::uint16_t>(d.hz));
        sys.m_bConnected = FALSE;
        Open();
        sim.ClearRequests();
        sys.m_bConnected = TRUE;  // the status poll has found the drive
        EXPECT_TRUE(PumpUntil([&] { return panel->BaseLabel()->text() == QString::fromUtf8(d.label); }, 5000));
        EXPECT_EQ(RequestsTo(0x23, 0x8958), 1u) << "read once for the new link";
        panel->SingleRadio()->click();
        panel->PeriodEdit()->setText("2");
        panel->OnKillfocusPeriod();
        Choose(1, "Speed.cmd(r/min)");
        ClickAlone();
        ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));
        EXPECT_EQ(panel->BaseLabel()->text(), QString::fromUtf8(d.label));
        EXPECT_DOUBLE_EQ(page->GetScopeView()->Channels().m_dTimePerPoint, 2 * 1000.0 / d.hz);
        page->DestroyWindow();
        page.reset();
    }
    CDlgSocpeParam::SetLinkWatchMs(0);
}

// A capture shorter than the view's span is shown from its first sample, the rest of the plot
// left empty, and the cursors the cursor tab puts on the view measure it.
TEST_F(ScopePage, ANewCaptureIsShownFromItsFirstSampleAndTheCursorsMeasureIt)
{
    Open();
    CVScope *view = page->GetScopeView();
    Choose(1, "Speed.cmd(r/min)");  // one 16-bit channel: 1,000 points a single shot
    EXPECT_EQ(view->m_nXFirst, 0) << "no capture yet";
    panel->SingleRadio()->click();
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));
    const int count = view->Channels().m_ch[0].m_nCount;
    ASSERT_EQ(count, 1000);
    ASSERT_GT(view->m_nXLast - view->m_nXFirst, count) << "the default time base spans more than the capture";
    EXPECT_EQ(view->m_nXFirst, 0);
    page->Docker()->SelectTab(CDlgScopeDocker::kTabCursor);
    page->Docker()->CursorDlg()->m_chkShowCursor->click();
    int a = -1, b = -1;
    view->GetCursorSamples(a, b);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, count);
    EXPECT_LE(view->m_nCursorX2, view->ValueToPoint(view->m_nXFirst, view->m_nXLast, 0, 1, count - 1, 0).x())
        << "cursor B drawn on the trace";
    const std::vector<QStringList> &rows = page->Docker()->CursorDlg()->m_rows;
    ASSERT_GE(rows.size(), 3u);
    EXPECT_FALSE(rows[1][1].isEmpty()) << "the time at A";
    EXPECT_FALSE(rows[2][1].isEmpty()) << "CH1 at A";
}

// A capture of two 32-bit sources on CH1 and CH2 (the drive records CH2's in its third slot),
// saved and opened again: each trace comes back under the channel it was captured on, in that
// channel's colour, with that channel's scale; a new capture records the same.
TEST_F(ScopePage, ACaptureReopensUnderItsOwnChannelsColoursAndScales)
{
    Open();
    panel->SingleRadio()->click();
    Choose(1, "Pos.cmd.incr(enc)");
    Choose(2, "Pos.fbk.incr(enc)");
    ASSERT_EQ(settings->m_nLayout, 2);
    const QString timeDiv = panel->TimeDivList()->currentText();
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));
    CVScope *view = page->GetScopeView();
    const CScopeChannels &ch = view->Channels();
    ASSERT_GT(ch.m_ch[2].m_nCount, 0);
    const COLORREF colour2 = ch.m_ch[2].m_clrTrace;
    EXPECT_EQ(colour2, panel->m_clrChannel[1]) << "CH2's colour";
    const QString scale2 = panel->Scale(2)->currentText();
    const std::vector<double> second(ch.m_ch[2].m_arrData.begin(), ch.m_ch[2].m_arrData.begin() + ch.m_ch[2].m_nCount);
    const QString path = dir.filePath("two32.csv");
    ui->PushFile(path);
    page->OnSaveCapture();
    ASSERT_TRUE(QFile::exists(path));

    // Something else chosen meanwhile: CH2 off, CH3 on.
    panel->Check(2)->click();
    Choose(3, "Speed.cmd(r/min)");
    ASSERT_TRUE(Boxes().empty());
    panel->Scale(2)->setCurrentIndex(0);
    ui->PushFile(path);
    page->OnOpenCapture();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(panel->Check(2)->isChecked());
    EXPECT_FALSE(panel->Check(3)->isChecked());
    EXPECT_EQ(panel->Source(2)->currentData().toString(), "Pos.fbk.incr(enc)");
    EXPECT_EQ(panel->TraceOfChannel(2), 2);
    ASSERT_EQ(ch.m_ch[2].m_nCount, static_cast<int>(second.size()));
    EXPECT_EQ(std::vector<double>(ch.m_ch[2].m_arrData.begin(), ch.m_ch[2].m_arrData.begin() + ch.m_ch[2].m_nCount),
              second);
    EXPECT_EQ(ch.m_ch[2].m_clrTrace, colour2);
    EXPECT_EQ(panel->Scale(2)->currentText(), scale2);
    // The time per division reads as it did before the capture, to the same decimals.
    EXPECT_EQ(panel->TimeDivList()->currentText(), timeDiv);

    sim.ClearRequests();
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return page->captures == 2; }, 20000));
    EXPECT_TRUE(Wrote(0x8959, 2));
    EXPECT_TRUE(Wrote(0x895B, 0x8000));
    EXPECT_TRUE(Wrote(0x895C, 0x8100));
}

// A first run (no stored period or channel choice): a single shot draws its trace at once, and
// a roll's first frame gives its axes a range around its data; a channel left unticked shows
// no axis.
TEST_F(ScopePage, FirstRunSingleShotDrawsWithTheShippedSettings)
{
    Open();
    EXPECT_EQ(panel->PeriodEdit()->text(), QString::number(kDefaultPeriodCount));
    panel->SingleRadio()->setChecked(true);
    Choose(1, "Speed.cmd(r/min)");
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));
    CVScope *view = page->GetScopeView();
    const CChannel &single = view->Channels().m_ch[0];
    ASSERT_GT(single.m_nCount, 0);
    EXPECT_GE(view->m_nXLast - view->m_nXFirst, 100) << "more than a few samples in view";
    EXPECT_LT(view->m_nXFirst, single.m_nCount) << "the window shows the capture";
    EXPECT_GT(view->m_nXLast, 0) << "the window shows the capture";
    EXPECT_LT(single.m_dMin, single.m_dMax);
}

// A first roll (no stored scale, no capture before) draws at the boxes' shipped scale around 0.
TEST_F(ScopePage, FirstRunRollScalesItsAxesWithTheShippedSettings)
{
    Open();
    Choose(1, "Speed.cmd(r/min)");
    CVScope *view = page->GetScopeView();
    QComboBox *two = panel->Source(2);
    two->setCurrentIndex(two->findData(QStringLiteral("Speed.fbk(r/min)")));
    panel->OnSelchangeSource(2);
    ASSERT_FALSE(panel->Check(2)->isChecked());
    StartRoll();
    const CChannel &roll = view->Channels().m_ch[0];
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && roll.m_nCount >= 64 && roll.m_nCount < 1000; }, 20000));
    EXPECT_EQ(panel->Scale(1)->currentText(), QStringLiteral("2000.000"));
    EXPECT_EQ(roll.m_dMin, -10000.0);
    EXPECT_EQ(roll.m_dMax, 10000.0);
    for (int i = 0; i < ScopeRollSamplesPerFrame(settings->m_nLayout); ++i) {
        ASSERT_GE(roll.At(i), roll.m_dMin);
        ASSERT_LE(roll.At(i), roll.m_dMax);
    }
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(view->Channels().m_ch[t].m_bVisible, 0) << "trace " << t;
    page->StopSampling();
}

// Each channel's "/div" box names the scale its trace is drawn with: a roll draws at the scales
// the boxes show at its start.
TEST_F(ScopePage, TheScaleBoxesShowTheScaleTheRollDraws)
{
    Open();
    Choose(2, "Speed.fbk(r/min)");
    for (int k = 1; k <= 2; ++k)
        panel->Scale(k)->setCurrentIndex(0);
    StartRoll();
    CVScope *view = page->GetScopeView();
    ASSERT_TRUE(PumpUntil([&] { return view->Channels().m_ch[panel->TraceOfChannel(2)].m_nCount >= 32; }, 20000));
    for (int k = 1; k <= 2; ++k) {
        const CChannel &c = view->Channels().m_ch[panel->TraceOfChannel(k)];
        EXPECT_EQ(panel->Scale(k)->currentText(), QString::number((c.m_dMax - c.m_dMin) / 10, 'f', 3)) << "CH" << k;
    }
    page->StopSampling();
}

// A roll keeps the scale and centre the user gave CH1, alone or beside CH2 or DI strips (with
// more channels a frame brings fewer samples of each); afterwards every "/div" entry takes that
// centre and shows the whole signal wherever its range holds it.
TEST_F(ScopePage, ARollKeepsTheUsersScaleAndCentreWhateverRollsBesideIt)
{
    const struct {
        const char *what;
        bool ch2;
        int diBits;
        int shifts;  // divisions the user moved the trace up
    } cases[] = {
        {"CH1 alone", false, 0, 0},
        {"CH1 and CH2", true, 0, 0},
        {"CH1 and one DI strip", false, 1, 0},
        {"CH1 and three DI strips", false, 3, 0},
        {"CH1 moved up two divisions, and CH2", true, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (page) {
            page->DestroyWindow();
            page.reset();
        }
        flags.m_bScopeCheckCh1 = flags.m_bScopeCheckCh2 = flags.m_bScopeCheckCh3 = flags.m_bScopeCheckCh4 = FALSE;
        ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(dir.filePath("config/Scope/scope.ini"),
                                                    "[NewScopeColor]\nch1=65535\nch2=16776960\nch3=16711935\nch4=65280\nback=0\n"));
        Open();
        panel->m_fnRunDialog = [&c](CDialogExMid &d) {
            auto &dlg = dynamic_cast<CDISelecDlg &>(d);
            dlg.Create(nullptr);
            EXPECT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
            for (int b = 0; b < c.diBits; ++b)
                dlg.Box(b)->setChecked(true);
            dlg.OnOK();
            dlg.DestroyWindow();
            return IDOK;
        };
        PrepareRoll();
        if (c.ch2)
            Choose(2, "Speed.fbk(r/min)");
        if (c.diBits > 0)
            Choose(3, "DI");
        QComboBox *box = panel->Scale(1);
        box->setCurrentIndex(box->findText(QStringLiteral("500.000")));
        panel->OnSelchangeScale(1);
        for (int i = 0; i < c.shifts; ++i)
            panel->OnClickedShift(1, true);
        CVScope *view = page->GetScopeView();
        const CChannel &trace = view->Channels().m_ch[panel->TraceOfChannel(1)];
        const double lo = trace.m_dMin;
        const double hi = trace.m_dMax;
        ASSERT_DOUBLE_EQ(hi - lo, 5000.0);
        ASSERT_DOUBLE_EQ(lo + hi, 2 * 500.0 * c.shifts * (-1));

        Click();
        const int k = ScopeRollSamplesPerFrame(settings->m_nLayout);
        ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && trace.m_nCount >= 20 * k; }));
        EXPECT_EQ(trace.m_dMin, lo);
        EXPECT_EQ(trace.m_dMax, hi);
        EXPECT_EQ(box->currentText(), QStringLiteral("500.000"));
        ClickAlone();
        ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy() && !sim.RecorderRolling(); }));
        EXPECT_EQ(trace.m_dMin, lo);
        EXPECT_EQ(trace.m_dMax, hi);

        double peak = 0;
        for (int i = 0; i < trace.m_nCount; ++i)
            peak = std::max(peak, std::fabs(trace.At(i)));
        ASSERT_GT(peak, 500.0) << "a signal of some size";
        for (int e = 0; e < box->count(); ++e) {
            box->setCurrentIndex(e);
            panel->OnSelchangeScale(1);
            const double per = box->itemText(e).toDouble();
            EXPECT_NEAR(trace.m_dMax - trace.m_dMin, 10 * per, 1e-9 * per) << box->itemText(e).toStdString();
            EXPECT_NEAR(trace.m_dMax + trace.m_dMin, lo + hi, 1e-6) << box->itemText(e).toStdString();
            if (c.shifts == 0 && 5 * per >= peak) {
                for (int i = 0; i < trace.m_nCount; ++i)
                    ASSERT_TRUE(trace.At(i) >= trace.m_dMin && trace.At(i) <= trace.m_dMax)
                        << box->itemText(e).toStdString() << " sample " << i;
            }
        }
    }
}

// Right after a roll's stop the still view's grid keeps the time a division the box names, with
// one axis beside the plot and with two.
TEST_F(ScopePage, TheGridRightAfterARollsStopKeepsTheBoxsTimePerDivision)
{
    Open();
    for (const bool twoAxes : {false, true}) {
        SCOPED_TRACE(twoAxes ? "two axes" : "one axis");
        if (twoAxes)
            Choose(2, "Speed.fbk(r/min)");
        StartRoll();
        QComboBox *timeDiv = panel->TimeDivList();
        ASSERT_GE(timeDiv->count(), 3);
        timeDiv->setCurrentIndex(2);
        panel->OnSelchangeTimeDiv();
        const int perDivision = settings->m_nPointsPerDiv;
        CVScope *view = page->GetScopeView();
        ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && view->GetSampleCount() >= 12 * perDivision; }, 60000))
            << "a roll longer than the still view's window";
        ClickAlone();
        ASSERT_TRUE(PumpUntil([&] { return !view->m_bRolling && !panel->Capturing(); }, 20000)) << "the roll's end";
        view->Render();
        const int divisions = 10 + view->m_nExtraXDivs;
        EXPECT_EQ(view->m_nXLast - view->m_nXFirst, divisions * perDivision) << timeDiv->currentText().toStdString();
    }
}

TEST_F(ScopePage, LostFramesReachTheViewAsCounted)
{
    Open();
    Choose(1, "Speed.cmd(r/min)");
    panel->RollRadio()->setChecked(true);
    // The traces as a roll's start gives them.
    const QString names[4] = {"Speed.cmd(r/min)", "NULL", "NULL", "NULL"};
    const COLORREF colours[4] = {};
    panel->Core().SetRollTraces(names, colours);
    const int k = ScopeRollSamplesPerFrame(settings->m_nLayout);
    settings->m_vecCh[0].assign(static_cast<std::size_t>(k), 7.0);
    platform::SendMessage(page.get(), UM_SCOPE_ROLL_FRAME, 1, 3);
    EXPECT_EQ(page->GetScopeView()->Channels().m_ch[0].m_nCount, 4 * k) << "three lost frames and the good one";
}

// A drive that sends frames twice: each is drawn and recorded once, without a fill for frames
// it never lost and without a gap.
TEST_F(ScopePage, AFrameTheDriveSendsTwiceIsTakenOnce)
{
    Open();
    for (int i = 0; i < 3; ++i)
        sim.InjectRollFault({SimDrive::RollFaultKind::Repeat, 0, 0});
    PrepareRoll("FUNC_test1_2");  // counts: sample m has the value m
    Click();
    const CChannel &trace = page->GetScopeView()->Channels().m_ch[0];
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && trace.m_nCount >= 160; }));
    ClickAlone();
    // The stop is over once its recording is written (the table is back at rest).
    ASSERT_TRUE(PumpUntil([&] {
        return !panel->Capturing() && !panel->Core().Busy() && panel->Core().CaptureState() == scopestate::State::Idle;
    }));
    ASSERT_EQ(panel->Core().RecordingFiles().size(), 1);
    CScopeChannels recorded;
    ASSERT_EQ(OpenWaveFile(panel->Core().RecordingFiles().front(), recorded, *settings), 1);
    for (const CChannel *c : {&trace, static_cast<const CChannel *>(&recorded.m_ch[0])}) {
        ASSERT_GE(c->m_nCount, 160);
        EXPECT_EQ(c->At(0), 0.0);
        for (int i = 1; i < c->m_nCount; ++i)
            ASSERT_EQ(c->At(i) - c->At(i - 1), 1.0) << "sample " << i;
    }
}

// A roll started on a drive that acknowledges the start after the codec's window: the start
// goes out once (another would restart the recorder and its frame count), and what is drawn
// and recorded is what the drive sent, in order, with nothing filled in.
TEST_F(ScopePage, AStartAcknowledgedLateGoesOutOnceAndInventsNoFrames)
{
    Open();
    UseProgramWindows();
    SimDrive::Fault late;
    late.kind = SimDrive::FaultKind::LateReply;
    late.function = 0x26;
    late.address = SimDrive::kRegRecCommand;
    late.value = 1;
    sim.InjectFault(late);
    PrepareRoll("FUNC_test1_2");  // counts: sample m has the value m
    sim.ClearRequests();
    Click();
    const CChannel &trace = page->GetScopeView()->Channels().m_ch[0];
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && trace.m_nCount >= 160; }));
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] {
        return !panel->Capturing() && !panel->Core().Busy() && panel->Core().CaptureState() == scopestate::State::Idle;
    }));
    int starts = 0;
    for (const SimDrive::Request &r : sim.Requests())
        starts += r.bytes.size() == 8 && r.bytes[1] == 0x26 && r.bytes[2] == 0x89 && r.bytes[3] == 0x63 && r.bytes[4] == 0 &&
                  r.bytes[5] == 1;
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(panel->Core().RecordingFiles().size(), 1);
    CScopeChannels recorded;
    ASSERT_EQ(OpenWaveFile(panel->Core().RecordingFiles().front(), recorded, *settings), 1);
    for (const CChannel *c : {&trace, static_cast<const CChannel *>(&recorded.m_ch[0])}) {
        ASSERT_GE(c->m_nCount, 160);
        for (int i = 1; i < c->m_nCount; ++i)
            ASSERT_EQ(c->At(i) - c->At(i - 1), 1.0) << "sample " << i;
    }
}

TEST_F(ScopePage, EmergencyStopEndsARollOnTheDrive)
{
    Open();
    StartRoll();
    Screenshot("scope-roll-running");
    EXPECT_EQ(statusTimer, std::vector<bool>{false});
    sim.ClearRequests();
    page->StopForEmergency();
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_FALSE(panel->IndicatorRunning());
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    EXPECT_EQ(statusTimer.back(), true);
    EXPECT_TRUE(PumpUntil([&] { return Wrote(0x8963, 2); }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return !sim.RecorderRolling(); }, 10000));
}

// A stop that comes while a start is still writing the drive's set-up (each reply held back,
// so that the start takes a while) ends what the start began: whichever way the stop comes
// and wherever the start stands, the drive is told to stop, no capture thread is left, the
// drive hears nothing after that, and the page shows an idle, online oscilloscope.
TEST_F(ScopePage, AStopDuringAStartIsNeverLost)
{
    enum class Stopper { PageLeave, EmergencyStop, SecondPress, Exit };
    enum class Point { AtThePress, DuringTheSetUp, StartCommandOnTheLine, BeforeThePanelHears };
    const struct {
        Stopper stopper;
        const char *stopperName;
    } stoppers[] = {{Stopper::PageLeave, "page left"},
                    {Stopper::EmergencyStop, "emergency stop"},
                    {Stopper::SecondPress, "second press"},
                    {Stopper::Exit, "exit"}};
    const struct {
        Point point;
        const char *pointName;
    } points[] = {{Point::AtThePress, "at the press"},
                  {Point::DuringTheSetUp, "during the set-up"},
                  {Point::StartCommandOnTheLine, "start command on the line"},
                  {Point::BeforeThePanelHears, "writes over, panel not yet told"}};
    SimDrive::Fault slow;
    slow.kind = SimDrive::FaultKind::LateReply;
    slow.persistent = true;
    slow.delayMs = 30;
    sim.InjectFault(slow);
    auto seen = [this](int address, int value) {
        return [this, address, value] { return Wrote(address, value); };
    };
    for (const bool roll : {true, false}) {
        for (const auto &s : stoppers) {
            for (const auto &p : points) {
                SCOPED_TRACE(std::string(roll ? "roll, " : "single shot, ") + s.stopperName + ", " + p.pointName);
                Open();
                (roll ? panel->RollRadio() : panel->SingleRadio())->setChecked(true);
                panel->PeriodEdit()->setText("60");
                panel->OnKillfocusPeriod();
                Choose(1, "Speed.cmd(r/min)");
                statusTimer.clear();
                sim.ClearRequests();
                platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
                ASSERT_TRUE(panel->IndicatorRunning());
                switch (p.point) {
                case Point::AtThePress: break;
                case Point::DuringTheSetUp: ASSERT_TRUE(PumpUntil([&] { return RequestsTo(0x26, 0x895A) > 0; })); break;
                case Point::StartCommandOnTheLine: ASSERT_TRUE(PumpUntil(seen(0x8963, 1))); break;
                case Point::BeforeThePanelHears: {
                    // The worker is done and its result waits in the event queue.
                    QElapsedTimer t;
                    t.start();
                    while (panel->Core().Busy() && t.elapsed() < 15000)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ASSERT_FALSE(panel->Core().Busy());
                    ASSERT_TRUE(Wrote(0x8963, 1));
                    break;
                }
                }
                switch (s.stopper) {
                case Stopper::PageLeave: platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0); break;
                case Stopper::EmergencyStop: page->StopForEmergency(); break;
                case Stopper::SecondPress:
                    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
                    break;
                case Stopper::Exit: {
                    // As the program's exit leaves and ends its pages.
                    platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0);
                    CPageMap pages;
                    pages.emplace(kScopePageId, CPageEntry{page.get(), 0, QStringLiteral("scope")});
                    StopPageWorkers(pages);
                    page->DestroyWindow();
                    break;
                }
                }
                const bool exited = s.stopper == Stopper::Exit;
                ASSERT_TRUE(PumpUntil([&] {
                    return (exited || !panel->Core().Busy()) && !ScopeRollThreadRunning() && !ScopeSingleShotThreadRunning() &&
                           !sim.RecorderRolling() && Wrote(0x8963, 2);
                }));
                // Whatever a lost stop would have let run shows within this time (a single
                // shot's status poll asks about 95 times a second, a roll streams 25 frames).
                PumpUntil([] { return false; }, 300);
                const auto log = sim.Requests();
                ASSERT_FALSE(log.empty());
                const auto &last = log.back().bytes;
                ASSERT_EQ(last.size(), 8u);
                EXPECT_EQ(last[1], 0x26);
                EXPECT_EQ((last[2] << 8) | last[3], 0x8963) << "nothing after the stop";
                EXPECT_EQ((last[4] << 8) | last[5], 2);
                EXPECT_FALSE(ScopeRollThreadRunning());
                EXPECT_FALSE(ScopeSingleShotThreadRunning());
                EXPECT_EQ(settings->m_bRollRunning, 0);
                EXPECT_EQ(settings->m_bSingleRunning, 0);
                EXPECT_EQ(g_bScopeSingleBusy, 0);
                EXPECT_TRUE(sys.m_bConnected);
                if (!exited) {
                    EXPECT_FALSE(panel->IndicatorRunning());
                    EXPECT_FALSE(panel->Capturing());
                    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
                    EXPECT_FALSE(page->Button(CDlgScope::IDC_STOP)->isEnabled());
                    EXPECT_TRUE(panel->SingleRadio()->isEnabled());
                    EXPECT_TRUE(panel->RollRadio()->isEnabled());
                    ASSERT_FALSE(statusTimer.empty());
                    EXPECT_TRUE(statusTimer.back()) << "the status poll runs again";
                    page->DestroyWindow();
                }
                page.reset();
            }
        }
    }
}

TEST_F(ScopePage, LeavingThePageEndsARollAndResumesTheStatusPoll)
{
    Open();
    StartRoll();
    sim.ClearRequests();
    platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0);
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_FALSE(panel->IndicatorRunning());
    EXPECT_EQ(statusTimer.back(), true);
    EXPECT_TRUE(PumpUntil([&] { return Wrote(0x8963, 2); }, 10000));
}

// Between captures neither a page switch nor an emergency stop may reach the drive or the
// recording folder, in either mode.
TEST_F(ScopePage, StopsWithNoCaptureRunningWriteNothingAndSendNothing)
{
    Open();
    for (const bool roll : {true, false}) {
        SCOPED_TRACE(roll ? "roll" : "single shot");
        (roll ? panel->RollRadio() : panel->SingleRadio())->setChecked(true);
        sim.ClearRequests();
        platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0);
        page->StopForEmergency();
        // Whatever the stops would have queued has run once the posted steps of a stop (and the
        // pause before its command) are past, the core's worker is idle and its posted
        // results are handled.
        PumpUntil([] { return false; }, 4 * CScopeControl::StopPauseMs());
        ASSERT_TRUE(PumpUntil([&] { return !panel->Core().Busy(); }));
        PumpUntil([] { return false; }, 20);
        EXPECT_EQ(RequestsTo(0x26, 0x8963), 0u);
        EXPECT_TRUE(QDir(settings->m_strContinuousPath).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(HistoryFiles().isEmpty());
        EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    }
}

// A change the 64-bit budget refuses goes back to the accepted source, never to the list's
// first entry (a 32-bit source in the shipped tables), and a start checks the budget again.
TEST_F(ScopePage, RefusedSourceChangeKeepsTheAcceptedSourceAndTheBudget)
{
    Open();
    Choose(1, "Pos.cmd.incr(enc)");
    Choose(2, "Speed.cmd(r/min)");
    Choose(3, "Speed.fbk(r/min)");
    ASSERT_EQ(settings->m_nLayout, 1);
    ui->ClearCalls();
    QComboBox *two = panel->Source(2);
    const int before = two->currentIndex();
    two->setCurrentIndex(1);  // a second 32-bit source: 80 bits
    panel->OnSelchangeSource(2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(two->currentIndex(), before);
    EXPECT_EQ(settings->m_nLayout, 1);

    // Lists changed behind the handlers: the start refuses before the drive hears anything.
    {
        const QSignalBlocker block(two);
        two->setCurrentIndex(1);
    }
    ui->ClearCalls();
    sim.ClearRequests();
    panel->SingleRadio()->setChecked(true);
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 10000));
    EXPECT_EQ(RequestsTo(0x26, 0x8959), 0u);
    EXPECT_FALSE(panel->IndicatorRunning());
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
}

// The stored choices of lists 3 and 4 come back at opening; stored ticks that would break the
// budget are dropped quietly, from the last channel down.
TEST_F(ScopePage, OpeningKeepsStoredChoicesWithinTheBudget)
{
    // Lists 3 and 4 both hold the twenty 32-bit sources, then DI or DO, then the 16-bit ones.
    const struct {
        const char *name;
        int ch2sel;
        bool ticks[4];
        bool ticksAfter[4];
        int layout;
    } cases[] = {
        {"32+16+16 fits", 22, {true, false, true, true}, {true, false, true, true}, 1},
        {"32+32+16+16 is cut", 1, {true, true, true, true}, {true, true, false, false}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(
            dir.filePath("config/Scope/scope.ini"),
            QStringLiteral("[NewScopeColor]\nch1=65535\nch2=16776960\nch3=16711935\nch4=65280\nback=0\n"
                           "[NewScopeChannel]\ncyclecount=60\nmode=1\nch1sel=0\nch2sel=%1\nch3sel=22\nch4sel=21\n")
                .arg(c.ch2sel)
                .toUtf8()));
        BOOL *flag[4] = {&flags.m_bScopeCheckCh1, &flags.m_bScopeCheckCh2, &flags.m_bScopeCheckCh3,
                         &flags.m_bScopeCheckCh4};
        for (int i = 0; i < 4; ++i)
            *flag[i] = c.ticks[i];
        ui->ClearCalls();
        Open();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(panel->Source(3)->currentData().toString(), QStringLiteral("Speed.fbk(r/min)"));
        EXPECT_EQ(panel->Source(4)->currentData().toString(), QStringLiteral("Speed.cmd(r/min)"));
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(panel->Check(k)->isChecked(), c.ticksAfter[k - 1]) << "CH" << k;
        EXPECT_EQ(settings->m_nLayout, c.layout);
        page->DestroyWindow();
        page.reset();
    }
}

// A stored DI, DO or bit-source choice comes back at opening as the list entry and its
// remembered bits, with no dialog (the program may start before the drive answers); once the
// link is up, the terminals are named from the drive. The DI and DO buttons follow CH3 and CH4.
TEST_F(ScopePage, OpeningWithStoredBitChoicesOpensNoDialogAndNamesTerminalsOnceTheLinkIsUp)
{
    DriveNamesTerminals();

    // Where the sources stand in the lists.
    Open();
    auto indexOf = [&](int k, const char *name) { return panel->Source(k)->findData(QString::fromLatin1(name)); };
    const int ch1 = indexOf(1, "Speed.cmd(r/min)");  // 16 bits: the layout keeps CH3 and CH4
    const struct {
        const char *what;
        const char *ch3;
        const char *ch4;
        QStringList diNames;  // offline, then from the drive
        QStringList diDrive;
        QStringList doNames;
        QStringList doDrive;
    } cases[] = {
        {"CH3 DI", "DI", "Speed.fbk(r/min)", {"DI1:", "DI3:"}, {Fwd(1), Fwd(3)}, {}, {}},
        {"CH3 bit source, CH4 DO", "Status_word", "DO", {"Servo_ready", "Servo_running"}, {"Servo_ready", "Servo_running"},
         {"DO2:"}, {Brake(2)}},
        {"CH3 DI, CH4 DO", "DI", "DO", {"DI1:", "DI3:"}, {Fwd(1), Fwd(3)}, {"DO2:"},
         {Brake(2)}},
    };
    int sel[std::size(cases)][2];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        sel[i][0] = indexOf(3, cases[i].ch3);
        sel[i][1] = indexOf(4, cases[i].ch4);
        ASSERT_GE(sel[i][0], 0) << cases[i].ch3;
        ASSERT_GE(sel[i][1], 0) << cases[i].ch4;
    }
    ASSERT_GE(ch1, 0);
    page->DestroyWindow();
    page.reset();

    // Any selection dialog that shows is recorded and closed.
    QStringList dialogs;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<CDialogExMid *>(w);
            if (dlg && w->isVisible() && (qobject_cast<CIoSelecDlg *>(w) || qobject_cast<CChBitDlg *>(w))) {
                dialogs << w->windowTitle();
                dlg->EndDialog(IDCANCEL);
            }
        }
    });
    watch.start(20);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(
            dir.filePath("config/Scope/scope.ini"),
            QStringLiteral("[NewScopeColor]\nch1=65535\nch2=16776960\nch3=16711935\nch4=65280\nback=0\n"
                           "[NewScopeChannel]\ncyclecount=1\nmode=0\nch1sel=%1\nch2sel=%1\nch3sel=%2\nch4sel=%3\n")
                .arg(ch1)
                .arg(sel[i][0])
                .arg(sel[i][1])
                .toUtf8()));
        settings->m_arrBitSetCh.clear();
        for (const auto &[id, bits] : {std::pair{1, 0b101}, std::pair{2, 0b10}, std::pair{3, 0b11}}) {
            BitSetCh b;
            b.nId = id;
            b.bits = std::bitset<16>(static_cast<unsigned long>(bits));
            settings->m_arrBitSetCh.push_back(b);
        }
        ASSERT_TRUE(WriteBitSelections(*settings));
        settings->m_selDI = ScopeIoSelection();
        settings->m_selDO = ScopeIoSelection();
        flags.m_bScopeIsOnce = TRUE;
        flags.m_bScopeCheckCh1 = flags.m_bScopeCheckCh3 = flags.m_bScopeCheckCh4 = TRUE;
        flags.m_bScopeCheckCh2 = FALSE;
        sys.m_bConnected = FALSE;
        sim.ClearRequests();
        Open();
        PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(", ").toStdString();
        EXPECT_EQ(panel->Source(3)->currentData().toString(), QString::fromLatin1(c.ch3));
        EXPECT_EQ(panel->Source(4)->currentData().toString(), QString::fromLatin1(c.ch4));
        EXPECT_EQ(panel->DiButton()->isEnabled(), true) << "CH3 holds DI or a bit source";
        EXPECT_EQ(panel->DiButton()->text(), QString::fromLatin1(QByteArray(c.ch3) == "DI" ? "DI" : "bit"));
        EXPECT_EQ(panel->DoButton()->isEnabled(), QByteArray(c.ch4) == "DO") << "only while CH4 holds DO";
        EXPECT_EQ(settings->m_selDI.arrNames, c.diNames);
        EXPECT_EQ(settings->m_selDO.arrNames, c.doNames);
        EXPECT_TRUE(sim.Requests().empty()) << "nothing asked of a drive that is not there";

        // The link comes up; a capture names the terminals as the drive has them.
        sys.m_bConnected = TRUE;
        ASSERT_TRUE(panel->SingleRadio()->isChecked());
        platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        ASSERT_TRUE(PumpUntil([&] { return page->captures == 1; }, 20000));
        EXPECT_TRUE(PumpUntil([&] { return settings->m_selDI.arrNames == c.diDrive && settings->m_selDO.arrNames == c.doDrive; }));
        EXPECT_EQ(settings->m_selDI.arrNames, c.diDrive);
        EXPECT_EQ(settings->m_selDO.arrNames, c.doDrive);
        const CDIDOChannel &di = page->GetScopeView()->Channels().m_di;
        EXPECT_GT(di.m_nCount, 0) << "the capture's DI strip";
        EXPECT_EQ(di.m_arrBitNames, c.diDrive);
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(", ").toStdString();
        page->DestroyWindow();
        page.reset();
    }
}

// A single shot whose block reads fail ends there, and the status poll gets the link back.
TEST_F(ScopePage, FailedSingleShotReleasesStartAndResumesTheStatusPoll)
{
    Open();
    panel->SingleRadio()->setChecked(true);
    Choose(1, "Speed.cmd(r/min)");
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    sim.SetBlockFault(0, f);
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return !panel->IndicatorRunning(); }, 10000));
    EXPECT_EQ(settings->m_bSingleRunning, 0);
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    EXPECT_EQ(statusTimer, (std::vector<bool>{false, true}));
}

// A roll whose stream stops coming (the drive unplugged) ends by itself and says so.
// The line cut during a roll: the roll ends and says so, and what it drew is kept, in its
// recording and in the history, as a stop's capture is.
TEST_F(ScopePage, RollWithoutItsStreamEndsAndTellsTheLinkIsLost)
{
    // Half a second of silence (eight frames' time) stands for the two seconds of a real line.
    SetScopeRollSilenceMs(500);
    Open();
    PutHistoryFiles(3);
    StartRoll();
    ui->ClearCalls();
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 20000));
    EXPECT_EQ(Boxes()[0].text, TrText(QStringLiteral("通讯中断，示波器采样已停止！")));
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_FALSE(panel->IndicatorRunning());
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    EXPECT_FALSE(sys.m_bConnected);
    EXPECT_EQ(statusTimer.back(), true);

    // The roll's capture beside the three before it, once its recording is written.
    ASSERT_TRUE(PumpUntil([&] { return HistoryFiles().size() == 4; }, 30000));
    ASSERT_EQ(panel->Core().RecordingFiles().size(), 1);
    const QStringList history = HistoryFiles();
    CScopeChannels kept;
    ASSERT_EQ(OpenWaveFile(GetHistoryDataDir() + QLatin1Char('/') + history.last(), kept, *settings), 1);
    const CChannel &drawn = page->GetScopeView()->Channels().m_ch[0];
    ASSERT_GT(drawn.m_nCount, 0);
    ASSERT_EQ(kept.m_ch[0].m_nCount, drawn.m_nCount);
    for (int i = 0; i < drawn.m_nCount; ++i)
        ASSERT_EQ(kept.m_ch[0].At(i), std::round(drawn.At(i) * 1000) / 1000) << "sample " << i;
}

TEST_F(ScopePage, StopWithoutALinkStillEndsTheCaptureHere)
{
    Open();
    StartRoll();
    sys.m_bConnected = FALSE;
    ui->ClearCalls();
    EXPECT_EQ(page->StopSampling(), 0);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("请连接串口！"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("参数写入"));
    EXPECT_EQ(settings->m_bRollRunning, 0);
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    EXPECT_FALSE(page->Button(CDlgScope::IDC_STOP)->isEnabled());
    EXPECT_EQ(statusTimer.back(), true);
}

TEST_F(ScopePage, RefusedStartResumesTheStatusPoll)
{
    Open();
    panel->SingleRadio()->setChecked(true);
    Choose(1, "Speed.cmd(r/min)");
    sys.m_bConnected = FALSE;
    ui->ClearCalls();
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 10000));
    EXPECT_EQ(Boxes()[0].text, QStringLiteral("请连接串口！"));
    EXPECT_EQ(Boxes()[0].caption, QStringLiteral("示波器"));
    EXPECT_FALSE(panel->IndicatorRunning());
    EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
    // Refused before it reached the drive: the status poll never gave way.
    EXPECT_EQ(std::count(statusTimer.begin(), statusTimer.end(), false), 0);
    ASSERT_FALSE(statusTimer.empty());
    EXPECT_TRUE(statusTimer.back());
}

TEST_F(ScopePage, HistoryKeepsTenAndEachSaveDropsOneFile)
{
    Open();
    FillView();
    PutHistoryFiles(10);
    page->SaveCaptureToHistory();
    QStringList files = HistoryFiles();
    EXPECT_EQ(files.size(), 10);
    EXPECT_FALSE(files.contains("20200101_000000.csv")) << "the smallest name goes";
    EXPECT_TRUE(files.contains("20200101_000001.csv"));

    // Three more put there from outside: a save still deletes only one of the old files.
    PutHistoryFiles(3, 10);
    page->SaveCaptureToHistory();
    files = HistoryFiles();
    int old = 0;
    for (const QString &f : files)
        old += f.startsWith("2020");
    EXPECT_EQ(old, 11);
    EXPECT_FALSE(files.contains("20200101_000001.csv"));
}

TEST_F(ScopePage, CaptureWithoutSamplesWritesNoHistoryAndDeletesNone)
{
    Open();
    PutHistoryFiles(11);
    page->SaveCaptureToHistory();
    EXPECT_EQ(HistoryFiles().size(), 11);
    EXPECT_TRUE(HistoryFiles().contains("20200101_000000.csv"));
}

TEST_F(ScopePage, SaveTakesCsvAndBmpInAnyCase)
{
    Open();
    FillView();
    const struct {
        const char *name;
        bool saved;
    } cases[] = {{"a.csv", true}, {"b.CSV", true}, {"c.bmp", true}, {"d.Bmp", true}, {"e.txt", false}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ui->PushFile(path);
        page->OnSaveCapture();
        EXPECT_EQ(QFile::exists(path), c.saved) << c.name;
    }
    // An existing file is replaced only on "yes".
    const QString path = dir.filePath("a.csv");
    QFile::remove(path);
    QFile(path).open(QIODevice::WriteOnly);
    ui->PushFile(path);
    ui->PushAnswer(IDNO);
    page->OnSaveCapture();
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

// A capture whose save meets one failed write (a disk full for a moment) is refused, told with its
// cause, and the old file stays as it was.
TEST_F(ScopePage, ACaptureSaveWithAFailedWriteIsRefusedWithItsCause)
{
    Open();
    FillView();
    const QString path = dir.filePath("kept.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ui->PushFile(path);
    ui->PushAnswer(IDYES);  // replace it
    platform::InjectSaveFault(platform::SaveStep::Write, 20, ENOSPC);
    page->OnSaveCapture();
    platform::ClearSaveFault();
    EXPECT_EQ(testfiles::ReadAll(path), QByteArray("old"));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, TrText(QStringLiteral("保存失败！")) + QLatin1Char('\n') + TrText(QStringLiteral("磁盘已满")));
}

TEST_F(ScopePage, CancelledOpenStillResetsRangeComparisonAndChannelBoxes)
{
    Open();
    FillView();
    CVScope *view = page->GetScopeView();
    view->SetZoomed(TRUE);
    view->m_bCompare = 1;
    ui->PushFile(std::nullopt);
    page->OnOpenCapture();
    EXPECT_EQ(view->m_bZoomed, 0);
    EXPECT_EQ(view->m_bCompare, 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(page->ChannelBox(k)->isChecked());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(view->Channels().m_ch[0].m_nCount, 1000) << "nothing was read";
}

TEST_F(ScopePage, CompareAsksForACaptureAndTogglesOff)
{
    Open();
    page->OnCompare();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, QString());
    EXPECT_EQ(page->LoadWaveFile(dir.filePath("missing.csv")), 0);

    FillView();
    const QString file = dir.filePath("cmp.csv");
    ASSERT_TRUE(page->SaveCaptureFile(file, 1));
    ui->ClearCalls();
    ui->PushFile(file);
    page->OnCompare();
    EXPECT_EQ(page->m_bHistoryCompare, 1);
    EXPECT_EQ(page->GetScopeView()->m_bCompare, 1);
    page->OnCompare();
    EXPECT_EQ(page->m_bHistoryCompare, 0);
    EXPECT_EQ(page->GetScopeView()->m_bCompare, 0);
    int dialogs = 0;
    for (const auto &c : ui->Calls())
        dialogs += c.kind == platform::ScriptedUiServices::Kind::FileDialog;
    EXPECT_EQ(dialogs, 1) << "switching off opens no dialog";
}

TEST_F(ScopePage, ScrollBarMovesTheViewWindow)
{
    Open();
    FillView();
    CVScope *view = page->GetScopeView();
    view->SetXWindow(0, 100);
    page->UpdateScrollRange(10);  // a page of 100 samples: the bar runs 0..900
    EXPECT_EQ(page->ScrollBar()->maximum(), 900);
    page->OnHScroll(scopepage::ScrollRequest::PageRight);
    EXPECT_EQ(page->ScrollBar()->value(), 50);
    EXPECT_EQ(view->m_nXFirst, 50);
    page->OnHScroll(scopepage::ScrollRequest::Thumb, 850);
    EXPECT_EQ(view->m_nXFirst, 850);
    EXPECT_EQ(view->m_nXLast, 950);
    page->OnHScroll(scopepage::ScrollRequest::PageRight);
    EXPECT_EQ(page->ScrollBar()->value(), 900) << "exactly one page left: the bar reaches its limit";
    EXPECT_EQ(view->m_nXFirst, 900);
}

TEST_F(ScopePage, DockerMakesItsTabsOnceAndListsTheHistoryAtEveryShow)
{
    Open();
    CDlgScopeDocker *docker = page->Docker();
    EXPECT_EQ(docker->TabBar()->count(), 4);
    EXPECT_EQ(docker->TabPage(CDlgScopeDocker::kTabSampling), panel);
    EXPECT_EQ(docker->CursorDlg(), nullptr);
    docker->SelectTab(CDlgScopeDocker::kTabCursor);
    CNewScopeCursorDlg *cursor = docker->CursorDlg();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(docker->GetCursorDialog(), cursor);
    EXPECT_EQ(cursor->m_fnGetChannelSourceName(0), panel->GetChannelSourceName(0));
    docker->SelectTab(CDlgScopeDocker::kTabSampling);
    docker->SelectTab(CDlgScopeDocker::kTabCursor);
    EXPECT_EQ(docker->CursorDlg(), cursor) << "made once";
    // The parameter tab: made at its first show, bound to the capture's start and stop.
    EXPECT_EQ(docker->ScopeSet(), nullptr);
    EXPECT_EQ(docker->ApplyHistoryParams(), 0) << "no parameter tab yet";
    docker->SelectTab(CDlgScopeDocker::kTabScopeSet);
    CDlgScopeSet *set = docker->ScopeSet();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->isVisible());
    EXPECT_TRUE(set->m_fnStartSampling && set->m_fnStopSampling);
    docker->SelectTab(CDlgScopeDocker::kTabSampling);
    docker->SelectTab(CDlgScopeDocker::kTabScopeSet);
    EXPECT_EQ(docker->ScopeSet(), set) << "made once";

    // The history tab lists the folder anew at every show.
    FillView();
    page->SaveCaptureToHistory();
    EXPECT_FALSE(docker->HistoryPage().IsCreated());
    docker->SelectTab(CDlgScopeDocker::kTabHistory);
    EXPECT_TRUE(docker->HistoryPage().IsCreated());
    EXPECT_TRUE(docker->HistoryPage().m_fnLoadFile && docker->HistoryPage().m_fnApplyParams);
    EXPECT_EQ(docker->HistoryPage().FileList()->GetRowCount(), 1);
    PutHistoryFiles(2);
    docker->SelectTab(CDlgScopeDocker::kTabSampling);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(docker->HistoryPage().isVisible());
    docker->SelectTab(CDlgScopeDocker::kTabHistory);
    EXPECT_EQ(docker->HistoryPage().FileList()->GetRowCount(), 3);

    // The docker stands at the right edge, 300 px at 96 dpi; the view's sides are whole tens.
    EXPECT_EQ(docker->width(), 300 * page->logicalDpiX() / 96);
    EXPECT_EQ(docker->geometry().right(), page->width() - 1);
    const QRect v = page->GetScopeView()->geometry();
    EXPECT_LE(v.right(), docker->x());
    EXPECT_EQ(v.width() % 10, 0);
    EXPECT_EQ(v.height() % 10, 0);
}

// The side panel is taller than the docker that the main window leaves the page at 1280 x 800
// (about 500 pixels): it scrolls, and every control of it, CH4's and the background colour
// among them, can be brought into view, whatever the page's height.
TEST_F(ScopePage, EverySidePanelControlCanBeReachedOnASmallScreen)
{
    Open();
    Choose(4, "Speed.fbk(r/min)");
    CDlgScopeDocker *docker = page->Docker();
    QScrollArea *scroll = docker->SamplingScroll();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(panel->parentWidget(), scroll->viewport());
    EXPECT_EQ(panel->Docker(), docker);
    for (const int height : {800, 500, 300}) {
        SCOPED_TRACE(height);
        page->setGeometry(0, 0, 1280, height);
        QCoreApplication::processEvents();
        ASSERT_TRUE(scroll->isVisible());
        QWidget *viewport = scroll->viewport();
        int controls = 0;
        for (QWidget *w : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->isVisibleTo(panel) || qobject_cast<QGroupBox *>(w))
                continue;
            SCOPED_TRACE(platform::GetCtrlId(w));
            ++controls;
            // As a user scrolls to it (an edit's own notion would bring its caret only).
            const QRect inPanel(w->mapTo(panel, QPoint(0, 0)), w->size());
            scroll->ensureVisible(inPanel.center().x(), inPanel.center().y(), inPanel.width() / 2 + 1,
                                  inPanel.height() / 2 + 1);
            const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
            EXPECT_TRUE(viewport->rect().contains(shown)) << "at " << shown.y() << " in " << viewport->height();
        }
        EXPECT_GT(controls, 40);
    }
    for (int id : {CDlgSocpeParam::ChId(CDlgSocpeParam::IDC_CH_CHECK, 4), static_cast<int>(CDlgSocpeParam::IDC_BACK)}) {
        QWidget *w = platform::FindCtrl(panel, id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisibleTo(panel)) << id;
    }
}

TEST(ScopeDocker, ForwardingWithoutItsTargetsAnswersZero)
{
    CDlgScopeDocker docker(nullptr);
    EXPECT_EQ(docker.StartSampling(), 0);
    EXPECT_EQ(docker.StopSampling(), 0);
    EXPECT_EQ(docker.OpenWaveFile("x.csv"), 0);
    EXPECT_EQ(docker.OpenCompareFile("x.csv"), 0);
    EXPECT_EQ(docker.SaveWaveFile("x.csv", 1), 0);
    EXPECT_EQ(docker.LoadHistoryFile("x.csv"), 0);
    EXPECT_EQ(docker.GetScopeView(), nullptr);
    EXPECT_EQ(docker.GetCursorDialog(), nullptr);
}

namespace {

// Records how things stood when each box showed.
class BoxWatch : public platform::ScriptedUiServices
{
public:
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        if (onBox)
            onBox(text);
        return ScriptedUiServices::DoMessageBox(text, caption, type, owner);
    }
    std::function<void(const QString &)> onBox;
};

}

// Any sequence of presses (clicks and double-clicks on the indicator as Qt delivers them, some
// milliseconds apart), page leaves and emergency stops comes to rest either running, with the
// drive's frames arriving and the status poll paused, or idle, with the drive told to stop, the
// status poll running and no false word of a lost link: never a spinning indicator over a
// silent line.
TEST_F(ScopePage, EveryInterleavingOfStartsAndStopsComesToACoherentRest)
{
    // A dead start would end as a silent stream within half a second.
    SetScopeRollSilenceMs(500);
    enum class Step { Click, DoubleClick, Leave, Emergency, Exit };
    struct Act {
        Step step;
        int pauseMs;  // events flow this long before the act
    };
    // Where a case must come to rest, where its presses decide that alone.
    enum class Rest { Either, Running, Idle, OneCapture };
    const struct {
        const char *what;
        bool roll;
        bool runningFirst;
        std::vector<Act> acts;
        Rest rest = Rest::Either;
    } cases[] = {
        {"roll: stop, start at once", true, true, {{Step::Click, 0}, {Step::Click, 0}}},
        {"roll: stop, start 10 ms later", true, true, {{Step::Click, 0}, {Step::Click, 10}}},
        {"roll: stop, start 25 ms later", true, true, {{Step::Click, 0}, {Step::Click, 25}}},
        {"roll: stop, start 100 ms later", true, true, {{Step::Click, 0}, {Step::Click, 100}}},
        {"roll: double-click while running", true, true, {{Step::DoubleClick, 0}}, Rest::Idle},
        {"roll: double-click on start", true, false, {{Step::DoubleClick, 0}}, Rest::Running},
        {"roll: stop, start, stop", true, true, {{Step::Click, 0}, {Step::Click, 10}, {Step::Click, 10}}},
        {"roll: start, the page left at once", true, false, {{Step::Click, 0}, {Step::Leave, 0}}},
        {"roll: stop, start, the page left", true, true, {{Step::Click, 0}, {Step::Click, 25}, {Step::Leave, 0}}},
        {"roll: stop, start, emergency stop", true, true, {{Step::Click, 0}, {Step::Click, 25}, {Step::Emergency, 0}}},
        {"roll: start, the program closed at once", true, false, {{Step::Click, 0}, {Step::Exit, 0}}},
        {"roll: stop, start 25 ms later, the program closed", true, true,
         {{Step::Click, 0}, {Step::Click, 25}, {Step::Exit, 0}}},
        {"single shot: double-click on start", false, false, {{Step::DoubleClick, 0}}, Rest::OneCapture},
        {"single shot: stop, start at once", false, true, {{Step::Click, 0}, {Step::Click, 0}}},
        {"single shot: stop, start 25 ms later", false, true, {{Step::Click, 0}, {Step::Click, 25}}},
        {"single shot: start, emergency stop", false, false, {{Step::Click, 0}, {Step::Emergency, 0}}},
        {"single shot: start, the program closed", false, false, {{Step::Click, 0}, {Step::Exit, 0}}},
    };
    const QString lost = TrText(QStringLiteral("通讯中断，示波器采样已停止！"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        if (c.roll) {
            PrepareRoll();
            sim.SetRecorderTimeShare(0.05);
        } else {
            // A capture that records for about half a second, so that a press finds it running.
            panel->SingleRadio()->click();
            panel->PeriodEdit()->setText("10");
            panel->OnKillfocusPeriod();
            Choose(1, "Speed.cmd(r/min)");
            sim.SetRecorderTimeShare(0.5);
        }
        const CChannel &trace = page->GetScopeView()->Channels().m_ch[0];
        if (c.runningFirst) {
            Click();
            if (c.roll)
                ASSERT_TRUE(PumpUntil([&] { return trace.m_nCount >= 32; }));
            else
                ASSERT_TRUE(PumpUntil([&] { return ScopeSingleShotThreadRunning(); }));
            ASSERT_TRUE(panel->IndicatorRunning());
            // The acts' first click is a click of its own, not the second of a double-click.
            inputClock.PastDoubleClick();
        }
        ui->ClearCalls();
        statusTimer.clear();
        const int capturesBefore = page->captures;
        const QStringList historyBefore = HistoryFiles();
        bool exited = false;
        for (const Act &a : c.acts) {
            if (a.pauseMs > 0) {
                PumpUntil([] { return false; }, a.pauseMs);
                inputClock.Advance(a.pauseMs);
            }
            switch (a.step) {
            case Step::Click: Click(); break;
            case Step::DoubleClick: DoubleClick(); break;
            case Step::Leave: platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0); break;
            case Step::Emergency: page->StopForEmergency(); break;
            case Step::Exit: {
                // As the program's exit leaves and ends its pages.
                platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0);
                CPageMap pages;
                pages.emplace(kScopePageId, CPageEntry{page.get(), 0, QStringLiteral("scope")});
                StopPageWorkers(pages);
                page->DestroyWindow();
                exited = true;
                break;
            }
            }
        }
        if (exited) {
            // Nothing of the capture outlives the program: the drive is told to stop a roll
            // and hears nothing after that, no capture thread is left, no box says the link
            // was lost.
            ASSERT_TRUE(PumpUntil([&] {
                return !ScopeRollThreadRunning() && !ScopeSingleShotThreadRunning() && !sim.RecorderRolling();
            }));
            PumpUntil([] { return false; }, 300);
            const std::size_t heard = sim.Requests().size();
            PumpUntil([] { return false; }, 300);
            EXPECT_EQ(sim.Requests().size(), heard) << "the drive hears nothing after the close";
            if (c.roll && LastCommand() != -1) {
                EXPECT_EQ(LastCommand(), 2) << "the drive was told to stop last";
            }
            EXPECT_EQ(BoxesSaying(lost), 0);
            EXPECT_EQ(settings->m_bRollRunning, 0);
            EXPECT_EQ(settings->m_bSingleRunning, 0);
            EXPECT_EQ(g_bScopeSingleBusy, 0);
            page.reset();
            sim.ClearRequests();
            continue;
        }
        // Whatever the presses set going has been done.
        ASSERT_TRUE(PumpUntil([&] { return !panel->Core().Busy() && !panel->Core().StartPending(); }));
        PumpUntil([] { return false; }, 100);
        if (c.rest == Rest::Running) {
            EXPECT_TRUE(panel->IndicatorRunning()) << "one start";
        }
        if (c.rest == Rest::Idle) {
            EXPECT_FALSE(panel->IndicatorRunning()) << "one stop";
        }
        if (panel->IndicatorRunning() && c.roll) {
            ASSERT_FALSE(statusTimer.empty());
            EXPECT_FALSE(statusTimer.back()) << "the status poll gives way to the roll";
            const int n = trace.m_nCount;
            EXPECT_TRUE(PumpUntil([&] { return trace.m_nCount >= n + 64; }, 10000)) << "the frames come";
            EXPECT_TRUE(sim.RecorderRolling());
            EXPECT_EQ(LastCommand(), 1);
            ClickAlone();
        }
        // Idle: a single shot left running ends by itself.
        ASSERT_TRUE(PumpUntil([&] {
            return !panel->IndicatorRunning() && !panel->Capturing() && !panel->Core().Busy() && !ScopeRollThreadRunning() &&
                   !ScopeSingleShotThreadRunning() && !sim.RecorderRolling();
        }, 30000));
        if (c.rest == Rest::OneCapture) {
            // One start, and its capture is the one on screen and in the history.
            EXPECT_EQ(page->captures, capturesBefore + 1);
            EXPECT_EQ(Boxes().size(), 0u);
            EXPECT_TRUE(HistoryFiles() != historyBefore) << "the capture is a new history entry";
            EXPECT_GT(trace.m_nCount, 0);
        }
        if (c.runningFirst) {
            ASSERT_FALSE(statusTimer.empty());
        }
        if (!statusTimer.empty()) {
            EXPECT_TRUE(statusTimer.back()) << "the status poll runs again";
        }
        // A start left dead on a silent line would have said the link is lost by now.
        PumpUntil([] { return false; }, 800);
        EXPECT_EQ(BoxesSaying(lost), 0);
        EXPECT_TRUE(sys.m_bConnected);
        EXPECT_FALSE(sim.RecorderRolling());
        if (LastCommand() != -1) {
            EXPECT_EQ(LastCommand(), 2) << "the drive was told to stop last";
        }
        EXPECT_EQ(settings->m_bRollRunning, 0);
        EXPECT_EQ(settings->m_bSingleRunning, 0);
        EXPECT_EQ(g_bScopeSingleBusy, 0);
        EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
        EXPECT_TRUE(panel->SingleRadio()->isEnabled());
        EXPECT_TRUE(panel->RollRadio()->isEnabled());
        page->DestroyWindow();
        page.reset();
        sim.ClearRequests();
    }
}

// Closing during a roll, the page alone or the whole program, writes the run's recording as a
// stop would: with every frame the program had taken, none missing in between.
TEST_F(ScopePage, ClosingDuringARollKeepsEveryFrameInItsRecording)
{
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "program exit" : "page closed");
        Open();
        PrepareRoll("FUNC_test1_2");  // counts: sample m has the value m
        Click();
        const CChannel &trace = page->GetScopeView()->Channels().m_ch[0];
        ASSERT_TRUE(PumpUntil([&] { return trace.m_nCount >= 320; }));
        const int before = trace.m_nCount;
        if (exit) {
            // As the program's exit leaves and ends its pages.
            platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0);
            CPageMap pages;
            pages.emplace(kScopePageId, CPageEntry{page.get(), 0, QStringLiteral("scope")});
            StopPageWorkers(pages);
        }
        page->DestroyWindow();
        // The window went without waiting for the file: it is on disk by the program's end.
        FinishScopeRecordingFiles();
        const QDir rec(settings->m_strContinuousPath);
        const QStringList files = rec.entryList({QStringLiteral("*.csv")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        CScopeChannels back;
        ASSERT_EQ(OpenWaveFile(rec.filePath(files.front()), back, *settings), 1);
        const CChannel &kept = back.m_ch[0];
        EXPECT_GE(kept.m_nCount, before);
        EXPECT_EQ(kept.m_nCount, trace.m_nCount) << "every frame the program took";
        for (int i = 1; i < kept.m_nCount; ++i)
            ASSERT_EQ(kept.At(i) - kept.At(i - 1), 1.0) << "sample " << i;
        EXPECT_TRUE(PumpUntil([&] { return !sim.RecorderRolling(); }));
        page.reset();
        QFile::remove(rec.filePath(files.front()));
    }
}

// DI stored on CH3 and the program started before the drive was there: the first roll reads
// the terminals' names before it starts the stream, which then has the line to itself. Every
// frame the drive sends is drawn, and the DI strip has its named rows from the first frame.
TEST_F(ScopePage, AStoredDiChannelIsNamedBeforeTheFirstRollAndTheRollLosesNoFrame)
{
    DriveNamesTerminals();
    ASSERT_NO_FATAL_FAILURE(OpenOfflineWithDiOnCh3("FUNC_test1_2"));
    ASSERT_EQ(panel->Source(3)->currentData().toString(), QStringLiteral("DI"));

    // The link comes up; the first roll.
    sys.m_bConnected = TRUE;
    panel->RollRadio()->click();
    panel->PeriodEdit()->setText("60");
    panel->OnKillfocusPeriod();
    sim.ClearRequests();
    sim.ClearFrameLog();
    Click();
    const CScopeChannels &ch = page->GetScopeView()->Channels();
    const int k = ScopeRollSamplesPerFrame(settings->m_nLayout);
    ASSERT_TRUE(PumpUntil([&] { return ch.m_ch[0].m_nCount >= 40 * k; }));
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy() && !sim.RecorderRolling(); }));

    // The names were read, all of them before the start command.
    const auto requests = sim.Requests();
    std::size_t startAt = requests.size();
    std::size_t lastNameRead = 0;
    std::size_t nameReads = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto &b = requests[i].bytes;
        if (b.size() < 4)
            continue;
        const int address = (b[2] << 8) | b[3];
        if (b[1] == 0x26 && address == 0x8963 && b.size() == 8 && ((b[4] << 8) | b[5]) == 1 && startAt == requests.size())
            startAt = i;
        if (IsIoFunctionRead(b)) {
            ++nameReads;
            lastNameRead = i;
        }
    }
    ASSERT_LT(startAt, requests.size());
    ASSERT_GT(nameReads, 0u);
    EXPECT_LT(lastNameRead, startAt) << "no name read while the stream runs";

    // Every frame the drive sent up to the last one drawn is drawn, from its first on.
    const auto log = sim.FrameLog();
    ASSERT_FALSE(log.empty());
    const CChannel &counted = ch.m_ch[0];
    const int frames = counted.m_nCount / k;
    ASSERT_LE(static_cast<std::size_t>(frames), log.size());
    for (int f = 0; f < frames; ++f)
        EXPECT_TRUE(log[static_cast<std::size_t>(f)].sent) << "frame " << f;
    EXPECT_EQ(counted.At(0), static_cast<double>(log.front().firstSample)) << "the first frame is drawn";
    for (int i = 1; i < counted.m_nCount; ++i)
        ASSERT_EQ(counted.At(i) - counted.At(i - 1), 1.0) << "sample " << i;

    // The DI strip has its rows, named as the drive has the terminals.
    EXPECT_EQ(ch.m_di.m_nCount, counted.m_nCount);
    EXPECT_EQ(ch.m_di.m_arrBitNames, (QStringList{Fwd(1), Fwd(3)}));
}

// CH1 and the DI word on CH3 roll, CH4 shows a value source and is left unticked. The frames the
// program has not taken yet when the stop is pressed come in after the panel has given the
// channels' controls back: they fill the traces the roll started with, and CH4 none. Its column
// in the recording has neither name nor values.
TEST_F(ScopePage, AChannelLeftUntickedHasNoColumnInTheRecordingEvenFromFramesTakenAfterTheStop)
{
    DriveNamesTerminals();
    ASSERT_NO_FATAL_FAILURE(OpenOfflineWithDiOnCh3("FUNC_test1_2"));
    sys.m_bConnected = TRUE;
    QComboBox *four = panel->Source(4);
    four->setCurrentIndex(four->findData(QStringLiteral("Speed.fbk(r/min)")));
    panel->OnSelchangeSource(4);
    ASSERT_FALSE(panel->Check(4)->isChecked());
    ASSERT_TRUE(panel->Check(4)->isEnabled());
    panel->RollRadio()->click();
    panel->PeriodEdit()->setText("60");
    panel->OnKillfocusPeriod();
    Click();
    const CScopeChannels &ch = page->GetScopeView()->Channels();
    const int k = ScopeRollSamplesPerFrame(settings->m_nLayout);
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && ch.m_ch[0].m_nCount >= 4 * k; }));
    // Two frames on their way to the window, which takes none while the test holds it.
    const int taken = ch.m_ch[0].m_nCount;
    for (QElapsedTimer guard; !guard.isValid() || (ScopeRollFramesInFlight() < 2 && guard.elapsed() < 20000);) {
        if (!guard.isValid())
            guard.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(ScopeRollFramesInFlight(), 2);
    page->StopSampling();
    ASSERT_TRUE(PumpUntil([&] {
        return !panel->Capturing() && !panel->Core().Busy() && panel->Core().CaptureState() == scopestate::State::Idle;
    }));
    EXPECT_GE(ch.m_ch[0].m_nCount, taken + 2 * k) << "the frames on their way were taken";
    EXPECT_TRUE(panel->Check(4)->isEnabled()) << "the controls are the user's again";
    const int four_ = panel->TraceOfChannel(4);
    EXPECT_EQ(ch.m_ch[four_].m_nCount, 0);
    ASSERT_EQ(panel->Core().RecordingFiles().size(), 1);
    const QString file = panel->Core().RecordingFiles().front();
    CScopeChannels back;
    ASSERT_EQ(OpenWaveFile(file, back, *settings), 1);
    EXPECT_EQ(back.m_ch[four_].m_nCount, 0);
    EXPECT_EQ(back.m_ch[0].m_nCount, ch.m_ch[0].m_nCount);
    EXPECT_EQ(back.m_di.m_nCount, ch.m_ch[0].m_nCount);
    // The channel-name line names CH1 and DI only.
    const QStringList lines = QString::fromLatin1(testfiles::ReadAll(file)).split(QLatin1Char('\n'));
    const auto names = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(LoadLangString("IDS_NewScopeView_89").section(QLatin1Char(','), 0, 0) + QLatin1Char(','));
    });
    ASSERT_NE(names, lines.end());
    const QStringList fields = names->split(QLatin1Char(','));
    ASSERT_GT(fields.size(), 6);
    EXPECT_TRUE(fields[1 + four_].isEmpty()) << names->toStdString();
    EXPECT_EQ(fields[1], QStringLiteral("FUNC_test1_2"));
}

// A stop that ends a start before it took effect (each reply held back, so that the start is
// still writing) leaves the history as it was, in either mode, also when the capture still on
// screen is a roll the user left the page during (which kept no entry); a roll that drew
// frames adds its entry.
TEST_F(ScopePage, AStopWithoutANewCaptureLeavesTheHistoryAlone)
{
    Open();
    PutHistoryFiles(10);
    PrepareRoll();
    Click();
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && page->GetScopeView()->Channels().m_ch[0].m_nCount >= 64; }));
    platform::SendMessage(page.get(), UM_STOP_TIMER, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy(); }));
    const QStringList before = HistoryFiles();
    ASSERT_EQ(before.size(), 10);
    SimDrive::Fault slow;
    slow.kind = SimDrive::FaultKind::LateReply;
    slow.persistent = true;
    slow.delayMs = 30;
    sim.InjectFault(slow);
    for (const bool roll : {true, false}) {
        SCOPED_TRACE(roll ? "roll" : "single shot");
        (roll ? panel->RollRadio() : panel->SingleRadio())->click();
        panel->PeriodEdit()->setText("60");
        panel->OnKillfocusPeriod();
        Choose(1, "Speed.cmd(r/min)");
        ClickAlone();
        ASSERT_TRUE(panel->Capturing());
        // The stop while the start is still pending, as the indicator reports a press (a real
        // second click this soon would be taken for the second half of a double-click).
        platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy() && !panel->IndicatorRunning(); }));
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(HistoryFiles(), before);
    }
    sim.ClearFaults();
    PrepareRoll();
    ClickAlone();
    // The run clears the last capture from the view; its frames come.
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && page->GetScopeView()->Channels().m_ch[0].m_nCount >= 64; }));
    ClickAlone();
    // The entry is made once the roll has ended with its recording.
    EXPECT_TRUE(PumpUntil([&] { return !HistoryFiles().contains(before.front()); })) << "the oldest entry made room";
    EXPECT_EQ(HistoryFiles().size(), 10);
}

// A start refused before it talks to the drive (no channel ticked) leaves the status poll
// running, also while its box is open, and asks nothing of the drive.
TEST_F(ScopePage, AStartWithoutAChannelLeavesTheStatusPollRunning)
{
    auto watch = std::make_shared<BoxWatch>();
    platform::ScopedUiServices watching{watch};
    Open();
    const QString noChannel = TrText(QStringLiteral("请选择通道！"));
    for (const bool roll : {false, true}) {
        SCOPED_TRACE(roll ? "roll" : "single shot");
        (roll ? panel->RollRadio() : panel->SingleRadio())->click();
        for (int k = 1; k <= 4; ++k)
            if (panel->Check(k)->isChecked())
                panel->Check(k)->click();
        statusTimer.clear();
        sim.ClearRequests();
        std::vector<bool> pollAtBox;
        watch->onBox = [&](const QString &text) {
            if (text == noChannel)
                pollAtBox.push_back(statusTimer.empty() || statusTimer.back());
        };
        ClickAlone();
        ASSERT_TRUE(PumpUntil([&] { return !pollAtBox.empty(); }, 10000));
        EXPECT_TRUE(pollAtBox.front()) << "the status poll runs while the box is open";
        ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy(); }));
        EXPECT_TRUE(statusTimer.empty() || statusTimer.back());
        EXPECT_FALSE(panel->IndicatorRunning());
        EXPECT_TRUE(page->Button(CDlgScope::IDC_START)->isEnabled());
        EXPECT_TRUE(sim.Requests().empty()) << "nothing asked of the drive";
        watch->onBox = {};
    }
}

// A capture file whose drive set-up line has a value more or less is refused by Open and by
// Compare, in one box naming the file, the line and what is wrong; the capture on screen stays.
TEST_F(ScopePage, OpenAndCompareNameTheFileAndTheLineTheyRefuse)
{
    Open();
    FillView();
    const QString good = dir.filePath("good.csv");
    ASSERT_TRUE(page->SaveCaptureFile(good, 1));
    const QByteArray bytes = testfiles::ReadAll(good);
    const qsizetype at = bytes.indexOf("Drive Config,");
    ASSERT_GT(at, 0);
    const QByteArray line = bytes.mid(at, bytes.indexOf('\n', at) - at);
    const qsizetype timeDivAt = bytes.indexOf("Time Div,");
    ASSERT_GT(timeDivAt, 0);
    const QByteArray timeDiv = bytes.mid(timeDivAt, bytes.indexOf('\n', timeDivAt) - timeDivAt);
    auto fields = [](int have) { return TrText(QStringLiteral("第%1行有%2个字段，应为%3个。")).arg(3).arg(have).arg(11); };
    auto badValue = [](int number, const char *text) {
        return TrText(QStringLiteral("第%1行的值“%2”无效。")).arg(number).arg(QString::fromLatin1(text));
    };
    const struct {
        const char *name;
        QByteArray from, to;
        QString why;
    } files[] = {
        {"long.csv", line, line + ",3", fields(12)},
        {"short.csv", line, line.left(line.lastIndexOf(',')), fields(10)},
        {"timediv0.csv", timeDiv, "Time Div,0", badValue(6, "0")},
        {"kind9.csv", "Capture Kind,1", "Capture Kind,9", badValue(2, "9")},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_NE(bytes.indexOf(f.from), -1) << f.name;
        ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(path, QByteArray(bytes).replace(f.from, f.to)));
        for (const int command : {int(CDlgScope::IDC_OPEN), int(CDlgScope::IDC_COMPARE)}) {
            SCOPED_TRACE(std::string(f.name) + (command == CDlgScope::IDC_OPEN ? ", open" : ", compare"));
            ui->ClearCalls();
            ui->PushFile(path);
            page->Docker()->ToolButtonById(command)->click();
            const auto boxes = Boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(path))) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].text.contains(f.why)) << boxes[0].text.toStdString();
            EXPECT_EQ(page->GetScopeView()->Channels().m_ch[0].m_nCount, 1000) << "the capture on screen stays";
            EXPECT_EQ(page->m_bHistoryCompare, 0);
        }
    }
}

// The link came up while the page was away: showing the page names the stored DI terminals
// from the drive, with no capture needed.
TEST_F(ScopePage, ShowingThePageNamesStoredTerminalsOnceTheLinkIsUp)
{
    DriveNamesTerminals();
    ASSERT_NO_FATAL_FAILURE(OpenOfflineWithDiOnCh3("Speed.cmd(r/min)"));
    ASSERT_EQ(settings->m_selDI.arrNames, (QStringList{"DI1:", "DI3:"}));

    auto nameReads = [&] {
        std::size_t n = 0;
        for (const auto &r : sim.Requests()) {
            n += IsIoFunctionRead(r.bytes);
        }
        return n;
    };
    sys.m_bConnected = TRUE;
    platform::SendMessage(page.get(), UM_PAGE_ACTIVATE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return settings->m_selDI.arrNames == QStringList{Fwd(1), Fwd(3)}; }));
    EXPECT_GT(nameReads(), 0u);
}

// Frames the drive never got onto the line (its counter skips them) are filled as before, and
// the panel tells how many: while the roll runs and after its stop; the next roll counts afresh.
TEST_F(ScopePage, FramesLostOnTheLineAreCountedAndShown)
{
    Open();
    PrepareRoll("FUNC_test1_2");
    sim.ClearFrameLog();
    QLabel *lost = panel->LostLabel();
    EXPECT_FALSE(lost->isVisible()) << "nothing to tell before a roll";
    Click();
    const CScopeChannels &ch = page->GetScopeView()->Channels();
    const int k = ScopeRollSamplesPerFrame(settings->m_nLayout);
    ASSERT_TRUE(PumpUntil([&] { return ch.m_ch[0].m_nCount >= 3 * k; }));
    EXPECT_TRUE(lost->isVisible());
    EXPECT_EQ(lost->text(), LoadLangNumber("IDS_ScopeFramesLost", 0));
    // Two frames in mid-stream never reach the line.
    SimDrive::RollFault drop;
    drop.kind = SimDrive::RollFaultKind::CounterGap;
    drop.count = 2;
    sim.InjectRollFault(drop);
    const int before = ch.m_ch[0].m_nCount;
    ASSERT_TRUE(PumpUntil([&] { return ch.m_ch[0].m_nCount >= before + 6 * k; }));
    EXPECT_TRUE(lost->isVisible());
    EXPECT_EQ(lost->text(), LoadLangNumber("IDS_ScopeFramesLost", 2)) << "told while the roll runs";
    EXPECT_EQ(panel->Core().LostFrames(), 2);
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy() && !sim.RecorderRolling(); }));
    EXPECT_TRUE(lost->isVisible());
    EXPECT_EQ(lost->text(), LoadLangNumber("IDS_ScopeFramesLost", 2)) << "and after the stop";
    // The drive logged them as never sent; in their place the value before them, held.
    const auto log = sim.FrameLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const SimDrive::FrameLogEntry &e) { return !e.sent; }), 2);
    int held = 0;
    for (int i = 1; i < ch.m_ch[0].m_nCount; ++i)
        held += ch.m_ch[0].At(i) == ch.m_ch[0].At(i - 1);
    EXPECT_EQ(held, 2 * k);

    // A clean roll after it counts from nothing.
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return panel->Core().CaptureState() == scopestate::State::RollRunning; }));
    EXPECT_EQ(lost->text(), LoadLangNumber("IDS_ScopeFramesLost", 0));
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy() && !sim.RecorderRolling(); }));

    // A roll whose first three frames never come: the run begins with the first frame that
    // came, whatever its number; nothing is told lost and no fill stands before the drive's
    // first sample, in the view or the recording.
    sim.InjectRollFault({SimDrive::RollFaultKind::Silence, 3, 0});
    sim.ClearFrameLog();
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return settings->m_bRollRunning && ch.m_ch[0].m_nCount >= 6 * k; }));
    EXPECT_EQ(lost->text(), LoadLangNumber("IDS_ScopeFramesLost", 0));
    ClickAlone();
    ASSERT_TRUE(PumpUntil([&] { return !panel->Capturing() && !panel->Core().Busy() && !sim.RecorderRolling(); }));
    EXPECT_EQ(panel->Core().LostFrames(), 0);
    const auto lateLog = sim.FrameLog();
    ASSERT_GT(lateLog.size(), 3u);
    EXPECT_EQ(ch.m_ch[0].At(0), static_cast<double>(lateLog[3].firstSample)) << "the drive's first sample first";
}
