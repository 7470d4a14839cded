// The two charts, marks and tasks, built alike for the window and for the PDF's page.
#pragma once

#include "analysis/stats.h"
#include "analysis/topics.h"

#include <QChart>

namespace report {

// The marks chart's bar for pupils who never finished, after the marks.
inline const QString UnfinishedBarLabel = QStringLiteral("не закончили");

// New charts, owned by the caller (or by the view or scene they are given to).
QChart *makeMarksChart(const Stats &stats);
QChart *makeTasksChart(const Stats &stats);

// The width a chart needs so that its left axis labels are not cut: Qt
// Charts gives the left axes at most 40 % of the chart's width.
qreal chartWidthForLabels(const QChart *chart);

// Sets every text of the chart (title, axes, legend, bar labels) in the font family.
void setChartFontFamily(QChart *chart, const QString &family);

// The label of a task on the tasks chart: topic and share of right answers.
QString taskChartLabel(const Stats &stats, int task);

} // namespace report
