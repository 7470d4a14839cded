// The class summary over the pupils shown: how many finished, the mark and the time spent.
// Pure functions; no widgets.
#pragma once

#include "reading/format.h"

#include <optional>

namespace report {

struct Summary {
    int pupils = 0;
    int finished = 0;   // pressed the finish button: they have a time and a mark
    int unfinished = 0; // the others
    // Over finished pupils only; nothing when none finished.
    std::optional<double> meanMark, medianMark;
    std::optional<double> meanSeconds, medianSeconds;
    // Over every pupil shown.
    std::optional<double> meanSolved, meanCorrect;
    std::optional<double> medianSolved, medianCorrect;
};

Summary summarize(const QList<PupilResult> &pupils);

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
