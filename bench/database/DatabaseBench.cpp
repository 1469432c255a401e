// Load of the default parameter database and new/open/save of a project with every
// parameter, as the program runs them (each opens and closes its files). The "x_file_copy"
// counter: the time of one over a plain copy of the default database's file in the same run,
// the least any of them does (each reads or writes a whole database).

#include "database/ProjectDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

const QString kDefaultDb = QStringLiteral(KORVANE_DEFAULT_PARAMS_DB);

// Seconds of one plain copy of the default database (the best of five).
double FileCopySeconds()
{
    static const double seconds = [] {
        QTemporaryDir dir;
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const QString to = dir.filePath(QStringLiteral("copy%1").arg(i));
            const auto t = std::chrono::steady_clock::now();
            QFile::copy(kDefaultDb, to);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
        }
        return best;
    }();
    return seconds;
}

using Clock = std::chrono::steady_clock;

void OverFileCopy(benchmark::State &state, Clock::time_point started)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.counters["x_file_copy"] = seconds / double(state.iterations()) / FileCopySeconds();
}

CNewProjectInfo Request(const QString& path, int devices)
{
    CNewProjectInfo info;
    for (int id = 1; id <= devices; ++id) {
        CDBDataDeviceList d;
        d.nDeviceID = id;
        d.nProductID = 1;
        d.nStationNo = 250;
        info.m_arrDeviceList.append(d);
    }
    info.m_strFilePath = path;
    return info;
}

qsizetype ParameterCount(const CDataProject& project)
{
    qsizetype n = 0;
    for (const CDataDevice& d : project.m_arrDevices)
        for (const CDataAxisParameter& a : d.m_arrAxis)
            n += a.m_arrParameter.size();
    return n;
}

void BM_LoadDefaultDatabase(benchmark::State& state)
{
    CProjectDatabase pdb(kDefaultDb);
    CDataProject out;
    const auto started = Clock::now();
    for (auto _ : state) {
        if (!pdb.LoadDefaultDatabase(out, 1))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(out.m_arrDevices.size());
    }
    state.counters["parameters"] = double(ParameterCount(out));
    OverFileCopy(state, started);
}
BENCHMARK(BM_LoadDefaultDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewProject(benchmark::State& state)
{
    QTemporaryDir dir;
    CProjectDatabase pdb(kDefaultDb);
    const CNewProjectInfo info = Request(dir.filePath("new.KVF"), int(state.range(0)));
    const auto started = Clock::now();
    for (auto _ : state) {
        if (!pdb.NewProject(info))
            state.SkipWithError("new failed");
    }
    state.counters["parameters"] = double(ParameterCount(pdb.m_Project));
    OverFileCopy(state, started);
}
BENCHMARK(BM_NewProject)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenProject(benchmark::State& state)
{
    QTemporaryDir dir;
    CProjectDatabase pdb(kDefaultDb);
    const QString path = dir.filePath("open.KVF");
    if (!pdb.NewProject(Request(path, int(state.range(0)))))
        state.SkipWithError("new failed");
    const auto started = Clock::now();
    for (auto _ : state) {
        if (!pdb.OpenProject(path))
            state.SkipWithError("open failed");
    }
    state.counters["parameters"] = double(ParameterCount(pdb.m_Project));
    OverFileCopy(state, started);
}
BENCHMARK(BM_OpenProject)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save of the content in use: copy of the default database, every parameter written
// with its current value in one transaction, compaction, rename over the target.
void BM_SaveProject(benchmark::State& state)
{
    QTemporaryDir dir;
    CProjectDatabase pdb(kDefaultDb);
    if (!pdb.NewProject(Request(dir.filePath("base.KVF"), int(state.range(0)))))
        state.SkipWithError("new failed");
    const QString path = dir.filePath("saved.KVF");
    long tick = 0;
    const auto started = Clock::now();
    for (auto _ : state) {
        for (CDataDevice& d : pdb.m_Project.m_arrDevices)
            d.m_arrAxis[0].m_arrParameter[0].iCurValue = ++tick & 0x7FFF;
        if (!pdb.SaveProject(path))
            state.SkipWithError("save failed");
    }
    state.counters["parameters"] = double(ParameterCount(pdb.m_Project));
    OverFileCopy(state, started);
}
BENCHMARK(BM_SaveProject)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
