#pragma once

#include "stats.h"

#include <QChart>

namespace report {

// New charts, owned by the caller (or by the view or scene they are given to).
QChart *makeMarksChart(const Stats &stats);
QChart *makeTasksChart(const Stats &stats);

// The label of a task on the tasks chart: topic and share of right answers.
QString taskChartLabel(const Stats &stats, int task);

} // namespace report
