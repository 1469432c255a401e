/*
 * Draws the pole calibration gauge and runs the calibration page. A click checks the link,
 * registers a CPoleDriveRun with the drive's runs and hands CPoleRun::Run to the page's worker,
 * with a pause that ends early on stop or end and a callback that shows fault codes. While the run
 * lasts, a timer moves the needle to random values. Unless the page stopped it, the worker posts
 * the result as UM_THREAD_FINISHED. WindowProc passes that result to OnRunEnded, which resets the
 * page and tells the outcome.
 */
#include "DlgAidMagCalibration.h"

#include "DriveRuns.h"
#include "SYSPARAM/SysParam.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "platform/InputRules.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <chrono>
#include <cmath>
#include <algorithm>

namespace {

// AngleOf maps the range linearly onto angles: -100 gives 225°, 0 gives 90° (straight up) and 100
// gives -45°.
constexpr double kMin = -100.0;
constexpr double kMax = 100.0;
// The dial covers 270 degrees, from bottom left clockwise to bottom right.
double AngleOf(double v) { return 225.0 - (v - kMin) / (kMax - kMin) * 270.0; }

}  // namespace

void CPoleGauge::SetValue(double v)
{
    // Out-of-range values are pinned to the nearest end, so the needle never leaves the 270° dial.
    m_dValue = std::clamp(v, kMin, kMax);
    update();
}

void CPoleGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The whole dial inside the gauge area, so the needle shows at every value.
    const int side = std::min(width(), height());
    // The square dial is centred horizontally with a 5 px margin: in a 300×200 widget, side is 200
    // and the dial is 190 px square at x 55, y 5.
    const QRectF dial((width() - side) / 2.0 + 5, 5, side - 10, side - 10);
    p.setPen(QPen(QColor(0x46, 0x82, 0xB4), 2));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(dial);
    // The two warning ranges.
    const auto arc = [&](double from, double to, QColor c) {
        p.setPen(QPen(c, 7, Qt::SolidLine, Qt::FlatCap));
        const double a0 = AngleOf(from), a1 = AngleOf(to);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. For
        // 40..100, a0 is 36° and a1 is -45°, so the arc starts at -45° and spans 81°.
        p.drawArc(dial.adjusted(8, 8, -8, -8), static_cast<int>(a1 * 16), static_cast<int>((a0 - a1) * 16));
    };
    arc(40, 100, QColor(0xB2, 0x22, 0x22));
    arc(-100, -40, QColor(0x00, 0x80, 0x00));
    // Ticks every 12.5.
    const QPointF c = dial.center();
    const double r = dial.width() / 2.0;
    p.setPen(QPen(Qt::darkGray, 1));
    // The tolerance keeps the tick at 100 despite the accumulated sum, giving 17 ticks.
    for (double v = kMin; v <= kMax + 1e-9; v += 12.5) {
        const double a = AngleOf(v) * M_PI / 180.0;
        // The sine is negated because screen y grows downward.
        p.drawLine(c + QPointF(std::cos(a), -std::sin(a)) * (r - 16), c + QPointF(std::cos(a), -std::sin(a)) * (r - 24));
    }
    const double a = AngleOf(m_dValue) * M_PI / 180.0;
    p.setPen(QPen(QColor(0x46, 0x82, 0xB4), 3));
    p.drawLine(c, c + QPointF(std::cos(a), -std::sin(a)) * (r - 20));
    p.setBrush(QColor(0x46, 0x82, 0xB4));
    p.drawEllipse(c, 5, 5);
}

CDlgAidMagCalibration::CDlgAidMagCalibration() : CDialogExMid(IDD)
{
    resize(MapDialogRect(QRect(0, 0, 316, 182)).size());
    m_pGauge = new CPoleGauge(this);
    platform::SetCtrlId(m_pGauge, IDC_GAUGE);
    m_pGauge->setGeometry(MapDialogRect(QRect(7, 7, 275, 117)));
    m_pStart = new QPushButton(TrText(QStringLiteral("启动磁极校准")), this);
    platform::SetCtrlId(m_pStart, IDC_START);
    m_pStart->setGeometry(MapDialogRect(QRect(117, 136, 88, 39)));
    m_pStart->setToolTip(TrText(QStringLiteral("启动磁极校准")));
    platform::MarkMotionToggle(m_pStart);
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnBnClickedStart(); });
}

CDlgAidMagCalibration::~CDlgAidMagCalibration()
{
    m_worker.Stop();
}

bool CDlgAidMagCalibration::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // Seeding from the clock gives each page its own needle sequence.
    m_rng.seed(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    m_bInitialized = true;
    return true;
}

void CDlgAidMagCalibration::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_bInitialized)
        return;
    const QRect client = rect();
    // For a 600×300 client area, G is 200 and C is 300. The button sits at x 225, y 220, 150 wide
    // and 25 high (the 24 minimum nearly reached).
    const int W = client.width(), H = client.height(), G = (2 * H) / 3, C = W / 2;
    m_pGauge->setGeometry(client.left(), client.top(), W, G);
    m_pGauge->show();
    // A quarter of the page wide, under the gauge; never less than a usable button.
    m_pStart->setGeometry(client.left() + C - (C / 2) / 2, client.top() + G + 20, std::max(C / 2, 80),
                          std::max(C / 4 - 50, 24));
    m_pStart->show();
}

int CDlgAidMagCalibration::AnimationValue(std::mt19937 &rng)
{
    // m is in 0..200; a zero would make the next modulo divide by zero, so it becomes 1. The
    // result lies in -100..m-101, e.g. m = 1 always gives -100.
    int m = static_cast<int>(rng() % 201);
    if (m == 0)
        m = 1;
    return static_cast<int>(rng() % static_cast<unsigned>(m)) - 100;
}

void CDlgAidMagCalibration::OnTimer(UINT_PTR id)
{
    if (id == kAnimTimer)
        m_pGauge->SetValue(AnimationValue(m_rng));
}

void CDlgAidMagCalibration::OnBnClickedStart()
{
    // A click during a run is ignored, in addition to the button being disabled.
    if (m_bRunning)
        return;
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected) {
        ShowBCGMessageBox(this, TrText(QStringLiteral("请连接串口！")), QString(), MB_OK);
        return;
    }
    m_bRunning = true;
    m_pStart->setEnabled(false);
    SetTimer(kAnimTimer, kAnimMs);
    // The job captures only a window reference, the cycle and the shared end flag, so a reset of
    // m_pRun leaves the flag alive for the worker.
    const platform::WindowRef self(this);
    const int cycleMs = m_nCycleMs;
    m_pRun = std::make_unique<CPoleDriveRun>();
    m_worker.Start([self, cycleMs, ended = m_pRun->ended](const std::atomic<bool> &stop) {
        const auto sleep = [&](int ms) {
            // The page's stop or the run's end cuts the pause short.
            platform::PauseWork(std::chrono::milliseconds(ms), [&ended] { return ended->load(); });
            // A false return tells the sequence to stop: the page's worker was stopped or the run
            // was ended.
            return !stop.load() && !ended->load();
        };
        const auto warn = [&](int code) {
            // Once the page is stopping, no fault box is shown.
            if (stop)
                return;
            QString text = TrText(QStringLiteral("失败，故障码%d"));
            text.replace(QStringLiteral("%d"), QString::number(code));
            platform::Ui().MessageBox(text, TrText(QStringLiteral("警告")), MB_OK | MB_ICONINFORMATION);
        };
        auto result = std::make_shared<CPoleRun::Result>(CPoleRun::Run(sleep, warn, cycleMs));
        // A stopped worker posts nothing, so OnRunEnded never runs for a page being destroyed.
        if (!stop)
            platform::PostMessage(self, UM_THREAD_FINISHED, 0, 0, result);
    });
}

QString CDlgAidMagCalibration::CPoleDriveRun::RunName() const
{
    return TrText(QStringLiteral("磁极校准"));
}

void CDlgAidMagCalibration::OnRunEnded(const CPoleRun::Result &r)
{
    // Destroying the run unregisters it from the drive's runs before the page is reset.
    m_pRun.reset();
    m_pGauge->SetValue(0.0);
    KillTimer(kAnimTimer);
    m_bRunning = false;
    m_pStart->setEnabled(true);
    QString text;
    switch (r.outcome) {
    case CPoleRun::Outcome::Success:
        text = TrText(QStringLiteral("磁极校准成功，请重启伺服驱动器生效！"));
        break;
    case CPoleRun::Outcome::Cancelled:
        // A cancelled run resets the page silently.
        return;
    case CPoleRun::Outcome::Refused:
        text = driveruns::RefusalText();
        break;
    case CPoleRun::Outcome::EmergencyStop:
        // r.step2 separates an interruption during the second step from one before it.
        text = r.step2 ? TrText(QStringLiteral("磁极校准被急停中断，驱动器可能没有完成第二步。"))
                       : TrText(QStringLiteral("磁极校准被急停中断，第二步没有执行。"));
        break;
    case CPoleRun::Outcome::Step2Failed: {
        // The drive ended the second step at a code of its own.
        QString code = TrText(QStringLiteral("失败，故障码%d"));
        code.replace(QStringLiteral("%d"), QString::number(r.code));
        text = TrText(QStringLiteral("磁极校准失败！")) + QStringLiteral("\n") + code;
        break;
    }
    case CPoleRun::Outcome::Step2NotCleared:
        // 0x0803 still holds the command the page wrote: no fault code, the drive did not finish.
        text = TrText(QStringLiteral("磁极校准失败！")) + QStringLiteral("\n") +
               TrText(QStringLiteral("驱动器没有完成磁极校准的第二步。"));
        break;
    default:
        text = TrText(QStringLiteral("磁极校准失败！"));
        break;
    }
    ShowBCGMessageBox(this, text, QString(), MB_OK);
}

LRESULT CDlgAidMagCalibration::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_THREAD_FINISHED) {
        // A message without a result payload is still consumed here.
        if (auto r = Payload<CPoleRun::Result>())
            OnRunEnded(*r);
        return 0;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

void CDlgAidMagCalibration::OnDestroy()
{
    // The worker is stopped before the run is unregistered and the timer killed.
    m_worker.Stop();
    m_pRun.reset();
    KillTimer(kAnimTimer);
    m_bRunning = false;
    CDialogExMid::OnDestroy();
}

#include "moc_DlgAidMagCalibration.cpp"
