// The grid on 10,000 rows x 12 columns of mixed cell kinds: filling, the filter bar, a header
// value filter, sorting, and one repaint of a 1280 x 800 grid. Each also as a ratio
// ("x_plain_loop") to a plain loop over the same amount of data in the same run: texts in a
// vector made, searched, compared, sorted, summed, flags set, or the visible cells' texts
// drawn on an image of the same size.
#include "support/QtBenchmarkMain.h"
#include "GridDemo.h"

#include "grid/DlgBCGGrid.h"
#include "grid/GridCtrlTableAttributeOp.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// The plain loops lay the cells out row by row, so a cell sits at index row * kCols + column;
// 10,000 x 12 gives 120,000 texts.
constexpr int kRows = 10000;
constexpr int kCols = 12;

// The plain data: one text a cell.
std::vector<QString> PlainCells()
{
    std::vector<QString> cells;
    cells.reserve(std::size_t(kRows) * kCols);
    for (int i = 0; i < kRows; ++i)
        for (int c = 0; c < kCols; ++c)
            cells.push_back(c == 1 ? QStringLiteral("parameter %1").arg(i) : QString::number((i * (c + 1)) % 500));
    return cells;
}

using Clock = std::chrono::steady_clock;

// The timed part of the benchmark's iterations (what it does not pause).
struct Stopwatch {
    // Adds up only the time spent inside the callables it is handed. Anything outside them, such
    // as building a window or the paused steps, is left out of the ratio.
    Clock::duration total{};
    template <class F>
    void operator()(F f)
    {
        const auto t = Clock::now();
        f();
        total += Clock::now() - t;
    }
};

// Sets the counter: the benchmark's time over `peer`'s, run as often.
template <class F>
void OverPlainLoop(benchmark::State &state, const Stopwatch &ours, F peer)
{
    // Runs the plain loop as many times as the benchmark ran its iterations, after they are done.
    // The counter is then our summed time over the loop's time; for example, 50 ms over 5 ms gives
    // 10. The 1e-9 floor keeps a loop that measures as zero from dividing by zero.
    const auto t = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        peer();
    const double seconds = std::chrono::duration<double>(Clock::now() - t).count();
    state.counters["x_plain_loop"] = std::chrono::duration<double>(ours.total).count() / std::max(seconds, 1e-9);
}

void PlainFill()
{
    // Builds and throws away all 120,000 texts, which matches the amount of data a fill makes.
    benchmark::DoNotOptimize(PlainCells());
}

void PlainSearch(const std::vector<QString> &cells, const QString &what)
{
    int n = 0;
    // Searches only the text column (index i * 12 + 1), as the filter bar on column 1 does.
    for (int i = 0; i < kRows; ++i)
        n += cells[std::size_t(i) * kCols + 1].contains(what) ? 1 : 0;
    benchmark::DoNotOptimize(n);
}

void PlainSort(const std::vector<QString> &cells, int col)
{
    // Sorts row indices rather than moving texts. QString's < compares characters, so "10" sorts
    // before "9".
    std::vector<int> order(kRows);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return cells[std::size_t(a) * kCols + std::size_t(col)] < cells[std::size_t(b) * kCols + std::size_t(col)];
    });
    benchmark::DoNotOptimize(order.data());
}

void PlainSum(const std::vector<QString> &cells)
{
    double sum = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (i % kCols != 1)
            sum += cells[i].toDouble();
    benchmark::DoNotOptimize(sum);
}

void PlainDraw(QImage &image, const std::vector<QString> &cells)
{
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    // 1280 / 12 gives 106-pixel columns and 800 / 20 gives 40 rows, so only the first 40 rows'
    // texts are drawn, like a screenful of the grid.
    const int rowHeight = 20, colWidth = image.width() / kCols;
    for (int r = 0; r * rowHeight < image.height(); ++r)
        for (int c = 0; c < kCols; ++c) {
            const QRect cell(c * colWidth, r * rowHeight, colWidth, rowHeight);
            p.drawRect(cell);
            p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, cells[std::size_t(r) * kCols + std::size_t(c)]);
        }
}

// Built once per benchmark, outside the timed part. processEvents lets the shown window lay out
// and paint before the first iteration.
struct Window {
    Window()
    {
        window.resize(1280, 800);
        grid = new CQLBCGGridCtrl(&window);
        grid->setGeometry(window.rect());
        griddemo::Build(*grid, kRows);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    CQLBCGGridCtrl *grid;
};

void BM_Fill(benchmark::State &state)
{
    Stopwatch watch;
    for (auto _ : state) {
        QWidget window;
        CQLBCGGridCtrl *grid = nullptr;
        watch([&] {
            window.resize(1280, 800);
            grid = new CQLBCGGridCtrl(&window);
            grid->setGeometry(window.rect());
            griddemo::Build(*grid, kRows);
            benchmark::DoNotOptimize(grid->GetVisibleRowCount());
        });
        // Hiding and deleting the grid run with the benchmark's timer paused, and both happen
        // outside the stopwatch, so neither enters the ratio.
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
        // Deleting the rows belongs to the next fill, not this one.
        state.PauseTiming();
        delete grid;
        state.ResumeTiming();
    }
    OverPlainLoop(state, watch, PlainFill);
}
// UseRealTime reports wall time. A fixed count of 5 keeps the 10,000-row fills few.
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FilterBar(benchmark::State &state)
{
    Window w;
    bool on = false;
    Stopwatch watch;
    for (auto _ : state) {
        // Odd iterations set the text "check" and even ones clear it, so with 10 iterations the
        // filter is switched on five times and off five times.
        on = !on;
        watch([&] {
            w.grid->SetFilterBarText(1, on ? QStringLiteral("check") : QString());
            benchmark::DoNotOptimize(w.grid->GetVisibleRowCount());
        });
    }
    const std::vector<QString> cells = PlainCells();
    OverPlainLoop(state, watch, [&] { PlainSearch(cells, QStringLiteral("check")); });
}
BENCHMARK(BM_FilterBar)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_HeaderValueFilter(benchmark::State &state)
{
    Window w;
    bool on = false;
    Stopwatch watch;
    for (auto _ : state) {
        on = !on;
        platform::FilterColumnInfo f;
        f.nCol = 1;
        // When off, bAll with no values selects the whole column. When on, only the two listed
        // values are kept.
        f.bAll = !on;
        if (on)
            f.lstValues = {QStringLiteral("percent"), QStringLiteral("date")};
        watch([&] {
            w.grid->SetColumnFilter(f);
            benchmark::DoNotOptimize(w.grid->GetVisibleRowCount());
        });
    }
    const std::vector<QString> cells = PlainCells();
    OverPlainLoop(state, watch, [&] { PlainSearch(cells, QStringLiteral("percent")); });
}
BENCHMARK(BM_HeaderValueFilter)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_Sort(benchmark::State &state)
{
    Window w;
    bool asc = false;
    int col = 0;
    Stopwatch watch;
    for (auto _ : state) {
        asc = !asc;
        // With col and asc both starting from their initial values, the rounds run (1, ascending),
        // (2, descending), (3, ascending), (0, descending) and then repeat. Each column is
        // therefore always sorted in the same direction after its first round.
        col = (col + 1) % 4;
        watch([&] {
            w.grid->Sort(col, asc);
            // Reading the first view row keeps the sort's result in use.
            benchmark::DoNotOptimize(w.grid->ViewRowToRow(0));
        });
    }
    const std::vector<QString> cells = PlainCells();
    OverPlainLoop(state, watch, [&] { PlainSort(cells, 2); });
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_Repaint(benchmark::State &state)
{
    Window w;
    // Same size as the window. PlainDraw later reuses this image, so both draw the same number of
    // pixels.
    QImage image(w.window.size(), QImage::Format_ARGB32_Premultiplied);
    Stopwatch watch;
    for (auto _ : state) {
        watch([&] {
            w.grid->render(&image);
            benchmark::DoNotOptimize(image.bits());
        });
    }
    const std::vector<QString> cells = PlainCells();
    OverPlainLoop(state, watch, [&] { PlainDraw(image, cells); });
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// ---- The grid page with parameter-like rows ------------------------------------------------

CGridRowDataMap ParameterRows()
{
    CGridRowDataMap rows;
    for (int i = 0; i < kRows; ++i) {
        CGridRowData row;
        // The first column is "P<row / 100>.<row % 100>"; for example, row 1234 gives "P12.34".
        AddGridCellValue("IDS_ParaView_1", row, "P%02d.%02d", i / 100, i % 100);
        AddGridCellValue("IDS_ParaView_2", row, "parameter %d", i);
        // Every fourth row makes column 3 a choice among off/on/auto with value row % 3, and other
        // rows make it a number. Every fiftieth row also disables that cell, so row 0 is both a
        // choice and disabled.
        if (i % 4 == 0)
            InsertGridCellData("IDS_ParaView_3", QString::number(i % 3), row, 0, 2, -1, {}, {"off", "on", "auto"});
        else
            InsertGridCellData("IDS_ParaView_3", QString::number(i * 7 % 1000), row, 1, 0, -1);
        for (int c = 4; c <= 11; ++c)
            InsertGridCellData(QStringLiteral("IDS_ParaView_%1").arg(c), QString::number((i * c) % 500), row, 1, 0, -1);
        if (i % 50 == 0)
            row["IDS_ParaView_3"].m_bEnabled = 0;
        rows[i] = row;
    }
    return rows;
}

struct Page {
    Page()
    {
        window.resize(1280, 800);
        page = new CDlgBCGGrid(&window);
        page->Create(&window);
        page->setGeometry(window.rect());
        // Starts from the "XML_Params" defaults, then shows every column. Each column gets sum
        // type iColIndex % 4, so the four kinds repeat across the columns.
        CGridCtrlTableAttributeOp::GetInstance()->BuildDefaultAttribute(QStringLiteral("XML_Params"), attr);
        for (auto &[id, col] : attr.m_mapColumns) {
            col.isShow = true;
            col.enColSumType = col.iColIndex % 4;
        }
        attr.isShowSumBar = true;
        attr.isShowSortBar = true;
        page->InitColumns(attr, 2);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    CDlgBCGGrid *page;
    CGridTableAttribute attr;
};

void BM_PageFillRows(benchmark::State &state)
{
    Page p;
    const CGridRowDataMap rows = ParameterRows();
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // The rows are copied in anew each round with the timer paused, so only FillRows is
        // measured.
        p.page->m_rows = rows;
        state.ResumeTiming();
        watch([&] {
            p.page->FillRows();
            benchmark::DoNotOptimize(p.page->GetGrid()->GetRowCount());
        });
    }
    OverPlainLoop(state, watch, PlainFill);
}
BENCHMARK(BM_PageFillRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PageStatisticsAfterFilter(benchmark::State &state)
{
    Page p;
    p.page->m_rows = ParameterRows();
    p.page->FillRows();
    // at() throws if the page has no column for that field, so the benchmark stops before timing
    // anything.
    const int col = p.page->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_2"));
    bool on = false;
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        on = !on;
        // The filter change runs paused. Only the statistics recomputed over the filtered rows are
        // timed, against a plain sum of every number cell.
        p.page->GetGrid()->SetFilterBarText(col, on ? QStringLiteral("parameter 1") : QString());
        state.ResumeTiming();
        watch([&] { p.page->RefreshStatistics(); });
    }
    const std::vector<QString> cells = PlainCells();
    OverPlainLoop(state, watch, [&] { PlainSum(cells); });
}
BENCHMARK(BM_PageStatisticsAfterFilter)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();


// A shift-click in click-to-check mode from the first row to the last: the selection extends over
// every row and the checks follow it (the handler's whole path, message included).
void BM_PageShiftClickChecksEveryRow(benchmark::State &state)
{
    Page p;
    // The selection modes are set on the attributes before FillRows, so the filled grid is built
    // with them.
    p.page->m_tableAttr.isWholeRowSelect = true;
    p.page->m_tableAttr.isMultiRowSelect = true;
    p.page->m_tableAttr.IsMultiRowSelectNoLoseFocus = true;
    p.page->m_rows = ParameterRows();
    p.page->FillRows();
    CQLBCGGridCtrl *grid = p.page->GetGrid();
    // Sets the page's shift flag and sends the left-click notification through WindowProc with the
    // clicked item. This takes the same path a grid click's message takes.
    auto click = [&](int row, bool shift) {
        p.page->m_bShiftDown = shift;
        QLGridCellNotify n;
        n.nRow = row;
        n.nColumn = 1;
        n.pItem = grid->GetItem(platform::GridItemID{row, 1});
        p.page->WindowProc(UM_GRID_CELL_LCLICK, 0, reinterpret_cast<LPARAM>(&n));
    };
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // An untimed plain click on row 0 sets where the shift-click extends from. Only the
        // shift-click on the last row is timed.
        click(0, false);
        state.ResumeTiming();
        watch([&] {
            click(kRows - 1, true);
            benchmark::DoNotOptimize(p.page->m_nCheckedRows);
        });
    }
    p.page->m_bShiftDown = false;
    // Checked after all iterations. Fewer than 10,000 checked rows marks the benchmark failed
    // rather than reporting a time.
    if (p.page->m_nCheckedRows != kRows)
        state.SkipWithError("the shift-click did not check every row");
    OverPlainLoop(state, watch, [] {
        // The plain peer sets and counts 10,000 flags, the same number of checks the click makes.
        std::vector<char> checks(kRows, 0);
        std::fill(checks.begin(), checks.end(), 1);
        benchmark::DoNotOptimize(std::count(checks.begin(), checks.end(), 1));
    });
}
BENCHMARK(BM_PageShiftClickChecksEveryRow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
}

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
