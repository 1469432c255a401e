// One repaint of a 1,000 x 600 curve chart holding four curves of 10,000 points, on a linear
// and on a logarithmic x axis, and a repaint while another thread adds 1,000 points.
// Each also as a ratio ("x_plain_polyline") to a plain loop over the same points in the same
// run: the four curves mapped to pixels and drawn as polylines on an image of the same size.

#include "support/QtBenchmarkMain.h"
#include "controls/LHBGraph.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>
#include <thread>

namespace {

constexpr int kCurves = 4;
constexpr int kPoints = 10000;

const QString kNames[kCurves] = {"gain", "phase", "cmp gain", "cmp phase"};

std::unique_ptr<CLHBGraph> MakeChart(bool logarithmic)
{
    auto g = std::make_unique<CLHBGraph>();
    g->resize(1000, 600);
    g->show();
    g->m_nXScale = logarithmic ? 1 : 0;
    g->m_bShowMarkers = true;
    g->SetCurvesFlag(true);
    for (int c = 0; c < kCurves; ++c)
        g->AddCurve(kNames[c], "Hz", "dB", RGB(60 * c, 255 - 50 * c, 128), -60.0f, 12.0f, 0.0f, 2500.0f);
    for (int c = 0; c < kCurves; ++c) {
        for (int i = 0; i < kPoints; ++i) {
            // Frequencies 1 Hz .. 10 kHz, evenly spread in the scale's own sense.
            const double f = logarithmic ? std::pow(10.0, 4.0 * i / kPoints) : 1.0 + 10000.0 * i / kPoints;
            const double y = 40.0 * std::sin(i * 0.01 + c) + 10.0 * std::sin(i * 1.3);
            g->AddPoint(kNames[c], static_cast<float>(f), static_cast<float>(y), i % 1000 == 0);
        }
    }
    g->m_ptCursor = QPoint(500, 300);
    return g;
}

// The peer: each point mapped into the image as the scale says, then one polyline a curve.
void PlainPolylines(QImage &target, bool logarithmic)
{
    QPainter p(&target);
    p.fillRect(target.rect(), Qt::black);
    for (int c = 0; c < kCurves; ++c) {
        QPolygonF line;
        line.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double f = logarithmic ? std::pow(10.0, 4.0 * i / kPoints) : 1.0 + 10000.0 * i / kPoints;
            const double y = 40.0 * std::sin(i * 0.01 + c) + 10.0 * std::sin(i * 1.3);
            const double x = logarithmic ? std::log10(f) / 4.0 : f / 10001.0;
            line.append(QPointF(x * target.width(), (12.0 - y) / 72.0 * target.height()));
        }
        p.setPen(QColor(60 * c, 255 - 50 * c, 128));
        p.drawPolyline(line);
    }
}

using Clock = std::chrono::steady_clock;

void OverPlainPolylines(benchmark::State &state, QImage &target, bool logarithmic, Clock::duration ours)
{
    const auto t = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        PlainPolylines(target, logarithmic);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    state.counters["x_plain_polyline"] = std::chrono::duration<double>(ours).count() / std::max(seconds, 1e-9);
}

void Repaint(CLHBGraph &g, QImage &target)
{
    QPainter p(&target);
    g.Render(p, false);
}

void BM_RepaintLinear(benchmark::State &state)
{
    auto g = MakeChart(false);
    QImage target(g->size(), QImage::Format_RGB32);
    const auto t0 = Clock::now();
    for (auto _ : state)
        Repaint(*g, target);
    OverPlainPolylines(state, target, false, Clock::now() - t0);
}
BENCHMARK(BM_RepaintLinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintLogarithmic(benchmark::State &state)
{
    auto g = MakeChart(true);
    QImage target(g->size(), QImage::Format_RGB32);
    const auto t0 = Clock::now();
    for (auto _ : state)
        Repaint(*g, target);
    OverPlainPolylines(state, target, true, Clock::now() - t0);
}
BENCHMARK(BM_RepaintLogarithmic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration: another thread adds 1,000 points (250 to the end of each curve) while the
// chart repaints; the time is that of the repaint and the adding together. The added points
// are taken away again between iterations, so every repaint sees the same chart.
void BM_RepaintWhileAdding(benchmark::State &state)
{
    auto g = MakeChart(true);
    QImage target(g->size(), QImage::Format_RGB32);
    Clock::duration ours{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::thread adder([&] {
            for (int i = 0; i < 1000; ++i)
                g->AddPoint(kNames[i % kCurves], static_cast<float>(10000 + i), static_cast<float>(i % 50), false);
        });
        Repaint(*g, target);
        adder.join();
        ours += Clock::now() - t0;
        state.PauseTiming();
        for (int c = 0; c < kCurves; ++c)
            g->Curve(c)->m_vecPoints.resize(kPoints);
        state.ResumeTiming();
    }
    OverPlainPolylines(state, target, true, ours);
}
BENCHMARK(BM_RepaintWhileAdding)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
