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

namespace {
QString identityKeyWith(const PupilResult &attempt, const QString &classKey)
{
    return nameKey(attempt.firstName) + u'\x1f' + nameKey(attempt.surname) + u'\x1f' + classKey;
}
} // namespace

QList<Pupil> groupPupils(QList<PupilResult> attempts)
{
    sortPupils(attempts, classKey);
    // A class is typed alike by many pupils: normalised once for all of them.
    QHash<QString, QString> classKeys;
    auto classKeyOf = [&](const QString &typed) {
        auto it = classKeys.constFind(typed);
        if (it == classKeys.constEnd())
            it = classKeys.insert(typed, classKey(typed));
        return *it;
    };
    // Straight into the pupils: a list per identity would cost an allocation per pupil, and most
    // pupils have one attempt.
    const auto newer = [](const PupilResult &a, const PupilResult &b) {
        if (a.modifiedMs != b.modifiedMs)
            return a.modifiedMs > b.modifiedMs;
        return copyNumber(a.fileName) > copyNumber(b.fileName);
    };
    QHash<QString, qsizetype> byKey;
    byKey.reserve(attempts.size());
    QList<Pupil> pupils;
    pupils.reserve(attempts.size());
    for (PupilResult &a : attempts) {
        const QString classKeyOfA = classKeyOf(a.schoolClass);
        QString key = identityKeyWith(a, classKeyOfA);
        const auto it = byKey.constFind(key);
        if (it == byKey.constEnd()) {
            byKey.insert(key, pupils.size());
            Pupil p;
            p.current = std::move(a);
            p.classKey = classKeyOfA;
            p.key = std::move(key);
            pupils.append(std::move(p));
            continue;
        }
        Pupil &p = pupils[*it];
        p.earlier.append(std::move(a));
    }
    attempts = {};
    for (Pupil &p : pupils) {
        if (p.earlier.isEmpty())
            continue;
        p.earlier.append(std::move(p.current));
        std::sort(p.earlier.begin(), p.earlier.end(), newer);
        p.current = p.earlier.takeFirst();
        p.classKey = classKeyOf(p.current.schoolClass);
    }
    pupils.squeeze();
    return pupils;
}

QString progressText(Progress progress)
{
    switch (progress) {
    case Progress::Finished: return QStringLiteral("закончил");
    case Progress::Working: return QStringLiteral("идёт тест");
    case Progress::Unfinished: return QStringLiteral("не закончен");
    }
    return {};
}

Progress progressOf(const PupilResult &attempt, bool seenChanging, qint64 nowMs)
{
    if (attempt.finished())
        return Progress::Finished;
    if (attempt.lock != FileLock::Unknown)
        return attempt.lock == FileLock::Held ? Progress::Working : Progress::Unfinished;
    return seenChanging && nowMs - attempt.modifiedMs <= LessonMs ? Progress::Working : Progress::Unfinished;
}

} // namespace report
