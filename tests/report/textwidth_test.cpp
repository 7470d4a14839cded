// The widest of many texts, found without laying out each: never narrower than the widest laid
// out one by one, and only a couple of pixels wider where it guesses.
#include "views/textwidth.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace report;

namespace {

int laidOutOneByOne(const QFont &font, const QList<QString> &texts)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &t : texts)
        widest = std::max(widest, metrics.horizontalAdvance(t));
    return widest;
}

// `count` texts made by `make(i)`.
QList<QString> made(int count, const std::function<QString(int)> &make)
{
    QList<QString> texts;
    for (int i = 0; i < count; ++i)
        texts << make(i);
    return texts;
}

struct Case {
    const char *what;
    QList<QString> texts;
    bool exact; // few enough to be laid out each
};

QFont bold()
{
    QFont f = QGuiApplication::font();
    f.setBold(true);
    return f;
}

// The pair of letters the font sets furthest apart, beyond their own advances; empty if none.
QString widenedPair(const QFont &font)
{
    const QFontMetricsF metrics(font);
    QString letters;
    for (char16_t u = 0x21; u < 0x7f; ++u)
        letters += QChar(u);
    for (char16_t u = 0x410; u < 0x450; ++u)
        letters += QChar(u);
    QString best;
    qreal most = 0.5;
    for (const QChar a : letters)
        for (const QChar b : letters) {
            const QString pair = QString(a) + b;
            const qreal widened = metrics.horizontalAdvance(pair) - metrics.horizontalAdvance(a) - metrics.horizontalAdvance(b);
            if (widened > most) {
                most = widened;
                best = pair;
            }
        }
    return best;
}

} // namespace

// Where a font kerns a pair apart, a text of such pairs is wider than its letters: among
// thousands of texts of the same letters in another order, it is still the one measured.
TEST(WidestText, ATextWidenedByKerningIsNotTakenForItsLetters)
{
    for (const QFont &font : {QGuiApplication::font(), bold()}) {
        const QString pair = widenedPair(font);
        if (pair.isEmpty()) {
            std::printf("%s kerns no pair apart: nothing to show\n", qPrintable(font.family()));
            continue;
        }
        const QString kerned = pair.repeated(8);
        const QString unkerned = QString(8, pair[0]) + QString(8, pair[1]);
        QList<QString> texts{kerned};
        for (int i = 0; i < 6000; ++i)
            texts << unkerned;
        const int exact = laidOutOneByOne(font, texts);
        ASSERT_GT(exact, QFontMetrics(font).horizontalAdvance(unkerned)) << qPrintable(pair);
        const int found = widestText(font, texts);
        EXPECT_GE(found, exact) << qPrintable(pair);
        EXPECT_LE(found, exact + 2) << qPrintable(pair);
    }
}

TEST(WidestText, NeverNarrowerThanTheWidestAndAtMostACouplePixelsWider)
{
    const QString letters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const QString latin = QStringLiteral("AVTWYLPFfijlrtvwxyo.,-' ");
    const Case cases[] = {
        {"a few names", {QStringLiteral("Ли"), QStringLiteral("Абрамова"), QStringLiteral("Шишмарёва-Щербакова")}, true},
        {"an archive of numbered names", made(20000, [](int i) { return QStringLiteral("Фамилия%1").arg(i); }), false},
        {"the widest among thousands of near ones",
         made(20000, [](int i) { return i == 13579 ? QStringLiteral("Фамилия_Ш%1").arg(i) : QStringLiteral("Фамилия%1").arg(i); }),
         false},
        {"Cyrillic letters of every kind",
         made(9000, [&](int i) {
             QString t;
             for (int k = 0; k < 6 + i % 11; ++k)
                 t += letters[(i * 7 + k * 13) % letters.size()];
             return t;
         }),
         false},
        // Pairs a font kerns, in and out of every order: the letters alone do not tell the width.
        {"Latin pairs that fonts kern",
         made(9000, [&](int i) {
             QString t;
             for (int k = 0; k < 12; ++k)
                 t += latin[(i / (k + 1) + k * 5) % latin.size()];
             return t;
         }),
         false},
        // Drawn from other fonts or joined: laid out whatever the letters say.
        {"emoji and combining marks widest",
         made(9000, [](int i) {
             if (i == 4500)
                 return QStringLiteral("Ли😀😀😀😀😀😀😀😀");
             if (i == 4501)
                 return QStringLiteral("И\u0306и\u0306и\u0306");
             return QStringLiteral("Иванов%1").arg(i % 100);
         }),
         false},
        {"many copies of one name", made(10000, [](int) { return QStringLiteral("Александра-Мария"); }), false},
    };
    for (const QFont &font : {QGuiApplication::font(), bold()}) {
        for (const Case &c : cases) {
            const int exact = laidOutOneByOne(font, c.texts);
            const int found = widestText(font, c.texts);
            EXPECT_GE(found, exact) << c.what << (font.bold() ? ", bold" : "");
            EXPECT_LE(found, exact + (c.exact ? 0 : 2)) << c.what << (font.bold() ? ", bold" : "");
        }
    }
    EXPECT_EQ(widestText(QGuiApplication::font(), {}), 0);
}
