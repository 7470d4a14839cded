#include "analysis/summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

std::optional<double> median(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

std::optional<double> mean(const QList<double> &values)
{
    if (values.isEmpty())
        return std::nullopt;
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

} // namespace

Summary summarize(const QList<PupilResult> &pupils)
{
    Summary s;
    s.pupils = int(pupils.size());
    QList<double> marks, seconds, solved, correct;
    for (const PupilResult &p : pupils) {
        solved << p.solved;
        correct << p.correct;
        if (!p.finished())
            continue;
        marks << p.mark;
        seconds << double(p.seconds);
    }
    s.finished = int(marks.size());
    s.unfinished = s.pupils - s.finished;
    s.meanMark = mean(marks);
    s.medianMark = median(marks);
    s.meanSeconds = mean(seconds);
    s.medianSeconds = median(seconds);
    s.meanSolved = mean(solved);
    s.medianSolved = median(solved);
    s.meanCorrect = mean(correct);
    s.medianCorrect = median(correct);
    return s;
}

QString clockText(double seconds)
{
    const qint64 total = std::llround(seconds);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString hoursClockText(double seconds)
{
    const qint64 total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString decimalText(double value)
{
    const double rounded = std::round(value * 10) / 10;
    QString text = QString::number(rounded, 'f', rounded == std::floor(rounded) ? 0 : 1);
    return text.replace(u'.', u',');
}

QString fixedDecimal(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(u'.', u',');
}

} // namespace report
