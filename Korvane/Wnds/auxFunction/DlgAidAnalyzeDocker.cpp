/*
 * The side panel of the frequency-response page builds the analysis-mode, smoothing-level,
 * excitation-signal and result controls plus a start/stop indicator disc, and turns each press
 * into a command or message sent to its parent widget. The disc's marquee is the panel's only
 * record of whether a test runs: IsTestRunning reads it, ToggleTestIndicator flips it, and both
 * the disc's release and its press kind choose between start and stop from it. The owner's
 * amplitude and offset texts seed the edits in OnInitDialog, and the getters and setters let the
 * owner read or overwrite the edits afterwards.
 */
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"

#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "controls/KVProcessIndicator.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/InputRules.h"

#include <QGroupBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

CDlgAidAnalyzeDocker::CDlgAidAnalyzeDocker(DlgAidAnalyse *pOwner) : CDialogExMid(IDD), m_pOwner(pOwner)
{
    // The panel's size is given in dialog units and mapped to pixels, as every PlaceCtrl rectangle
    // below is.
    resize(MapDialogRect(QRect(0, 0, 118, 341)).size());
    m_strLangSection = QStringLiteral("CDlgAidAnalyzeDocker");

    PlaceCtrl(new QGroupBox(QStringLiteral("分析模式"), this), 1031, QRect(8, 2, 104, 65));
    m_pClosedLoop = PlaceCtrl(new QRadioButton(QStringLiteral("速度闭环"), this), IDC_CLOSED_LOOP, QRect(15, 41, 92, 10));
    // The open-loop choice is placed but hidden, so the closed-loop button, checked in
    // OnInitDialog, is the only mode a user can see.
    auto *open = PlaceCtrl(new QRadioButton(QStringLiteral("速度开环"), this), IDC_OPEN_LOOP, QRect(22, 296, 48, 10));
    open->hide();
    PlaceCtrl(new QLabel(QStringLiteral("降噪等级"), this), 8013, QRect(15, 54, 56, 8));
    m_pSmoothing = PlaceCtrl(new QLineEdit(this), IDC_SMOOTHING, QRect(72, 52, 20, 12));
    // Read-only so the level changes only through the spin arrows, which go through StepSmoothing.
    m_pSmoothing->setReadOnly(true);

    // The spin: two arrows stacked beside its edit.
    auto *spin = PlaceCtrl(new QWidget(this), IDC_SMOOTHING_SPIN, QRect(93, 51, 12, 14));
    auto *up = new QToolButton(spin);
    auto *down = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    const QSize s = spin->size();
    up->setGeometry(0, 0, s.width(), s.height() / 2);
    // The down arrow takes the remainder of an odd height: a 15 px spin gives the up arrow 7 px
    // and the down arrow 8 px.
    down->setGeometry(0, s.height() / 2, s.width(), s.height() - s.height() / 2);
    connect(up, &QToolButton::clicked, this, [this] { StepSmoothing(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepSmoothing(-1); });

    PlaceCtrl(new QGroupBox(QStringLiteral("激励信号"), this), 1032, QRect(8, 72, 104, 48));
    PlaceCtrl(new QLabel(QStringLiteral("偏置"), this), 8021, QRect(14, 87, 42, 13));
    m_pOffset = PlaceCtrl(new QLineEdit(this), IDC_OFFSET, QRect(57, 84, 29, 14));
    PlaceCtrl(new QLabel(QStringLiteral("r/min"), this), 8023, QRect(88, 85, 22, 8));
    PlaceCtrl(new QLabel(QStringLiteral("振幅"), this), 8024, QRect(14, 105, 42, 11));
    m_pAmplitude = PlaceCtrl(new QLineEdit(this), IDC_AMPLITUDE, QRect(57, 102, 29, 14));
    // Digits only, as typed; the owner checks the range.
    m_pAmplitude->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_pAmplitude));
    PlaceCtrl(new QLabel(QStringLiteral("r/min"), this), 8026, QRect(88, 103, 21, 8));
    // The torque input has no use yet: kept hidden as the panel always had it.
    PlaceCtrl(new QLineEdit(this), IDC_TORQUE, QRect(38, 120, 47, 14))->hide();
    PlaceCtrl(new QLabel(QStringLiteral("转矩"), this), 8027, QRect(16, 121, 19, 11))->hide();
    PlaceCtrl(new QLabel(QStringLiteral("%"), this), 8029, QRect(89, 123, 17, 8))->hide();

    PlaceCtrl(new QGroupBox(QStringLiteral("查看结果"), this), 1033, QRect(8, 138, 104, 61));
    auto *search = PlaceCtrl(new QPushButton(platform::TrText(QStringLiteral("搜索共振频率")), this), IDC_SEARCH_RESONANCE, QRect(12, 148, 96, 14));
    auto *cutoff = PlaceCtrl(new QPushButton(platform::TrText(QStringLiteral("显示截止频率")), this), IDC_SHOW_CUTOFF, QRect(12, 164, 96, 14));
    auto *notch = PlaceCtrl(new QPushButton(platform::TrText(QStringLiteral("设置陷波器")), this), IDC_SET_NOTCH, QRect(12, 180, 96, 14));
    search->setToolTip(platform::TrText(QStringLiteral("搜索共振频率")));
    cutoff->setToolTip(platform::TrText(QStringLiteral("显示截止频率")));
    notch->setToolTip(platform::TrText(QStringLiteral("设置陷波器")));
    // Each result button forwards its own control id as the command, so the owner tells them apart
    // by id.
    connect(search, &QPushButton::clicked, this, [this] { Forward(IDC_SEARCH_RESONANCE); });
    connect(cutoff, &QPushButton::clicked, this, [this] { Forward(IDC_SHOW_CUTOFF); });
    connect(notch, &QPushButton::clicked, this, [this] { Forward(IDC_SET_NOTCH); });

    m_pIndicator = PlaceCtrl(new CKVProcessIndicator(this), IDC_INDICATOR, QRect(62, 10, 42, 30));
    m_pIndicator->setToolTip(platform::TrText(QStringLiteral("分析模式启动")));
    m_pIndicator->m_bLeftButtonOnly = true;
    platform::MarkMotionToggle(m_pIndicator);
    // The press kind is decided at press time from the marquee: toward stop while a test runs,
    // undo while idle.
    platform::SetPressKind(m_pIndicator, [this](const QPoint &) {
        return IsTestRunning() ? platform::PressKind::TowardStop : platform::PressKind::Undo;
    });
    platform::MarkOneClick(search);
}

CDlgAidAnalyzeDocker::~CDlgAidAnalyzeDocker() = default;

bool CDlgAidAnalyzeDocker::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    m_pClosedLoop->setChecked(true);
    if (m_pOwner) {
        m_pAmplitude->setText(m_pOwner->m_strAmplitude);
        m_pOffset->setText(m_pOwner->m_strOffset);
    }
    // The smoothing edit starts at 16 whatever the owner holds, inside the 0 to 25 range that
    // StepSmoothing keeps.
    m_pSmoothing->setText(QStringLiteral("16"));
    CKVCircularProgressIndicatorImpl *impl = m_pIndicator->GetIndicatorImpl();
    CircularProgressIndicatorOptions options = impl->GetOptions();
    // Counter-clockwise marquee with three arcs, texts shown so the start or stop label is visible
    // on the disc.
    options.m_nShape = 1;
    options.m_nMarqueeArcs = 3;
    options.m_bHideCenterText = 0;
    options.m_bHideTexts = 0;
    options.m_bCounterClockwise = 1;
    impl->SetOptions(options);
    m_pIndicator->setWindowTitle(platform::TrText(QStringLiteral("启动")));
    m_pIndicator->SetLabel(platform::TrText(QStringLiteral("启动")));
    return true;
}

bool CDlgAidAnalyzeDocker::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    // The disc says what a press does: start when idle, stop while a test runs.
    const QString label = platform::TrText(IsTestRunning() ? QStringLiteral("停止") : QStringLiteral("启动"));
    m_pIndicator->SetLabel(label);
    m_pIndicator->setWindowTitle(label);
    return ok;
}

LRESULT CDlgAidAnalyzeDocker::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only a release on the disc counts; start or stop is chosen from the marquee state at that
    // moment, and the marquee itself is not changed here.
    if (msg == UM_BUTTON_RELEASED && static_cast<int>(wParam) == IDC_INDICATOR) {
        Forward(IsTestRunning() ? kCmdStopTest : kCmdStartTest);
        return 0;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

void CDlgAidAnalyzeDocker::Forward(int id)
{
    // WM_COMMAND carries the control or command id in wParam and nothing in lParam.
    platform::SendMessage(platform::WindowRef(parentWidget()), WM_COMMAND, static_cast<WPARAM>(id), 0);
}

QString CDlgAidAnalyzeDocker::GetSmoothLevelText() const
{
    return m_pSmoothing->text();
}

QString CDlgAidAnalyzeDocker::GetOffsetText() const
{
    return m_pOffset->text();
}

QString CDlgAidAnalyzeDocker::GetAmplitudeText() const
{
    return m_pAmplitude->text();
}

void CDlgAidAnalyzeDocker::SetSmoothLevelText(const QString &text)
{
    m_pSmoothing->setText(text);
}

void CDlgAidAnalyzeDocker::SetOffsetText(const QString &text)
{
    m_pOffset->setText(text);
}

void CDlgAidAnalyzeDocker::SetAmplitudeText(const QString &text)
{
    m_pAmplitude->setText(text);
}

// Returns 1 when the marquee has just started (label stop) and 0 when it has just stopped (label
// start).
int CDlgAidAnalyzeDocker::ToggleTestIndicator()
{
    CKVCircularProgressIndicatorImpl *impl = m_pIndicator->GetIndicatorImpl();
    if (impl->IsMarqueeRunning()) {
        impl->StartMarquee(FALSE, 0.0);
        m_pIndicator->SetLabel(platform::TrText(QStringLiteral("启动")));
        return 0;
    }
    impl->StartMarquee(TRUE, 0.0);
    m_pIndicator->SetLabel(platform::TrText(QStringLiteral("停止")));
    return 1;
}

void CDlgAidAnalyzeDocker::ShowIdle()
{
    // Only stops a running marquee, so calling it while idle leaves the disc as it is.
    if (IsTestRunning())
        ToggleTestIndicator();
}

bool CDlgAidAnalyzeDocker::IsTestRunning() const
{
    return m_pIndicator->GetIndicatorImpl()->IsMarqueeRunning();
}

QString CDlgAidAnalyzeDocker::IndicatorLabel() const
{
    return m_pIndicator->GetIndicatorImpl()->GetLabel();
}

void CDlgAidAnalyzeDocker::StepSmoothing(int delta)
{
    // A text that is not a number reads as 0, so the step starts from 0.
    const int pos = m_pSmoothing->text().toInt();
    const QString next = QString::number(pos + delta);
    // The parent gets a pointer to the local text, so it may only read it while handling this
    // message; the value sent is not clamped, so from 25 the up arrow sends 26 and from 0 the down
    // arrow sends -1.
    platform::SendMessage(platform::WindowRef(parentWidget()), UM_MA_SMOOTH_CHANGED,
                          reinterpret_cast<WPARAM>(&next), 0);
    // The edit keeps the clamped level: at 25 an up step leaves it at 25, while the parent is told
    // 26.
    m_pSmoothing->setText(QString::number(std::clamp(pos + delta, 0, 25)));
}

#include "moc_DlgAidAnalyzeDocker.cpp"
