#include "class/pupils.h"

#include "reading/folder.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

namespace {

// nameKey of a name of Cyrillic and Latin letters, digits and hyphens alone, as most are, in one
// pass: such a text is as normalisation leaves it and has no blanks, and each letter becomes its
// small Cyrillic self. Empty, with `simple` false, for any other text.
QString simpleNameKey(const QString &typed, bool &simple)
{
    // For a Latin capital: the small Cyrillic letter it looks like, or its own small letter.
    static const std::array<char16_t, 26> latin = [] {
        std::array<char16_t, 26> a{};
        for (int i = 0; i < 26; ++i)
            a[size_t(i)] = char16_t(u'a' + i);
        for (int i = 0; i < 12; ++i)
            a[size_t(LatinLookAlikes[i] - u'A')] = char16_t(CyrillicLetters[i] + 0x20);
        return a;
    }();
    QString key(typed.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(key.data());
    for (const QChar c : typed) {
        char16_t u = c.unicode();
        if (u >= u'А' && u <= u'Я')
            u = char16_t(u + 0x20);
        else if (u == u'Ё' || u == u'ё')
            u = u'е';
        else if (u >= u'A' && u <= u'Z')
            u = latin[size_t(u - u'A')];
        else if (u >= u'a' && u <= u'z')
            u = latin[size_t(u - u'a')];
        else if (!((u >= u'а' && u <= u'я') || (u >= u'0' && u <= u'9') || u == u'-')) {
            simple = false;
            return {};
        }
        *out++ = u;
    }
    simple = true;
    return key;
}

} // namespace

QString nameKey(const QString &typed)
{
    bool simple = false;
    QString key = simpleNameKey(typed, simple);
    if (simple)
        return key;
    QString text = cyrillicCapitals(typed.normalized(QString::NormalizationForm_KC).simplified().toUpper()).toLower();
    text.replace(u'ё', u'е');
    return text;
}

namespace {

// a came before b: written earlier, or at the same time a copy of a lower number.
bool writtenBefore(const PupilResult &a, const PupilResult &b)
{
    if (a.modifiedMs != b.modifiedMs)
        return a.modifiedMs < b.modifiedMs;
    return copyNumber(a.fileName) < copyNumber(b.fileName);
}

// a counts rather than b under the best-attempt rule.
bool betterThan(const PupilResult &a, const PupilResult &b)
{
    if (a.finished() != b.finished())
        return a.finished();
    if (a.mark != b.mark)
        return a.mark > b.mark;
    if (a.correct != b.correct)
        return a.correct > b.correct;
    if (a.finished() && a.seconds != b.seconds)
        return a.seconds < b.seconds;
    return writtenBefore(b, a);
}

} // namespace

namespace {
// identityKey of names as typed and a class already keyed.
QString identityKeyOfKeyedClass(const QString &firstName, const QString &surname, const QString &keyedClass)
{
    return nameKey(firstName) + u'\x1f' + nameKey(surname) + u'\x1f' + keyedClass;
}
} // namespace

QString identityKey(const QString &firstName, const QString &surname, const QString &schoolClass)
{
    return identityKeyOfKeyedClass(firstName, surname, classKey(schoolClass));
}

namespace {
Identity (*identityDigest)(const QString &) = nullptr;
} // namespace

void setIdentityDigestForTests(Identity (*digest)(const QString &identityKey))
{
    identityDigest = digest;
}

Identity identityOf(const QString &identityKey)
{
    if (identityDigest)
        return identityDigest(identityKey);
    // Two fixed seeds, not the process's own: the same text digests alike in every run.
    return {::qHash(QStringView(identityKey), size_t(0x9e3779b97f4a7c15ULL)),
            ::qHash(QStringView(identityKey), size_t(0xc2b2ae3d27d4eb4fULL))};
}

QByteArray Identity::bytes() const
{
    QByteArray out(sizeof first + sizeof second, Qt::Uninitialized);
    std::memcpy(out.data(), &first, sizeof first);
    std::memcpy(out.data() + sizeof first, &second, sizeof second);
    return out;
}

QString attemptRuleName(AttemptRule rule)
{
    switch (rule) {
    case AttemptRule::Last: return QStringLiteral("last");
    case AttemptRule::Best: return QStringLiteral("best");
    case AttemptRule::First: return QStringLiteral("first");
    }
    return {};
}

std::optional<AttemptRule> attemptRuleFromName(const QString &name)
{
    for (AttemptRule rule : AttemptRules)
        if (attemptRuleName(rule) == name)
            return rule;
    return std::nullopt;
}

QString attemptRuleText(AttemptRule rule)
{
    switch (rule) {
    case AttemptRule::Last: return QStringLiteral("последняя");
    case AttemptRule::Best: return QStringLiteral("лучшая");
    case AttemptRule::First: return QStringLiteral("первая");
    }
    return {};
}

QString attemptRuleLine(AttemptRule rule)
{
    return QStringLiteral("Учитывается попытка: ") + attemptRuleText(rule);
}

QString listingText(Listing listing)
{
    return listing == Listing::NotListed ? QStringLiteral("нет в списке") : QString();
}

QList<Attempt> Pupil::attemptsInOrder() const
{
    if (!started())
        return {};
    QList<Attempt> all = earlier;
    all.append(current);
    std::stable_sort(all.begin(), all.end(), writtenBefore);
    return all;
}

RowState rowState(const Pupil &pupil, Progress progress)
{
    RowState state{progress, pupil.attempts(), pupil.listing, {}};
    if (pupil.earlier.isEmpty())
        return state; // most pupils: no list of attempts to make

    for (const Attempt &a : pupil.attemptsInOrder())
        if (!(a == pupil.current))
            state.others << a;
    return state;
}

RowState stateAt(const QList<RowState> &states, qsizetype row, const PupilResult &attempt)
{
    if (row < states.size())
        return states[row];
    return RowState{progressOf(attempt, false, 0), attempt.notStarted ? 0 : 1, Listing::NoList, {}};
}

QList<Pupil> groupPupils(QList<Attempt> attempts, AttemptRule rule)
{
    // Read in sortPupils' order through the places it gives; the pupils share the attempts with
    // the list given (the scanner's), which is neither copied nor sorted.
    const auto attempt = [&](qsizetype i) -> const PupilResult & { return *std::as_const(attempts)[i]; };
    std::vector<OrderRanks> ranks;
    const std::vector<qsizetype> order = pupilOrder(
        attempts.size(),
        [&](qsizetype i) {
            const PupilResult &p = attempt(i);
            return OrderFields{p.schoolClass, p.surname, p.firstName};
        },
        [&](qsizetype a, qsizetype b) { return attempt(a).fileName < attempt(b).fileName; }, classKey, &ranks);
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
    const auto newer = [](const Attempt &a, const Attempt &b) { return writtenBefore(*b, *a); };
    // Found by the digest, each find checked against the text: the texts of a school's archive
    // would be some megabytes more while it is grouped. Texts that differ and digest alike (about
    // never) are told apart by the texts.
    QHash<Identity, qsizetype> byKey;
    byKey.reserve(attempts.size());
    QHash<QString, qsizetype> collided;
    const auto textOf = [](const Pupil &p) {
        return identityKeyOfKeyedClass(p.current->firstName, p.current->surname, p.classKey);
    };
    QList<Pupil> pupils;
    pupils.reserve(attempts.size());
    // The ranks of each attempt of a pupil with several, in the order they came: the attempt that
    // counts is chosen among them afterwards.
    QHash<qsizetype, std::vector<OrderRanks>> severalRanks;
    for (const qsizetype at : order) {
        const Attempt &a = std::as_const(attempts)[at];
        const QString classKeyOfA = classKeyOf(a->schoolClass);
        const QString key = identityKeyOfKeyedClass(a->firstName, a->surname, classKeyOfA);
        const Identity identity = identityOf(key);
        const auto it = byKey.constFind(identity);
        qsizetype found = -1;
        if (it != byKey.constEnd())
            found = textOf(pupils[*it]) == key ? *it : collided.value(key, -1);
        if (found < 0) {
            if (it == byKey.constEnd())
                byKey.insert(identity, pupils.size());
            else
                collided.insert(key, pupils.size());
            Pupil p;
            p.current = a;
            p.classKey = classKeyOfA; // textOf reads it
            p.key = identity;
            p.ranks = ranks[size_t(at)];
            pupils.append(std::move(p));
            continue;
        }
        Pupil &p = pupils[found];
        p.earlier.append(a);
        std::vector<OrderRanks> &came = severalRanks[found];
        if (came.empty())
            came.push_back(*p.ranks);
        came.push_back(ranks[size_t(at)]);
    }
    attempts = {};
    for (auto several = severalRanks.begin(); several != severalRanks.end(); ++several) {
        Pupil &p = pupils[several.key()];
        // The first to come is in `current`, the others in `earlier`: its ranks first in `came`.
        QList<Attempt> all = std::move(p.earlier);
        all.append(std::move(p.current));
        const std::vector<OrderRanks> &came = several.value();
        const auto ranksOf = [&](qsizetype i) { return came[i + 1 == all.size() ? 0 : size_t(i) + 1]; };
        std::vector<qsizetype> byAge(size_t(all.size()));
        for (size_t i = 0; i < byAge.size(); ++i)
            byAge[i] = qsizetype(i);
        // Newest first: the order the other attempts are kept in.
        std::sort(byAge.begin(), byAge.end(), [&](qsizetype a, qsizetype b) { return newer(all[a], all[b]); });
        QList<Attempt> sorted;
        sorted.reserve(all.size());
        for (const qsizetype i : byAge)
            sorted.append(std::move(all[i]));
        qsizetype counted = 0;
        if (rule == AttemptRule::First)
            counted = sorted.size() - 1;
        else if (rule == AttemptRule::Best)
            counted = std::min_element(sorted.begin(), sorted.end(), [](const Attempt &a, const Attempt &b) {
                          return betterThan(*a, *b);
                      }) - sorted.begin();
        p.current = sorted.takeAt(counted);
        p.earlier = std::move(sorted);
        p.ranks = ranksOf(byAge[size_t(counted)]);
        p.classKey = classKeyOf(p.current->schoolClass);
    }
    pupils.squeeze();
    return pupils;
}

std::optional<AttemptChanges> attemptChanges(const QList<PupilResult> &before, const QList<PupilResult> &after,
                                             qsizetype limit)
{
    AttemptChanges changes;
    const auto tooMany = [&] { return changes.before.size() > limit || changes.after.size() > limit; };
    qsizetype i = 0, j = 0;
    // Both lists come in the same order; a change, a file come or gone, shifts them by one.
    while (i < before.size() && j < after.size()) {
        const PupilResult &b = before[i], &a = after[j];
        if (b.sameFile(a)) {
            if (!(b == a)) {
                changes.before << b;
                changes.after << a;
            }
            ++i, ++j;
        } else if (i + 1 < before.size() && before[i + 1].sameFile(a)) {
            changes.before << before[i++];
        } else if (j + 1 < after.size() && after[j + 1].sameFile(b)) {
            changes.after << after[j++];
        } else {
            break;
        }
        if (tooMany())
            return std::nullopt;
    }
    if (before.size() - i > 2 * limit + 2 || after.size() - j > 2 * limit + 2) {
        // Out of step: matched by path from here on.
        QHash<QString, qsizetype> was;
        was.reserve(before.size() - i);
        for (qsizetype k = i; k < before.size(); ++k)
            was.insert(before[k].path(), k);
        for (qsizetype k = j; k < after.size(); ++k) {
            const auto it = was.constFind(after[k].path());
            if (it == was.constEnd()) {
                changes.after << after[k];
            } else {
                if (!(before[*it] == after[k])) {
                    changes.before << before[*it];
                    changes.after << after[k];
                }
                was.erase(it);
            }
            if (tooMany())
                return std::nullopt;
        }
        for (auto it = was.cbegin(); it != was.cend(); ++it)
            changes.before << before[it.value()];
    } else {
        for (; i < before.size(); ++i)
            changes.before << before[i];
        for (; j < after.size(); ++j)
            changes.after << after[j];
    }
    if (tooMany())
        return std::nullopt;
    return changes;
}

bool attemptSortsBefore(const PupilResult &a, const PupilResult &b)
{
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setNumericMode(true);
        return c;
    }();
    if (int c = collator.compare(classKey(a.schoolClass), classKey(b.schoolClass)))
        return c < 0;
    if (int c = collator.compare(a.surname, b.surname))
        return c < 0;
    if (int c = collator.compare(a.firstName, b.firstName))
        return c < 0;
    return a.fileName < b.fileName;
}

const PupilResult &leadAttempt(const Pupil &pupil)
{
    const PupilResult *lead = &*pupil.current;
    for (const Attempt &a : pupil.earlier)
        if (attemptSortsBefore(*a, *lead))
            lead = &*a;
    return *lead;
}

void sortClass(QList<Pupil> &pupils)
{
    putInOrder(pupils, pupilOrder(pupils.size(), [&](qsizetype i) {
                   const Pupil &p = pupils[i];
                   return OrderFields{p.classKey, p.current->surname, p.current->firstName};
               }));
}

QString attemptTimeText(qint64 modifiedMs)
{
    return QDateTime::fromMSecsSinceEpoch(modifiedMs).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString lessonDateText(PupilRows attempts)
{
    QDate first, last;
    for (const PupilResult &a : attempts) {
        // No file, or a file system that keeps no times.
        if (a.notStarted || a.modifiedMs <= 0)
            continue;
        const QDate day = QDateTime::fromMSecsSinceEpoch(a.modifiedMs).date();
        if (!first.isValid() || day < first)
            first = day;
        if (!last.isValid() || day > last)
            last = day;
    }
    if (!first.isValid())
        return {};
    const QString format = QStringLiteral("dd.MM.yyyy");
    return first == last ? first.toString(format) : first.toString(format) + QStringLiteral(" – ") + last.toString(format);
}

QString progressText(Progress progress)
{
    switch (progress) {
    case Progress::Finished: return QStringLiteral("закончил");
    case Progress::Working: return QStringLiteral("идёт тест");
    case Progress::Unfinished: return QStringLiteral("не закончен");
    case Progress::NotStarted: return QStringLiteral("не начинал");
    }
    return {};
}

Progress progressOf(const PupilResult &attempt, bool seenChanging, qint64 nowMs)
{
    if (attempt.notStarted)
        return Progress::NotStarted;
    if (attempt.finished())
        return Progress::Finished;
    if (attempt.lock != FileLock::Unknown)
        return attempt.lock == FileLock::Held ? Progress::Working : Progress::Unfinished;
    return seenChanging && nowMs - attempt.modifiedMs <= LessonMs ? Progress::Working : Progress::Unfinished;
}

} // namespace report
