// Text lookups against a language file of 4,000 lines: 10,000 LoadLangString calls per
// iteration (a grid of texts being filled): the time per iteration is the time of 10,000.
// The "x_plain_hash" counter: that time over a plain hash of the same texts looked up with the
// same keys in the same run (the floor of a lookup whose file is read once).

#include "LangText.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void Lookups(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lang.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the language file");
        return;
    }
    QByteArray text = "[String]\n";
    for (int i = 0; i < 3999; ++i)
        text += QStringLiteral("IDS_Bench_%1=文字 %1\n").arg(i).toUtf8();
    f.write(text);
    f.close();
    GetLangText().m_strLangFile = path;
    QHash<QString, QString> plain;
    for (int i = 0; i < 3999; ++i)
        plain.insert(QStringLiteral("IDS_Bench_%1").arg(i), QStringLiteral("文字 %1").arg(i));
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        auto t = Clock::now();
        for (int i = 0; i < 10000; ++i)
            benchmark::DoNotOptimize(LoadLangString(QStringLiteral("IDS_Bench_%1").arg((i * 7) % 3999)));
        ours += Clock::now() - t;
        state.PauseTiming();
        t = Clock::now();
        for (int i = 0; i < 10000; ++i)
            benchmark::DoNotOptimize(plain.value(QStringLiteral("IDS_Bench_%1").arg((i * 7) % 3999)));
        peer += Clock::now() - t;
        state.ResumeTiming();
    }
    state.counters["x_plain_hash"] = std::chrono::duration<double>(ours).count() /
                                     std::max(std::chrono::duration<double>(peer).count(), 1e-9);
}

}

BENCHMARK(Lookups)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
