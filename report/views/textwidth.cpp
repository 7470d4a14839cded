#include "views/textwidth.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace report {

namespace {

// Up to this many texts are each laid out; beyond, only those that may be the widest.
constexpr qsizetype LaidOutWhole = 4096;
// How far past the widest text laid out a column may be left, rather than lay out every text
// that might be that little wider.
constexpr int WidthSlack = 2;

} // namespace

// Shaping is what costs, and a school's archive has a hundred thousand surnames. Beyond a few
// thousand texts each is given a bound of its width from its letters: their advances, and the
// kerning of each pair of letters where it widens, as one layout of the pair tells; a
// pixel for the rounding. Texts are laid out from the highest bound down, until no bound is
// above the widest laid out; once the bounds left come within a couple of pixels, the highest
// of them is taken. Texts of other writing (marks, letters past Cyrillic, surrogates) have no
// bound and are all laid out.
int widestText(const QFont &font, const QList<QString> &texts)
{
    return widestText(font, texts.size(), [&](qsizetype k) -> const QString & { return texts[k]; });
}

int widestText(const QFont &font, qsizetype count, const std::function<const QString &(qsizetype)> &text)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    QSet<QString> laidOut;
    const auto layOut = [&](const QString &text) {
        if (!laidOut.contains(text)) {
            laidOut.insert(text);
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
    };
    if (count <= LaidOutWhole) {
        for (qsizetype k = 0; k < count; ++k)
            layOut(text(k));
        return widest;
    }
    const QFontMetricsF exact(font);
    // Most names are written in a few dozen letters: their advances are looked up by code.
    constexpr char16_t Bounded = 0x500;
    std::array<qreal, Bounded> advances;
    advances.fill(-1);
    const auto advance = [&](char16_t c) {
        qreal &a = advances[c];
        if (a < 0)
            a = exact.horizontalAdvance(QChar(c));
        return a;
    };
    QHash<quint32, qreal> widening; // of a pair of letters, by the pair
    const auto pairWidening = [&](char16_t a, char16_t b) {
        const quint32 pair = quint32(a) << 16 | b;
        auto it = widening.constFind(pair);
        if (it == widening.constEnd()) {
            const QChar both[] = {QChar(a), QChar(b)};
            it = widening.insert(pair, std::max<qreal>(0, exact.horizontalAdvance(QString(both, 2)) - advance(a) - advance(b)));
        }
        return *it;
    };
    constexpr int Unbounded = std::numeric_limits<int>::max();
    std::vector<std::pair<int, int>> bounds; // a bound and its text
    bounds.reserve(size_t(count));
    for (qsizetype k = 0; k < count; ++k) {
        qreal sum = 0;
        char16_t before = 0;
        bool bounded = true;
        for (const QChar c : text(k)) {
            const char16_t u = c.unicode();
            if (u >= Bounded || c.isMark() || !c.isPrint()) {
                bounded = false;
                break;
            }
            sum += advance(u) + (before ? pairWidening(before, u) : 0);
            before = u;
        }
        bounds.emplace_back(bounded ? int(std::ceil(sum)) + 1 : Unbounded, int(k));
    }
    std::sort(bounds.begin(), bounds.end(), std::greater<>());
    for (const auto &[bound, k] : bounds) {
        if (bound <= widest)
            break;
        if (bound != Unbounded && !laidOut.isEmpty() && bound <= widest + WidthSlack)
            return bound;
        layOut(text(k));
    }
    return widest;
}

} // namespace report
