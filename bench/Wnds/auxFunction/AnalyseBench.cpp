// The mechanism analysis against the in-process simulated drive:
//   readback <baud>: the record's read-back (the first block request on the line to the last
//     block taken) over a minimal reader of the same requests on the same line in the same run
//     (a plain termios/poll loop), and over the wire and silence: each 8-byte request and its
//     137-byte reply at 11 bits a byte, and the silence before each request; the best of the
//     rounds.
//   spin: the slowest step of the smoothing spin on a 2048-point result (smooth both curves and
//     plot them again) over a plain loop over the same data in the same run (a moving average
//     of both curves and their polylines drawn on an image of the page's size).
//   --screenshot PATH: the page after a run on a 500 Hz resonance, with the same mechanism
//     measured at 8000 Hz opened as the grey compare curves, grabbed into a PNG file.
//   bench_analyse [--rounds N] [--screenshot PATH]
#include "AppFlags.h"
#include "LangText.h"
#include "PathHelpers.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/MaRun.h"
#include "platform/UiServices.h"
#include "support/MinimalReader.h"
#include "TX/SeriesPort.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct ReadBackFigures {
    double overPeer = -1;
    double overWire = -1;
};

ReadBackFigures ReadBack(SimDrive &sim, CSysParam &sys, int baud)
{
    sim.SetBaud(baud);
    sys.m_nComBaud = baud;
    sys.ReopenPort();
    sys.m_bConnected = TRUE;
    // A run whose record is complete at once.
    sim.SetAnalysisSeconds(0);
    sim.SetRegister(0x8943, 0);
    sys.WriteReg(0x8943, 1, CSysParam::LinkWait::Block, 10);
    sim.ClearRequests();
    std::vector<unsigned char> record(8192);
    const marun::SampleEnd end = marun::WaitAndRead([] { return true; }, [](int) {}, record.data());
    const Clock::time_point last = Clock::now();
    if (end != marun::SampleEnd::Complete)
        return {};
    // From the first block request on the line (the drive logs when its first byte started).
    std::vector<benchsupport::Frame> requests;
    Clock::time_point first{};
    for (const auto &q : sim.Requests()) {
        if (requests.empty() && !(q.bytes.size() == 8 && q.bytes[1] == 0x2B))
            continue;
        if (requests.empty())
            first = q.at;
        requests.push_back(q.bytes);
    }
    if (requests.empty())
        return {};
    const double seconds = std::chrono::duration<double>(last - first).count();
    const double silence = CSeriesPort::SilenceMicros(baud) / 1e6;
    const double floor = benchsupport::LineBytes(requests) * 11.0 / baud + double(requests.size()) * silence;
    sys.ClosePort();
    const double peer = benchsupport::MinimalReader(sim.SlavePath(), baud, requests, static_cast<long>(silence * 1e6));
    sys.ReopenPort();
    return {peer > 0 ? seconds / peer : -1, seconds / floor};
}

// The peer of a smoothing step: a moving average of `width` over both curves and their
// polylines drawn on an image of the page's size.
double PlainSmoothMs(int width)
{
    constexpr int kPoints = 2048;
    std::vector<double> curve(kPoints), smooth(kPoints);
    for (int i = 0; i < kPoints; ++i)
        curve[std::size_t(i)] = std::sin(i * 0.01) + 0.1 * std::sin(i * 1.3);
    QImage image(1200, 800, QImage::Format_RGB32);
    const auto t0 = Clock::now();
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kPoints; ++i) {
            double sum = 0;
            int n = 0;
            for (int j = std::max(0, i - width); j <= std::min(kPoints - 1, i + width); ++j, ++n)
                sum += curve[std::size_t(j)];
            smooth[std::size_t(i)] = sum / n;
        }
        QPainter p(&image);
        QPolygonF line;
        for (int i = 0; i < kPoints; ++i)
            line.append(QPointF(i * 1200.0 / kPoints, 400 - 300 * smooth[std::size_t(i)]));
        p.drawPolyline(line);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}

int main(int argc, char **argv)
{
    QString screenshot;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (screenshot.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto script = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices ui(script);
    CAppFlags flags;
    flags.m_bIsDangerAnalyseWnd = TRUE;
    SetAppFlags(&flags);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config/Aid"));
    SetProgramDir(dir.path());

    SimDrive sim;
    if (!sim.Start()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    CSysParam sys;
    sys.m_strDevicePath = QString::fromStdString(sim.SlavePath());
    sys.m_nComBaud = SimDrive::kDefaultBaud;
    if (!sys.OpenPortFromSettings()) {
        std::fprintf(stderr, "cannot open the simulated drive\n");
        return 1;
    }
    SetSysParam(&sys);

    for (int baud : {57600, 115200}) {
        double bestPeer = 1e9, bestWire = 1e9;
        for (int r = 0; r < rounds; ++r) {
            const ReadBackFigures f = ReadBack(sim, sys, baud);
            if (f.overPeer > 0)
                bestPeer = std::min(bestPeer, f.overPeer);
            if (f.overWire > 0)
                bestWire = std::min(bestWire, f.overWire);
        }
        std::printf("readback %d: %.3f x a minimal reader; %.3f x (wire + silence)\n", baud, bestPeer, bestWire);
    }

    // A measured result on the page, then spin steps.
    sim.SetBaud(115200);
    sys.m_nComBaud = 115200;
    sys.ReopenPort();
    sys.m_bConnected = TRUE;
    sim.SetAnalysisSeconds(0.01);
    SimDrive::MechanismModel model;
    model.resonanceHz = 500;
    sim.SetMechanismModel(model);
    QWidget host;
    host.resize(1200, 800);
    auto *page = new DlgAidAnalyse();
    page->setWindowFlags(Qt::Widget);
    page->Create(&host);
    page->resize(1200, 800);
    page->OnBntStartTest();
    QElapsedTimer wait;
    wait.start();
    while ((page->MainResult().nCount != 2048 || page->WorkerRunning()) && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    double worst = 0, peerOfWorst = 1;
    for (int level = 1; level <= 25; ++level) {
        const QString text = QString::number(level);
        const auto t0 = Clock::now();
        page->OnSmoothingChanged(text);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms > worst) {
            worst = ms;
            peerOfWorst = PlainSmoothMs(level);
        }
    }
    std::printf("spin: slowest step %.2f x a plain smoothing and plot of the same data (%.1f ms)\n",
                worst / std::max(peerOfWorst, 1e-6), worst);

    if (!screenshot.isEmpty()) {
        auto run = [&](int rate) {
            sim.SetRegister(0x8940, static_cast<std::uint16_t>(rate));
            page->OnBntStartTest();
            QElapsedTimer t;
            t.start();
            while ((page->MainResult().nSampleRate != rate || page->WorkerRunning()) && t.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        const QString msf = dir.filePath(QStringLiteral("8000.msf"));
        run(8000);
        script->PushFile(msf);
        page->OnSave();
        page->Docker()->SetSmoothLevelText(QStringLiteral("0"));
        run(16000);
        script->PushFile(msf);
        page->OnCompare();
        host.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const bool saved = host.grab().save(screenshot);
        std::printf("screenshot %s %s\n", qPrintable(screenshot), saved ? "saved" : "failed");
    }
    page->DestroyWindow();
    delete page;
    SetSysParam(nullptr);
    SetAppFlags(nullptr);
    SetProgramDir(QString());
    sys.ClosePort();
    sim.Stop();
    return 0;
}
