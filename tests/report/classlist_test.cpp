// The class list beside the folder, which attempt counts, and the dates of attempts.
#include "analysis/items.h"
#include "analysis/stats.h"
#include "analysis/summary.h"
#include "class/classlist.h"
#include "support.h"

#include <QDateTime>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace report;
using namespace report::test;
using namespace Qt::StringLiterals;

namespace {

PupilResult typed(const QString &surname, const QString &first, const QString &cls)
{
    return makePupil(surname, first, cls, QStringLiteral("10:00"), 3, QString(25, u'N'));
}

ClassList listOf(const QString &text)
{
    const ClassListResult r = parseClassList(text.toUtf8());
    EXPECT_TRUE(r.ok()) << r.errors.join(u'\n').toStdString();
    return r.list.value_or(ClassList{});
}

qint64 at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

PupilResult attemptAt(qint64 ms, const QString &file, const QString &time, int mark, int correct)
{
    PupilResult p = makePupil(QStringLiteral("Ёлкин"), QStringLiteral("Пётр"), QStringLiteral("9А"), time, mark,
                              QString(correct, u'R') + QString(25 - correct, u'N'));
    p.modifiedMs = ms;
    p.fileName = file;
    p.setOrigin(QString(), QStringLiteral("/урок"));
    return p;
}

} // namespace

// The list spells a pupil one way, the pupil typed another: the same pupil whenever the retake
// folding would fold the two, another one otherwise.
TEST(ClassListMatching, SpellingVariants)
{
    const ClassList list = listOf(QStringLiteral("Ёлкин;Пётр;9А\nСидорова;Анна Мария;10Б\n"));
    struct Case {
        const char16_t *surname, *first, *cls;
        bool same;
    } table[] = {
        {u"Ёлкин", u"Пётр", u"9А", true},
        {u"Елкин", u"Петр", u"9А", true},       // е for ё
        {u"ЁЛКИН", u"пётр", u"9а", true},       // case
        {u" Ёлкин ", u"Пётр  ", u"9 А", true},  // blanks
        {u"Ёлкин", u"Пётр", u"9A", true},       // Latin A in the class
        {u"Ёлкин", u"Пётp", u"9А", true},       // Latin p in the first name
        {u"ЕЛKИН", u"ПЕТР", u"9а", true},       // Latin K, capitals, е for Ё
        {u"Сидорова", u"Анна  Мария", u"10 б", true},
        {u"Сидорова", u"анна мария", u"10B", false}, // Latin B is В, not Б
        {u"Ёлкина", u"Пётр", u"9А", false},
        {u"Ёлкин", u"Петя", u"9А", false},
        {u"Ёлкин", u"Пётр", u"9Б", false},
        {u"Ёлкин", u"Пётр", u"19А", false},
        {u"Сидорова", u"Анна", u"10Б", false},
        {u"Пётр", u"Ёлкин", u"9А", false}, // surname and first name swapped: the pupil program keeps them apart
    };
    for (const Case &c : table) {
        const QString what = QString::fromUtf16(c.surname) + u'|' + QString::fromUtf16(c.first) + u'|'
                             + QString::fromUtf16(c.cls);
        const QList<Pupil> pupils = withClassList(
            groupPupils({typed(QString::fromUtf16(c.surname), QString::fromUtf16(c.first), QString::fromUtf16(c.cls))}),
            list);
        int notStarted = 0, listed = 0, notListed = 0;
        for (const Pupil &p : pupils) {
            notStarted += !p.started();
            listed += p.listing == Listing::Listed;
            notListed += p.listing == Listing::NotListed;
        }
        // Matched: the list's two pupils, one of them without a file. Not: the two listed ones
        // without a file, and the file's pupil not on the list.
        EXPECT_EQ(pupils.size(), c.same ? 2 : 3) << what.toStdString();
        EXPECT_EQ(notStarted, c.same ? 1 : 2) << what.toStdString();
        EXPECT_EQ(listed, 2) << what.toStdString();
        EXPECT_EQ(notListed, c.same ? 0 : 1) << what.toStdString();
    }
}

// Pupils are found among the attempts by a digest of their identity. Attempts of different pupils
// whose identities digest alike are still grouped apart, and every attempt joins its own pupil.
TEST(AttemptGrouping, IdentitiesThatDigestAlikeStayApart)
{
    QList<PupilResult> files;
    for (const auto &[surname, first, cls, file] :
         {std::tuple{u"Ёлкин", u"Пётр", u"9А", "a.txt"}, std::tuple{u"Сидорова", u"Анна", u"10Б", "b.txt"},
          std::tuple{u"ёлкин", u"петр", u"9 а", "c.txt"}, std::tuple{u"Ёлкин", u"Пётр", u"9Б", "d.txt"},
          std::tuple{u"Сидорова", u"Анна", u"10Б", "e.txt"}, std::tuple{u"Ёлкин", u"Пётр", u"9Б", "f.txt"}}) {
        PupilResult p = typed(QString::fromUtf16(surname), QString::fromUtf16(first), QString::fromUtf16(cls));
        p.fileName = QString::fromLatin1(file);
        files << p;
    }
    const auto grouped = [&] {
        QStringList out;
        for (const Pupil &p : groupPupils(attemptsOf(files))) {
            QStringList names;
            for (const Attempt &a : p.attemptsInOrder())
                names << a->fileName;
            names.sort();
            out << names.join(u' ');
        }
        return out;
    };
    // 9А, 9Б, 10Б.
    const QStringList expected{QStringLiteral("a.txt c.txt"), QStringLiteral("d.txt f.txt"), QStringLiteral("b.txt e.txt")};
    EXPECT_EQ(grouped(), expected) << grouped().join(u'|').toStdString();
    setIdentityDigestForTests([](const QString &) { return Identity{1, 2}; });
    const QStringList alike = grouped();
    setIdentityDigestForTests(nullptr);
    EXPECT_EQ(alike, expected) << alike.join(u'|').toStdString();
}

// Two pupils wrote files, one never started, one file is of a pupil not on the list: everybody
// shows, in class order, under the list's spelling; the one who never started counts in no figure
// but the count of those who never started.
TEST(ClassListMatching, PupilWhoNeverStarted)
{
    const ClassList list = listOf(QStringLiteral("Фамилия;Имя;Класс\n"
                                                 "Кузнецова;Мария;9Б\n"
                                                 "Абрамов;Илья;9Б\n"
                                                 "Петров;Иван;9Б\n"));
    PupilResult maria = makePupil(QStringLiteral("кузнецова"), QStringLiteral("мария"), QStringLiteral("9 б"),
                                  QStringLiteral("14:05"), 4, QString(16, u'R') + QString(9, u'W'));
    maria.fileName = QStringLiteral("m.txt");
    PupilResult ivan = makePupil(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("9Б"), QString(), 0,
                                 QString(4, u'R') + QString(21, u'N'));
    PupilResult guest = makePupil(QStringLiteral("Гостев"), QStringLiteral("Гость"), QStringLiteral("9Б"),
                                  QStringLiteral("5:00"), 2, QString(5, u'R') + QString(20, u'W'));
    const QList<Pupil> pupils = withClassList(groupPupils({maria, ivan, guest}), list);
    ASSERT_EQ(pupils.size(), 4);
    const char16_t *const order[] = {u"Абрамов", u"Гостев", u"Кузнецова", u"Петров"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pupils[i].current->surname, QString::fromUtf16(order[i])) << i;
    EXPECT_FALSE(pupils[0].started());
    EXPECT_EQ(pupils[0].attempts(), 0);
    EXPECT_EQ(pupils[0].current->schoolClass, QStringLiteral("9Б"));
    EXPECT_EQ(int(progressOf(pupils[0].current, true, 0)), int(Progress::NotStarted));
    EXPECT_EQ(progressText(progressOf(pupils[0].current, false, 0)), QStringLiteral("не начинал"));
    EXPECT_FALSE(progressGuessed(pupils[0].current));
    EXPECT_EQ(listingText(pupils[1].listing), QStringLiteral("нет в списке"));
    EXPECT_EQ(listingText(pupils[2].listing), QString());
    // As the list spells her, from her file.
    EXPECT_EQ(pupils[2].current->surname, QStringLiteral("Кузнецова"));
    EXPECT_EQ(pupils[2].current->schoolClass, QStringLiteral("9Б"));
    EXPECT_EQ(pupils[2].current->fileName, QStringLiteral("m.txt"));

    QList<PupilResult> shown;
    for (const Pupil &p : pupils)
        shown << p.current;
    const Summary s = summarize(shown);
    EXPECT_EQ(s.pupils, 4);
    EXPECT_EQ(s.finished, 2);
    EXPECT_EQ(s.unfinished, 1);
    EXPECT_EQ(s.notStarted, 1);
    EXPECT_DOUBLE_EQ(s.meanCorrect.value_or(-1), (16 + 4 + 5) / 3.0);
    // Nobody's answers are made up for him: the item analysis, unfinished ones included, sees three.
    EXPECT_EQ(analyseItems(shown, ItemScope::All).pupils, 3);
    // Nor is he a «не закончили» bar of the marks chart.
    const Stats stats = computeStats(shown);
    EXPECT_EQ(stats.pupils, 3);
    EXPECT_EQ(stats.markCounts[0], 1);
}

// Line by line, the forms the school's systems and teachers' editors give.
TEST(ClassListReading, FormsOfALine)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList want; // surname|first name|class per pupil
    } table[] = {
        {"semicolons, header, CR LF", QStringLiteral("Фамилия;Имя;Класс\r\nЁлкин;Пётр;9А\r\n").toUtf8(), {u"Ёлкин|Пётр|9А"_s}},
        {"commas", QStringLiteral("Ёлкин, Пётр, 9А\n").toUtf8(), {u"Ёлкин|Пётр|9А"_s}},
        {"tabs and empty cells after", QStringLiteral("Ёлкин\tПётр\t9А\t\t\n").toUtf8(), {u"Ёлкин|Пётр|9А"_s}},
        {"quoted, a semicolon inside", QStringLiteral("\"Ёлкин\";\"Пётр \"\"Петя\"\"\";\"9А\"\n").toUtf8(),
         {u"Ёлкин|Пётр \"Петя\"|9А"_s}},
        {"blanks, a first name of two words", QStringLiteral("Сидорова  Анна Мария   10Б\n").toUtf8(),
         {u"Сидорова|Анна Мария|10Б"_s}},
        {"blanks, the class in two words", QStringLiteral("Ёлкин Пётр 9 А\n").toUtf8(), {u"Ёлкин|Пётр|9 А"_s}},
        {"Windows-1251", cp1251(QStringLiteral("Ёлкин;Пётр;9А\nЩукина;Юлия;9А\n")),
         {u"Ёлкин|Пётр|9А"_s, u"Щукина|Юлия|9А"_s}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + QStringLiteral("Ёлкин;Пётр;9А").toUtf8(), {u"Ёлкин|Пётр|9А"_s}},
        {"UTF-16 with its mark", [] {
             QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
             return QByteArray(utf16(QStringLiteral("Ёлкин\tПётр\t9А\r\n")));
         }(),
         {u"Ёлкин|Пётр|9А"_s}},
        {"empty lines, a pupil twice", QStringLiteral("\n\nЁлкин;Пётр;9А\n  \nелкин;петр;9 а\n").toUtf8(),
         {u"Ёлкин|Пётр|9А"_s}},
    };
    for (const Case &c : table) {
        const ClassListResult r = parseClassList(c.bytes);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.errors.join(u'\n').toStdString();
        QStringList got;
        for (const ListedPupil &p : r.list->pupils)
            got << p.surname + u'|' + p.firstName + u'|' + p.schoolClass;
        EXPECT_EQ(got, c.want) << c.name << ": " << got.join(u',').toStdString();
    }
}

// A list that is not one is refused whole, each wrong line named.
TEST(ClassListReading, ErrorsNameTheLine)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList want; // the start of each error
    } table[] = {
        {"two fields", QStringLiteral("Ёлкин;Пётр;9А\nИванов;9А\n").toUtf8(), {u"строка 2: нужны три поля"_s}},
        {"four fields", QStringLiteral("Ёлкин;Пётр;Петрович;9А\n").toUtf8(), {u"строка 1: нужны три поля"_s}},
        {"two words", QStringLiteral("Фамилия Имя Класс\nЁлкин Пётр 9А\n\nИванов 9А\n").toUtf8(),
         {u"строка 4: нужны три поля"_s}},
        {"an empty field", QStringLiteral("Ёлкин;;9А\n").toUtf8(), {u"строка 1: пусто поле «имя»"_s}},
        {"a header only", QStringLiteral("Фамилия;Имя;Класс\n").toUtf8(), {u"в списке нет ни одного ученика"_s}},
        {"nothing", QByteArray(), {u"в списке нет ни одного ученика"_s}},
        {"a workbook", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8), {u"это не текстовый файл, а, видимо, таблица"_s}},
        {"binary", QByteArray("\x01\x00\x02\x00", 4), {u"это не текстовый файл"_s}},
        {"too large", QByteArray(MaxClassListSize + 1, 'a'), {u"файл больше 1 МБ"_s}},
    };
    for (const Case &c : table) {
        const ClassListResult r = parseClassList(c.bytes);
        EXPECT_FALSE(r.ok()) << c.name;
        ASSERT_EQ(r.errors.size(), c.want.size()) << c.name << ": " << r.errors.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.want.size(); ++i)
            EXPECT_TRUE(r.errors[i].startsWith(c.want[i])) << c.name << ": " << r.errors[i].toStdString();
    }
    // Every wrong line of a list wrong throughout, the first ten by number.
    QByteArray bad;
    for (int i = 0; i < 14; ++i)
        bad += "x\n";
    const ClassListResult r = parseClassList(bad);
    ASSERT_EQ(r.errors.size(), 11);
    EXPECT_TRUE(r.errors[9].startsWith(QStringLiteral("строка 10:")));
    EXPECT_EQ(r.errors[10], QStringLiteral("и ещё строк с ошибками: 4"));
}

// One pupil, three attempts: which counts under each rule, the others kept newest first.
TEST(AttemptRule, ThreeAttemptsOfOnePupil)
{
    const QList<PupilResult> three = {
        attemptAt(at(24, 9, 0), QStringLiteral("a.txt"), QStringLiteral("20:00"), 3, 14),
        attemptAt(at(24, 10, 0), QStringLiteral("b.txt"), QStringLiteral("18:00"), 5, 23),
        attemptAt(at(26, 9, 0), QStringLiteral("c.txt"), QStringLiteral("12:00"), 4, 19),
    };
    struct Case {
        AttemptRule rule;
        const char *counted;
        const char *others;
    } table[] = {
        {AttemptRule::Last, "c.txt", "b.txt a.txt"},
        {AttemptRule::Best, "b.txt", "c.txt a.txt"},
        {AttemptRule::First, "a.txt", "c.txt b.txt"},
    };
    for (const Case &c : table) {
        // Whatever order the folder lists them in.
        for (const QList<PupilResult> &given : {three, QList<PupilResult>{three[2], three[0], three[1]}}) {
            const QList<Pupil> pupils = groupPupils(attemptsOf(given), c.rule);
            ASSERT_EQ(pupils.size(), 1);
            EXPECT_EQ(pupils[0].current->fileName, QString::fromLatin1(c.counted)) << attemptRuleName(c.rule).toStdString();
            QStringList others;
            for (const PupilResult &a : pupils[0].earlier)
                others << a.fileName;
            EXPECT_EQ(others.join(u' '), QString::fromLatin1(c.others)) << attemptRuleName(c.rule).toStdString();
            EXPECT_EQ(pupils[0].attempts(), 3);
            QStringList inOrder;
            for (const PupilResult &a : pupils[0].attemptsInOrder())
                inOrder << a.fileName;
            EXPECT_EQ(inOrder.join(u' '), QStringLiteral("a.txt b.txt c.txt"));
        }
    }
    for (AttemptRule rule : AttemptRules)
        EXPECT_EQ(attemptRuleFromName(attemptRuleName(rule)), rule);
    EXPECT_FALSE(attemptRuleFromName(QStringLiteral("latest")));
    EXPECT_EQ(attemptRuleLine(AttemptRule::Best), QStringLiteral("Учитывается попытка: лучшая"));
}

// The best attempt when marks tie: more right answers, then the quicker, then the later; a
// finished attempt before any unfinished one, however many right answers that one has.
TEST(AttemptRule, BestBreaksTies)
{
    struct Case {
        const char *name;
        QList<PupilResult> attempts;
        const char *best;
    } table[] = {
        {"more right answers", {attemptAt(1000, u"a.txt"_s, u"20:00"_s, 4, 19), attemptAt(2000, u"b.txt"_s, u"20:00"_s, 4, 18)}, "a.txt"},
        {"quicker", {attemptAt(1000, u"a.txt"_s, u"20:00"_s, 4, 19), attemptAt(2000, u"b.txt"_s, u"19:59"_s, 4, 19)}, "b.txt"},
        {"all equal: the later", {attemptAt(2000, u"b.txt"_s, u"20:00"_s, 4, 19), attemptAt(1000, u"a.txt"_s, u"20:00"_s, 4, 19)}, "b.txt"},
        {"equal times: the higher copy", {attemptAt(1000, u"x.2.txt"_s, u"20:00"_s, 4, 19), attemptAt(1000, u"x.txt"_s, u"20:00"_s, 4, 19)}, "x.2.txt"},
        {"finished before unfinished", {attemptAt(1000, u"a.txt"_s, u"20:00"_s, 2, 3), attemptAt(2000, u"b.txt"_s, QString(), 0, 24)}, "a.txt"},
        {"unfinished only: more right", {attemptAt(1000, u"a.txt"_s, QString(), 0, 9), attemptAt(2000, u"b.txt"_s, QString(), 0, 8)}, "a.txt"},
    };
    for (const Case &c : table) {
        const QList<Pupil> pupils = groupPupils(attemptsOf(c.attempts), AttemptRule::Best);
        ASSERT_EQ(pupils.size(), 1) << c.name;
        EXPECT_EQ(pupils[0].current->fileName, QString::fromLatin1(c.best)) << c.name;
    }
}

TEST(AttemptDates, TimeOfAttemptAndDateOfLesson)
{
    EXPECT_EQ(attemptTimeText(at(26, 9, 41)), QStringLiteral("26.12.2026 09:41"));
    PupilResult absent;
    absent.notStarted = true;
    struct Case {
        const char *name;
        QList<qint64> times;
        bool withAbsent;
        const char16_t *want;
    } table[] = {
        {"one day", {at(26, 8, 30), at(26, 9, 15)}, true, u"26.12.2026"},
        {"a retake two days later", {at(26, 8, 30), at(24, 9, 15), at(25, 12, 0)}, false, u"24.12.2026 – 26.12.2026"},
        {"from before midnight to after it", {at(25, 23, 59), at(26, 0, 1)}, false, u"25.12.2026 – 26.12.2026"},
        {"nobody started", {}, true, u""},
    };
    for (const Case &c : table) {
        QList<PupilResult> attempts;
        for (qint64 t : c.times)
            attempts << attemptAt(t, u"a.txt"_s, u"1:00"_s, 3, 10);
        if (c.withAbsent)
            attempts << absent;
        EXPECT_EQ(lessonDateText(attempts), QString::fromUtf16(c.want)) << c.name;
    }
}

// The table's order, for files as read and for pupils as folded: class (numbers by value), then
// surname and first name in Russian order, then, for files of one identity, the file name.
TEST(PupilOrder, ClassThenSurnameThenFirstNameThenFile)
{
    struct Row {
        const char *schoolClass, *surname, *firstName, *file;
    };
    const Row expected[] = {
        {"5А", "Яковлев", "Иван", "a"},       // 5 before 10: numbers by value
        {"10А", "Ёлкин", "Пётр", "b"},        // Ё among the Е, before Ж
        {"10А", "Жуков", "Антон", "c"},
        {"10А", "Жуков", "Борис", "d"},
        {"10Б", "Агеев", "Олег", "e.1.txt"},  // one identity twice: the file names decide, as bytes
        {"10Б", "Агеев", "Олег", "e.txt"},
    };
    const int shuffled[] = {5, 2, 0, 4, 3, 1};

    QList<PupilResult> files;
    QList<Pupil> pupils;
    for (int i : shuffled) {
        PupilResult r;
        r.schoolClass = QString::fromUtf8(expected[i].schoolClass);
        r.surname = QString::fromUtf8(expected[i].surname);
        r.firstName = QString::fromUtf8(expected[i].firstName);
        r.fileName = QString::fromUtf8(expected[i].file);
        files << r;
        if (i != 5) // folded, one identity is one pupil
            pupils << Pupil{r, {}, classKey(r.schoolClass), {}, Listing::NoList, {}};
    }
    sortPupils(files);
    sortClass(pupils);
    QStringList fileOrder, pupilOrder, wanted;
    for (const PupilResult &r : files)
        fileOrder << r.fileName;
    for (const Pupil &p : pupils)
        pupilOrder << p.current->fileName;
    for (const Row &r : expected)
        wanted << QString::fromUtf8(r.file);
    EXPECT_EQ(fileOrder, wanted);
    wanted.removeLast();
    EXPECT_EQ(pupilOrder, wanted);
}
