#include "DlgAidJogMove.h"
#include "DriveRuns.h"
#include "database/ParamValueText.h"

#include "AppFlags.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "controls/IntRangeEdit.h"
#include "controls/JOGButton.h"
#include "controls/KVProcessIndicator.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"
#include "platform/LanguageConf.h"
#include "platform/InputRules.h"

#include <QFocusEvent>
#include <QShowEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace {

void SetFace(QPushButton *b, bool green)
{
    b->setStyleSheet(green ? QStringLiteral("background-color: rgb(0,255,0);")
                           : QStringLiteral("background-color: rgb(255,0,0);"));
}

bool Online() { return GetAppFlags()->m_bOnline; }

}  // namespace

CDlgAidJogMove::CDlgAidJogMove()
    : CMotionAidPage(IDD, reg::kJogRun, "试运转", {IDC_FORWARD, IDC_REVERSE, IDC_FORWARD_BUTTON, IDC_REVERSE_BUTTON},
                     {"JogTip.png", &CAppFlags::m_bIsDangerJogMoveWnd})
{
    resize(MapDialogRect(QRect(0, 0, 489, 333)).size());
    m_pEnable = PlaceCtrl(new QPushButton(TrText(QStringLiteral("使能")), this), IDC_ENABLE, {17, 8, 356, 24});
    m_pForwardBtn = PlaceCtrl(new CJOGButton(this), IDC_FORWARD_BUTTON, {17, 34, 68, 12});
    m_pForwardBtn->setText(TrText(QStringLiteral("正转")));
    m_pReverseBtn = PlaceCtrl(new CJOGButton(this), IDC_REVERSE_BUTTON, {89, 35, 68, 11});
    m_pReverseBtn->setText(TrText(QStringLiteral("反转")));
    for (CJOGButton *b : {m_pForwardBtn, m_pReverseBtn}) {
        b->hide();
        b->setEnabled(false);
    }
    m_pForward = PlaceCtrl(new CKVProcessIndicator(this), IDC_FORWARD, {17, 47, 165, 165});
    m_pReverse = PlaceCtrl(new CKVProcessIndicator(this), IDC_REVERSE, {208, 47, 165, 165});
    SetHoldIndicators(m_pForward, m_pReverse);
    PlaceCtrl(new QLabel(TrText(QStringLiteral("手动速度：")), this), 2018, {17, 235, 41, 14});
    m_pSpeedEdit = PlaceCtrl(new CIntRangeEdit(this), IDC_SPEED_EDIT, {58, 235, 48, 14});
    m_pSpeedGauge = PlaceCtrl(new QSlider(Qt::Horizontal, this), IDC_SPEED_GAUGE, {113, 232, 243, 20});
    m_pSpeedText = PlaceCtrl(new QLabel(QStringLiteral("----"), this), IDC_SPEED_TEXT, {368, 235, 69, 14});
    PlaceCtrl(new QLabel(TrText(QStringLiteral("加速时间:")), this), 2019, {17, 274, 40, 14});
    m_pAccelEdit = PlaceCtrl(new CIntRangeEdit(this), IDC_ACCEL_EDIT, {58, 274, 48, 14});
    m_pAccelGauge = PlaceCtrl(new QSlider(Qt::Horizontal, this), IDC_ACCEL_GAUGE, {113, 270, 243, 20});
    m_pAccelText = PlaceCtrl(new QLabel(QStringLiteral("----"), this), IDC_ACCEL_TEXT, {368, 273, 61, 14});
    for (CIntRangeEdit *e : {m_pSpeedEdit, m_pAccelEdit})
        e->installEventFilter(this);
    m_pEnable->setToolTip(TrText(QStringLiteral("伺服使能")));
    platform::MarkMotionToggle(m_pEnable);
    platform::SetPressKind(m_pEnable, [this](const QPoint &) {
        return m_run.ShowsOn() ? platform::PressKind::TowardStop : platform::PressKind::Undo;
    });
    for (QWidget *w : std::initializer_list<QWidget *>{m_pForwardBtn, m_pReverseBtn, m_pForward, m_pReverse})
        platform::MarkMotionControl(w);
    m_pForward->setToolTip(TrText(QStringLiteral("电机正转")));
    m_pReverse->setToolTip(TrText(QStringLiteral("电机反转")));

    m_run.SetView([this](const RunChange &change) { ShowRun(change); });
    connect(m_pEnable, &QPushButton::clicked, this, [this] { OnBnClickedEnable(); });
    connect(m_pSpeedGauge, &QSlider::sliderMoved, this, [this](int v) { OnGaugeTrack(1, v); });
    connect(m_pAccelGauge, &QSlider::sliderMoved, this, [this](int v) { OnGaugeTrack(2, v); });
    connect(m_pSpeedGauge, &QSlider::sliderReleased, this,
            [this] { OnGaugeFinishTrack(1, m_pSpeedGauge->value()); });
    connect(m_pAccelGauge, &QSlider::sliderReleased, this,
            [this] { OnGaugeFinishTrack(2, m_pAccelGauge->value()); });
    // The wheel, the arrow and page keys and a click on the groove each move the slider by a
    // step: such a step is a whole drag (edit, read-out and the drive follow). The page's own
    // settings of a slider block its signals, and a drag's steps come through sliderMoved.
    for (QSlider *g : {m_pSpeedGauge, m_pAccelGauge}) {
        const int gaugeId = g == m_pSpeedGauge ? 1 : 2;
        connect(g, &QSlider::valueChanged, this, [this, g, gaugeId](int v) {
            if (!g->isSliderDown())
                OnGaugeFinishTrack(gaugeId, v);
        });
    }
}

CDlgAidJogMove::~CDlgAidJogMove() = default;

bool CDlgAidJogMove::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    m_pForward->GetIndicatorImpl()->SetLabel(TrText(QStringLiteral("正转")));
    m_pReverse->GetIndicatorImpl()->SetLabel(TrText(QStringLiteral("反转")));
    return ok;
}

bool CDlgAidJogMove::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    m_nJogAccel = 0;
    m_nJogSpeed = 0;
    // Gauges and edits.
    StyleHoldIndicators();
    // Setting the sliders up is not the user moving them.
    const QSignalBlocker blockSpeed(m_pSpeedGauge);
    const QSignalBlocker blockAccel(m_pAccelGauge);
    m_pSpeedGauge->setRange(0, kMaxSpeed);
    m_pSpeedGauge->setPageStep(100);
    m_pAccelGauge->setRange(0, kMaxAccel);
    m_pAccelGauge->setPageStep(500);
    for (QSlider *g : {m_pSpeedGauge, m_pAccelGauge}) {
        g->setTickPosition(QSlider::TicksBelow);
        g->setTickInterval(g->pageStep());
        g->setValue(0);
    }
    m_pSpeedEdit->m_nMin = 0;
    m_pSpeedEdit->m_nMax = kMaxSpeed;
    m_pAccelEdit->m_nMin = 0;
    m_pAccelEdit->m_nMax = kMaxAccel;
    // Nothing is read yet: the boxes are blank, not a 0 the drive did not give.
    m_pSpeedEdit->clear();
    m_pAccelEdit->clear();
    m_strSpeedApplied = m_pSpeedEdit->text();
    m_strAccelApplied = m_pAccelEdit->text();
    // A value another page writes, and the link's change, show here at once, shown or hidden.
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    LoadJogSettings();
    m_pForwardBtn->setEnabled(false);
    m_pReverseBtn->setEnabled(false);
    m_pReverseBtn->m_nIconAlign = CButtonST::ST_ALIGN_HORIZ_RIGHT;
    for (CJOGButton *b : {m_pForwardBtn, m_pReverseBtn}) {
        b->m_clrStates[CButtonST::BTNST_COLOR_BK_IN] = RGB(255, 255, 0);
        b->update();
    }
    SetFace(m_pEnable, true);
    return true;
}

void CDlgAidJogMove::Box(const QString &text, const QString &caption)
{
    ShowBCGMessageBox(this, text, caption, MB_OK);
}

QString CDlgAidJogMove::CodeText(DWORD code) const
{
    return QString::asprintf("0x%04X", static_cast<unsigned>(code));
}

bool CDlgAidJogMove::ReadRegisterText(WORD reg, QString &out)
{
    CSysParam *sys = GetSysParam();
    int value = 0;
    if (!sys || !sys->ReadReg(reg, &value, CSysParam::LinkWait::Block, 1))
        return false;
    out = QString::number(value);
    return true;
}

void CDlgAidJogMove::WriteJogRegister(WORD reg, int value)
{
    // The user's value of now: an emergency stop pressed before it goes out, or his leaving the
    // page, drops it.
    const driveruns::Press press = PressOnPage();
    const bool speed = reg == reg::kJogSpeed;
    const unsigned serial = ++Drive(speed).lastWrite;
    m_toldDrop = {};
    m_run.Queue().Post(CMotionQueue::Kind::Param, [this, speed, reg, value, press, serial] {
        CLinkEnd end;
        {
            const driveruns::PressScope pressed(press);
            CSysParam *sys = GetSysParam();
            end = sys ? CLinkEnd::OfWrite(sys->WriteReg(reg, static_cast<WORD>(value), CSysParam::LinkWait::Block, kParamTries))
                      : CLinkEnd(CLinkEnd::Kind::NotSent, CLinkEnd::Cause::PortClosed);
        }
        m_run.Queue().Done([this, speed, value, serial, end] { OnJogWritten(speed, value, serial, end); });
    }, reg);
}

void CDlgAidJogMove::OnJogWritten(bool speed, int value, unsigned serial, const CLinkEnd &end)
{
    DriveValue &drive = Drive(speed);
    if (end.Ok()) {
        drive.taken = value;
        if (serial == drive.lastWrite && value == (speed ? m_nJogSpeed : m_nJogAccel))
            drive.entered = false;
    }
    // Only the register's last write decides what the page shows: a later one is on its way. One
    // the drive did not take (refused, not confirmed, or not sent: a stop, the leaving, the port
    // closed) gives way to what the drive has (none while the link does not know it), and the user
    // is told how it ended, once for all the values that ended so.
    if (serial != drive.lastWrite || end.Ok())
        return;
    if (std::exchange(m_toldDrop, end) != end && !end.ToldByLink())
        Box(end.WriteText(), QString());
    ShowDriveValue(speed);
}

std::optional<int> CDlgAidJogMove::Recorded(bool speed) const
{
    const CSysParam *sys = GetSysParam();
    if (!sys)
        return std::nullopt;
    const auto value = sys->DriveValues().Find(speed ? reg::kJogSpeed : reg::kJogAccel);
    if (!value || value->stamp <= m_freshAfter)
        return std::nullopt;
    return value->value;
}

void CDlgAidJogMove::FollowRecord()
{
    for (const bool speed : {true, false}) {
        const std::optional<int> now = Recorded(speed);
        DriveValue &drive = Drive(speed);
        BOOL &loaded = speed ? m_bSpeedLoaded : m_bAccelLoaded;
        if (now && (!loaded || drive.taken != now)) {
            TakeRead(speed, *now);
        } else if (!now && loaded) {
            // The link changed, or a write may have changed it unseen: the page no longer knows
            // the drive's value.
            drive.taken.reset();
            loaded = FALSE;
            if (!drive.entered)
                ShowDriveValue(speed);
        }
    }
}

void CDlgAidJogMove::ShowDriveValue(bool speed)
{
    CIntRangeEdit *edit = speed ? m_pSpeedEdit : m_pAccelEdit;
    QString &applied = speed ? m_strSpeedApplied : m_strAccelApplied;
    // What the user is typing meanwhile stays in the box, unsent; it goes when he commits it.
    const bool typing = edit->text() != applied;
    Drive(speed).entered = false;
    // What the drive holds now, as the link's record has it: a write of another page included.
    Drive(speed).taken = Recorded(speed);
    if (const std::optional<int> taken = Drive(speed).taken) {
        SetValue(speed, *taken, typing ? FALSE : TRUE, TRUE, FALSE);
        applied = QString::number(std::clamp(*taken, 0, speed ? kMaxSpeed : kMaxAccel));
        return;
    }
    // The drive's value was never known: the page shows none, as before its first read.
    if (!typing)
        edit->clear();
    applied.clear();
    (speed ? m_pSpeedText : m_pAccelText)->setText(QStringLiteral("----"));
    (speed ? m_nJogSpeed : m_nJogAccel) = 0;
    const QSignalBlocker block(speed ? m_pSpeedGauge : m_pAccelGauge);
    (speed ? m_pSpeedGauge : m_pAccelGauge)->setValue(0);
}

void CDlgAidJogMove::LoadJogSettings(bool tellFailure)
{
    // On the page's worker: the page is on screen at once, whatever the drive answers.
    struct Loaded
    {
        bool ok = false;
        bool held = false;  // refused because a capture holds the line
        QString speed, accel;
    };
    const bool online = Online();
    m_bLoading = true;
    const bool posted = m_run.Queue().Post(CMotionQueue::Kind::Other, [this, online, tellFailure] {
        auto r = std::make_shared<Loaded>();
        r->ok = online && ReadRegisterText(reg::kJogSpeed, r->speed);
        r->ok = r->ok && ReadRegisterText(reg::kJogAccel, r->accel);
        r->held = online && !r->ok && CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming;
        m_run.Queue().Done([this, r, tellFailure] {
            m_bLoading = false;
            if (tellFailure && r->held)
                Box(LoadLangString(QStringLiteral("IDS_StreamHeldRead")), LoadLangString(QStringLiteral("IDS_StreamHeldReadCaption")));
            else if (tellFailure && !r->ok)
                Box(LoadLangString(QStringLiteral("IDS_UsabilityJog_18")), QString());
            // A value already taken from the drive (a switch-on read it first) stays.
            if (!r->speed.isEmpty() && !m_bSpeedLoaded)
                TakeRead(true, r->speed.toInt());
            if (!r->accel.isEmpty() && !m_bAccelLoaded)
                TakeRead(false, r->accel.toInt());
        });
    });
    if (!posted)
        m_bLoading = false;
    if (!posted && tellFailure)
        Box(LoadLangString(QStringLiteral("IDS_UsabilityJog_18")), QString());
}

void CDlgAidJogMove::showEvent(QShowEvent *e)
{
    CMotionAidPage::showEvent(e);
    // Shown again after the link changed while it was hidden: it has none of this drive's values
    // (FollowRecord took the old ones away) and reads them, quietly.
    if (!e->spontaneous() && !m_bLoading && Online() && !(m_bSpeedLoaded && m_bAccelLoaded))
        LoadJogSettings(false);
}

void CDlgAidJogMove::TakeRead(bool speed, int value)
{
    DriveValue &drive = Drive(speed);
    drive.taken = value;
    (speed ? m_bSpeedLoaded : m_bAccelLoaded) = TRUE;
    // The page's value is the user's: it is what a switch-on writes, and his write is on its way
    // or he gives it again.
    if (drive.entered)
        return;
    // What he is typing stays in the box, unsent; the gauge and the read-out show the drive's.
    CIntRangeEdit *edit = speed ? m_pSpeedEdit : m_pAccelEdit;
    QString &applied = speed ? m_strSpeedApplied : m_strAccelApplied;
    const bool typing = edit->text() != applied;
    SetValue(speed, *drive.taken, typing ? FALSE : TRUE, TRUE, FALSE);
    applied = QString::number(std::clamp(*drive.taken, 0, speed ? kMaxSpeed : kMaxAccel));
}

void CDlgAidJogMove::SetValue(bool speed, int value, BOOL setEdit, BOOL setGauge, BOOL write)
{
    QSlider *gauge = speed ? m_pSpeedGauge : m_pAccelGauge;
    CIntRangeEdit *edit = speed ? m_pSpeedEdit : m_pAccelEdit;
    const int bound = speed ? kMaxSpeed : kMaxAccel;
    value = std::clamp(value, 0, bound);
    if (setGauge) {
        const QSignalBlocker block(gauge);
        gauge->setValue(value);
    }
    if (setEdit) {
        edit->setText(QString::number(value));
        (speed ? m_strSpeedApplied : m_strAccelApplied) = edit->text();
    }
    (speed ? m_pSpeedText : m_pAccelText)->setText(QString::number(value) + (speed ? " rpm" : " ms"));
    (speed ? m_nJogSpeed : m_nJogAccel) = value;
    if (write && Online())
        WriteJogRegister(speed ? reg::kJogSpeed : reg::kJogAccel, value);
}

void CDlgAidJogMove::SetSpeed(int value, BOOL setEdit, BOOL setGauge, BOOL write)
{
    SetValue(true, value, setEdit, setGauge, write);
}

void CDlgAidJogMove::SetAccel(int value, BOOL setEdit, BOOL setGauge, BOOL write)
{
    SetValue(false, value, setEdit, setGauge, write);
}

void CDlgAidJogMove::ApplyText(bool speed)
{
    CIntRangeEdit *edit = speed ? m_pSpeedEdit : m_pAccelEdit;
    const QString text = edit->text().trimmed();
    // An empty box is no value: nothing is written, the last value stays.
    if (text.isEmpty())
        return;
    // Nor is a text that is no whole number (a lone "-" or "+"): the box shows the last value.
    const std::optional<std::int32_t> typed = ParseDecimalInt32(text);
    if (!typed) {
        edit->setText(speed ? m_strSpeedApplied : m_strAccelApplied);
        return;
    }
    Drive(speed).entered = true;
    SetValue(speed, *typed, TRUE, TRUE, TRUE);
}

void CDlgAidJogMove::ApplySpeedText() { ApplyText(true); }
void CDlgAidJogMove::ApplyAccelText() { ApplyText(false); }

void CDlgAidJogMove::OnGaugeTrack(int gaugeId, int value)
{
    if (gaugeId != 1 && gaugeId != 2)
        return;
    const bool speed = gaugeId == 1;
    Drive(speed).entered = true;
    // While loaded the drive follows the drag; before that only the box does.
    SetValue(speed, value, TRUE, FALSE, speed ? m_bSpeedLoaded : m_bAccelLoaded);
}

void CDlgAidJogMove::OnGaugeFinishTrack(int gaugeId, int value)
{
    if (gaugeId != 1 && gaugeId != 2)
        return;
    Drive(gaugeId == 1).entered = true;
    SetValue(gaugeId == 1, value, TRUE, FALSE, TRUE);
}

bool CDlgAidJogMove::eventFilter(QObject *watched, QEvent *e)
{
    const bool speed = watched == m_pSpeedEdit;
    if (watched == m_pSpeedEdit || watched == m_pAccelEdit) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ApplyText(speed);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // The window put away (minimised, another window brought up) takes the focus without
            // the user leaving the box: what he is typing stays, unsent.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return CDialogExMid::eventFilter(watched, e);
            const QString applied = speed ? m_strSpeedApplied : m_strAccelApplied;
            if (static_cast<QLineEdit *>(watched)->text() != applied)
                ApplyText(speed);
        }
    }
    return CDialogExMid::eventFilter(watched, e);
}

void CDlgAidJogMove::ServoOn()
{
    if (!GetSysParam())
        return;
    // The worker reads what was never read and writes the values; a value not known is never
    // written. What it read is shown when it is done.
    struct Loaded
    {
        bool speedRead = false, accelRead = false, written = false;
        int speed = 0, accel = 0;
        // How the first read or write that failed ended (`endOfRead`: a read), as the link tells it.
        CLinkEnd end;
        bool endOfRead = false;
    };
    // A value the user entered is known: it is written, not replaced by the drive's. Any other
    // is the drive's as the link's record holds it when the write goes (another page may have
    // written it since this page showed it), read again first when the record does not know it.
    const bool speedEntered = m_speedDrive.entered;
    const bool accelEntered = m_accelDrive.entered;
    const int speed = m_nJogSpeed;
    const int accel = m_nJogAccel;
    const std::uint64_t freshAfter = m_freshAfter;
    const bool online = Online();
    // The values are written as the user's switch-on: a stop pressed after it, or his leaving
    // the page, drops what has not gone out.
    const driveruns::Press press = PressOnPage();
    m_run.SwitchOn(
        CMotionRun::kTries,
        [this] {
            CSysParam *sys = GetSysParam();
            return sys && sys->CheckServoReady(this);
        },
        [this, speedEntered, accelEntered, speed, accel, freshAfter, online, press]() -> CMotionQueue::Result {
            auto r = std::make_shared<Loaded>();
            r->speed = speed;
            r->accel = accel;
            CSysParam *s = GetSysParam();
            if (online && s) {
                const driveruns::PressScope pressed(press);
                const auto recorded = [&](WORD at, int *out) {
                    const auto value = s->DriveValues().Find(at);
                    if (value && value->stamp > freshAfter)
                        *out = value->value;
                    return value && value->stamp > freshAfter;
                };
                const bool speedKnown = speedEntered || recorded(reg::kJogSpeed, &r->speed);
                const bool accelKnown = accelEntered || recorded(reg::kJogAccel, &r->accel);
                const auto failed = [&r](const CLinkEnd &end, bool read) {
                    if (r->end.Ok()) {
                        r->end = end;
                        r->endOfRead = read;
                    }
                };
                if (!speedKnown && !(r->speedRead = s->ReadReg(reg::kJogSpeed, &r->speed, CSysParam::LinkWait::Block, 1)))
                    failed(CLinkEnd::OfRead(false), true);
                if (!accelKnown && !(r->accelRead = s->ReadReg(reg::kJogAccel, &r->accel, CSysParam::LinkWait::Block, 1)))
                    failed(CLinkEnd::OfRead(false, r->speedRead), true);
                const auto write = [&](bool known, WORD at, int value) {
                    if (!known)
                        return false;
                    const bool ok = s->WriteReg(at, static_cast<WORD>(value), CSysParam::LinkWait::Block, 1);
                    if (!ok)
                        failed(CLinkEnd::OfWrite(false), false);
                    return ok;
                };
                r->written = write(speedKnown || r->speedRead, reg::kJogSpeed, r->speed) &&
                             write(accelKnown || r->accelRead, reg::kJogAccel, r->accel);
            }
            return [this, r] {
                if (r->speedRead) {
                    SetSpeed(r->speed, TRUE, TRUE, FALSE);
                    m_bSpeedLoaded = TRUE;
                }
                if (r->accelRead) {
                    SetAccel(r->accel, TRUE, TRUE, FALSE);
                    m_bAccelLoaded = TRUE;
                }
                if (r->speedRead || r->written)
                    m_speedDrive.taken = r->speed;
                if (r->accelRead || r->written)
                    m_accelDrive.taken = r->accel;
                if (r->written) {
                    // What the user entered went with the switch-on.
                    m_speedDrive.entered = m_speedDrive.entered && m_nJogSpeed != r->speed;
                    m_accelDrive.entered = m_accelDrive.entered && m_nJogAccel != r->accel;
                }
                // Not written: how it ended, as the link tells it (a refusal with the drive's code).
                if (!r->written) {
                    const QString failed = LoadLangString(QStringLiteral("IDS_UsabilityJog_126"));
                    const QString told = r->endOfRead ? r->end.ReadText() : r->end.WriteText();
                    Box(told.isEmpty() ? failed : r->end.kind() == CLinkEnd::Kind::Refused ? failed + QLatin1Char('\n') + told : told,
                        LoadLangString(QStringLiteral("IDS_UsabilityJog_127")));
                }
            };
        });
}

void CDlgAidJogMove::ShowRun(const RunChange &change)
{
    if (change.hint) {
        platform::PostMessage(this, UM_JOG_ENABLE_HINT, 1, 0);
        return;
    }
    ShowSwitch();
    if (change.DroppedByItself())
        platform::QuietAfterChange(m_pEnable);
    const bool on = runstate::IsOn(change.to);
    m_pForwardBtn->setEnabled(on);
    m_pReverseBtn->setEnabled(on);
    FollowHold(change.to);
    const QString caption = LoadLangString(QStringLiteral("IDS_UsabilityJog_129"));
    if (change.notice == runstate::Notice::OnFailed) {
        m_run.ShowNotice(this, change.notice,
                                FillLangPlaces(LoadLangString(QStringLiteral("IDS_UsabilityJog_128")), {CodeText(change.error)}),
                                caption);
        return;
    }
    m_run.ShowNotice(
        this, change.notice,
        CRunMachine::NoticeText(change.notice, change.error, LoadLangString(QStringLiteral("IDS_UsabilityJog_131"))),
        caption);
}

void CDlgAidJogMove::ShowSwitch()
{
    if (!m_run.ShowsOn()) {
        m_pEnable->setText(TrText(QStringLiteral("使能ON")));
        SetFace(m_pEnable, true);
    } else {
        m_pEnable->setText(TrText(QStringLiteral("使能OFF")));
        SetFace(m_pEnable, false);
    }
}

void CDlgAidJogMove::ServoOff()
{
    m_run.SwitchOff();
}

void CDlgAidJogMove::OnBnClickedEnable()
{
    // The switch names what its press does: off while on, else on (a switch-on on its way is
    // answered first).
    if (m_run.ShowsOn())
        ServoOff();
    else if (m_run.Current() != runstate::State::Starting)
        ServoOn();
}

void CDlgAidJogMove::Left()
{
    StopMarquees();
}

LRESULT CDlgAidJogMove::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // What was read before the link went may be another drive's, and opened without the link the
    // page has none of the drive's yet: it reads them again once the link is back, quietly (the
    // user asked nothing). A value the user entered stays his.
    if (msg == UM_DRIVE_VALUES_CHANGED) {
        FollowRecord();
        return 0;
    }
    if (msg == UM_LINK_RETURNED) {
        if (const CSysParam *sys = GetSysParam())
            m_freshAfter = sys->DriveValues().LastStamp();
        for (const bool speed : {true, false}) {
            Drive(speed).taken.reset();
            (speed ? m_bSpeedLoaded : m_bAccelLoaded) = FALSE;
            if (!Drive(speed).entered)
                ShowDriveValue(speed);
        }
        LoadJogSettings(false);
    }
    if (msg == UM_JOG_ENABLE_HINT) {
        if (wParam == 1)
            Box(TrText(QStringLiteral("请伺服使能后再试！")), QString());
        return 0;
    }
    return CMotionAidPage::WindowProc(msg, wParam, lParam);
}

#include "moc_DlgAidJogMove.cpp"
