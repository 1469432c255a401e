#include "DlgAidInertia.h"
#include "DriveRuns.h"
#include "Registers.h"

#include "AppFlags.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "controls/JOGButton.h"
#include "controls/KVProcessIndicator.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"
#include "platform/LanguageConf.h"
#include "platform/InputRules.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace {

const QString kServoOn = QStringLiteral("Servo On");
const QString kServoOff = QStringLiteral("Servo Off");

QLabel *Label(QWidget *parent, int id, const char *text, const QRect &dlu)
{
    return PlaceCtrl(new QLabel(TrText(QString::fromUtf8(text)), parent), id, dlu);
}

// One parameter of the form: its register, where its value lives, and its messages.
struct Row
{
    WORD reg;
    int ctrl;
    const char *readKey, *readCaption, *writeKey, *writeCaption;
};
const Row kRows[] = {
    {reg::kTuneMode, CDlgAidInertia::IDC_TUNE_MODE, "IDS_NewInertiaParaSetDlg_39", "IDS_NewInertiaParaSetDlg_6",
     "IDS_NewInertiaParaSetDlg_41", "IDS_NewInertiaParaSetDlg_22"},
    {reg::kRigidity, CDlgAidInertia::IDC_RIGIDITY, "IDS_NewInertiaParaSetDlg_40", "IDS_NewInertiaParaSetDlg_6",
     "IDS_NewInertiaParaSetDlg_42", "IDS_NewInertiaParaSetDlg_22"},
    {reg::kSpeedGain, CDlgAidInertia::IDC_SPEED_GAIN, "IDS_NewInertiaParaSetDlg_5", "IDS_NewInertiaParaSetDlg_6",
     "IDS_NewInertiaParaSetDlg_21", "IDS_NewInertiaParaSetDlg_22"},
    {reg::kIntegralTime, CDlgAidInertia::IDC_INTEGRAL_TIME, "IDS_NewInertiaParaSetDlg_7",
     "IDS_NewInertiaParaSetDlg_8", "IDS_NewInertiaParaSetDlg_23", "IDS_NewInertiaParaSetDlg_24"},
    {reg::kInitInertiaRatio, CDlgAidInertia::IDC_INIT_RATIO, "IDS_NewInertiaParaSetDlg_9", "IDS_NewInertiaParaSetDlg_10",
     "IDS_NewInertiaParaSetDlg_25", "IDS_NewInertiaParaSetDlg_26"},
    {reg::kInertiaCmdType, CDlgAidInertia::IDC_CMD_TYPE, "IDS_NewInertiaParaSetDlg_43", "IDS_NewInertiaParaSetDlg_12",
     "IDS_NewInertiaParaSetDlg_44", "IDS_NewInertiaParaSetDlg_28"},
    {reg::kInertiaMaxSpeed, CDlgAidInertia::IDC_MAX_SPEED, "IDS_NewInertiaParaSetDlg_11", "IDS_NewInertiaParaSetDlg_12",
     "IDS_NewInertiaParaSetDlg_27", "IDS_NewInertiaParaSetDlg_28"},
    {reg::kInertiaAccelTime, CDlgAidInertia::IDC_ACCEL_TIME, "IDS_NewInertiaParaSetDlg_13", "IDS_NewInertiaParaSetDlg_14",
     "IDS_NewInertiaParaSetDlg_29", "IDS_NewInertiaParaSetDlg_30"},
    {reg::kInertiaIntervalTime, CDlgAidInertia::IDC_INTERVAL_TIME, "IDS_NewInertiaParaSetDlg_15",
     "IDS_NewInertiaParaSetDlg_16", "IDS_NewInertiaParaSetDlg_31", "IDS_NewInertiaParaSetDlg_32"},
};

// The page's banner: a motor turning its load, over a band that fades into the page.
QPixmap BannerPicture(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = size.height() * 0.62;
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0.0, QColor(22, 86, 150));
    band.setColorAt(0.7, QColor(70, 140, 200));
    band.setColorAt(1.0, QColor(70, 140, 200, 0));
    p.fillRect(QRectF(0, 0, size.width(), h), band);
    const double r = h * 0.32;
    const QPointF motor(h * 0.55, h / 2);
    const QPointF load(h * 0.55 + 3.2 * r, h / 2);
    p.setPen(QPen(QColor(230, 236, 242), 3));
    p.drawLine(motor, load);
    p.setBrush(QColor(200, 210, 220));
    p.drawRoundedRect(QRectF(motor.x() - r, motor.y() - r, 2 * r, 2 * r), 4, 4);
    p.setBrush(QColor(250, 190, 60));
    p.drawEllipse(load, 1.5 * r, 1.5 * r);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(std::max(8, static_cast<int>(h * 0.34)));
    f.setBold(true);
    // The title shrinks to the room left of the band's end: longer languages are shown whole.
    const QRectF room(load.x() + 2 * r, 0, size.width() - load.x() - 2 * r - 4, h);
    const QString title = TrText(QStringLiteral("负载惯量辨识"));
    while (f.pixelSize() > 8 && QFontMetricsF(f).horizontalAdvance(title) > room.width())
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.drawText(room, Qt::AlignVCenter | Qt::AlignLeft, title);
    return pm;
}

// How the controls follow the page's growth: move and size type (0 none, 1 across, 2 down, 3
// both) with the percentages of the growth they take.
struct AnchorRow
{
    std::vector<int> ids;
    int move, moveX, moveY, size, sizeX, sizeY;
};
const AnchorRow kAnchorRows[] = {
    {{2327}, 0, 0, 0, 3, 30, 95},
    {{2328}, 1, 30, 0, 3, 30, 95},
    {{2329}, 1, 60, 0, 3, 30, 95},
    {{1918}, 0, 0, 0, 3, 30, 0},
    {{1907}, 3, 0, 30, 3, 30, 0},
    {{1908}, 3, 0, 60, 3, 30, 0},
    {{1919}, 3, 0, 90, 3, 30, 0},
    {{1928, 1929, 1930, 1931, 1932}, 3, 0, 30, 0, 30, 30},
    {{1905}, 3, 0, 30, 1, 30, 30},
    {{1906, 1904, 1903, 1902}, 3, 0, 30, 1, 20, 0},
    {{1933, 1934, 1935}, 3, 20, 30, 1, 10, 0},
    {{1936, 1937, 1909, 1910}, 3, 0, 60, 0, 30, 30},
    {{1917}, 3, 0, 60, 1, 30, 0},
    {{1911, 1912, 1913}, 3, 0, 60, 1, 20, 0},
    {{1914, 1915, 1916}, 3, 20, 60, 1, 10, 0},
    {{1920}, 3, 30, 0, 3, 30, 0},
    {{2059}, 3, 15, 30, 1, 30, 0},
    {{2060}, 3, 30, 30, 1, 60, 0},
    {{1924}, 3, 30, 90, 0, 0, 0},
    {{1925}, 3, 30, 90, 3, 30, 0},
    {{2061}, 3, 60, 30, 3, 30, 0},
    {{2057}, 3, 60, 90, 3, 30, 0},
    {{2330, 2331, 2332, 2333, 1938}, 3, 60, 90, 1, 30, 0},
};

}  // namespace

CDlgAidInertia::CDlgAidInertia()
    : CMotionAidPage(IDD, reg::kInertiaRun, "负载惯量辨识",
                     {IDC_FORWARD, IDC_REVERSE, IDC_FORWARD_BUTTON, IDC_REVERSE_BUTTON},
                     {"InertiaTip.png", &CAppFlags::m_bIsDangerInertiaWnd})
{
    // The servo switch's caption is the state's own ("Servo On" / "Servo Off" in every language),
    // which the page reads back to know what a press does: never re-texted.
    m_setNoTranslateIds = {IDC_SERVO};
    resize(MapDialogRect(QRect(0, 0, 680, 380)).size());
    auto *banner = PlaceCtrl(new QLabel(this), IDC_BANNER, {7, 7, 387, 94});
    banner->setPixmap(BannerPicture(banner->size()));
    banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    PlaceCtrl(new QGroupBox(QStringLiteral("step1"), this), 2327, {15, 71, 220, 303});
    PlaceCtrl(new QGroupBox(QStringLiteral("step2"), this), 2328, {234, 71, 220, 303});
    PlaceCtrl(new QGroupBox(QStringLiteral("step3"), this), 2329, {453, 71, 220, 302});
    m_pRead = PlaceCtrl(new QPushButton(TrText(QStringLiteral("读取参数")), this), IDC_READ, {41, 83, 162, 38});
    PlaceCtrl(new QGroupBox(TrText(QStringLiteral("预设条件")), this), 1907, {42, 126, 184, 96});
    Label(this, 1928, "自调整模式", {50, 141, 74, 10});
    m_pTuneMode = PlaceCtrl(new QComboBox(this), IDC_TUNE_MODE, {126, 140, 96, 12});
    const struct {
        QLineEdit **edit;
        int id, labelId, unitId, y;
        const char *label, *unit;
    } boxes[] = {
        {&m_pRigidity, IDC_RIGIDITY, 1929, 1933, 156, "刚性等级", "0-32"},
        {&m_pSpeedGain, IDC_SPEED_GAIN, 1930, 1934, 172, "速度增益", "×0.1Hz"},
        {&m_pIntegralTime, IDC_INTEGRAL_TIME, 1931, 1935, 188, "积分时间", "×0.01ms"},
        {&m_pInitRatio, IDC_INIT_RATIO, 1932, 0, 204, "初始惯量比", nullptr},
        {&m_pMaxSpeed, IDC_MAX_SPEED, 1937, 1914, 262, "最大速度", "r/min"},
        {&m_pAccelTime, IDC_ACCEL_TIME, 1909, 1915, 278, "加速时间", "ms"},
        {&m_pIntervalTime, IDC_INTERVAL_TIME, 1910, 1916, 294, "间隔时间", "ms"},
    };
    PlaceCtrl(new QGroupBox(TrText(QStringLiteral("激励信号")), this), 1908, {42, 229, 184, 83});
    Label(this, 1936, "指令类型", {50, 248, 74, 10});
    m_pCmdType = PlaceCtrl(new QComboBox(this), IDC_CMD_TYPE, {126, 247, 96, 12});
    for (const auto &b : boxes) {
        Label(this, b.labelId, b.label, {50, b.y + 1, 74, 10});
        *b.edit = PlaceCtrl(new QLineEdit(this), b.id, {126, b.y, 50, 12});
        if (b.unit)
            PlaceCtrl(new QLabel(QString::fromUtf8(b.unit), this), b.unitId, {180, b.y + 1, 42, 10});
    }
    m_pWrite = PlaceCtrl(new QPushButton(TrText(QStringLiteral("写入参数")), this), IDC_WRITE, {42, 322, 160, 34});
    m_pServo = PlaceCtrl(new QPushButton(kServoOn, this), IDC_SERVO, {264, 83, 162, 38});
    m_pForward = PlaceCtrl(new CKVProcessIndicator(this), IDC_FORWARD, {266, 134, 78, 73});
    m_pReverse = PlaceCtrl(new CKVProcessIndicator(this), IDC_REVERSE, {347, 134, 78, 73});
    SetHoldIndicators(m_pForward, m_pReverse);
    m_pForwardBtn = PlaceCtrl(new CJOGButton(this), IDC_FORWARD_BUTTON, {266, 210, 78, 18});
    m_pForwardBtn->setText(TrText(QStringLiteral("正 转")));
    m_pReverseBtn = PlaceCtrl(new CJOGButton(this), IDC_REVERSE_BUTTON, {347, 210, 78, 18});
    m_pReverseBtn->setText(TrText(QStringLiteral("反 转")));
    m_pForwardBtn->hide();
    m_pReverseBtn->hide();
    Label(this, 1924, "辨识结果", {264, 336, 37, 10});
    m_pResult = PlaceCtrl(new QLineEdit(this), IDC_RESULT, {307, 322, 117, 34});
    m_pResult->setAlignment(Qt::AlignCenter);
    m_pWriteGauge = PlaceCtrl(new CKVProcessIndicator(this), IDC_WRITE_GAUGE, {497, 84, 139, 122});
    m_pWriteResult = PlaceCtrl(new QPushButton(TrText(QStringLiteral("写入驱动器")), this), IDC_WRITE_RESULT, {600, 179, 64, 18});
    platform::MarkMotionToggle(m_pServo);
    platform::SetPressKind(m_pServo, [this](const QPoint &) {
        return m_pServo->text() == kServoOff ? platform::PressKind::TowardStop : platform::PressKind::Undo;
    });
    for (QWidget *w : std::initializer_list<QWidget *>{m_pForwardBtn, m_pReverseBtn, m_pForward, m_pReverse})
        platform::MarkMotionControl(w);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pRead, m_pWrite, m_pWriteResult, m_pWriteGauge})
        platform::MarkOneClick(w);
    m_pWriteResult->hide();
    PlaceCtrl(new QGroupBox(TrText(QStringLiteral("注意事项")), this), 2057, {463, 235, 199, 121});
    const char *notes[] = {"1:点击“读取参数“”按钮", "2:点击“Servo on”按钮", "3:点击“正转或反转”按钮", "4:点击“写入驱动器”按钮"};
    for (int i = 0; i < 4; ++i)
        Label(this, 2330 + i, notes[i], {477, 250 + 16 * i, 180, 12});
    Label(this, 1938, "注意：辨识时，如果负载惯量远大于初始惯量比，请不断增加初始惯量比，直至辨识成功",
          {477, 318, 168, 30})->setWordWrap(true);

    m_pRead->setToolTip(TrText(QStringLiteral("负载惯量辨识读取参数")));
    m_pWrite->setToolTip(TrText(QStringLiteral("负载惯量辨识写入参数")));
    m_pServo->setToolTip(TrText(QStringLiteral("伺服使能")));
    m_pForward->setToolTip(TrText(QStringLiteral("伺服正转")));
    m_pReverse->setToolTip(TrText(QStringLiteral("伺服反转")));
    m_pWriteGauge->setToolTip(TrText(QStringLiteral("将识别结果写入驱动器")));
    m_run.SetView([this](const RunChange &change) { ShowRun(change); });
    connect(m_pRead, &QPushButton::clicked, this, [this] { OnReadParams(); });
    connect(m_pWrite, &QPushButton::clicked, this, [this] { OnWriteParams(); });
    connect(m_pServo, &QPushButton::clicked, this, [this] { OnServoOnOff(); });
    connect(m_pWriteResult, &QPushButton::clicked, this, [this] { OnWriteResult(); });
    connect(m_pTuneMode, &QComboBox::currentIndexChanged, this, [this] { ShowTuneMode(); });
}

void CDlgAidInertia::ShowTuneMode()
{
    // A mode writes either the rigidity level or the speed gain and integral time: the boxes it
    // does not write take no edit, so no success box can stand for a value the drive never got.
    const int mode = m_pTuneMode->currentIndex();
    m_pRigidity->setReadOnly(mode == 0);
    m_pSpeedGain->setReadOnly(mode == 1);
    m_pIntegralTime->setReadOnly(mode == 1);
}

CDlgAidInertia::~CDlgAidInertia() = default;

bool CDlgAidInertia::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    const struct {
        QComboBox *combo;
        const char *keys[2];
    } lists[] = {{m_pTuneMode, {"IDS_NewInertiaParaSetDlg_35", "IDS_NewInertiaParaSetDlg_36"}},
                 {m_pCmdType, {"IDS_NewInertiaParaSetDlg_37", "IDS_NewInertiaParaSetDlg_38"}}};
    for (const auto &l : lists) {
        const QSignalBlocker quiet(l.combo);
        for (int i = 0; i < l.combo->count() && i < 2; ++i)
            l.combo->setItemText(i, LoadLangString(l.keys[i]));
    }
    m_pForward->GetIndicatorImpl()->SetLabel(TrText(QStringLiteral("正转")));
    m_pReverse->GetIndicatorImpl()->SetLabel(TrText(QStringLiteral("反转")));
    m_pWriteGauge->GetIndicatorImpl()->SetLabel(TrText(QStringLiteral("写入驱动器")));
    if (auto *banner = qobject_cast<QLabel *>(platform::FindCtrl(this, IDC_BANNER)))
        banner->setPixmap(BannerPicture(banner->size()));
    return ok;
}

bool CDlgAidInertia::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // Nothing is read yet: no field shows a number the drive did not give.
    for (QLineEdit *e : {m_pRigidity, m_pSpeedGain, m_pIntegralTime, m_pMaxSpeed, m_pAccelTime, m_pIntervalTime})
        e->clear();
    m_pInitRatio->clear();
    m_pResult->clear();
    m_bResultKnown = false;
    m_pTuneMode->clear();
    m_pTuneMode->addItem(LoadLangString("IDS_NewInertiaParaSetDlg_35"));
    m_pTuneMode->addItem(LoadLangString("IDS_NewInertiaParaSetDlg_36"));
    m_pTuneMode->setCurrentIndex(-1);
    m_pCmdType->clear();
    m_pCmdType->addItem(LoadLangString("IDS_NewInertiaParaSetDlg_37"));
    m_pCmdType->addItem(LoadLangString("IDS_NewInertiaParaSetDlg_38"));
    m_pCmdType->setCurrentIndex(-1);
    m_pReverseBtn->m_nIconAlign = CButtonST::ST_ALIGN_HORIZ_RIGHT;
    for (CJOGButton *b : {m_pForwardBtn, m_pReverseBtn})
        b->m_clrStates[CButtonST::BTNST_COLOR_BK_IN] = RGB(255, 255, 0);
    StyleHoldIndicators();
    StyleRoundControl(m_pWriteGauge, "写入驱动器", false, false);
    QFont big = m_pResult->font();
    big.setPointSize(34);
    m_pResult->setFont(big);
    m_pWriteGauge->GetIndicatorImpl()->SetRange(0.0, 100.0);
    InitLayout();
    // Behind everything it overlaps.
    if (QWidget *banner = platform::FindCtrl(this, IDC_BANNER))
        banner->lower();
    m_shownFromDrive.assign(std::size(kRows), std::nullopt);
    // Another page's write of a register the form shows comes here at once, shown or hidden.
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    return true;
}

LRESULT CDlgAidInertia::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_DRIVE_VALUES_CHANGED || msg == UM_DRIVE_LINK_LIFE) {
        FollowRecord(msg == UM_DRIVE_LINK_LIFE);
        return 0;
    }
    // Back on screen with the link: what it lost of the drive's is read again at once. A hidden
    // page reads when it is shown.
    if (msg == UM_LINK_RETURNED && wParam != kLinkReturnedHidden && isVisible())
        ReadUnknownRows();
    return CMotionAidPage::WindowProc(msg, wParam, lParam);
}

QString CDlgAidInertia::RowText(int row) const
{
    const Row &r = kRows[row];
    if (const QComboBox *c = Combo(r.ctrl))
        return QString::number(c->currentIndex());
    return Edit(r.ctrl)->text().trimmed();
}

void CDlgAidInertia::ShowRowValue(int row, int value)
{
    const Row &r = kRows[row];
    if (QComboBox *c = Combo(r.ctrl))
        c->setCurrentIndex(value < c->count() ? value : -1);
    else if (r.reg == reg::kInitInertiaRatio) {
        m_pInitRatio->setText(InertiaRatioText(value));
        // A result the user typed and has not written stays his: the read asked for the form.
        const QString shown = m_bResultKnown ? InertiaRatioText(m_nResult) : QString();
        if (m_pResult->text().trimmed() == shown)
            ShowResult(value);
    } else
        Edit(r.ctrl)->setText(QString::number(value));
    m_shownFromDrive[std::size_t(row)] = RowText(row);
}

bool CDlgAidInertia::DrivesRow(int row) const
{
    if (std::size_t(row) >= m_shownFromDrive.size())
        return false;
    const std::optional<QString> &shown = m_shownFromDrive[std::size_t(row)];
    return shown && RowText(row) == *shown;
}

void CDlgAidInertia::FollowRecord(bool newLife)
{
    const CSysParam *sys = GetSysParam();
    if (!sys || m_shownFromDrive.size() != std::size(kRows))
        return;
    for (int i = 0; i < int(std::size(kRows)); ++i) {
        // A box the user changed is his; one the drive never filled shows no value of it.
        if (!DrivesRow(i))
            continue;
        const std::optional<int> now = sys->DriveValues().Get(kRows[i].reg);
        if (now) {
            if (ValueText(i, *now) != *m_shownFromDrive[std::size_t(i)])
                ShowRowValue(i, *now);
        } else if (newLife) {
            // What it showed may be another drive's: no value, as before the first read. A write
            // this life left unknown keeps its box; the write reads the register first.
            if (QComboBox *c = Combo(kRows[i].ctrl))
                c->setCurrentIndex(-1);
            else
                Edit(kRows[i].ctrl)->clear();
            m_shownFromDrive[std::size_t(i)] = RowText(i);
        }
    }
}

std::vector<CDlgAidInertia::RowJob> CDlgAidInertia::UnknownDriveRows() const
{
    std::vector<RowJob> jobs;
    const CSysParam *sys = GetSysParam();
    for (int i = 0; sys && i < int(std::size(kRows)); ++i)
        if (DrivesRow(i) && !sys->DriveValues().Get(kRows[i].reg))
            jobs.push_back({i, false, 0});
    return jobs;
}

void CDlgAidInertia::ReadUnknownRows()
{
    const CSysParam *sys = GetSysParam();
    // Closed, there is nothing to read and the user asked nothing: no word of it.
    if (!sys || !sys->m_bConnected || m_bParamsBusy)
        return;
    if (std::vector<RowJob> jobs = UnknownDriveRows(); !jobs.empty())
        PostRows(std::move(jobs), &CDlgAidInertia::ShowQuietRead);
}

void CDlgAidInertia::ShowQuietRead(const std::vector<RowOutcome> &read)
{
    SetParamsBusy(false);
    // What the user typed meanwhile stays his.
    for (const RowOutcome &o : read)
        if (DrivesRow(o.row))
            ShowReadValue(o);
}

void CDlgAidInertia::ShowReadValue(const RowOutcome &read)
{
    // A value read before the link changed is not this link's: the record of this life has it
    // only when the drive gave it since.
    const CSysParam *sys = GetSysParam();
    if (!read.ok || !sys)
        return;
    if (const std::optional<int> now = sys->DriveValues().Get(kRows[read.row].reg))
        ShowRowValue(read.row, *now);
}

void CDlgAidInertia::ShowReadBeforeWrite(const std::vector<RowOutcome> &read)
{
    ShowQuietRead(read);
    if (TellFailedRows(read, false) == 0)
        OnWriteParams();
}

void CDlgAidInertia::showEvent(QShowEvent *e)
{
    CMotionAidPage::showEvent(e);
    if (!e->spontaneous())
        ReadUnknownRows();
}

QString CDlgAidInertia::ValueText(int row, int value) const
{
    const Row &r = kRows[row];
    if (const QComboBox *c = Combo(r.ctrl))
        return QString::number(value < c->count() ? value : -1);
    if (r.reg == reg::kInitInertiaRatio)
        return InertiaRatioText(value);
    return QString::number(value);
}

void CDlgAidInertia::InitLayout()
{
    m_anchors.clear();
    m_sizeTemplate = MapDialogRect(QRect(0, 0, 680, 380)).size();
    // Smaller, the controls would lie under one another: the page keeps this size and scrolls.
    setMinimumSize(m_sizeTemplate);
    for (const AnchorRow &row : kAnchorRows) {
        for (int id : row.ids) {
            if (QWidget *w = platform::FindCtrl(this, id))
                m_anchors.push_back({w, w->geometry(), row.move, row.moveX, row.moveY, row.size, row.sizeX, row.sizeY});
        }
    }
    OnSize(width(), height());
}

void CDlgAidInertia::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    // Below the template's size (a page scrolled in a small area) the controls keep their places.
    const int dx = std::max(0, cx - m_sizeTemplate.width());
    const int dy = std::max(0, cy - m_sizeTemplate.height());
    for (const Anchor &a : m_anchors) {
        QRect r = a.origin;
        r.translate((a.move & 1) ? dx * a.moveX / 100 : 0, (a.move & 2) ? dy * a.moveY / 100 : 0);
        r.setWidth(r.width() + ((a.size & 1) ? dx * a.sizeX / 100 : 0));
        r.setHeight(r.height() + ((a.size & 2) ? dy * a.sizeY / 100 : 0));
        a.w->setGeometry(r);
    }
}

QLineEdit *CDlgAidInertia::Edit(int id) const
{
    return qobject_cast<QLineEdit *>(platform::FindCtrl(const_cast<CDlgAidInertia *>(this), id));
}

QComboBox *CDlgAidInertia::Combo(int id) const
{
    return id == IDC_TUNE_MODE ? m_pTuneMode : id == IDC_CMD_TYPE ? m_pCmdType : nullptr;
}

CKVProcessIndicator *CDlgAidInertia::Indicator(int id) const
{
    return id == IDC_FORWARD ? m_pForward : id == IDC_REVERSE ? m_pReverse : id == IDC_WRITE_GAUGE ? m_pWriteGauge : nullptr;
}

void CDlgAidInertia::Box(const char *textKey, const char *captionKey, bool withCode, DWORD code)
{
    QString text = LoadLangString(textKey);
    if (withCode)
        text = FillLangPlaces(text, {QString::asprintf("0x%04X", static_cast<unsigned>(code))});
    ShowBCGMessageBox(this, text, captionKey ? LoadLangString(captionKey) : QString(), MB_OK);
}

void CDlgAidInertia::ShowResult(int hundredths)
{
    m_nResult = hundredths;
    m_bResultKnown = true;
    m_pResult->setText(InertiaRatioText(hundredths));
}

// ---- step1: the parameters ------------------------------------------------------------------

void CDlgAidInertia::SetParamsBusy(bool busy)
{
    m_bParamsBusy = busy;
    m_pRead->setEnabled(!busy);
    m_pWrite->setEnabled(!busy);
}

std::vector<CDlgAidInertia::RowOutcome> CDlgAidInertia::RunRows(CMotionQueue &queue, const std::vector<RowJob> &jobs)
{
    // One transaction each, the link taken for it alone; a stop that comes meanwhile goes out
    // before the next row.
    std::vector<RowOutcome> out;
    CSysParam *sys = GetSysParam();
    // A stop, the page left or the port closed ends the run: the rows after it are not tried
    // and carry its cause, so that they are told as not sent, not as refused by the drive.
    std::optional<CLinkEnd> ended;
    // Requests of the run have gone out: a read cut now is cut short, not left unsent.
    bool someSent = false;
    for (const RowJob &j : jobs) {
        if (queue.StopWaiting())
            queue.RunQueuedStops();
        RowOutcome o;
        o.row = j.row;
        if (ended) {
            o.end = CLinkEnd(CLinkEnd::Kind::NotSent, ended->cause());
            out.push_back(o);
            continue;
        }
        // A row that shows what the drive gave goes back as the drive holds it now (another
        // page's write of it stands), as the link's record has it for this link; a value the
        // record does not know is read first, never taken from the box.
        int value = j.value;
        bool known = true;
        if (sys && j.write && j.drives) {
            const std::optional<int> now = sys->DriveValues().Get(kRows[j.row].reg);
            known = now || sys->ReadReg(kRows[j.row].reg, &value, CSysParam::LinkWait::Block, 1);
            value = now.value_or(value);
            o.unread = !known;
            if (!known)
                o.end = CLinkEnd::OfRead(false, someSent);
        }
        if (sys && known) {
            o.ok = j.write ? sys->WriteReg(kRows[j.row].reg, static_cast<WORD>(value), CSysParam::LinkWait::Block, 1)
                           : sys->ReadReg(kRows[j.row].reg, &o.value, CSysParam::LinkWait::Block, 1);
            o.end = j.write ? CLinkEnd::OfWrite(o.ok) : CLinkEnd::OfRead(o.ok, someSent);
        }
        someSent = someSent || o.end.Ok() || o.end.kind() == CLinkEnd::Kind::Unanswered;
        // A stop, the leaving or the port's close (pressed, or under the row) ends the run here.
        if (o.end.EndsRun())
            ended = o.end;
        out.push_back(o);
    }
    return out;
}

void CDlgAidInertia::OnReadParams()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected) {
        ShowBCGMessageBox(this, TrText(QStringLiteral("请连接串口！")), TrText(QStringLiteral("惯量辨识")), MB_OK);
        return;
    }
    if (m_bParamsBusy)
        return;
    std::vector<RowJob> jobs;
    for (int i = 0; i < int(std::size(kRows)); ++i)
        jobs.push_back({i, false, 0});
    PostRows(std::move(jobs), &CDlgAidInertia::ShowReadParams);
}

void CDlgAidInertia::PostRows(std::vector<RowJob> jobs, void (CDlgAidInertia::*show)(const std::vector<RowOutcome> &))
{
    CMotionQueue &queue = m_run.Queue();
    SetParamsBusy(true);
    // The user's press of now: an emergency stop pressed before its writes go out, or his leaving
    // the page, drops them.
    const driveruns::Press press = PressOnPage();
    const bool posted = queue.Post(CMotionQueue::Kind::Other, [this, &queue, jobs = std::move(jobs), show, press] {
        const driveruns::PressScope pressed(press);
        std::vector<RowOutcome> done = RunRows(queue, jobs);
        queue.Done([this, done = std::move(done), show] { (this->*show)(done); });
    });
    if (!posted)
        SetParamsBusy(false);
}

void CDlgAidInertia::ShowReadParams(const std::vector<RowOutcome> &read)
{
    SetParamsBusy(false);
    // The values first, then a box for each row that failed, in the rows' order; a row that
    // failed keeps what its box shows.
    for (const RowOutcome &o : read)
        ShowReadValue(o);
    TellFailedRows(read, false);
}

int CDlgAidInertia::TellFailedRows(const std::vector<RowOutcome> &rows, bool written)
{
    // What ended the run (a stop, the page's leaving, the port closed under it) is one word for
    // the press, naming why, with the rows the drive may hold; the rows the drive refused (or,
    // read, did not answer) before it are each named. A write the drive did not answer on an open
    // port is no refusal of the drive's: those rows are named in one box as not confirmed, as the
    // other pages' runs name them.
    CSysParam *sys = GetSysParam();
    const auto code = [](int row) { return QStringLiteral("P%1").arg(kRows[row].reg, 4, 16, QLatin1Char('0')).toUpper(); };
    const auto rowLine = [sys, &code](int row, const CLinkEnd &end) {
        CDBDataParameter p;
        return end.RowText(code(row), sys && sys->FindParamByCode(code(row), &p) ? TrText(p.sName) : QString());
    };
    int failed = 0;
    int taken = 0;
    int notWritten = 0;
    QString firstNotWritten;
    std::optional<CLinkEnd> cut;
    std::optional<CLinkEnd> unanswered;
    QStringList unconfirmed;
    for (const RowOutcome &o : rows) {
        if (o.ok) {
            ++taken;
            continue;
        }
        ++failed;
        const CLinkEnd &end = o.end;
        if (end.EndsRun() && !cut)
            cut = end;
        if (written && !o.unread && end.kind() == CLinkEnd::Kind::Unanswered) {
            unanswered = unanswered.value_or(end);
            unconfirmed << rowLine(o.row, end);
            continue;
        }
        if (end.EndsRun() || end.kind() == CLinkEnd::Kind::NotSent) {
            if (firstNotWritten.isEmpty())
                firstNotWritten = code(o.row);
            ++notWritten;
            continue;
        }
        const Row &r = kRows[o.row];
        const bool asWrite = written && !o.unread;
        Box(asWrite ? r.writeKey : r.readKey, asWrite ? r.writeCaption : r.readCaption, true, end.code());
    }
    if (cut) {
        // One box for the press: how the run ended, and the rows the drive may hold.
        QString text = written ? linkend::RunCutText(*cut, taken, int(unconfirmed.size()), notWritten, firstNotWritten)
                               : cut->ReadText();
        if (!unconfirmed.isEmpty())
            text += QLatin1Char('\n') + unconfirmed.join(QLatin1Char('\n'));
        ShowBCGMessageBox(this, text, QString(), MB_OK);
    } else if (!unconfirmed.isEmpty()) {
        ShowBCGMessageBox(this, unanswered->WriteText() + QLatin1Char('\n') + unconfirmed.join(QLatin1Char('\n')), QString(),
                          MB_OK);
    }
    return failed;
}

int CDlgAidInertia::ValidateInputs(CInertiaParamValues *values)
{
    CInertiaParamTexts t;
    t.nTuneMode = m_pTuneMode->currentIndex();
    t.strRigidity = m_pRigidity->text();
    t.strSpeedGain = m_pSpeedGain->text();
    t.strIntegralTime = m_pIntegralTime->text();
    t.strInitRatio = m_pInitRatio->text();
    t.nCmdType = m_pCmdType->currentIndex();
    t.strMaxSpeed = m_pMaxSpeed->text();
    t.strAccelTime = m_pAccelTime->text();
    t.strIntervalTime = m_pIntervalTime->text();
    const CInertiaCheck check = ValidateInertiaInputs(t, values);
    QWidget *bad = nullptr;
    switch (check.field) {
    case InertiaField::Rigidity: bad = m_pRigidity; break;
    case InertiaField::SpeedGain: bad = m_pSpeedGain; break;
    case InertiaField::IntegralTime: bad = m_pIntegralTime; break;
    case InertiaField::InitRatio: bad = m_pInitRatio; break;
    case InertiaField::MaxSpeed: bad = m_pMaxSpeed; break;
    case InertiaField::AccelTime: bad = m_pAccelTime; break;
    case InertiaField::IntervalTime: bad = m_pIntervalTime; break;
    case InertiaField::TuneMode: bad = m_pTuneMode; break;
    case InertiaField::CmdType: bad = m_pCmdType; break;
    case InertiaField::None: break;
    }
    if (bad) {
        bad->setFocus(Qt::OtherFocusReason);
        if (auto *e = qobject_cast<QLineEdit *>(bad))
            e->selectAll();
    }
    return check.nResult;
}

void CDlgAidInertia::OnWriteParams()
{
    if (m_bParamsBusy)
        return;
    // Boxes of the drive's the link's record no longer knows (blank since the link changed) are
    // read first: the write sends this drive's values, never a box's old one.
    if (std::vector<RowJob> unknown = UnknownDriveRows(); !unknown.empty()) {
        PostRows(std::move(unknown), &CDlgAidInertia::ShowReadBeforeWrite);
        return;
    }
    CInertiaParamValues v;
    switch (ValidateInputs(&v)) {
    case CInertiaCheck::kBadCharacter:
        Box("IDS_NewInertiaParaSetDlg_17", "IDS_NewInertiaParaSetDlg_18", false);
        return;
    case CInertiaCheck::kOutOfRange:
        Box("IDS_NewInertiaParaSetDlg_19", "IDS_NewInertiaParaSetDlg_20", false);
        return;
    case CInertiaCheck::kNoSelection:
        Box("IDS_NewInertiaParaSetDlg_45", "IDS_NewInertiaParaSetDlg_20", false);
        return;
    default:
        break;
    }
    if (m_bParamsBusy)
        return;
    std::vector<RowJob> jobs;
    for (int i = 0; i < int(std::size(kRows)); ++i) {
        int value = 0;
        switch (kRows[i].reg) {
        case reg::kTuneMode: value = v.nTuneMode; break;
        case reg::kRigidity:
            if (v.nTuneMode != 1)
                continue;
            value = v.nRigidity;
            break;
        case reg::kSpeedGain:
            if (v.nTuneMode != 0)
                continue;
            value = v.nSpeedGain;
            break;
        case reg::kIntegralTime:
            if (v.nTuneMode != 0)
                continue;
            value = v.nIntegralTime;
            break;
        case reg::kInitInertiaRatio: value = v.nInitRatio; break;
        case reg::kInertiaCmdType: value = v.nCmdType; break;
        case reg::kInertiaMaxSpeed: value = v.nMaxSpeed; break;
        case reg::kInertiaAccelTime: value = v.nAccelTime; break;
        case reg::kInertiaIntervalTime: value = v.nIntervalTime; break;
        default: continue;
        }
        jobs.push_back({i, true, value, DrivesRow(i)});
    }
    PostRows(std::move(jobs), &CDlgAidInertia::ShowWrittenParams);
}

void CDlgAidInertia::ShowWrittenParams(const std::vector<RowOutcome> &written)
{
    SetParamsBusy(false);
    if (TellFailedRows(written, true) == 0)
        Box("IDS_NewInertiaParaSetDlg_33", "IDS_NewInertiaParaSetDlg_34", false);
}

// ---- step2: servo, hold to run, result -----------------------------------------------------

void CDlgAidInertia::OnServoOnOff()
{
    const QString caption = m_pServo->text();
    if (caption == kServoOn) {
        // A switch-on on its way is answered first.
        if (!GetSysParam() || m_run.Current() == runstate::State::Starting)
            return;
        m_run.SwitchOn(
            1,
            [this] {
                CSysParam *sys = GetSysParam();
                return sys && sys->CheckServoReady(this);
            },
            {});
    } else if (caption == kServoOff) {
        ServoOff();
    }
}

void CDlgAidInertia::ShowRun(const RunChange &change)
{
    if (change.hint) {
        Box("IDS_NewInertiaIdentifyDlg_11", "IDS_NewInertiaIdentifyDlg_12", false);
        return;
    }
    const bool on = runstate::IsOn(change.to);
    if (on && !runstate::IsOn(change.from)) {
        m_pWriteGauge->GetIndicatorImpl()->SetPos(0.0);
        SetTimer(kPollTimer, kPollMs, true);
    } else if (!on) {
        KillTimer(kPollTimer);
    }
    m_pServo->setText(on ? kServoOff : kServoOn);
    if (change.DroppedByItself())
        platform::QuietAfterChange(m_pServo);
    FollowHold(change.to);
    m_pWriteResult->setEnabled(!on);
    m_pResult->setEnabled(!on);
    const QString caption = LoadLangString(on || change.notice == runstate::Notice::OnFailed ? "IDS_NewInertiaIdentifyDlg_8"
                                                                                   : "IDS_NewInertiaIdentifyDlg_10");
    if (change.notice == runstate::Notice::OnFailed) {
        m_run.ShowNotice(this, change.notice,
                                FillLangPlaces(LoadLangString("IDS_NewInertiaIdentifyDlg_7"),
                                               {QString::asprintf("0x%04X", static_cast<unsigned>(change.error))}),
                                caption);
        return;
    }
    m_run.ShowNotice(this, change.notice,
                            CRunMachine::NoticeText(change.notice, change.error, LoadLangString("IDS_NewInertiaIdentifyDlg_15")),
                            caption);
}

void CDlgAidInertia::ServoOff()
{
    m_run.SwitchOff();
}

void CDlgAidInertia::Left()
{
    if (m_nTimerID != -1)
        KillTimer(static_cast<UINT_PTR>(m_nTimerID));
}

void CDlgAidInertia::OnButtonReleased(int id)
{
    if (id == IDC_WRITE_GAUGE) {
        OnGaugeClick();
        return;
    }
    CMotionAidPage::OnButtonReleased(id);
}

bool CDlgAidInertia::OnHoldCommand(int id, unsigned code)
{
    // The end of a hold stops the motor whatever the caption says by now.
    if (code == CJOGButton::kReleased)
        m_run.Release();
    if (m_pServo->text() != kServoOff) {
        if (code == CJOGButton::kPressed) {
            if (id == IDC_FORWARD_BUTTON)
                Box("IDS_NewInertiaIdentifyDlg_11", "IDS_NewInertiaIdentifyDlg_12", false);
            else
                Box("IDS_NewInertiaIdentifyDlg_13", "IDS_NewInertiaIdentifyDlg_14", false);
        }
        return false;
    }
    if (code == CJOGButton::kPressed)
        m_run.Press(id == IDC_FORWARD_BUTTON);
    return true;
}

void CDlgAidInertia::PollResult()
{
    // One poll at a time, on the worker; a failed poll keeps the last estimate on show.
    if (m_bPollPending)
        return;
    m_bPollPending = true;
    CMotionQueue &queue = m_run.Queue();
    const bool posted = queue.Post(CMotionQueue::Kind::Other, [this, &queue] {
        int value = 0;
        CSysParam *sys = GetSysParam();
        // Periodic: only when the link is free, so that a stop never waits behind a poll.
        const bool ok = sys && sys->ReadReg(reg::kInertiaResult, &value, CSysParam::LinkWait::TryOnly, 1);
        queue.Done([this, ok, value] {
            m_bPollPending = false;
            if (ok && m_run.ShowsOn())
                ShowResult(value);
        });
    });
    if (!posted)
        m_bPollPending = false;
}

void CDlgAidInertia::OnTimer(UINT_PTR id)
{
    if (id == kPollTimer) {
        PollResult();
    } else if (id == kWriteTimer) {
        // The gauge moves on while a write is under way; its end sets the gauge for good.
        if (!m_bResultWriting) {
            KillTimer(kWriteTimer);
            return;
        }
        CKVCircularProgressIndicatorImpl *g = m_pWriteGauge->GetIndicatorImpl();
        g->SetPos(std::min(90.0, g->GetPos() + 10.0));
    }
}

// ---- step3: the result into the drive ------------------------------------------------------

void CDlgAidInertia::OnGaugeClick()
{
    if (m_bResultWriting)
        return;
    m_nTimerID = kWriteTimer;
    m_nElapse = kWriteMs;
    m_pWriteGauge->GetIndicatorImpl()->SetPos(0.0);
    SetTimer(kWriteTimer, kWriteMs, true);
    OnWriteResult();
}

void CDlgAidInertia::StopWriteGauge(bool written)
{
    KillTimer(kWriteTimer);
    // The write is over: the gauge stays where it ends, also when the page is shown again.
    if (m_nTimerID == int(kWriteTimer))
        m_nTimerID = -1;
    // Full only for a value the drive took: a refused text or a failed write shows nothing done.
    m_pWriteGauge->GetIndicatorImpl()->SetPos(written ? 100.0 : 0.0);
}

void CDlgAidInertia::OnWriteResult()
{
    if (m_bResultWriting)
        return;
    // The box may have been edited while the servo was off: that text is the result to write,
    // and only a value P0230 can hold goes out.
    const QString typed = m_pResult->text().trimmed();
    if (!m_bResultKnown && (typed.isEmpty() || typed == InertiaRatioText(m_nResult))) {
        StopWriteGauge(false);
        Box("IDS_NewInertiaIdentifyDlg_16", "IDS_NewInertiaIdentifyDlg_4", false);
        return;
    }
    int raw = 0;
    switch (ParseInertiaRatioText(typed, &raw)) {
    case CInertiaCheck::kOk:
        break;
    case CInertiaCheck::kOutOfRange:
        StopWriteGauge(false);
        ShowBCGMessageBox(this, TrText(QStringLiteral("设置值超出范围！")), QString(), MB_OK);
        return;
    default:
        StopWriteGauge(false);
        Box("IDS_NewInertiaParaSetDlg_17", "IDS_NewInertiaParaSetDlg_18", false);
        return;
    }
    m_nResult = raw;
    m_bResultKnown = true;
    CMotionQueue &queue = m_run.Queue();
    m_bResultWriting = true;
    // The result's write is the user's press of now, as every row's is.
    const driveruns::Press press = PressOnPage();
    const bool posted = queue.Post(CMotionQueue::Kind::Other, [this, &queue, raw, press] {
        const driveruns::PressScope pressed(press);
        CSysParam *sys = GetSysParam();
        const bool ok = sys && sys->WriteReg(reg::kInitInertiaRatio, static_cast<WORD>(raw), CSysParam::LinkWait::Block, 1);
        const CLinkEnd end = sys ? CLinkEnd::OfWrite(ok) : CLinkEnd(CLinkEnd::Kind::NotSent, CLinkEnd::Cause::PortClosed);
        queue.Done([this, ok, end] {
            m_bResultWriting = false;
            StopWriteGauge(ok);
            if (ok)
                return;
            // The drive's refusal names its code; every other end is told as the link tells it.
            if (end.kind() == CLinkEnd::Kind::Refused)
                Box("IDS_NewInertiaIdentifyDlg_3", "IDS_NewInertiaIdentifyDlg_4", true, end.code());
            else if (!end.ToldByLink())
                ShowBCGMessageBox(this, end.WriteText(), LoadLangString("IDS_NewInertiaIdentifyDlg_4"), MB_OK);
        });
    });
    if (!posted) {
        m_bResultWriting = false;
        StopWriteGauge(false);
    }
}

#include "moc_DlgAidInertia.cpp"
