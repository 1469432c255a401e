/*
 * Runs the oscilloscope side panel's sampling page. It builds its own controls, keeps the shared
 * CScopeSettings singleton in step with the channel, layout, time-division and DI/DO choices, and
 * drives captures through a CScopeControl core bound to the view's channels. User handlers pass
 * each channel choice through CheckChannelBits before it reaches the settings. StartSampling hands
 * a choice to the core with OnStartResult as its continuation, and capture progress, roll frames
 * and thread ends come back as messages handled in WindowProc. Background reads of the drive's
 * sample base and of the DI/DO terminal functions post their results back as registered messages,
 * each guarded by a pending flag so only one runs at a time. OnDestroy stores the choices and ends
 * the core before the threads and the final stop command.
 */
#include "Wnds/scope/DlgSocpeParam.h"
#include "Registers.h"

#include "AppFlags.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "Wnds/scope/ChBitDlg.h"
#include "Wnds/scope/DISelecDlg.h"
#include "Wnds/scope/DlgScopeChsel.h"
#include "Wnds/scope/NewScopeContiPathDlg.h"
#include "controls/ElidedComboBox.h"
#include "Wnds/scope/NewTrigerDlg.h"
#include "Wnds/scope/ScopeConfig.h"
#include "Wnds/scope/ScopeLink.h"
#include "Wnds/scope/ScopeThreads.h"
#include "Wnds/scope/VScope.h"
#include "Wnds/scope/WaveFile.h"
#include "controls/ColourPicker.h"
#include "controls/KVColorButton.h"
#include "controls/KVProcessIndicator.h"
#include "platform/Adjustable.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"
#include "platform/InputRules.h"
#include "platform/LanguageConf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Number of attempts for the base-frequency read and for the recorder command written on close;
// each loop also ends at the first success or once the drive is absent.
constexpr int kParamTries = 10;
// Override of the link-watch interval; LinkWatchMs reads it through Or with kLinkWatchMs as the
// fallback, and SetLinkWatchMs sets it.
platform::Adjustable<int> g_linkWatchMs;
const char *const kScopeParamLog = "Wnds\\scope\\DlgSocpeParam";

// One text per layout, added to the layout list in this order, so a layout's number is both its
// list position and its row in kLayoutChannels.
const char *const kLayoutTexts[kScopeLayoutCount] = {
    "CH1:16 CH2:16 CH3:16 CH4:16", "CH1:32 ------ CH3:16 CH4:16", "CH1:32 ------ CH3:32 ------",
    "CH1:16 ------ ------ ------", "CH1:32 ------ ------ ------"};
// Channels switched on by each layout.
constexpr bool kLayoutChannels[kScopeLayoutCount][4] = {
    {true, true, true, true}, {true, false, true, true}, {true, false, true, false},
    {true, false, false, false}, {true, false, false, false}};

// Ids whose enabled state RecordDisplayControls records; only those enabled at that moment are
// switched later by EnableDisplayControls.
constexpr int kDisplayControls[] = {1719, 1715, 1717, 1718, 1729, 1725, 1727, 1728, 1739,
                                    1735, 1737, 1738, 1749, 1745, 1747, 1748, 1765};
// kRollControls are recorded at a roll start and disabled for its length. kRollChecks are the
// channel ticks, recorded only when they are enabled and unticked, so a ticked channel keeps its
// check usable during a roll.
constexpr int kRollControls[] = {1763, 1713, 1723, 1733, 1769, 1743, 1770, 1753, 1756};
constexpr int kRollChecks[] = {1711, 1721, 1731, 1741};

// Gives the item data (the table name), not the shown text that may carry a "-32" or "-16" suffix.
// An index outside the list, such as -1 in an empty box, gives an empty string, which compares
// unequal to "NULL".
QString SourceNameOf(const QComboBox *box, int index)
{
    return index >= 0 && index < box->count() ? box->itemData(index).toString() : QString();
}

// The settings singleton shared with the view, the core and the file code; every write here is
// seen by them.
CScopeSettings &ScopeSettings()
{
    return *CScopeSettings::GetInstance();
}

// Registered on first use and kept in a function-local static; the base-read worker posts it back
// to the GUI thread with success in wParam and the frequency in lParam.
UINT BaseMessage()
{
    static const UINT msg = platform::RegisterWindowMessage(QStringLiteral("KORVANE_SCOPE_PANEL_BASE"));
    return msg;
}

// The function names of the DI and DO terminals as read; an empty list: not read.
struct IoFunctionNames {
    // Index 0 holds the DI names and index 1 the DO names, the order WindowProc uses when it hands
    // them to OnIoNamesRead.
    QStringList names[2];
    unsigned language = 0;  // the language the names were read in
};

// Posted by the queued name read with an IoFunctionNames payload, which WindowProc takes with
// Payload.
UINT IoNamesMessage()
{
    static const UINT msg = platform::RegisterWindowMessage(QStringLiteral("KORVANE_SCOPE_PANEL_IO_NAMES"));
    return msg;
}

// Maps channel number 1 to 4 onto its persisted tick flag. It returns null for any other number or
// when there are no app flags, so every caller tests it before writing.
BOOL *CheckFlag(int k)
{
    CAppFlags *flags = GetAppFlags();
    if (!flags)
        return nullptr;
    switch (k) {
    case 1: return &flags->m_bScopeCheckCh1;
    case 2: return &flags->m_bScopeCheckCh2;
    case 3: return &flags->m_bScopeCheckCh3;
    case 4: return &flags->m_bScopeCheckCh4;
    default: return nullptr;
    }
}

}

// ---- construction -----------------------------------------------------------------------

CDlgSocpeParam::CDlgSocpeParam(QWidget *pParent)
    : CDialogExMid(IDD, pParent), m_worker(this, "sampling panel")
{
    m_strLangSection = QStringLiteral("CDlgSocpeParam");
    CScopeSettings &s = ScopeSettings();
    // Until the drive's base is read, the settings assume 0.125 ms per sample (1000 / 0.125 = 8000
    // samples a second) and 100 points per division. The period count comes from the stored cycle
    // count, and no captured data exists yet.
    s.m_dBasePeriodMs = 0.125;
    s.m_nPointsPerDiv = 100;
    s.m_nPeriodCount = s.m_nCycleCount;
    s.m_bHasData = 0;
    // RunDialog calls through this function object and gives IDCANCEL when it is empty, so every
    // dialog the panel opens passes one replaceable point.
    m_fnRunDialog = [](CDialogExMid &dlg) { return dlg.DoModal(); };
    // The language the DI/DO names are made in; TranslateControls compares against it to know when
    // the names must be made again.
    m_nBitNamesLanguage = CLanguageConf::GetTheOne()->Get();
    // Deferred roll repaint scheduled by InvalidateRollView; when it fires it restarts the paint
    // clock before it redraws, so the next frame measures from this paint.
    m_rollPaintDue.setSingleShot(true);
    QObject::connect(&m_rollPaintDue, &QTimer::timeout, this, [this] {
        m_rollPainted.restart();
        InvalidateView();
    });
    // The controls exist from construction, before OnInitDialog fills and wires them.
    BuildControls();
}

int CDlgSocpeParam::LinkWatchMs()
{
    return g_linkWatchMs.Or(kLinkWatchMs);
}

void CDlgSocpeParam::SetLinkWatchMs(int ms)
{
    g_linkWatchMs.Set(ms);
}

CDlgSocpeParam::~CDlgSocpeParam()
{
    // The core goes first, then the panel's own worker, which runs the base read, is stopped.
    m_pCore.reset();
    m_worker.Stop();
}

QWidget *CDlgSocpeParam::Ctrl(int id) const
{
    // Finds a child by control id; const_cast only because FindCtrl takes a non-const parent.
    return platform::FindCtrl(const_cast<CDlgSocpeParam *>(this), id);
}

void CDlgSocpeParam::BuildControls()
{
    // All geometry is in dialog units turned into pixels by MapDialogRect; place sets an id only
    // when it is not zero.
    resize(MapDialogRect(QRect(0, 0, 190, 380)).size());
    auto place = [this](QWidget *w, int id, const QRect &dlu) {
        if (id)
            platform::SetCtrlId(w, id);
        w->setGeometry(MapDialogRect(dlu));
        return w;
    };
    auto label = [&](const char *text, int id, const QRect &dlu) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        place(l, id, dlu);
        return l;
    };
    auto button = [&](const char *text, int id, const QRect &dlu) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        place(b, id, dlu);
        return b;
    };
    place(new QGroupBox(QStringLiteral("采样模式"), this), IDC_MODE_GROUP, QRect(3, 2, 184, 84));
    label("周期", IDC_PERIOD_LABEL, QRect(8, 15, 27, 10));
    m_edtPeriod = new QLineEdit(this);
    place(m_edtPeriod, IDC_PERIOD, QRect(36, 13, 32, 14));
    m_lblBase = label("×62.5us", IDC_BASE_LABEL, QRect(70, 15, 60, 10));
    label("时间分度", IDC_TIMEDIV_LABEL, QRect(8, 33, 34, 10));
    // Its longer values (and the channels' scales below) need more than the panel's width
    // offers: they show cut with "..." and whole in their tool tip.
    m_cmbTimeDiv = new CElidedComboBox(this);
    place(m_cmbTimeDiv, IDC_TIMEDIV, QRect(44, 31, 56, 14));
    label("ms/div", IDC_TIMEDIV_UNIT, QRect(102, 33, 30, 10));
    m_rdoSingle = new QRadioButton(QStringLiteral("单次"), this);
    place(m_rdoSingle, IDC_SINGLE, QRect(8, 50, 40, 10));
    m_rdoRoll = new QRadioButton(QStringLiteral("滚动"), this);
    place(m_rdoRoll, IDC_ROLL, QRect(50, 50, 40, 10));
    m_lblLost = label("", IDC_LOST_LABEL, QRect(92, 50, 42, 10));
    m_lblLost->hide();
    button("触发条件", IDC_TRIGGER, QRect(8, 66, 38, 14));
    button("数据设定", IDC_DATA_CHOICE, QRect(49, 66, 38, 14));
    button("缓存路径", IDC_SAVE_PATH, QRect(90, 66, 38, 14));
    m_pIndicator = new CKVProcessIndicator(this);
    place(m_pIndicator, IDC_INDICATOR, QRect(134, 12, 48, 50));
    // Start and stop in one place: the second click of a hurried double-click would undo the first.
    platform::MarkOneClick(m_pIndicator);

    place(new QGroupBox(QStringLiteral("显示设置"), this), IDC_DISPLAY_GROUP, QRect(3, 88, 184, 290));
    m_cmbLayout = new QComboBox(this);
    place(m_cmbLayout, IDC_LAYOUT, QRect(8, 99, 174, 14));
    // Channel frames are stacked 58 units apart from y = 116: channel 1 at 116, channel 3 at 232,
    // channel 4 at 290.
    for (int k = 1; k <= 4; ++k) {
        const int y = 116 + (k - 1) * 58;
        place(new QGroupBox(this), ChId(IDC_CH_GROUP, k), QRect(6, y, 178, 56));
        m_chk[k - 1] = new QCheckBox(QStringLiteral("CH%1").arg(k), this);
        place(m_chk[k - 1], ChId(IDC_CH_CHECK, k), QRect(10, y + 9, 30, 10));
        label("源", ChId(IDC_CH_SRC_LABEL, k), QRect(42, y + 9, 14, 10));
        // As wide as the channel's frame allows; a source name longer still shows cut with
        // "..." and whole in its tool tip.
        m_cmbSource[k - 1] = new CElidedComboBox(this);
        place(m_cmbSource[k - 1], ChId(IDC_CH_SOURCE, k), QRect(57, y + 7, 125, 14));
        m_btnColour[k - 1] = new CKVColorButton(this);
        place(m_btnColour[k - 1], ChId(IDC_CH_COLOUR, k), QRect(10, y + 24, 30, 14));
        m_cmbScale[k - 1] = new CElidedComboBox(this);
        place(m_cmbScale[k - 1], ChId(IDC_CH_SCALE, k), QRect(42, y + 24, 60, 14));
        label("/div", ChId(IDC_CH_SCALE_UNIT, k), QRect(104, y + 26, 16, 10));
        auto *up = new QPushButton(this);
        up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
        place(up, ChId(IDC_CH_UP, k), QRect(122, y + 24, 14, 14));
        auto *down = new QPushButton(this);
        down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
        place(down, ChId(IDC_CH_DOWN, k), QRect(138, y + 24, 14, 14));
        button("Auto", ChId(IDC_CH_AUTO, k), QRect(154, y + 24, 26, 14));
        for (QWidget *w : {static_cast<QWidget *>(up), static_cast<QWidget *>(down)})
            w->setCursor(Qt::PointingHandCursor);

        // Each lambda captures its channel number k (1 to 4), which the handlers take as their
        // channel.
        connect(m_chk[k - 1], &QCheckBox::clicked, this, [this, k] { OnClickedChannelCheck(k); });
        connect(m_cmbSource[k - 1], qOverload<int>(&QComboBox::activated), this, [this, k] { OnSelchangeSource(k); });
        connect(m_cmbScale[k - 1], qOverload<int>(&QComboBox::activated), this, [this, k] { OnSelchangeScale(k); });
        connect(up, &QPushButton::clicked, this, [this, k] { OnClickedShift(k, true); });
        connect(down, &QPushButton::clicked, this, [this, k] { OnClickedShift(k, false); });
        // The Auto button is found again by id because the button helper's result was not kept.
        connect(qobject_cast<QPushButton *>(Ctrl(ChId(IDC_CH_AUTO, k))), &QPushButton::clicked, this,
                [this, k] { OnClickedAuto(k); });
    }
    // DI sits in channel 3's frame and DO in channel 4's (116 + 116 + 41 = 273 and 116 + 174 + 41
    // = 331), the only channels whose lists offer DI or DO.
    m_btnDi = button("DI", IDC_DI, QRect(10, 116 + 2 * 58 + 41, 34, 12));
    m_btnDo = button("DO", IDC_DO, QRect(10, 116 + 3 * 58 + 41, 34, 12));
    label("背景颜色", IDC_BACK_LABEL, QRect(10, 352, 50, 10));
    m_pBack = new CColourPicker(this);
    place(m_pBack, IDC_BACK, QRect(62, 350, 40, 14));

    connect(m_edtPeriod, &QLineEdit::editingFinished, this, [this] { OnKillfocusPeriod(); });
    connect(m_cmbTimeDiv, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeTimeDiv(); });
    connect(m_cmbLayout, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeChannelWidth(); });
    connect(m_rdoSingle, &QRadioButton::clicked, this, [this] { OnClickedSingle(); });
    connect(m_rdoRoll, &QRadioButton::clicked, this, [this] { OnClickedRoll(); });
    connect(qobject_cast<QPushButton *>(Ctrl(IDC_TRIGGER)), &QPushButton::clicked, this, [this] { OnClickedTrigger(); });
    connect(qobject_cast<QPushButton *>(Ctrl(IDC_DATA_CHOICE)), &QPushButton::clicked, this,
            [this] { OnClickedDataChoice(); });
    connect(qobject_cast<QPushButton *>(Ctrl(IDC_SAVE_PATH)), &QPushButton::clicked, this,
            [this] { OnClickedSavePath(); });
    connect(m_btnDi, &QPushButton::clicked, this, [this] { OnClickedDi(); });
    connect(m_btnDo, &QPushButton::clicked, this, [this] { OnClickedDo(); });

    // Texts that are data, not captions.
    for (int id : {static_cast<int>(IDC_BASE_LABEL), static_cast<int>(IDC_LOST_LABEL),
                   static_cast<int>(IDC_TIMEDIV), static_cast<int>(IDC_LAYOUT),
                   static_cast<int>(IDC_DI), static_cast<int>(IDC_DO)})
        m_setNoTranslateIds.insert(static_cast<UINT>(id));
    // The source and scale lists of every channel are left out of translation too;
    // TranslateControls renames the source entries itself.
    for (int k = 1; k <= 4; ++k) {
        m_setNoTranslateIds.insert(static_cast<UINT>(ChId(IDC_CH_SOURCE, k)));
        m_setNoTranslateIds.insert(static_cast<UINT>(ChId(IDC_CH_SCALE, k)));
    }
}

// ---- docker, page and view -----------------------------------------------------------------

CScopePanelDocker *CDlgSocpeParam::Docker() const
{
    // A docker set on the panel wins; otherwise the parent is used when it is a docker, else null.
    // Page and View pass the null on, and every caller tests it.
    if (m_pDocker)
        return m_pDocker;
    return dynamic_cast<CScopePanelDocker *>(parentWidget());
}

CScopePanelPage *CDlgSocpeParam::Page() const
{
    CScopePanelDocker *d = Docker();
    return d ? d->GetPage() : nullptr;
}

CVScope *CDlgSocpeParam::View() const
{
    CScopePanelPage *p = Page();
    return p ? p->GetScopeView() : nullptr;
}

void CDlgSocpeParam::InvalidateView()
{
    if (CVScope *v = View())
        v->update();
}

void CDlgSocpeParam::InvalidateRollView()
{
    // The fastest roll brings some 75 frames a second, more than a screen shows: a full redraw
    // for each would cost the GUI thread twice what the eye can see. The newest frames are
    // drawn at about a screen's pace instead, none later than one period.
    if (m_rollPainted.isValid() && m_rollPainted.elapsed() < kRollPaintMs) {
        // Only one deferred repaint is pending at a time, and its delay is what is left of the
        // period. For example, a frame 10 ms after the last paint waits kRollPaintMs minus 10 ms,
        // and further frames meanwhile add nothing.
        if (!m_rollPaintDue.isActive())
            m_rollPaintDue.start(static_cast<int>(kRollPaintMs - m_rollPainted.elapsed()));
        return;
    }
    // A repaint done now makes any pending one redundant.
    m_rollPaintDue.stop();
    m_rollPainted.restart();
    InvalidateView();
}

CScopeControl &CDlgSocpeParam::Core()
{
    CVScope *view = View();
    // The core works on the view's channels, or on the panel's own set when there is no view.
    CScopeChannels *channels = view ? &view->Channels() : &m_ownChannels;
    // The core is made on first use and rebuilt when the channel set has changed. A busy core
    // keeps its old channels until it is free, so a running capture never loses the set it writes
    // to.
    if (!m_pCore || (channels != m_pCoreChannels && !m_pCore->Busy())) {
        // The old core is destroyed before the new one is made, so two never exist at once.
        m_pCore.reset();
        m_pCore = std::make_unique<CScopeControl>(*channels, ScopeSettings());
        m_pCoreChannels = channels;
    }
    return *m_pCore;
}

CChannel *CDlgSocpeParam::GetViewChannel(int nChannel) const
{
    CVScope *v = View();
    // Takes a 0-based trace index, as TraceOfChannel gives; null without a view or outside 0 to 3.
    if (!v || nChannel < 0 || nChannel > 3)
        return nullptr;
    return &v->Channels().m_ch[nChannel];
}

int CDlgSocpeParam::TraceOfChannel(int k) const
{
    // m_nSlotChannel[s] names the channel (1 to 4) that slot s carries. The 0-based trace of the
    // first slot holding k is returned, for example trace 0 when slot 1 carries channel 3. A
    // channel in no slot falls back to k - 1.
    for (int s = 1; s <= 4; ++s)
        if (m_nSlotChannel[s] == k)
            return s - 1;
    return k - 1;
}

QCheckBox *CDlgSocpeParam::Check(int k) const
{
    // These accessors take channel numbers 1 to 4 and give null outside them.
    return k >= 1 && k <= 4 ? m_chk[k - 1] : nullptr;
}

QComboBox *CDlgSocpeParam::Source(int k) const
{
    return k >= 1 && k <= 4 ? m_cmbSource[k - 1] : nullptr;
}

QComboBox *CDlgSocpeParam::Scale(int k) const
{
    return k >= 1 && k <= 4 ? m_cmbScale[k - 1] : nullptr;
}

CKVColorButton *CDlgSocpeParam::ColourButton(int k) const
{
    return k >= 1 && k <= 4 ? m_btnColour[k - 1] : nullptr;
}

int CDlgSocpeParam::RunDialog(CDialogExMid &dlg)
{
    return m_fnRunDialog ? m_fnRunDialog(dlg) : IDCANCEL;
}

ScopeMode CDlgSocpeParam::Mode() const
{
    // With neither radio checked the mode is None, which StartSampling refuses to start.
    if (m_rdoSingle->isChecked())
        return ScopeMode::SingleShot;
    if (m_rdoRoll->isChecked())
        return ScopeMode::Roll;
    return ScopeMode::None;
}

// ---- initialisation ------------------------------------------------------------------------

bool CDlgSocpeParam::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    CScopeSettings &s = ScopeSettings();
    KLOG(kScopeParamLog) << "OnInitDialog";
    for (int k = 1; k <= 4; ++k) {
        // Every colour button starts at the automatic colour; the stored colours from the ini
        // replace it a few steps on.
        m_btnColour[k - 1]->EnableAutomaticButton(TrText(QStringLiteral("自动")), 0);
        m_btnColour[k - 1]->SetColor(kAutomaticColor);
    }
    m_pIndicator->SetLabel(TrText(QStringLiteral("开始")));
    KLOG(kScopeParamLog) << "OnInitDialog";
    ReadBitSelections(s);
    {
        const CSysParam *sys = GetSysParam();
        // The link's state now is the baseline, so WatchLink reads the base again only on a later
        // rise.
        m_bLinkWasUp = sys && sys->m_bConnected;
    }
    // Reads nothing when the link is down; the link watch then reads once the link comes up.
    ReadSampleBase();
    // The page is made before the link is up: the drive's base is read once it is (and
    // again for every new link, which may be another drive).
    m_linkWatch = new QTimer(this);
    connect(m_linkWatch, &QTimer::timeout, this, [this] { WatchLink(); });
    m_linkWatch->start(LinkWatchMs());
    KLOG(kScopeParamLog) << "OnInitDialog";
    ScopePanelIniValues ini;
    ReadScopeIni(s, ini);
    // Kept before CheckChannelBits, which overwrites the settings' layout with the one its check
    // derives.
    const int storedLayout = s.m_nLayout;
    for (int i = 0; i < 4; ++i) {
        m_clrChannel[i] = ini.clrChannel[i];
        m_btnColour[i]->SetColor(m_clrChannel[i]);
    }
    m_clrBack = ini.clrBack;
    m_pBack->SetColour(m_clrBack);
    if (CVScope *v = View())
        v->m_clrBack = s.m_clrBack;
    m_nPeriodCount = ini.nCycleCount;
    m_edtPeriod->setText(QString::number(m_nPeriodCount));
    KLOG(kScopeParamLog) << "OnInitDialog";
    if (CSysParam *sys = GetSysParam()) {
        const CDataAxisParameter *axis = sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID);
        // The core's capture lists come from the current device's active axis, or from an empty
        // list when there is none.
        Core().BuildCaptureParamLists(axis ? axis->m_arrParameter : QList<CDBDataParameter>());
    }
    FillSourceLists();
    m_cmbLayout->clear();
    for (const char *t : kLayoutTexts)
        m_cmbLayout->addItem(QString::fromLatin1(t));
    // A stored layout outside the table falls back to the first.
    m_cmbLayout->setCurrentIndex(s.m_nLayout >= 0 && s.m_nLayout < kScopeLayoutCount ? s.m_nLayout : 0);
    KLOG(kScopeParamLog) << "OnInitDialog";
    s.m_nPeriodCount = static_cast<int>(m_nPeriodCount);
    // The time-division list is built from the ini's period count and the current base period.
    FillTimeDivList(m_nPeriodCount);
    FillScaleLists();
    // Recording must come before the disable: RecordDisplayControls keeps only the controls
    // enabled now, and EnableDisplayControls(true) later enables exactly those.
    RecordDisplayControls();
    EnableDisplayControls(false);
    KLOG(kScopeParamLog) << "OnInitDialog";
    const CAppFlags *flags = GetAppFlags();
    const bool once = flags && flags->m_bScopeIsOnce;
    // Without app flags the panel opens in roll mode.
    m_rdoSingle->setChecked(once);
    m_rdoRoll->setChecked(!once);
    for (int k = 1; k <= 4; ++k) {
        const BOOL *f = CheckFlag(k);
        m_chk[k - 1]->setChecked(f && *f);
    }
    // Stored ticks that no longer fit (a table changed under them) are dropped from the last
    // channel down, quietly: opening the page is no choice of the user's to refuse.
    for (int k = 4; k >= 1 && !ChannelsWithinBudget(); --k) {
        if (!m_chk[k - 1]->isChecked())
            continue;
        m_chk[k - 1]->setChecked(false);
        if (BOOL *f = CheckFlag(k))
            *f = FALSE;
    }
    // Assigns the slots and the layout from the ticks that remain.
    CheckChannelBits();
    // The one layout the bit check never gives, CH1 alone at 16 bits with four times the
    // samples, comes back as chosen in the list while the ticked channels still fit it.
    if (storedLayout == 3 && s.m_nLayout == 0) {
        const scopepanel::ChannelBits bits = CurrentChannelBits();
        if (bits.total == 16 && bits.width[1] == 16 && m_chk[0]->isChecked()) {
            // The blocker keeps this programmatic choice from running the layout handler, which
            // would re-enable channel groups and clear the trigger words.
            const QSignalBlocker block(m_cmbLayout);
            m_cmbLayout->setCurrentIndex(3);
            s.m_nLayout = 3;
        }
    }
    KLOG(kScopeParamLog) << "OnInitDialog";
    struct Tip {
        int id;
        const char *text;
    };
    // Tool tips go through TrText, so they follow the current language.
    const Tip tips[] = {{IDC_TRIGGER, "触发条件"}, {IDC_DATA_CHOICE, "数据设定"}, {IDC_INDICATOR, "示波器开始按钮"}};
    for (const Tip &t : tips)
        Ctrl(t.id)->setToolTip(TrText(QString::fromUtf8(t.text)));
    for (int k = 1; k <= 4; ++k) {
        Ctrl(ChId(IDC_CH_CHECK, k))->setToolTip(TrText(QStringLiteral("显示通道波形")));
        Ctrl(ChId(IDC_CH_SOURCE, k))->setToolTip(TrText(QStringLiteral("选择监控数据")));
        Ctrl(ChId(IDC_CH_SCALE, k))->setToolTip(TrText(QStringLiteral("选择缩放比例")));
        Ctrl(ChId(IDC_CH_UP, k))->setToolTip(TrText(QStringLiteral("波形上移")));
        Ctrl(ChId(IDC_CH_DOWN, k))->setToolTip(TrText(QStringLiteral("波形下移")));
        Ctrl(ChId(IDC_CH_AUTO, k))->setToolTip(TrText(QStringLiteral("波形自动缩放")));
        Ctrl(ChId(IDC_CH_COLOUR, k))->setToolTip(TrText(QStringLiteral("波形颜色选择")));
    }
    KLOG(kScopeParamLog) << "OnInitDialog";
    return true;
}

void CDlgSocpeParam::ReadSampleBase()
{
    CSysParam *sys = GetSysParam();
    // Nothing starts without a link or while a read is pending; the flag is cleared when
    // BaseMessage arrives, success or not.
    if (!sys || !sys->m_bConnected || m_bBasePending)
        return;
    m_bBasePending = true;
    const platform::WindowRef self(this);
    const UINT done = BaseMessage();
    // The job captures the settings pointer and a window reference, not the panel, and hands its
    // result back only by posting a message.
    m_worker.Start([sys, self, done](const std::atomic<bool> &stop) {
        int f = 0;
        bool ok = false;
        // Up to kParamTries blocking reads, ending early on success, on a stop request or when the
        // drive is absent.
        for (int i = 0; i < kParamTries && !ok && !stop && !sys->IsDriveAbsent(); ++i)
            ok = sys->ReadReg(reg::kRecorderFrequency, &f, CSysParam::LinkWait::Block);
        // wParam is 1 only on success; the frequency travels in the low 16 bits of lParam, and a
        // failure posts 0 so OnBaseRead is skipped.
        platform::PostMessage(self, done, ok ? 1 : 0, static_cast<LPARAM>(f & 0xFFFF));
    });
}

void CDlgSocpeParam::WatchLink()
{
    const CSysParam *sys = GetSysParam();
    const bool up = sys && sys->m_bConnected;
    // True only on the transition from down to up, so a link that stays up is not read again on
    // every tick.
    const bool cameUp = up && !m_bLinkWasUp;
    m_bLinkWasUp = up;
    // A capture owns the line; its start reads the base itself.
    if (cameUp && !Capturing())
        ReadSampleBase();
}

void CDlgSocpeParam::OnBaseRead(unsigned f)
{
    // A frequency with no label is ignored, and the settings keep the previous base.
    if (scopepanel::BasePeriodLabel(f).isEmpty())
        return;
    CScopeSettings &s = ScopeSettings();
    // For example, f = 8000 gives 1000 / 8000 = 0.125 ms per sample.
    s.m_dBasePeriodMs = 1000.0 / f;
    ShowSampleBase();
    // The list is rebuilt only while there is no captured data and no capture runs: once data
    // exists, RebuildTimeDivList builds it from the captured points instead.
    if (!s.m_bHasData && !s.m_bRollRunning && !s.m_bSingleRunning)
        FillTimeDivList(m_nPeriodCount);
}

void CDlgSocpeParam::ShowSampleBase()
{
    const double ms = ScopeSettings().m_dBasePeriodMs;
    // The negated test also rejects NaN, not only zero and negative values.
    if (!(ms > 0))
        return;
    // Turns the period back into a frequency, for example 0.125 ms gives 8000.
    const QString text = scopepanel::BasePeriodLabel(static_cast<unsigned>(std::lround(1000.0 / ms)));
    if (!text.isEmpty())
        m_lblBase->setText(text);
}

// Gives (shown text, table name) pairs, with a channel's bit width appended to its text, for
// example "-32". Channels 1 and 2 leave out DI and DO, channel 3 leaves out DO and channel 4
// leaves out DI. Only 3 and 4 get the bit sources, after the channel entries.
std::vector<std::pair<QString, QString>> CDlgSocpeParam::SourceEntries(int k)
{
    const CScopeSettings &s = ScopeSettings();
    auto textOf = [](const CChannelInfo &c) {
        if (c.nBits == 32)
            return c.strName + QStringLiteral("-32");
        if (c.nBits == 16)
            return c.strName + QStringLiteral("-16");
        return c.strName;
    };
    std::vector<std::pair<QString, QString>> entries;
    for (const CChannelInfo &c : s.m_arrChannelInfo) {
        const bool di = c.strName == QLatin1String("DI");
        const bool dout = c.strName == QLatin1String("DO");
        if ((k <= 2 && (di || dout)) || (k == 3 && dout) || (k == 4 && di))
            continue;
        entries.emplace_back(textOf(c), c.strName);
    }
    if (k >= 3)
        for (const CHBit &b : s.m_arrChBit)
            entries.emplace_back(b.strName, b.strName);
    return entries;
}

bool CDlgSocpeParam::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    m_pIndicator->SetLabel(TrText(IndicatorRunning() ? QStringLiteral("采样") : QStringLiteral("开始")));
    for (int k = 1; k <= 4; ++k)
        m_btnColour[k - 1]->EnableAutomaticButton(TrText(QStringLiteral("自动")), 0);
    // A list with no entries has not been filled yet.
    if (m_cmbSource[0]->count() == 0)
        return ok;  // not filled yet: the first fill reads the tables of the language
    // The channel and bit tables of the chosen language list the same sources in the same
    // order: each entry takes its new name, the choices stay.
    CScopeSettings &s = ScopeSettings();
    ReadChannelTable(s);
    ReadBitTable(s);
    for (int k = 1; k <= 4; ++k) {
        QComboBox *box = m_cmbSource[k - 1];
        const std::vector<std::pair<QString, QString>> entries = SourceEntries(k);
        const QSignalBlocker block(box);
        // Entries are matched by position; if the counts differ, entries beyond the shorter side
        // keep their old text.
        for (int i = 0; i < box->count() && i < int(entries.size()); ++i) {
            box->setItemText(i, entries[std::size_t(i)].first);
            box->setItemData(i, entries[std::size_t(i)].second);
        }
    }
    // The DI/DO strips' names are texts of the language they were made in. A capture under way
    // keeps its strips as they are; the next start names them again.
    const unsigned language = CLanguageConf::GetTheOne()->Get();
    if (language != m_nBitNamesLanguage) {
        m_nBitNamesLanguage = language;
        // Both DI and DO names count as not read from the drive, so RefreshIoNames reads them
        // again in the new language.
        m_bIoNamesFromDrive[0] = m_bIoNamesFromDrive[1] = false;
        if (!Capturing()) {
            RestoreBitSelection(false);
            RestoreBitSelection(true);
            RefreshIoNames();
        }
    }
    return ok;
}

void CDlgSocpeParam::FillSourceLists()
{
    CScopeSettings &s = ScopeSettings();
    ReadChannelTable(s);
    ReadBitTable(s);
    for (int k = 1; k <= 4; ++k) {
        QComboBox *box = m_cmbSource[k - 1];
        // The blocker keeps clearing and refilling from running any source handler.
        const QSignalBlocker block(box);
        box->clear();
        for (const auto &[text, name] : SourceEntries(k))
            box->addItem(text, name);
    }
    // For lists 1 and 2 a stored -1 becomes 0; a stored index past the entries leaves the list
    // with no selection.
    for (int k = 1; k <= 2; ++k)
        m_cmbSource[k - 1]->setCurrentIndex(std::max(s.m_nChSel[k - 1], 0) < m_cmbSource[k - 1]->count()
                                                ? std::max(s.m_nChSel[k - 1], 0)
                                                : -1);
    // Lists 3 and 4 come back as stored too: their first entry is a value source, which
    // would change the layout (or break the budget) behind the user's back.
    for (int k = 3; k <= 4; ++k) {
        const int n = m_cmbSource[k - 1]->count();
        const int stored = s.m_nChSel[k - 1];
        // For lists 3 and 4 a valid stored index is kept, else the first entry, else no selection
        // when the list is empty.
        m_cmbSource[k - 1]->setCurrentIndex(stored >= 0 && stored < n ? stored : n > 0 ? 0 : -1);
    }
    for (int k = 1; k <= 4; ++k)
        m_nAcceptedSource[k - 1] = m_cmbSource[k - 1]->currentIndex();
    // A stored choice is no change of the user's: it opens no dialog (at start-up there is not
    // even a drive to name the terminals).
    for (int k = 3; k <= 4; ++k) {
        ApplyBitSourceState(k);
        RestoreBitSelection(k == 4);
    }
    // Starts a drive read of the terminal functions for a restored DI or DO, when the link is up
    // and no capture runs.
    RefreshIoNames();
}

void CDlgSocpeParam::FillTimeDivList(unsigned n)
{
    CScopeSettings &s = ScopeSettings();
    const QSignalBlocker block(m_cmbTimeDiv);
    m_cmbTimeDiv->clear();
    const QStringList entries = scopepanel::TimeDivEntries(s.m_dBasePeriodMs, n);
    m_cmbTimeDiv->addItems(entries);
    const int sel = scopepanel::TimeDivSelection(entries, s.m_dBasePeriodMs, n, s.m_nPointsPerDiv);
    m_cmbTimeDiv->setCurrentIndex(sel);
    // The chosen division's text is kept in the settings as the current division.
    s.m_strTimePerDiv = m_cmbTimeDiv->currentText();
}

void CDlgSocpeParam::FillScaleLists()
{
    for (QComboBox *box : m_cmbScale) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(scopepanel::ScaleEntries());
        box->setCurrentIndex(scopepanel::kDefaultScaleEntry);
    }
}

void CDlgSocpeParam::RebuildTimeDivList(const QString &strCurrent)
{
    // Used once data exists: entries come from the captured point count and time per point, with
    // the whole-record entry first.
    CVScope *v = View();
    const CScopeChannels &ch = v ? v->Channels() : m_ownChannels;
    const int n = ch.PointCount();
    const QString whole = LoadLangString("IDS_NewScopeView_98");
    const QSignalBlocker block(m_cmbTimeDiv);
    m_cmbTimeDiv->clear();
    m_cmbTimeDiv->addItems(scopepanel::CaptureTimeDivEntries(n, ch.m_dTimePerPoint, whole));
    // The whole-record choice selects index 0 and shows every point.
    if (scopepanel::IsWholeRecord(strCurrent, whole)) {
        m_cmbTimeDiv->setCurrentIndex(0);
        if (v)
            v->SetXWindow(0, n);
        return;
    }
    const double ms = strCurrent.trimmed().toDouble();
    // The previous division is matched at four decimals, for example "0.5" becomes "0.5000". It is
    // appended when the new list lacks it, so the user's division survives the rebuild.
    const QString text = QString::number(ms, 'f', 4);
    int index = m_cmbTimeDiv->findText(text);
    if (index < 0) {
        m_cmbTimeDiv->addItem(text);
        index = m_cmbTimeDiv->count() - 1;
    }
    m_cmbTimeDiv->setCurrentIndex(index);
    // The samples per division go to the settings, the view's window and the page's scroll range
    // together.
    const int per = scopepanel::SamplesPerDivision(ms, ch.m_dTimePerPoint);
    ScopeSettings().m_nPointsPerDiv = per;
    if (v)
        v->SetXWindowByDivision(per);
    if (CScopePanelPage *p = Page())
        p->UpdateScrollRange(per);
}

void CDlgSocpeParam::SelectScaleForTrace(QComboBox *list, const CChannel &trace)
{
    if (!list)
        return;
    const int i = scopepanel::FindScaleEntry(
        [list] {
            QStringList l;
            for (int j = 0; j < list->count(); ++j)
                l << list->itemText(j);
            return l;
        }(),
        (trace.m_dMax - trace.m_dMin) / 10.0);
    // A range no entry gives (a hand-edited file) leaves the box empty rather than showing a
    // scale that is not the one drawn.
    const QSignalBlocker block(list);
    list->setCurrentIndex(i);
}

// ---- control lists -------------------------------------------------------------------------

void CDlgSocpeParam::SetDisplayEnabled(int id, bool on)
{
    // An id with no control is skipped.
    if (QWidget *w = Ctrl(id))
        w->setEnabled(on);
}

void CDlgSocpeParam::RecordDisplayControls()
{
    auto &list = ScopeSettings().m_arrDisplayCtrl;
    // The list is rebuilt each time and holds only the display controls enabled at this moment.
    list.clear();
    for (int id : kDisplayControls)
        if (QWidget *w = Ctrl(id); w && w->isEnabled())
            list.push_back(static_cast<WORD>(id));
}

void CDlgSocpeParam::EnableDisplayControls(bool bEnable)
{
    for (WORD id : ScopeSettings().m_arrDisplayCtrl)
        SetDisplayEnabled(id, bEnable);
}

void CDlgSocpeParam::RecordRollControls()
{
    auto &list = ScopeSettings().m_arrCtrlRoll;
    list.clear();
    // Enabled roll controls are recorded, then only the enabled channel checks that are not
    // ticked.
    for (int id : kRollControls)
        if (QWidget *w = Ctrl(id); w && w->isEnabled())
            list.push_back(static_cast<WORD>(id));
    for (int id : kRollChecks) {
        auto *box = qobject_cast<QCheckBox *>(Ctrl(id));
        if (box && box->isEnabled() && !box->isChecked())
            list.push_back(static_cast<WORD>(id));
    }
}

void CDlgSocpeParam::EnableSingleControls(bool bEnable)
{
    for (WORD id : ScopeSettings().m_arrCtrlSingle)
        SetDisplayEnabled(id, bEnable);
}

void CDlgSocpeParam::EnableRollControls(bool bEnable)
{
    // Switches exactly the controls recorded at the last roll start, nothing more.
    for (WORD id : ScopeSettings().m_arrCtrlRoll)
        SetDisplayEnabled(id, bEnable);
}

void CDlgSocpeParam::EnableChannelGroup(int k, bool on)
{
    // Channel 1 is never switched off here; only SwitchChannelOff can do that.
    SetChannelGroup(k, on || k == 1);
}

void CDlgSocpeParam::SwitchChannelOff(int k)
{
    SetChannelGroup(k, false);
}

void CDlgSocpeParam::SetChannelGroup(int k, bool on)
{
    // Scale, shift and Auto controls, the tick, the trace's visibility and the persisted flag
    // change together, so they never disagree.
    for (int base : {IDC_CH_SCALE, IDC_CH_UP, IDC_CH_DOWN, IDC_CH_AUTO})
        SetDisplayEnabled(ChId(base, k), on);
    m_chk[k - 1]->setChecked(on);
    if (CChannel *c = GetViewChannel(TraceOfChannel(k)))
        c->m_bVisible = on ? 1 : 0;
    if (BOOL *f = CheckFlag(k))
        *f = on ? TRUE : FALSE;
}

void CDlgSocpeParam::EnableChannelExtras(int k, bool on)
{
    // Unlike SetChannelGroup, this leaves the tick, visibility and flag alone and includes the
    // colour button.
    for (int base : {IDC_CH_COLOUR, IDC_CH_SCALE, IDC_CH_UP, IDC_CH_DOWN, IDC_CH_AUTO})
        SetDisplayEnabled(ChId(base, k), on);
}

void CDlgSocpeParam::ShowChannelControls()
{
    for (int k = 1; k <= 4; ++k) {
        // Only the "NULL" source hides a channel's extras; an empty list gives an empty name and
        // keeps them shown.
        const bool shown = SourceNameOf(m_cmbSource[k - 1], m_cmbSource[k - 1]->currentIndex()) != QLatin1String("NULL");
        for (int base : {IDC_CH_COLOUR, IDC_CH_SCALE, IDC_CH_SCALE_UNIT, IDC_CH_UP, IDC_CH_DOWN, IDC_CH_AUTO})
            if (QWidget *w = Ctrl(ChId(base, k)))
                w->setVisible(shown);
    }
}

// ---- channels ------------------------------------------------------------------------------

QString CDlgSocpeParam::GetActiveSourceName(bool bByEnable, int nChannelIndex) const
{
    // "NULL" stands for no source: an index outside 0 to 3, an inactive channel or a list with no
    // selection.
    if (nChannelIndex < 0 || nChannelIndex > 3)
        return QStringLiteral("NULL");
    const QCheckBox *box = m_chk[nChannelIndex];
    // bByEnable judges the channel by its check being enabled, otherwise by its tick.
    const bool active = bByEnable ? box->isEnabled() : box->isChecked();
    const QComboBox *list = m_cmbSource[nChannelIndex];
    if (!active || list->currentIndex() < 0)
        return QStringLiteral("NULL");
    return SourceNameOf(list, list->currentIndex());
}

QString CDlgSocpeParam::GetChannelSourceName(int nChannel) const
{
    if (nChannel < 0 || nChannel > 3)
        return QString();
    // The shown text, including any bit-width suffix.
    return m_cmbSource[nChannel]->currentText();
}

scopepanel::ChannelBits CDlgSocpeParam::CurrentChannelBits() const
{
    bool ticked[4];
    QString text[4];
    for (int i = 0; i < 4; ++i) {
        ticked[i] = m_chk[i]->isChecked();
        const QComboBox *list = m_cmbSource[i];
        // Each channel is "NULL" when it has no selection or its source is "NULL", else its shown
        // text with the width suffix, which the budget check receives.
        text[i] = list->currentIndex() < 0 ? QStringLiteral("NULL")
                  : SourceNameOf(list, list->currentIndex()) == QLatin1String("NULL") ? QStringLiteral("NULL")
                                                                                     : list->currentText();
    }
    return scopepanel::CheckChannelBits(ticked, text);
}

bool CDlgSocpeParam::ChannelsWithinBudget() const
{
    return CurrentChannelBits().accepted;
}

BOOL CDlgSocpeParam::CheckChannelBits()
{
    const scopepanel::ChannelBits r = CurrentChannelBits();
    // An over-budget choice shows the message and changes nothing, returning FALSE so callers can
    // undo the change.
    if (!r.accepted) {
        platform::Ui().MessageBox(TrText(QStringLiteral("选择内容超过64位，请重新选择")), QString(), MB_OK, this);
        return FALSE;
    }
    // Channels the check requires are enabled.
    for (int k = 1; k <= 4; ++k)
        if (r.turnOn[k])
            EnableChannelGroup(k, true);
    // All five slot entries, slot 0 included, take the check's assignment.
    for (int s = 0; s < 5; ++s)
        m_nSlotChannel[s] = r.slot[s];
    CScopeSettings &s = ScopeSettings();
    s.m_nChselKind = r.layout;
    // A layout change clears the six trigger words, which makes OnClickedTrigger open its dialog
    // reset.
    if (r.layout != s.m_nLayout)
        std::fill(std::begin(s.m_wTrigger), std::end(s.m_wTrigger), WORD(0));
    s.m_nLayout = r.layout;
    // The list shows the layout the drive will be given.
    const QSignalBlocker block(m_cmbLayout);
    m_cmbLayout->setCurrentIndex(r.layout);
    return TRUE;
}

void CDlgSocpeParam::ApplyLayoutChoice(int sel)
{
    // A choice outside the table enables no group but is still stored as the layout.
    if (sel >= 0 && sel < kScopeLayoutCount)
        for (int k = 1; k <= 4; ++k)
            EnableChannelGroup(k, kLayoutChannels[sel][k - 1]);
    CScopeSettings &s = ScopeSettings();
    if (sel != s.m_nLayout)
        std::fill(std::begin(s.m_wTrigger), std::end(s.m_wTrigger), WORD(0));
    s.m_nLayout = sel;
}

void CDlgSocpeParam::ApplyChannelColours()
{
    for (int i = 0; i < 4; ++i) {
        const COLORREF c = m_btnColour[i]->GetColor();
        // The automatic choice resolves to the button's automatic colour, so the settings always
        // hold a real colour.
        m_clrChannel[i] = c == kAutomaticColor ? m_btnColour[i]->GetAutomaticColor() : c;
    }
    m_clrBack = m_pBack->GetColour();
    CScopeSettings &s = ScopeSettings();
    for (int i = 0; i < 4; ++i) {
        s.m_clrChannel[i] = m_clrChannel[i];
        s.m_clrCursorChannel[i] = m_clrChannel[i];
    }
    if (CVScope *v = View()) {
        for (int t = 0; t < 4; ++t) {
            const int k = m_nSlotChannel[t + 1];
            // Each trace takes the colour of the channel its slot carries; a slot holding no
            // channel 1 to 4 takes channel 1's colour.
            v->Channels().m_ch[t].m_clrTrace = s.m_clrChannel[k >= 1 && k <= 4 ? k - 1 : 0];
        }
        v->m_clrBack = s.m_clrBack;
    }
}

DWORD CDlgSocpeParam::GetBitSet(int id) const
{
    // An id not stored gives 0, no bits chosen.
    for (const BitSetCh &b : ScopeSettings().m_arrBitSetCh)
        if (b.nId == id)
            return static_cast<DWORD>(b.bits.to_ulong());
    return 0;
}

void CDlgSocpeParam::SetBitSet(int id, DWORD bits)
{
    for (BitSetCh &b : ScopeSettings().m_arrBitSetCh) {
        if (b.nId == id) {
            // Masks are kept to 16 bits; an existing entry for the id is replaced, otherwise one
            // is appended, so each id has at most one entry.
            b.bits = std::bitset<16>(bits & 0xFFFF);
            return;
        }
    }
    BitSetCh b;
    b.nId = id;
    b.bits = std::bitset<16>(bits & 0xFFFF);
    ScopeSettings().m_arrBitSetCh.push_back(b);
}

void CDlgSocpeParam::StoreListSelections()
{
    CScopeSettings &s = ScopeSettings();
    for (int i = 0; i < 4; ++i)
        s.m_nChSel[i] = m_cmbSource[i]->count() ? m_cmbSource[i]->currentIndex() : -1;
    s.m_nLayout = m_cmbLayout->currentIndex();
    s.m_nPeriodCount = static_cast<int>(m_nPeriodCount);
    // Both the period and the cycle count take the edit's count.
    s.m_nCycleCount = static_cast<int>(m_nPeriodCount);
}

void CDlgSocpeParam::WriteScopeIni()
{
    ScopePanelIniValues ini;
    for (int i = 0; i < 4; ++i) {
        ini.clrChannel[i] = m_clrChannel[i];
        ini.nSourceSel[i] = m_cmbSource[i]->count() ? m_cmbSource[i]->currentIndex() : -1;
    }
    ini.clrBack = m_clrBack;
    ini.nCycleCount = m_nPeriodCount;
    ini.nLayoutSel = m_cmbLayout->currentIndex();
    if (!::WriteScopeIni(ScopeSettings(), ini))
        KLOG(kScopeParamLog) << "scope settings not written: " << ScopeIniPath().toStdString();
}

// ---- handlers of the channel controls ---------------------------------------------------------

void CDlgSocpeParam::OnClickedChannelCheck(int k)
{
    QCheckBox *box = m_chk[k - 1];
    const bool ticked = box->isChecked();
    // A tick that breaks the budget is taken back; an untick needs no check.
    if (ticked && !CheckChannelBits()) {
        box->setChecked(false);
        return;
    }
    if (CChannel *c = GetViewChannel(TraceOfChannel(k)))
        c->m_bVisible = ticked ? 1 : 0;
    if (BOOL *f = CheckFlag(k))
        *f = ticked ? TRUE : FALSE;
    // Reapplies the current division to the view and the scroll range.
    OnSelchangeTimeDiv();
    InvalidateView();
}

void CDlgSocpeParam::OnSelchangeSource(int k)
{
    QComboBox *list = m_cmbSource[k - 1];
    // The check runs on the new choice before anything else sees it.
    if (!CheckChannelBits()) {
        // Back to what was accepted before: any other entry might break the budget again,
        // unseen until a capture shows wrong data.
        const QSignalBlocker block(list);
        const int before = m_nAcceptedSource[k - 1];
        list->setCurrentIndex(before >= 0 && before < list->count() ? before : -1);
        return;
    }
    // Only a choice inside the budget becomes the accepted one.
    m_nAcceptedSource[k - 1] = list->currentIndex();
    // Lists 1 and 2 offer no DI, DO or bit sources, so there is nothing more to set up.
    if (k <= 2)
        return;
    ApplyBitSourceState(k);
    // Choosing DI on list 3 or DO on list 4 opens its bits dialog at once.
    if (SourceNameOf(list, list->currentIndex()) == (k == 3 ? QLatin1String("DI") : QLatin1String("DO")))
        OnClickedBits(k == 4);
}

void CDlgSocpeParam::ApplyBitSourceState(int k)
{
    QComboBox *list = m_cmbSource[k - 1];
    QPushButton *button = k == 3 ? m_btnDi : m_btnDo;
    const QString own = k == 3 ? QStringLiteral("DI") : QStringLiteral("DO");
    // A list with entries but no selection falls to its first entry, without running its handler.
    if (list->currentIndex() < 0 && list->count() > 0) {
        const QSignalBlocker block(list);
        list->setCurrentIndex(0);
    }
    const QString name = SourceNameOf(list, list->currentIndex());
    // Three cases: the list's own DI or DO, a bit source (button "bit"), or a value source. For
    // the first two the button opens their dialog and the colour and scale extras are disabled;
    // for a value source the button is disabled and the extras are enabled.
    if (name == own) {
        button->setText(own);
        button->setEnabled(true);
        EnableChannelExtras(k, false);
    } else if (ScopeSettings().FindBitSource(name) >= 0) {
        button->setText(QStringLiteral("bit"));
        button->setEnabled(true);
        EnableChannelExtras(k, false);
    } else {
        button->setText(own);
        button->setEnabled(false);
        EnableChannelExtras(k, true);
    }
    ShowChannelControls();
}

void CDlgSocpeParam::OnSelchangeChannelWidth()
{
    ApplyLayoutChoice(m_cmbLayout->currentIndex());
    InvalidateView();
}

void CDlgSocpeParam::OnSelchangeScale(int k)
{
    CVScope *v = View();
    if (!v)
        return;
    // The per-division value is the scale box's text read as a number.
    const double per = m_cmbScale[k - 1]->currentText().toDouble();
    // An empty box (a range no entry gives) names no scale to take.
    if (!(per > 0))
        return;
    const int t = TraceOfChannel(k);
    // The range keeps its centre and spans ten divisions: a centre of 2 at 0.5 per division
    // becomes -0.5 to 4.5.
    auto rescale = [per](double &lo, double &hi) {
        const double mid = (lo + hi) * 0.5;
        lo = mid - 5 * per;
        hi = mid + 5 * per;
    };
    // The trace and its comparison trace both change, full and zoomed ranges alike.
    for (CChannel *c : {&v->Channels().m_ch[t], &v->Channels().m_cmp[t]}) {
        rescale(c->m_dMin, c->m_dMax);
        rescale(c->m_dViewMin, c->m_dViewMax);
        v->update();
    }
}

void CDlgSocpeParam::OnClickedShift(int k, bool up)
{
    CVScope *v = View();
    if (!v)
        return;
    const int t = TraceOfChannel(k);
    auto shift = [up, zoomed = v->m_bZoomed != 0](CChannel &c) {
        // A zoomed view moves its view range, otherwise the full range moves.
        double &lo = zoomed ? c.m_dViewMin : c.m_dMin;
        double &hi = zoomed ? c.m_dViewMax : c.m_dMax;
        // A shift is one division, a tenth of the range. Up lowers both bounds, so 0 to 10 becomes
        // -1 to 9 and the waveform is drawn higher.
        const double step = (hi - lo) / 10.0;
        lo += up ? -step : step;
        hi += up ? -step : step;
    };
    shift(v->Channels().m_ch[t]);
    v->update();
    // The comparison trace moves with it only while the view compares.
    if (v->m_bCompare) {
        shift(v->Channels().m_cmp[t]);
        v->update();
    }
}

void CDlgSocpeParam::OnClickedAuto(int k)
{
    CChannel *c = GetViewChannel(TraceOfChannel(k));
    // A trace with no samples has nothing to scale to.
    if (!c || c->m_nCount <= 0)
        return;
    c->AutoScale();
    InvalidateView();
    // The scale list then shows the entry for the new range, or none.
    SelectScaleForTrace(m_cmbScale[k - 1], *c);
}

void CDlgSocpeParam::OnClickedColour()
{
    ApplyChannelColours();
    InvalidateView();
}

void CDlgSocpeParam::OnSelchangeTimeDiv()
{
    CScopeSettings &s = ScopeSettings();
    const QString t = m_cmbTimeDiv->currentText();
    const QString whole = LoadLangString("IDS_NewScopeView_98");
    CVScope *v = View();
    CScopePanelPage *page = Page();
    const bool wholeRecord = scopepanel::IsWholeRecord(t, whole);
    if (!wholeRecord) {
        // Without a view the time per point is the base period times the period count, for example
        // 0.125 ms times 4 = 0.5 ms.
        const double perPoint = v ? v->Channels().m_dTimePerPoint : s.m_dBasePeriodMs * m_nPeriodCount;
        const int n = scopepanel::SamplesPerDivision(t.toDouble(), perPoint);
        if (v)
            v->SetXWindowByDivision(n);
        s.m_nPointsPerDiv = n;
        if (page)
            page->UpdateScrollRange(n);
    } else {
        // The whole record shows every sample from 0 on.
        if (v)
            v->SetXWindow(0, v->GetSampleCount());
        if (page)
            page->UpdateScrollRange(0xFFFF);
    }
    // The whole-record choice is stored as the constant kWholeRecord, not the shown text.
    s.m_strTimePerDiv = wholeRecord ? scopepanel::kWholeRecord : t;
    // The cursor dialog, when there is one, is told at once to refresh for the new window.
    if (CScopePanelDocker *d = Docker())
        if (QWidget *cursor = d->GetCursorDialog())
            platform::SendMessage(platform::WindowRef(static_cast<QObject *>(cursor)), UM_SCOPE_CURSOR_REFRESH, 0, 0);
}

void CDlgSocpeParam::OnKillfocusPeriod()
{
    bool ok = false;
    const long long v = m_edtPeriod->text().trimmed().toLongLong(&ok);
    CScopeSettings &s = ScopeSettings();
    auto clamp = [&](unsigned value, const char *key) {
        platform::Ui().MessageBox(LoadLangString(key), QString(), MB_OK, this);
        m_nPeriodCount = value;
        s.m_nPeriodCount = static_cast<int>(value);
        m_edtPeriod->setText(QString::number(value));
    };
    // The count is kept between 1 and 9999: text that is not a number, or a count of 0 or less,
    // becomes 1 with its message, and more than 9999 becomes 9999.
    if (!ok || v <= 0)
        clamp(1, "IDS_NewScopeView_110");
    else if (v > 9999)
        clamp(9999, "IDS_NewScopeView_111");
    else
        m_nPeriodCount = static_cast<unsigned>(v);
}

// ---- commands --------------------------------------------------------------------------------

void CDlgSocpeParam::OnClickedSingle()
{
    // Only the stored flag changes; Mode reads the radios themselves.
    if (CAppFlags *f = GetAppFlags())
        f->m_bScopeIsOnce = TRUE;
}

void CDlgSocpeParam::OnClickedRoll()
{
    if (CAppFlags *f = GetAppFlags())
        f->m_bScopeIsOnce = FALSE;
}

void CDlgSocpeParam::OnClickedTrigger()
{
    CScopeSettings &s = ScopeSettings();
    std::vector<TrigerObj> objects;
    for (int k = 1; k <= 4; ++k) {
        QComboBox *list = m_cmbSource[k - 1];
        // Disabled lists and lists with no selection offer no trigger source.
        if (!list->isEnabled() || list->currentIndex() < 0)
            continue;
        const QString name = SourceNameOf(list, list->currentIndex());
        // On lists 3 and 4 a DI, DO or bit source, coded below kScopeFirstValueSource, cannot
        // trigger.
        if (k >= 3 && s.SourceCodeOfName(name) < kScopeFirstValueSource)
            continue;
        const int row = s.FindChannelInfo(name);
        if (row < 0)
            continue;
        const CChannelInfo &c = s.m_arrChannelInfo[static_cast<std::size_t>(row)];
        if (c.nSourceCode < kScopeFirstValueSource)
            continue;
        // The drive names a trigger channel by the slot that carries it.
        objects.push_back({c.strName, c.nParam1, c.nParam2, TraceOfChannel(k) + 1, c.fScale});
    }
    // The dialog is told how many points a capture holds with the current sample words and layout.
    const int points = scopepanel::CapturePointCount(s.m_nSampleWords, s.m_nLayout);
    // All six words zero means no trigger has been set since the last clear, and the dialog opens
    // reset.
    const bool reset = std::all_of(std::begin(s.m_wTrigger), std::end(s.m_wTrigger), [](WORD w) { return w == 0; });
    CNewTrigerDlg dlg(objects, points, reset ? TRUE : FALSE);
    // The six words change only on OK.
    if (RunDialog(dlg) == IDOK)
        std::copy(dlg.m_wWords, dlg.m_wWords + 6, s.m_wTrigger);
}

void CDlgSocpeParam::OnClickedSavePath()
{
    CNewScopeContiPathDlg dlg(this);
    RunDialog(dlg);
    // "设 定" stores the folder and leaves the dialog open; whichever button then closes it,
    // the stored folder is the one recordings go to.
    if (dlg.m_bStored)
        ScopeSettings().m_strContinuousPath = CheckedRecordingFolder(dlg.m_strStored);
}

void CDlgSocpeParam::SetBitSelection(bool bDO, DWORD bits, const QStringList &names,
                                     const std::vector<COLORREF> &colours)
{
    CScopeSettings &s = ScopeSettings();
    ScopeIoSelection &sel = bDO ? s.m_selDO : s.m_selDI;
    // The settings always take the selection. A view strip takes it only when it holds samples, so
    // an empty strip is not given bits it cannot draw.
    sel.nBits = static_cast<std::int32_t>(bits);
    sel.arrNames = names;
    sel.arrColors = colours;
    if (CVScope *v = View()) {
        CDIDOChannel &d = bDO ? v->Channels().m_do : v->Channels().m_di;
        if (d.m_nCount > 0) {
            d.SetBits(std::bitset<16>(bits & 0xFFFF), names, colours);
            v->update();
        }
    }
}

void CDlgSocpeParam::OnClickedDi()
{
    OnClickedBits(false);
}

void CDlgSocpeParam::OnClickedDo()
{
    OnClickedBits(true);
}

void CDlgSocpeParam::OnClickedBits(bool bDO)
{
    CScopeSettings &s = ScopeSettings();
    // DI lives on list 3 and DO on list 4.
    QComboBox *list = m_cmbSource[bDO ? 3 : 2];
    const QString name = SourceNameOf(list, list->currentIndex());
    const int code = s.SourceCodeOfName(name);
    const int own = bDO ? kScopeSourceDO : kScopeSourceDI;
    // The list's own DI or DO opens the terminal dialog with its stored mask; a bit source opens
    // the bit dialog with that source's names. Any other source opens nothing.
    if (code == own) {
        std::unique_ptr<CIoSelecDlg> dlg;
        if (bDO)
            dlg = std::make_unique<CDOSelecDlg>(this, GetBitSet(own));
        else
            dlg = std::make_unique<CDISelecDlg>(this, GetBitSet(own));
        // A cancelled dialog leaves the selection and the stored mask untouched.
        if (RunDialog(*dlg) != IDOK)
            return;
        SetBitSelection(bDO, dlg->m_dwMask, dlg->m_arrSelNames, dlg->m_arrSelColours);
        SetBitSet(own, dlg->m_dwMask);
        // A dialog opened without the link has named no terminal.
        CSysParam *sys = GetSysParam();
        m_bIoNamesFromDrive[bDO ? 1 : 0] = sys && sys->m_bConnected;
    } else if (const CHBit *bit = BitSourceOf(code, name)) {
        const DWORD bits = GetBitSet(bit->nId);
        CChBitDlg dlg(&bits, &bit->arrBitNames);
        if (RunDialog(dlg) != IDOK)
            return;
        SetBitSelection(bDO, dlg.m_dwBits, dlg.m_arrSelNames, dlg.m_arrSelColours);
        SetBitSet(bit->nId, dlg.m_dwBits);
    }
}

const CHBit *CDlgSocpeParam::BitSourceOf(int code, const QString &name) const
{
    // Only codes from 3 up to below kScopeFirstValueSource can be bit sources; any other code, or
    // a name not in the bit table, gives null.
    if (code < 3 || code >= kScopeFirstValueSource)
        return nullptr;
    const CScopeSettings &s = ScopeSettings();
    const int row = s.FindBitSource(name);
    return row < 0 ? nullptr : &s.m_arrChBit[static_cast<std::size_t>(row)];
}

void CDlgSocpeParam::RestoreBitSelection(bool bDO)
{
    // Rebuilds a stored DI, DO or bit selection without opening a dialog, for a fill or a language
    // change.
    CScopeSettings &s = ScopeSettings();
    const QComboBox *list = m_cmbSource[bDO ? 3 : 2];
    const QString name = SourceNameOf(list, list->currentIndex());
    const int code = s.SourceCodeOfName(name);
    const int own = bDO ? kScopeSourceDO : kScopeSourceDI;
    QStringList names;
    std::vector<COLORREF> colours;
    if (code == own) {
        // The terminals stay unnamed until the drive has told their functions.
        const DWORD bits = GetBitSet(own);
        QStringList captions;
        for (int i = 0; i < CIoSelecDlg::TerminalCount(bDO); ++i)
            captions << CIoSelecDlg::Caption(bDO, i, QString());
        CIoSelecDlg::Chosen(bDO, bits, captions, names, colours);
        SetBitSelection(bDO, bits, names, colours);
        // Marked as not from the drive, so the next RefreshIoNames reads the functions.
        m_bIoNamesFromDrive[bDO ? 1 : 0] = false;
    } else if (const CHBit *bit = BitSourceOf(code, name)) {
        const DWORD bits = GetBitSet(bit->nId);
        CChBitDlg::Chosen(bits, bit->arrBitNames, names, colours);
        SetBitSelection(bDO, bits, names, colours);
    }
}

void CDlgSocpeParam::RefreshIoNames()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected || m_bIoNamesPending)
        return;
    // A capture owns the line (a read between a roll's frames would take some of them with
    // its replies). The next start reads the names before it talks to the drive.
    if (Capturing())
        return;
    // Set only for a list that shows its own DI or DO whose names have not yet come from the
    // drive.
    bool wanted[2] = {false, false};
    for (int d = 0; d < 2; ++d) {
        const QComboBox *list = m_cmbSource[d == 1 ? 3 : 2];
        wanted[d] = !m_bIoNamesFromDrive[d] &&
                    SourceNameOf(list, list->currentIndex()) == (d == 1 ? QLatin1String("DO") : QLatin1String("DI"));
    }
    if (!wanted[0] && !wanted[1])
        return;
    const platform::WindowRef self(this);
    const UINT done = IoNamesMessage();
    // Cleared when IoNamesMessage arrives; a call meanwhile does nothing.
    m_bIoNamesPending = true;
    // On the core's worker, in turn with the starts and stops: a start given now goes out
    // once the names are read.
    Core().Queue([wanted0 = wanted[0], wanted1 = wanted[1], lists = scopepanel::ActiveDiDoLists(), self, done,
                  language = CLanguageConf::GetTheOne()->Get()](const std::atomic<bool> &stop) {
        auto read = std::make_shared<IoFunctionNames>();
        read->language = language;
        if (wanted0)
            read->names[0] = scopepanel::ReadIoFunctionNames(lists, false, CIoSelecDlg::TerminalCount(false), stop);
        // The DO read is skipped once a stop has been asked for.
        if (wanted1 && !stop)
            read->names[1] = scopepanel::ReadIoFunctionNames(lists, true, CIoSelecDlg::TerminalCount(true), stop);
        // The results travel as a shared payload that WindowProc takes with the message.
        platform::PostMessage(self, done, 0, 0, read);
    });
}

void CDlgSocpeParam::OnIoNamesRead(bool bDO, const QStringList &functions)
{
    const QComboBox *list = m_cmbSource[bDO ? 3 : 2];
    // The user may have chosen another source, or the dialog, meanwhile.
    if (functions.isEmpty() || m_bIoNamesFromDrive[bDO ? 1 : 0] ||
        SourceNameOf(list, list->currentIndex()) != (bDO ? QLatin1String("DO") : QLatin1String("DI")))
        return;
    CSysParam *sys = GetSysParam();
    // Names that arrive after the link went, or the drive went absent, are dropped.
    if (!sys || !sys->m_bConnected || sys->IsDriveAbsent())
        return;
    QStringList captions;
    for (int i = 0; i < functions.size(); ++i)
        captions << CIoSelecDlg::Caption(bDO, i, functions[i]);
    const ScopeIoSelection &sel = bDO ? ScopeSettings().m_selDO : ScopeSettings().m_selDI;
    const DWORD bits = static_cast<DWORD>(sel.nBits);
    QStringList names;
    std::vector<COLORREF> colours;
    CIoSelecDlg::Chosen(bDO, bits, captions, names, colours);
    SetBitSelection(bDO, bits, names, colours);
    // Later reads skip this side until a language change or a restore clears the mark.
    m_bIoNamesFromDrive[bDO ? 1 : 0] = true;
}

bool CDlgSocpeParam::SelectSourceByName(int k, const QString &name)
{
    QComboBox *list = m_cmbSource[k - 1];
    // The blocker keeps the selection from running the source handler and its budget check.
    const QSignalBlocker block(list);
    bool found = false;
    for (int i = 0; i < list->count(); ++i) {
        // The last entry with the name wins; with no match the selection stays as it was.
        if (SourceNameOf(list, i) == name) {
            list->setCurrentIndex(i);
            found = true;
        }
    }
    // The list's selection becomes the accepted one, matched or not.
    m_nAcceptedSource[k - 1] = list->currentIndex();
    return found;
}

void CDlgSocpeParam::OnClickedDataChoice()
{
    DlgScopeChsel dlg;
    if (RunDialog(dlg) != IDOK)
        return;
    CScopeSettings &s = ScopeSettings();
    // The slots are reset to identity, slot i carrying channel i.
    for (int i = 0; i < 5; ++i)
        m_nSlotChannel[i] = i;
    {
        const QSignalBlocker block(m_cmbLayout);
        // The layout comes from the dialog's kind; its handler is called explicitly below, since
        // the blocker kept it from running.
        m_cmbLayout->setCurrentIndex(s.m_nChselKind);
    }
    OnSelchangeChannelWidth();
    // The channels record exactly what was ticked: a channel without an item (or whose item
    // its list lacks) is switched off, whatever the layout switched on and its list still shows.
    for (int k = 1; k <= 4; ++k) {
        const QString &name = s.m_strChannelName[k - 1];
        if (name == QLatin1String("NULL") || !SelectSourceByName(k, name))
            SwitchChannelOff(k);
    }
    // Recomputes the slots and layout from what was selected and ticked.
    CheckChannelBits();
    for (int k = 3; k <= 4; ++k)
        ApplyBitSourceState(k);
    // The bits of a DI or DO the choice records are asked for at once; a list that merely
    // shows DI or DO on a channel switched off asks nothing.
    for (int k = 3; k <= 4; ++k) {
        const QComboBox *list = m_cmbSource[k - 1];
        if (m_chk[k - 1]->isChecked() &&
            SourceNameOf(list, list->currentIndex()) == (k == 3 ? QLatin1String("DI") : QLatin1String("DO")))
            OnClickedBits(k == 4);
    }
    // Reapplies the division and redraws with the new channels.
    OnSelchangeTimeDiv();
    InvalidateView();
}

// ---- start, stop and the capture messages ----------------------------------------------------

bool CDlgSocpeParam::IndicatorRunning() const
{
    // The marquee running is the indicator's running state.
    return m_pIndicator->GetIndicatorImpl()->IsMarqueeRunning();
}

void CDlgSocpeParam::StopIndicator()
{
    if (IndicatorRunning()) {
        m_pIndicator->GetIndicatorImpl()->StartMarquee(FALSE);
        m_pIndicator->SetLabel(TrText(QStringLiteral("开始")));
    }
}

// Returns 1 when the indicator has started and 0 when it has stopped.
int CDlgSocpeParam::ToggleSampleIndicator()
{
    if (IndicatorRunning()) {
        StopIndicator();
        return 0;
    }
    m_pIndicator->GetIndicatorImpl()->StartMarquee(TRUE);
    m_pIndicator->SetLabel(TrText(QStringLiteral("采样")));
    return 1;
}

LRESULT CDlgSocpeParam::OnIndicatorReleased()
{
    CScopePanelPage *page = Page();
    if (!page)
        return 0;
    // A running indicator stops the capture, otherwise it starts one. Only a nonzero result
    // toggles the indicator here; a pending start is shown through the core's continuation.
    const int r = IndicatorRunning() ? page->StopSampling() : page->StartSampling();
    if (r != 0)
        ToggleSampleIndicator();
    return 0;
}

void CDlgSocpeParam::SetTraceNamesForRoll()
{
    QString names[4];
    COLORREF colours[4];
    for (int t = 0; t < 4; ++t) {
        // Trace t takes the source and colour of the channel its slot carries, with channel 1's
        // colour when the slot holds none.
        const int k = m_nSlotChannel[t + 1];
        names[t] = GetActiveSourceName(false, k - 1);
        colours[t] = m_clrChannel[k >= 1 && k <= 4 ? k - 1 : 0];
    }
    Core().SetRollTraces(names, colours);
}

int CDlgSocpeParam::StartSampling()
{
    const ScopeMode mode = Mode();
    // With no mode chosen the radios are disabled and nothing starts.
    if (mode == ScopeMode::None) {
        m_rdoSingle->setEnabled(false);
        m_rdoRoll->setEnabled(false);
        return 0;
    }
    // The lists may have been changed without their handlers (a table reloaded, a stored
    // choice): nothing over the budget reaches the drive.
    if (!ChannelsWithinBudget()) {
        platform::Ui().MessageBox(TrText(QStringLiteral("选择内容超过64位，请重新选择")), QString(), MB_OK, this);
        // Returns -2, the refused result, without touching the drive.
        return -2;
    }
    // The DI and DO strips of this capture name the terminals as the drive has them.
    RefreshIoNames();
    ScopeStartChoice choice;
    choice.mode = mode;
    choice.nCycleCount = m_nPeriodCount;
    // Each trace's source is the ticked source of the channel its slot carries, "NULL" otherwise.
    for (int t = 0; t < 4; ++t)
        choice.strSource[t] = GetActiveSourceName(false, m_nSlotChannel[t + 1] - 1);
    choice.hNotify = platform::WindowRef(this);
    if (mode == ScopeMode::Roll)
        SetTraceNamesForRoll();
    const int r = Core().StartSampling(choice, [this, mode](int result, unsigned minimum) {
        // When the core refuses with -2 and gives a minimum count, the edit is set to that minimum
        // and selected for the user to confirm.
        if (result == -2 && minimum > 0) {
            m_edtPeriod->setText(QString::number(minimum));
            m_edtPeriod->setFocus();
            m_edtPeriod->selectAll();
        }
        OnStartResult(mode, result);
    });
    // An immediate -2 in single mode puts the user in the period edit.
    if (r == -2 && mode == ScopeMode::SingleShot) {
        m_edtPeriod->setFocus();
        m_edtPeriod->selectAll();
    }
    // Any result other than pending is returned as is, with the radios left enabled.
    if (r != CScopeControl::kPending)
        return r;
    // A pending start locks the mode until OnStartResult or a stop re-enables the radios.
    m_rdoSingle->setEnabled(false);
    m_rdoRoll->setEnabled(false);
    return 0;
}

void CDlgSocpeParam::OnStartResult(ScopeMode mode, int result)
{
    // The start has read the drive's base (unless the link was gone).
    ShowSampleBase();
    // A refused start re-enables the mode radios, stops the indicator and lets the page report the
    // result.
    if (result != 0) {
        m_rdoSingle->setEnabled(true);
        m_rdoRoll->setEnabled(true);
        StopIndicator();
        if (CScopePanelPage *p = Page())
            p->OnStartRefused(result);
        return;
    }
    CVScope *v = View();
    if (mode == ScopeMode::SingleShot) {
        // The lost-frames count belongs to rolls; a single capture hides it.
        m_lblLost->hide();
        // A new capture is drawn whole: any zoom, however many steps deep, ends here.
        if (v)
            v->SetZoomed(FALSE);
        EnableSingleControls(false);
        if (CScopePanelPage *p = Page())
            p->SetCaptureProgress(LoadLangString("IDS_NewScopeView_51"), 0, true);
    } else {
        if (v) {
            v->SetZoomed(FALSE);
            for (int t = 0; t < 4; ++t)
                v->Channels().m_nTraceChannel[t] = m_nSlotChannel[t + 1];
        }
        EnableDisplayControls(true);
        // Each trace rolls at the scale its box shows, around the centre the user gave it (0
        // before any capture): whatever the first frames hold, however few samples a frame
        // brings with more channels or strips.
        for (int k = 1; k <= 4; ++k)
            OnSelchangeScale(k);
        ShowLostFrames();
        FillTimeDivList(m_nPeriodCount);
        // Recorded while the controls are still in their pre-roll state, then disabled; the stop
        // re-enables exactly these.
        RecordRollControls();
        EnableRollControls(false);
        // A channel that is not ticked shows neither trace nor axis during the roll.
        for (int k = 1; k <= 4; ++k)
            if (CChannel *c = GetViewChannel(TraceOfChannel(k)))
                c->m_bVisible = m_chk[k - 1]->isChecked() ? 1 : 0;
    }
    InvalidateView();
}

int CDlgSocpeParam::StopKeepingCapture(std::function<void()> keep)
{
    // The core is asked before the stop and again once the stop has ended; keep runs when either
    // answer is true and keep is set.
    const bool fresh = Core().TakeFreshCapture();
    return StopSampling([this, fresh, keep = std::move(keep)] {
        if ((Core().TakeFreshCapture() || fresh) && keep)
            keep();
    });
}

int CDlgSocpeParam::StopSampling(std::function<void()> ended)
{
    const ScopeMode mode = Mode();
    // Every stop, of either mode, ends with a redraw and then the caller's continuation.
    auto after = [this, ended = std::move(ended)] {
        InvalidateView();
        if (ended)
            ended();
    };
    if (mode == ScopeMode::SingleShot) {
        if (CScopePanelPage *p = Page())
            p->SetCaptureProgress(LoadLangString("IDS_NewScopeView_51"), 0, false);
        Core().StopSampling(mode, after);
        EnableSingleControls(true);
    } else if (mode == ScopeMode::Roll) {
        Core().StopSampling(mode, after);
        EnableRollControls(true);
        // The list is the last roll start's: a stop with no roll behind it (a start called
        // off before it took effect) must not enable what has been disabled since.
        ScopeSettings().m_arrCtrlRoll.clear();
    }
    // The radios are re-enabled in every mode, including None.
    m_rdoSingle->setEnabled(true);
    m_rdoRoll->setEnabled(true);
    return 0;
}

void CDlgSocpeParam::EndCaptureForClose()
{
    // Only an existing core is ended; none is made for this.
    if (m_pCore)
        m_pCore->EndForClose(this);
}

bool CDlgSocpeParam::Capturing() const
{
    // A start still pending counts as capturing, as do running single and roll captures.
    return m_pCore && (m_pCore->StartPending() || m_pCore->Running(ScopeMode::SingleShot) ||
                       m_pCore->Running(ScopeMode::Roll));
}

LRESULT CDlgSocpeParam::OnCaptureDone(WPARAM wParam, LPARAM lParam)
{
    // The page handles the finished capture before the indicator and the stop.
    if (CScopePanelPage *p = Page())
        p->OnCaptureDone(wParam, lParam);
    StopIndicator();
    StopSampling();
    return 0;
}

void CDlgSocpeParam::ShowLostFrames()
{
    const int lost = Core().LostFrames();
    m_lblLost->setText(LoadLangNumber("IDS_ScopeFramesLost", lost));
    m_lblLost->setToolTip(LoadLangString(QStringLiteral("IDS_ScopeFramesLostTip")));
    // Any lost frame shows the count in bold red; none restores the default style.
    m_lblLost->setStyleSheet(lost > 0 ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
    m_lblLost->show();
}

void CDlgSocpeParam::OnRollFrame(WPARAM bDecoded, LPARAM nLost, std::shared_ptr<const ScopeRollFrame> frame)
{
    CScopeControl &core = Core();
    // The continuation runs when the core takes waiting frames later: it updates the lost count
    // and schedules a repaint.
    core.SetFramesTaken([this] {
        ShowLostFrames();
        InvalidateRollView();
    });
    core.OfferRollFrame(static_cast<int>(bDecoded), static_cast<int>(nLost), std::move(frame));
    // While frames wait their turn nothing is drawn now; the continuation draws them.
    if (core.FramesWaiting())
        return;
    // The label is updated on losses, and shown on the first frame of a roll.
    if (nLost > 0 || m_lblLost->isHidden())
        ShowLostFrames();
    InvalidateRollView();
}

void CDlgSocpeParam::RedrawCapture()
{
    CVScope *v = View();
    if (!v)
        return;
    CScopeSettings &s = ScopeSettings();
    CScopeChannels &ch = v->Channels();
    for (int i = 0; i < 4; ++i)
        s.m_clrChannel[i] = m_clrChannel[i];
    QString names[4];
    for (int t = 0; t < 4; ++t)
        names[t] = GetActiveSourceName(false, m_nSlotChannel[t + 1] - 1);
    // Traces the layout does not carry become "NULL": trace 2 in layout 1, traces 2 and 4 in
    // layout 2, and traces 2 to 4 in layouts 3 and 4, as kLayoutChannels switches them.
    switch (s.m_nLayout) {
    case 1: names[1] = QStringLiteral("NULL"); break;
    case 2: names[1] = names[3] = QStringLiteral("NULL"); break;
    case 3:
    case 4: names[1] = names[2] = names[3] = QStringLiteral("NULL"); break;
    default: break;
    }
    const int points = scopepanel::CapturePointCount(s.m_nSampleWords, s.m_nLayout);
    // Time per point is the base period times the period count, a count of 0 or less counting as
    // 1; for example, 0.125 ms times 10 = 1.25 ms.
    ch.m_dTimePerPoint = s.m_dBasePeriodMs * (s.m_nPeriodCount > 0 ? s.m_nPeriodCount : 1);
    for (int t = 0; t < 4; ++t) {
        ch.m_nTraceChannel[t] = m_nSlotChannel[t + 1];
        const int code = s.SourceCodeOfName(names[t]);
        // A source code of 0 leaves the trace as it was.
        if (code == 0)
            continue;
        const int k = m_nSlotChannel[t + 1];
        // Traces 3 and 4 with a code below kScopeFirstValueSource fill the DI strip (trace 3) or
        // the DO strip (trace 4), with at most the capture's points and the stored bit selection.
        if (t >= 2 && code < kScopeFirstValueSource) {
            CDIDOChannel &d = t == 2 ? ch.m_di : ch.m_do;
            const auto &buffer = t == 2 ? s.m_vecDI : s.m_vecDO;
            const ScopeIoSelection &sel = t == 2 ? s.m_selDI : s.m_selDO;
            d.Clear();
            const int n = std::min<int>(points, static_cast<int>(buffer.size()));
            d.AppendFromVector(std::vector<int>(buffer.begin(), buffer.end()), n);
            d.SetBits(std::bitset<16>(static_cast<unsigned long>(sel.nBits & 0xFFFF)), sel.arrNames, sel.arrColors);
            continue;
        }
        CChannel &c = ch.m_ch[t];
        const auto &buffer = s.m_vecCh[t];
        // The trace is emptied before taking at most the capture's points, then named, coloured
        // and scaled to fit, and its scale list follows.
        c.m_nCount = 0;
        c.AppendFromVector(buffer, std::min<int>(points, static_cast<int>(buffer.size())));
        c.m_strName = names[t];
        c.m_clrTrace = m_clrChannel[k >= 1 && k <= 4 ? k - 1 : 0];
        c.AutoScale();
        SelectScaleForTrace(m_cmbScale[(k >= 1 && k <= 4 ? k : 1) - 1], c);
    }
    // Marks data present, which stops OnBaseRead from rebuilding the division list.
    s.m_bHasData = 1;
    RebuildTimeDivList(s.m_strTimePerDiv);
    EnableDisplayControls(true);
    v->update();
}

// ---- files ---------------------------------------------------------------------------------------

bool CDlgSocpeParam::SaveWaveFile(const QString &path, int nKind, platform::FileFault *fault)
{
    CVScope *v = View();
    const CScopeChannels &ch = v ? v->Channels() : m_ownChannels;
    // The view's channels are saved, or the panel's own set without a view.
    return ::SaveWaveFile(path, nKind, ch, ScopeSettings(), ScopeGroupParameters(), fault);
}

BOOL CDlgSocpeParam::OpenWaveFile(QWidget *owner, const QString &path)
{
    Q_UNUSED(owner);
    CScopeSettings &s = ScopeSettings();
    CVScope *v = View();
    CScopeChannels &ch = v ? v->Channels() : m_ownChannels;
    for (int i = 0; i < 4; ++i)
        s.m_clrChannel[i] = m_clrChannel[i];
    WaveFileInfo info;
    m_strFileProblem.clear();
    const int ok = ::OpenWaveFile(path, ch, s, &info, &m_strFileProblem);
    // What was read before a failure stays, as the period and time base do.
    m_nPeriodCount = static_cast<unsigned>(std::max(s.m_nPeriodCount, 0));
    m_edtPeriod->setText(QString::number(m_nPeriodCount));
    ShowSampleBase();
    if (!ok)
        return FALSE;
    // Each trace goes back to the channel it was captured on.
    m_nSlotChannel[0] = 0;
    for (int t = 0; t < 4; ++t)
        m_nSlotChannel[t + 1] = ch.m_nTraceChannel[t];
    const int layout = info.nLayout;
    {
        const QSignalBlocker block(m_cmbLayout);
        m_cmbLayout->setCurrentIndex(layout);
    }
    // The trigger words are kept aside because ApplyLayoutChoice clears them on a layout change,
    // which the -1 stored below makes certain, and they are copied back right after.
    const WORD trigger[6] = {s.m_wTrigger[0], s.m_wTrigger[1], s.m_wTrigger[2],
                             s.m_wTrigger[3], s.m_wTrigger[4], s.m_wTrigger[5]};
    s.m_nLayout = -1;  // the file's layout is applied whatever the panel showed
    ApplyLayoutChoice(layout);
    std::copy(trigger, trigger + 6, s.m_wTrigger);
    for (int t = 0; t < 4; ++t) {
        const int k = m_nSlotChannel[t + 1];
        if (info.nCodes[t] == 0) {
            // Nothing was recorded there: the channel records nothing either, whatever its
            // list showed before.
            const QSignalBlocker block(m_cmbSource[k - 1]);
            m_cmbSource[k - 1]->setCurrentIndex(m_cmbSource[k - 1]->count() > 0 ? 0 : -1);
            SwitchChannelOff(k);
            continue;
        }
        // The channel's list selects the recorded source by table name and its group is enabled;
        // its scale list is set only when the trace has samples.
        SelectSourceByName(k, info.strNames[t]);
        EnableChannelGroup(k, true);
        const CChannel &trace = ch.m_ch[t];
        if (trace.m_nCount > 0)
            SelectScaleForTrace(m_cmbScale[k - 1], trace);
    }
    // The DI, DO and bit buttons follow the sources just selected on lists 3 and 4.
    for (int k = 3; k <= 4; ++k)
        ApplyBitSourceState(k);
    RebuildTimeDivList(s.m_strTimePerDiv);
    s.m_bHasData = 1;
    EnableDisplayControls(true);
    // The division list is enabled even if a capture's start had disabled it.
    m_cmbTimeDiv->setEnabled(true);
    InvalidateView();
    return TRUE;
}

BOOL CDlgSocpeParam::OpenCompareFile(const QString &path)
{
    CScopeSettings &s = ScopeSettings();
    CVScope *v = View();
    CScopeChannels &ch = v ? v->Channels() : m_ownChannels;
    m_strFileProblem.clear();
    if (!::OpenCompareFile(path, ch, s, &m_strFileProblem))
        return FALSE;
    RebuildTimeDivList(s.m_strTimePerDiv);
    // The comparison is drawn over as many samples as the live window shows (all of it when
    // nothing is live), not over the view's initial 10,000, which squeezed a short file.
    if (v) {
        // The live window's span in samples, when positive, sets the comparison's span.
        const int span = v->m_nXLast - v->m_nXFirst;
        v->SetCompareWindow(span > 0 ? span : v->GetCompareSampleCount());
    }
    InvalidateView();
    return TRUE;
}

// ---- messages and destruction ------------------------------------------------------------------

LRESULT CDlgSocpeParam::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == BaseMessage()) {
        // The pending flag is cleared on failure too, so the next rise of the link reads again.
        m_bBasePending = false;
        if (wParam)
            OnBaseRead(static_cast<unsigned>(lParam));
        return 0;
    }
    if (msg == IoNamesMessage()) {
        m_bIoNamesPending = false;
        // The payload is taken once; a message without one changes nothing further.
        const auto read = Payload<IoFunctionNames>();
        // Names read in the language a switch has just left are read again in the new one.
        if (read && read->language != CLanguageConf::GetTheOne()->Get())
            RefreshIoNames();
        else if (read)
            for (int d = 0; d < 2; ++d)
                OnIoNamesRead(d == 1, read->names[d]);
        return 0;
    }
    switch (msg) {
    case UM_PAGE_ACTIVATE:
        // The link may have come up while the page was away: the stored DI/DO choices are
        // named now, between captures, and the base is the drive's.
        WatchLink();
        RefreshIoNames();
        return 0;
    case UM_BUTTON_RELEASED:
        // The indicator's release only; the number is shared with a colour notification.
        if (wParam == static_cast<WPARAM>(IDC_INDICATOR) && lParam == 0)
            return OnIndicatorReleased();
        return 0;
    case UM_COLOR_DONE:
        // The background picker: its colour becomes the view's background.
        m_clrBack = m_pBack->GetColour();
        ScopeSettings().m_clrBack = m_clrBack;
        if (CVScope *v = View()) {
            v->m_clrBack = m_clrBack;
            v->update();
        }
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ChId(IDC_CH_COLOUR, 1):
        case ChId(IDC_CH_COLOUR, 2):
        case ChId(IDC_CH_COLOUR, 3):
        // Any channel's colour button reapplies all four colours and the background.
        case ChId(IDC_CH_COLOUR, 4): OnClickedColour(); return 0;
        default: break;
        }
        break;
    case UM_SCOPE_CAPTURE_DONE: return OnCaptureDone(wParam, lParam);
    case UM_SCOPE_PROGRESS:
        if (CScopePanelPage *p = Page())
            p->OnCaptureProgress(wParam, lParam);
        return 0;
    // Each roll frame arrives with its payload, taken here and handed to OnRollFrame.
    case UM_SCOPE_ROLL_FRAME: OnRollFrame(wParam, lParam, Payload<ScopeRollFrame>()); return 0;
    case UM_SCOPE_THREAD_ENDED: {
        // The reader's end comes behind the frames it posted, also those still waiting for
        // their pass: what the user did meanwhile (the window's close) is taken before it.
        if (Core().FramesWaiting()) {
            // The same message is sent back once the waiting frames have passed, so this handler
            // runs again with the same arguments.
            Core().AfterWaitingFrames([page = platform::WindowRef(this), wParam, lParam] {
                platform::SendMessage(page, UM_SCOPE_THREAD_ENDED, wParam, lParam);
            });
            return 0;
        }
        // The thread gave up (its box has told why, or the stream stopped coming): the
        // capture ends as if stopped, and the page releases its controls. What a roll drew up
        // to then is kept in the history, as a stop's capture is, once its recording is written.
        StopIndicator();
        StopKeepingCapture([this] {
            if (CScopePanelPage *p = Page())
                p->KeepCaptureInHistory();
        });
        // A stream that stopped coming, or whose port the program closed, holds the line no
        // longer: the status poll may find the drive gone while the stop still tries to reach it.
        // Only the stream that stopped coming is a lost link.
        if (wParam == 1 && (lParam == kScopeRollLinkLost || lParam == kScopeRollPortClosed))
            Core().StreamWentSilent();
        if (CScopePanelPage *p = Page())
            p->OnCaptureFailed(wParam == 1 && lParam == kScopeRollLinkLost);
        return 0;
    }
    default: break;
    }
    // All other messages go to the base dialog.
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

void CDlgSocpeParam::OnDestroy()
{
    CDialogExMid::OnDestroy();
    CScopeSettings &s = ScopeSettings();
    // The ini and the settings both take the controls' choices before the core and its data go.
    WriteScopeIni();
    StoreListSelections();
    if (!WriteBitSelections(s))
        KLOG(kScopeParamLog) << "bit selections not written";
    // The core's worker goes first: a start it was writing ends there, and its continuation,
    // which would start a thread, never runs. Then the threads, so that the stop below finds
    // the link free. A roll's recording is written first, with what the view holds (the page
    // has let it take the frames on their way when it went first).
    if (m_pCore)
        m_pCore->EndForClose(this);
    if (m_pCore && m_pCore->WorkerLeft()) {
        // The program's end left its worker running a job that uses it: the core stays to the
        // process's end, which comes at once.
        KLOG(kScopeParamLog) << "the oscilloscope's core stays to the process's end with its worker";
        // Kept where the process's end still finds it (never destroyed under its worker): a core
        // so kept is no leak to the memory checker.
        static auto *const kept = new std::vector<CScopeControl *>;
        kept->push_back(m_pCore.release());
    }
    // Destroys the core unless it was released to the kept list above.
    m_pCore.reset();
    // The roll flag is cleared and the stream woken before the threads are stopped.
    s.m_bRollRunning = 0;
    scopelink::WakeStream();
    s.m_bSingleRunning = 0;
    StopScopeThreads();
    // The drive-streaming flag is the core's: its close turned it off with the roll.
    if (CSysParam *sys = GetSysParam()) {
        // The recorder command is written up to kParamTries times with a bounded wait, ending at
        // the first success or once the drive is absent.
        for (int i = 0; i < kParamTries && !sys->IsDriveAbsent(); ++i)
            if (sys->WriteReg(reg::kRecorderCommand, 2, CSysParam::LinkWait::Bounded))
                break;
    }
    // The global run-mode and busy flags are reset for the next panel.
    g_nScopeRunMode = 0;
    g_bScopeSingleBusy = 0;
}

#include "moc_DlgSocpeParam.cpp"
