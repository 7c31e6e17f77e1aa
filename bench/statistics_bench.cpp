// What one counted result costs the cycle: the store's AddResult (day
// check, count, recomputing the 81 records and rewriting the rows in use in
// one transaction) on a real file, for 2 cameras of 2 steps (9 rows) and 8
// of 8 (81 rows); beside it the same row updates each committed on its own,
// as they were before.
#include "cameraglobals.h"
#include "resstatistics.h"
#include "systemparam.h"
#include "tempworkdir.h"
#include "testapp.h"

#include "benchmedian.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Store {
    Store(int cameras, int steps)
    {
        EnsureCoreApplication();
        QFile::copy(QStringLiteral(MOULD_WORKDIR "/ResStatisticsNULL.db"), QStringLiteral("ResStatisticsNULL.db"));
        gCameraCount = cameras;
        gDetectStepCount = steps;
        store = std::make_unique<ResStatistics>([] { return QDateTime(QDate(2026, 12, 17), QTime(12, 0)); });
    }
    TempWorkDir work;
    std::unique_ptr<ResStatistics> store;
};

void BM_CountOneResult(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.store->AddResult(12, n % 7 != 0, n % gCameraCount, n % gDetectStepCount);
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
        ++n;
    }
    ReportMedian(state, samples);
}
BENCHMARK(BM_CountOneResult)->Args({2, 2})->Args({8, 8})->UseManualTime()->Unit(benchmark::kMillisecond);

// The rows of one save, each UPDATE committed by itself.
void BM_RowsCommittedOneByOne(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int rows = (gCameraCount + 1) * (gDetectStepCount + 1);
    QSqlQuery update(s.store->database);
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        // Counts that change, as a count's do.
        const QString counts = QString::number(++n) + QStringLiteral(" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
        const auto start = Clock::now();
        for (int r = 0; r < rows; ++r) {
            update.prepare(QStringLiteral("UPDATE resstatistics SET value1 = ?, value2 = ? WHERE name = ?"));
            update.addBindValue(counts);
            update.addBindValue(counts);
            update.addBindValue(QStringLiteral("C%1_D%2").arg(r / 9).arg(r % 9));
            if (!update.exec())
                state.SkipWithError(update.lastError().text().toUtf8().constData());
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
    }
    ReportMedian(state, samples);
}
BENCHMARK(BM_RowsCommittedOneByOne)->Args({2, 2})->Args({8, 8})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
