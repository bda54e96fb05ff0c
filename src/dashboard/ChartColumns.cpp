/*
 * Walks the series once, adding samples to a current run that a gap, or the end of the data,
 * flushes into the result.
 */
#include "dashboard/ChartColumns.h"

#include <algorithm>
#include <cmath>

QVector<ChartRun> chartRuns(const QVector<double> &times, const QVector<double> &values,
                            const QVector<bool> &breaks, double left, double xScale, double right)
{
    QVector<ChartRun> runs;
    ChartRun run;
    int count = 0; // samples in the run
    bool dropped = false;
    auto flush = [&] {
        if (count == 0)
            return;
        // Five samples in two columns are dense (5 > 4), four are not; once points were dropped,
        // no complete line is left to draw.
        run.dense = dropped || count > 2 * run.columns.size();
        if (run.dense)
            run.points.clear();
        runs.append(std::move(run));
        run = ChartRun();
        count = 0;
        dropped = false;
    };
    const int n = std::min(times.size(), values.size());
    for (int i = 0; i < n; ++i) {
        const double v = values[i];
        // value(i) is false past the end, so breaks may be shorter than the series.
        if (!std::isfinite(v) || breaks.value(i))
            flush();
        if (!std::isfinite(v) || !std::isfinite(times[i]))
            continue;
        const double x = std::clamp(left + times[i] * xScale, left, right);
        ++count;
        // Points are kept only while the run may still turn out sparse.
        if (!dropped && count <= 2 * run.columns.size() + 2)
            run.points << QPointF(x, v);
        else
            dropped = true;
        const int c = int(x);
        // Only the last column is compared, so unordered times can repeat a column.
        if (!run.columns.isEmpty() && run.columns.last().x == c) {
            ChartColumn &last = run.columns.last();
            last.low = std::min(last.low, v);
            last.high = std::max(last.high, v);
        } else {
            run.columns.append({c, v, v});
        }
    }
    flush();
    return runs;
}
