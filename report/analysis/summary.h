// The class summary over the pupils shown: how many finished, the mark and the time spent.
// Pure functions; no widgets.
#pragma once

#include "reading/pupilrows.h"

#include "reading/format.h"

#include <array>
#include <optional>

namespace report {

struct Summary {
    int pupils = 0;     // every pupil shown, those of the class list who never started among them
    int finished = 0;   // pressed the finish button: they have a time and a mark
    int unfinished = 0; // started and did not finish (those still working among them)
    int notStarted = 0; // on the class list, without a file
    // Over finished pupils only; nothing when none finished.
    std::optional<double> meanMark, medianMark;
    std::optional<double> meanSeconds, medianSeconds;
    // Over every pupil shown who started.
    std::optional<double> meanSolved, meanCorrect;
    std::optional<double> medianSolved, medianCorrect;
    // The school's figures over finished pupils, in percent; nothing when none finished.
    std::array<int, 6> marks{}; // pupils per mark 1 to 5; index 0 unused
    std::optional<double> success; // «успеваемость»: marks 3 to 5
    std::optional<double> quality;  // «качество знаний»: marks 4 and 5
    std::optional<double> learning; // «СОУ»: (100·n5 + 64·n4 + 36·n3 + 16·n2 + 7·n1) / N
};

Summary summarize(PupilRows pupils);

// Sets the school's figures from the pupils per mark, however those were counted.
void setSchoolFigures(Summary &s);

// What a summary of every class shown is headed with, in place of one class's name.
inline const QString AllClassesLabel = QStringLiteral("Все классы");

// "«5» — 3, «4» — 10, «3» — 12, «2» — 2, «1» — 1".
QString markCountsText(const Summary &s);
// "успеваемость 89,3 % · качество знаний 46,4 % · СОУ 52,1 %", "—" for a figure there is not.
QString schoolFiguresText(const Summary &s, const QString &separator = QStringLiteral(" · "));
// What the figures are and how they are counted, for the help.
QString schoolFiguresHelpText();
// The figure in the format given, or «—» where there is none.
QString figureOrDash(const std::optional<double> &value, QString (*format)(double));
// The mean and median mark and time of those who finished, under the labels given:
// "оценка: средняя 4, медиана 4 · время: среднее 12:30, медиана 12:00".
QString markAndTimeLine(const Summary &s, const QString &markLabel = QStringLiteral("оценка"),
                        const QString &timeLabel = QStringLiteral("время"),
                        const QString &separator = QStringLiteral(" · "));
// A percentage with one decimal at most: "89,3 %", "100 %"; "—" for none.
QString percentFigure(const std::optional<double> &percent);

// The median of the values, the mean of the middle two for an even count; nothing for none.
std::optional<double> median(QList<double> values);

// Seconds as the clock shows them, "M:SS" (rounded to the second), or "H:MM:SS" with hours.
QString clockText(double seconds);
QString hoursClockText(double seconds);
// A figure with one decimal at most and a decimal comma: "3,5", "4".
QString decimalText(double value);
// A figure with exactly this many decimals and a decimal comma: "0,25".
QString fixedDecimal(double value, int decimals = 2);

} // namespace report
