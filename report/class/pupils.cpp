#include "class/pupils.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace report {

namespace {

// Capital Latin letters that look like Cyrillic ones, and those Cyrillic letters.
constexpr char16_t LatinLookAlikes[] = u"ABCEHKMOPTXY";
constexpr char16_t CyrillicLetters[] = u"АВСЕНКМОРТХУ";

QString cyrillicCapitals(QString text)
{
    for (QChar &c : text) {
        const char16_t *at = std::char_traits<char16_t>::find(LatinLookAlikes, 12, c.unicode());
        if (at)
            c = QChar(CyrillicLetters[at - LatinLookAlikes]);
    }
    return text;
}

// The number of a further copy of a pupil's file ("….2.txt"), 0 for the first.
int copyNumber(const QString &fileName)
{
    static const QRegularExpression numbered(QStringLiteral("\\.(\\d{1,9})\\.txt$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = numbered.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QString classKey(const QString &typed)
{
    QString text = typed.normalized(QString::NormalizationForm_KC).toUpper();
    text.removeIf([](QChar c) { return c.isSpace(); });
    return cyrillicCapitals(std::move(text));
}

QString nameKey(const QString &typed)
{
    QString text = cyrillicCapitals(typed.normalized(QString::NormalizationForm_KC).simplified().toUpper()).toLower();
    text.replace(u'ё', u'е');
    return text;
}

QString identityKey(const PupilResult &attempt)
{
    return nameKey(attempt.firstName) + u'\x1f' + nameKey(attempt.surname) + u'\x1f' + classKey(attempt.schoolClass);
}

QList<Pupil> groupPupils(QList<PupilResult> attempts)
{
    sortPupils(attempts, classKey);
    QHash<QString, qsizetype> byKey;
    QList<QList<PupilResult>> groups;
    for (PupilResult &a : attempts) {
        const QString key = identityKey(a);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, groups.size());
            groups.append(QList<PupilResult>());
        }
        groups[*it].append(std::move(a));
    }
    QList<Pupil> pupils;
    pupils.reserve(groups.size());
    for (QList<PupilResult> &g : groups) {
        std::sort(g.begin(), g.end(), [](const PupilResult &a, const PupilResult &b) {
            if (a.modifiedMs != b.modifiedMs)
                return a.modifiedMs > b.modifiedMs;
            return copyNumber(a.fileName) > copyNumber(b.fileName);
        });
        Pupil p;
        p.current = std::move(g.first());
        p.earlier = g.mid(1);
        p.classKey = classKey(p.current.schoolClass);
        pupils.append(std::move(p));
    }
    return pupils;
}

Progress progressOf(const PupilResult &attempt, bool seenChanging, qint64 nowMs)
{
    if (attempt.finished())
        return Progress::Finished;
    return seenChanging && nowMs - attempt.modifiedMs <= LessonMs ? Progress::Working : Progress::Unfinished;
}

} // namespace report
