#include "charts/charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QValueAxis>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "facts/Facts.h"

namespace report {

namespace {

// An axis top and step that give whole-number ticks for a count axis.
void setCountRange(QValueAxis *axis, int maxValue)
{
    int step = 1;
    for (int s : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000}) {
        step = s;
        if ((maxValue + s) / s <= 8)
            break;
    }
    int top = (maxValue / step + 1) * step; // room above the tallest bar for its label
    top = std::max(top, step);
    axis->setRange(0, top);
    axis->setTickCount(top / step + 1);
    axis->setLabelFormat(QStringLiteral("%d"));
}

void plainLook(QChart *chart, const QString &title)
{
    chart->setTitle(title);
    QFont f = chart->titleFont();
    f.setBold(true);
    f.setPointSizeF(std::max(f.pointSizeF(), 10.0));
    chart->setTitleFont(f);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
}

} // namespace

QChart *makeMarksChart(const Stats &stats)
{
    auto *chart = new QChart;
    plainLook(chart, QStringLiteral("Оценки"));
    chart->legend()->hide();

    auto *set = new QBarSet(QStringLiteral("Учеников"));
    set->setColor(QColor(0x4a, 0x7e, 0xbb));
    set->setBorderColor(QColor(0x2f, 0x55, 0x85));
    QStringList categories;
    for (int mark = facts::LowestMark; mark <= facts::TopMark; ++mark) {
        categories << QString::number(mark);
        *set << stats.markCounts[mark];
    }
    // Pupils who never pressed the finish button have no mark: a bar of their own after the marks,
    // in grey, and only when there is someone to show in it.
    const bool unfinished = stats.markCounts[0] > 0;
    if (unfinished) {
        categories << UnfinishedBarLabel;
        *set << stats.markCounts[0];
        set->setSelectedColor(QColor(0xb0, 0xb0, 0xb0));
        set->selectBar(int(categories.size()) - 1);
    }

    auto *series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.6);
    chart->addSeries(series);

    auto *x = new QBarCategoryAxis;
    x->append(categories);
    // A narrow chart (the PDF's) has no room for the grey bar's own label: the title names it too.
    x->setTitleText(unfinished ? QStringLiteral("Оценка · серый столбец — не закончили") : QStringLiteral("Оценка"));
    x->setTruncateLabels(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    auto *y = new QValueAxis;
    setCountRange(y, *std::max_element(stats.markCounts.begin(), stats.markCounts.end()));
    y->setTitleText(QStringLiteral("Учеников"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);

    // The count over each bar; set once the series has its axes, or the
    // labels do not show.
    set->setLabelColor(Qt::black);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsVisible(true);
    return chart;
}

qreal chartWidthForLabels(const QChart *chart)
{
    constexpr qreal LeftAxesShare = 0.4;
    qreal widest = 0;
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical)) {
        auto *categories = qobject_cast<QBarCategoryAxis *>(axis);
        if (!categories || axis->alignment() != Qt::AlignLeft)
            continue;
        const QFontMetricsF metrics(axis->labelsFont());
        for (const QString &label : categories->categories())
            widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    if (widest == 0)
        return 0;
    // Room for the tick marks and the gap next to the labels, and the chart's margins.
    return (widest + 24) / LeftAxesShare + 2 * 16;
}

void setChartFontFamily(QChart *chart, const QString &family)
{
    auto withFamily = [&](QFont f) {
        f.setFamily(family);
        return f;
    };
    chart->setTitleFont(withFamily(chart->titleFont()));
    chart->legend()->setFont(withFamily(chart->legend()->font()));
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(withFamily(axis->labelsFont()));
        axis->setTitleFont(withFamily(axis->titleFont()));
    }
    for (QAbstractSeries *series : chart->series())
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series))
            for (QBarSet *set : bars->barSets())
                set->setLabelFont(withFamily(set->labelFont()));
}

QString taskChartLabel(const Stats &stats, int task)
{
    const QString share = stats.pupils > 0
                              ? QStringLiteral("%1 %").arg(std::lround(stats.rightPercent(task)))
                              : QStringLiteral("—");
    return QStringLiteral("%1 — %2").arg(taskTopic(task), share);
}

QChart *makeTasksChart(const Stats &stats)
{
    auto *chart = new QChart;
    plainLook(chart, QStringLiteral("Доля верных ответов по заданиям"));

    auto *right = new QBarSet(QStringLiteral("Верно"));
    auto *wrong = new QBarSet(QStringLiteral("Неверно"));
    auto *none = new QBarSet(QStringLiteral("Без ответа"));
    right->setColor(QColor(0x43, 0xa0, 0x47));
    wrong->setColor(QColor(0xe5, 0x73, 0x73));
    none->setColor(QColor(0xc8, 0xc8, 0xc8));
    for (QBarSet *s : {right, wrong, none})
        s->setBorderColor(Qt::white);

    // A horizontal bar chart draws its first category at the bottom; task 1
    // belongs at the top.
    QStringList categories;
    for (int task = facts::TaskCount; task >= 1; --task) {
        categories << taskChartLabel(stats, task);
        *right << stats.rightPercent(task);
        *wrong << stats.wrongPercent(task);
        *none << stats.unansweredPercent(task);
    }

    auto *series = new QHorizontalStackedBarSeries;
    series->append({right, wrong, none});
    series->setBarWidth(0.75);
    chart->addSeries(series);

    auto *y = new QBarCategoryAxis;
    y->append(categories);
    QFont labels = y->labelsFont();
    labels.setPointSizeF(std::min(labels.pointSizeF() > 0 ? labels.pointSizeF() : 8.0, 8.0));
    y->setLabelsFont(labels);
    y->setTruncateLabels(false); // the topic is the point of the label
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);

    auto *x = new QValueAxis;
    x->setRange(0, 100);
    x->setTickCount(11);
    x->setLabelFormat(QStringLiteral("%d"));
    x->setTitleText(QStringLiteral("% учеников"));
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

} // namespace report
