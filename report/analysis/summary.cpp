/*
 * Computes the means, medians and mark counts of a class, derives the school's percentages from
 * them, and writes such figures as Russian text. summarize sorts values by how far each pupil got;
 * setSchoolFigures needs only the mark counts, so RunningTally::summary shares it. A figure with
 * nothing to rest on stays an empty optional and is shown as a dash.
 */
#include "analysis/summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

// Sorts its own copy, so the caller's list keeps its order. An even count takes the mean of the
// middle two: 2, 3, 4, 5 gives 3.5.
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
    // The initial 0.0 makes the sum a double; an int 0 would cut off fractions at each step.
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

} // namespace

Summary summarize(PupilRows pupils)
{
    Summary s;
    s.pupils = int(pupils.size());
    QList<double> marks, seconds, solved, correct;
    for (const PupilResult &p : pupils) {
        // Of 10 rows with 1 not started and 2 unfinished, solved and correct are averaged over 9
        // pupils, marks and times over 7.
        if (p.notStarted) {
            ++s.notStarted;
            continue;
        }
        solved << p.solved;
        correct << p.correct;
        if (!p.finished())
            continue;
        marks << p.mark;
        seconds << double(p.seconds);
    }
    s.finished = int(marks.size());
    s.unfinished = s.pupils - s.finished - s.notStarted;
    s.meanMark = mean(marks);
    s.medianMark = median(marks);
    s.meanSeconds = mean(seconds);
    s.medianSeconds = median(seconds);
    s.meanSolved = mean(solved);
    s.medianSolved = median(solved);
    s.meanCorrect = mean(correct);
    s.medianCorrect = median(correct);

    for (const PupilResult &p : pupils)
        if (p.finished() && p.mark >= 1 && p.mark <= 5)
            ++s.marks[p.mark];
    setSchoolFigures(s);
    return s;
}

// The mark counts must be filled first; with none, the figures are left untouched. One each of 5,
// 4, 3 and 2 gives success 75, quality 50 and learning 216 / 4 = 54.
void setSchoolFigures(Summary &s)
{
    const int n = s.marks[1] + s.marks[2] + s.marks[3] + s.marks[4] + s.marks[5];
    if (n > 0) {
        s.success = 100.0 * (s.marks[3] + s.marks[4] + s.marks[5]) / n;
        s.quality = 100.0 * (s.marks[4] + s.marks[5]) / n;
        s.learning = double(100 * s.marks[5] + 64 * s.marks[4] + 36 * s.marks[3] + 16 * s.marks[2] + 7 * s.marks[1]) / n;
    }
}

QString figureOrDash(const std::optional<double> &value, QString (*format)(double))
{
    return value ? format(*value) : QStringLiteral("—");
}

// One arg call with all the strings replaces the places together, so a "%1" inside a label is not
// itself filled in.
QString markAndTimeLine(const Summary &s, const QString &markLabel, const QString &timeLabel, const QString &separator)
{
    return QStringLiteral("%1: средняя %2, медиана %3%4%5: среднее %6, медиана %7")
        .arg(markLabel, figureOrDash(s.meanMark, decimalText), figureOrDash(s.medianMark, decimalText), separator,
             timeLabel, figureOrDash(s.meanSeconds, clockText), figureOrDash(s.medianSeconds, clockText));
}

// Takes a value already in percent, unlike percentText, which takes a share from 0 to 1.
QString percentFigure(const std::optional<double> &percent)
{
    return percent ? decimalText(*percent) + QStringLiteral(" %") : QStringLiteral("—");
}

QString markCountsText(const Summary &s)
{
    QStringList parts;
    for (int mark = 5; mark >= 1; --mark)
        parts << QStringLiteral("«%1» — %2").arg(mark).arg(s.marks[mark]);
    return parts.join(QStringLiteral(", "));
}

QString schoolFiguresText(const Summary &s, const QString &separator)
{
    return QStringList{QStringLiteral("успеваемость ") + percentFigure(s.success),
                       QStringLiteral("качество знаний ") + percentFigure(s.quality),
                       QStringLiteral("СОУ ") + percentFigure(s.learning)}
        .join(separator);
}

QString schoolFiguresHelpText()
{
    return QStringLiteral(
        "Показатели класса считаются по закончившим тест (N — их число, n5…n1 — число оценок «5»…«1»).\n"
        "Успеваемость — доля оценок «3», «4» и «5»: (n5 + n4 + n3) / N · 100 %.\n"
        "Качество знаний — доля оценок «4» и «5»: (n5 + n4) / N · 100 %.\n"
        "СОУ (степень обученности учащихся) — (100·n5 + 64·n4 + 36·n3 + 16·n2 + 7·n1) / N %.\n"
        "Средняя оценка — среднее оценок закончивших тест.");
}

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and not "0:60". Minutes run on
// past the hour: 3700 gives "61:40".
QString clockText(double seconds)
{
    const qint64 total = std::llround(seconds);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Here 3700 gives "1:01:40".
QString hoursClockText(double seconds)
{
    const qint64 total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Rounds before choosing the number of decimals, so 3.96 gives "4" and not "4,0", while 3.52 gives
// "3,5".
QString decimalText(double value)
{
    const double rounded = std::round(value * 10) / 10;
    QString text = QString::number(rounded, 'f', rounded == std::floor(rounded) ? 0 : 1);
    return text.replace(u'.', u',');
}

// Keeps trailing zeros, unlike decimalText: 4 with two decimals gives "4,00".
QString fixedDecimal(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(u'.', u',');
}

} // namespace report
