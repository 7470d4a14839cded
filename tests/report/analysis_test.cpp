// The class and its figures: pupils from files, class names as one, the summary, item analysis.
#include "app.h"
#include "analysis/items.h"
#include "analysis/summary.h"
#include "class/pupils.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace report;
using namespace report::test;

namespace {

PupilResult attempt(const QString &first, const QString &surname, const QString &cls, qint64 modifiedMs,
                    const QString &file, int mark = 3)
{
    PupilResult p = makePupil(surname, first, cls, QStringLiteral("10:00"), mark, QString(25, u'N'));
    p.modifiedMs = modifiedMs;
    p.fileName = file;
    return p;
}

// A pupil with this many right answers, the first tasks right and the rest unanswered, or
// exactly these outcomes.
PupilResult scoring(const QString &tasks)
{
    return makePupil(QStringLiteral("Ф"), QStringLiteral("И"), QStringLiteral("9А"), QStringLiteral("1:00"), 1, tasks);
}

} // namespace

TEST(ClassKey, TypedVariantsAreOneClass)
{
    const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"9А", u"9А"}, {u"9A", u"9А"}, {u"9а", u"9А"}, {u"9 А", u"9А"}, {u" 9А ", u"9А"}, {u"9a", u"9А"},
        {u"10б", u"10Б"}, {u"11 В", u"11В"}, {u"11B", u"11В"}, {u"５Ａ", u"5А"}, // full-width from a phone keyboard
    };
    for (auto [typed, key] : table)
        EXPECT_EQ(classKey(QString::fromUtf16(typed)), QString::fromUtf16(key)) << QString::fromUtf16(typed).toStdString();
    // Different classes stay different.
    EXPECT_NE(classKey(QStringLiteral("9А")), classKey(QStringLiteral("9Б")));
    EXPECT_NE(classKey(QStringLiteral("9А")), classKey(QStringLiteral("19А")));
}

TEST(NameKey, CaseBlanksAndYoAreSetAside)
{
    EXPECT_EQ(nameKey(QStringLiteral(" Пётр ")), nameKey(QStringLiteral("петр")));
    EXPECT_EQ(nameKey(QStringLiteral("Анна  Мария")), nameKey(QStringLiteral("анна мария")));
    EXPECT_EQ(nameKey(QStringLiteral("Oлег")), nameKey(QStringLiteral("Олег"))); // Latin O
    EXPECT_NE(nameKey(QStringLiteral("Анна Мария")), nameKey(QStringLiteral("Анна")));
}

// Names of plain letters take a shorter way to their key: it must be the key the whole way gives
// (normalised, blanks made single, capitals, Latin look-alikes as Cyrillic, small, ё as е), for
// every letter of the first pages of Unicode alone, beside others, and in every case.
TEST(NameKey, EveryLetterGivesTheKeyOfTheWholeWay)
{
    const auto wholeWay = [](const QString &typed) {
        const QString lookAlikes = QStringLiteral("ABCEHKMOPTXY"), cyrillic = QStringLiteral("АВСЕНКМОРТХУ");
        QString t = typed.normalized(QString::NormalizationForm_KC).simplified().toUpper();
        for (QChar &c : t)
            if (const qsizetype at = lookAlikes.indexOf(c); at >= 0)
                c = cyrillic[at];
        return t.toLower().replace(u'ё', u'е');
    };
    for (char16_t u = 1; u < 0x500; ++u) {
        const QChar c(u);
        for (const QString &typed : {QString(c), QStringLiteral("Ив") + c + QStringLiteral("ан"), QString(c) + QStringLiteral("-9"),
                                     QStringLiteral("Ё") + c, QString(c) + u'\u0301'})
            ASSERT_EQ(nameKey(typed), wholeWay(typed)) << "U+" << std::hex << int(u);
    }
}

TEST(GroupPupils, OnePupilOneRowTheLatestFileCounts)
{
    const QList<Pupil> pupils = groupPupils({
        attempt(QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("9А"), 1000, QStringLiteral("a.txt"), 2),
        attempt(QStringLiteral("Мария"), QStringLiteral("Кузнецова"), QStringLiteral("9Б"), 500, QStringLiteral("m.txt")),
        // The retake, typed a little differently.
        attempt(QStringLiteral("иван"), QStringLiteral("Петров "), QStringLiteral("9 a"), 3000, QStringLiteral("b.txt"), 5),
        attempt(QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("9А"), 2000, QStringLiteral("c.txt"), 4),
        // Another Иван Петров, of another class.
        attempt(QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("10А"), 100, QStringLiteral("d.txt")),
    });
    ASSERT_EQ(pupils.size(), 3);
    // Classes in order of their numbers: 9 before 10.
    EXPECT_EQ(pupils[0].classKey, QStringLiteral("9А"));
    EXPECT_EQ(pupils[0].current->fileName, QStringLiteral("b.txt"));
    EXPECT_EQ(pupils[0].current->mark, 5);
    EXPECT_EQ(pupils[0].current->schoolClass, QStringLiteral("9 a")); // as typed
    ASSERT_EQ(pupils[0].attempts(), 3);
    EXPECT_EQ(pupils[0].earlier[0]->fileName, QStringLiteral("c.txt"));
    EXPECT_EQ(pupils[0].earlier[1]->fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(pupils[1].classKey, QStringLiteral("9Б"));
    EXPECT_EQ(pupils[2].classKey, QStringLiteral("10А"));
    EXPECT_EQ(pupils[2].attempts(), 1);
}

TEST(GroupPupils, AtEqualTimesTheNumberedCopyCounts)
{
    const QList<Pupil> pupils = groupPupils({
        attempt(QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("9А"), 1000, QStringLiteral("Иван_Петров_-_9А.2.txt")),
        attempt(QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("9А"), 1000, QStringLiteral("Иван_Петров_-_9А.txt")),
        attempt(QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("9А"), 1000, QStringLiteral("Иван_Петров_-_9А.10.txt")),
    });
    ASSERT_EQ(pupils.size(), 1);
    EXPECT_EQ(pupils[0].current->fileName, QStringLiteral("Иван_Петров_-_9А.10.txt"));
    EXPECT_EQ(pupils[0].earlier[0]->fileName, QStringLiteral("Иван_Петров_-_9А.2.txt"));
}

TEST(Progress, WorkingOnlyWhenSeenChangingWithinALesson)
{
    PupilResult p = makePupil(QStringLiteral("Ф"), QStringLiteral("И"), QStringLiteral("9А"), QString(), 0, QString(25, u'N'));
    p.modifiedMs = 1'000'000;
    struct Case {
        bool seen;
        qint64 now;
        Progress want;
    } table[] = {
        {true, 1'000'000, Progress::Working},
        {true, 1'000'000 + LessonMs, Progress::Working},
        {true, 1'000'000 + LessonMs + 1, Progress::Unfinished},
        {false, 1'000'000, Progress::Unfinished}, // a fresh copy is no pupil at work
    };
    for (const Case &c : table)
        EXPECT_EQ(int(progressOf(p, c.seen, c.now)), int(c.want)) << c.seen << " " << c.now;
    p.seconds = 60;
    EXPECT_EQ(int(progressOf(p, true, 1'000'000)), int(Progress::Finished));
}

TEST(Summary, MarkAndTimeOverFinishedPupilsOnly)
{
    struct Case {
        const char *name;
        QList<PupilResult> pupils;
        int finished;
        std::optional<double> meanMark, medianMark, meanSeconds, medianSeconds;
    };
    const auto p = [](const char *time, int mark, int correct = 0) {
        return makePupil(QStringLiteral("Ф"), QStringLiteral("И"), QStringLiteral("9А"), QString::fromLatin1(time), mark,
                         QString(correct, u'R') + QString(25 - correct, u'N'));
    };
    const Case table[] = {
        {"None", {}, 0, {}, {}, {}, {}},
        {"OnlyUnfinished", {p("", 0), p("", 0)}, 0, {}, {}, {}, {}},
        {"OddCount", {p("10:00", 5), p("20:00", 2), p("1:00", 4)}, 3, 11.0 / 3, 4, 31 * 60.0 / 3, 600},
        // An even count: the middle two averaged; the unfinished pupil (mark 0) pulls nothing down.
        {"EvenCountAndAnUnfinished", {p("10:00", 5), p("", 0), p("20:00", 2), p("1:00", 4), p("2:00", 3)}, 4, 3.5, 3.5,
         33 * 60.0 / 4, 6 * 60},
    };
    for (const Case &c : table) {
        const Summary s = summarize(c.pupils);
        EXPECT_EQ(s.pupils, c.pupils.size()) << c.name;
        EXPECT_EQ(s.finished, c.finished) << c.name;
        EXPECT_EQ(s.unfinished, int(c.pupils.size()) - c.finished) << c.name;
        EXPECT_EQ(s.meanMark.has_value(), c.meanMark.has_value()) << c.name;
        if (s.meanMark && c.meanMark) {
            EXPECT_DOUBLE_EQ(*s.meanMark, *c.meanMark) << c.name;
            EXPECT_DOUBLE_EQ(*s.medianMark, *c.medianMark) << c.name;
            EXPECT_DOUBLE_EQ(*s.meanSeconds, *c.meanSeconds) << c.name;
            EXPECT_DOUBLE_EQ(*s.medianSeconds, *c.medianSeconds) << c.name;
        }
    }
}

// The mean and median of mark and time, in the words every output uses: a dash for a figure
// there is not, the mean before the median, the mark before the time.
TEST(Summary, MarkAndTimeLineSaysEachFigureOrADash)
{
    const auto p = [](const char *time, int mark) {
        return makePupil(QStringLiteral("Ф"), QStringLiteral("И"), QStringLiteral("9А"), QString::fromLatin1(time), mark,
                         QString(25, u'N'));
    };
    const struct {
        const char *name;
        QList<PupilResult> pupils;
        const char16_t *line;
    } table[] = {
        {"None", {}, u"оценка: средняя —, медиана — · время: среднее —, медиана —"},
        {"OnlyUnfinished", {p("", 0)}, u"оценка: средняя —, медиана — · время: среднее —, медиана —"},
        {"MeanAndMedianDiffer", {p("10:00", 5), p("20:00", 2), p("1:00", 4), p("", 0)},
         u"оценка: средняя 3,7, медиана 4 · время: среднее 10:20, медиана 10:00"},
    };
    for (const auto &c : table)
        EXPECT_EQ(markAndTimeLine(summarize(c.pupils)), QString::fromUtf16(c.line)) << c.name;

    // The command line's summary: the same figures, a line each under its own labels.
    const QString text = summaryText(AllClassesLabel, table[2].pupils, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Класс: Все классы\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nОценка (по закончившим): средняя 3,7, медиана 4\n"
                                             "Время (по закончившим): среднее 10:20, медиана 10:00\n")))
        << text.toStdString();
    EXPECT_EQ(figureOrDash(std::nullopt, decimalText), QStringLiteral("—"));
    EXPECT_EQ(figureOrDash(0.0, decimalText), QStringLiteral("0"));
}

// A weak topic has fewer than half of its answers right: exactly half is not, and a topic
// nobody answered is not judged at all.
TEST(ItemAnalysis, WeakTopicsHaveFewerThanHalfRight)
{
    const struct {
        int answers, right;
        bool weak;
    } table[] = {{4, 2, false}, {8, 3, true}, {100, 49, true}, {100, 50, false}, {200, 99, true}, {3, 1, true}, {0, 0, false}, {5, 5, false}};
    for (const auto &c : table) {
        TopicAnalysis t;
        t.answers = c.answers;
        t.right = c.right;
        t.share = c.answers ? double(c.right) / c.answers : 0;
        EXPECT_EQ(weakTopic(t), c.weak) << c.right << " of " << c.answers;
    }
}

TEST(Summary, FiguresAsShown)
{
    EXPECT_EQ(clockText(845), QStringLiteral("14:05"));
    EXPECT_EQ(clockText(845.5), QStringLiteral("14:06"));
    EXPECT_EQ(clockText(256 * 60), QStringLiteral("256:00"));
    EXPECT_EQ(hoursClockText(730), QStringLiteral("0:12:10"));
    EXPECT_EQ(hoursClockText(256 * 60), QStringLiteral("4:16:00"));
    EXPECT_EQ(decimalText(3.5), QStringLiteral("3,5"));
    EXPECT_EQ(decimalText(4), QStringLiteral("4"));
    EXPECT_EQ(decimalText(11.0 / 3), QStringLiteral("3,7"));
}

TEST(ItemAnalysis, FacilityAndDiscriminationOfSmallClasses)
{
    // Ten pupils: 27 % of ten is a group of three. Task 1 only the best three answer right,
    // task 2 everyone, task 3 only the weakest, task 4 nobody.
    QList<PupilResult> pupils;
    const int scores[] = {10, 9, 8, 6, 5, 5, 4, 3, 2, 1};
    for (int i = 0; i < 10; ++i) {
        QString tasks(25, u'N');
        tasks[0] = i < 3 ? u'R' : u'W';
        tasks[1] = u'R';
        tasks[2] = i >= 7 ? u'R' : u'W';
        // Fill the count of right answers with the tasks from 5 on.
        for (int t = 4, right = 2 + (i >= 7) + (i < 3); right < scores[i]; ++t, ++right)
            tasks[t] = u'R';
        pupils << scoring(tasks);
    }
    const ItemAnalysis a = analyseItems(pupils);
    EXPECT_EQ(a.pupils, 10);
    EXPECT_EQ(a.groupSize, 3);
    const struct {
        int task;
        double facility, discrimination;
        bool low;
    } table[] = {
        {1, 0.3, 1.0, false}, {2, 1.0, 0.0, true}, {3, 0.3, -1.0, true}, {4, 0.0, 0.0, true},
    };
    for (const auto &row : table) {
        const TaskAnalysis &t = a.tasks[row.task - 1];
        EXPECT_DOUBLE_EQ(t.facility, row.facility) << "task " << row.task;
        ASSERT_TRUE(t.discrimination) << "task " << row.task;
        EXPECT_NEAR(*t.discrimination, row.discrimination, 1e-9) << "task " << row.task;
        EXPECT_EQ(t.lowDiscrimination, row.low) << "task " << row.task;
    }
    EXPECT_EQ(a.tasks[3].unanswered, 10);
}

TEST(ItemAnalysis, TiesAtTheGroupEdgeShareTheirPlaces)
{
    // Four pupils: groups of one. The two best are tied: each counts half in the upper group.
    // Task 1 is right for only one of them, so the upper group has half a right answer.
    const QList<PupilResult> pupils{scoring(QStringLiteral("RRRNNNNNNNNNNNNNNNNNNNNNN")),
                                    scoring(QStringLiteral("WRRRNNNNNNNNNNNNNNNNNNNNN")),
                                    scoring(QStringLiteral("WRNNNNNNNNNNNNNNNNNNNNNNN")),
                                    scoring(QStringLiteral("WNNNNNNNNNNNNNNNNNNNNNNNN"))};
    const ItemAnalysis a = analyseItems(pupils);
    EXPECT_EQ(a.groupSize, 1);
    ASSERT_TRUE(a.tasks[0].discrimination);
    EXPECT_DOUBLE_EQ(*a.tasks[0].discrimination, 0.5);
    // Task 2: both best right, the weakest not.
    EXPECT_DOUBLE_EQ(*a.tasks[1].discrimination, 1.0);
}

// The flag starts below 0,2, as the help text says: a task at exactly 0,2 is not flagged.
TEST(ItemAnalysis, LowDiscriminationStartsBelowItsThreshold)
{
    // Twenty pupils with 20 down to 1 right answers: groups of five. Task 1 is right for the best
    // pupil alone (one of five above, none below: 0,2); task 2 for nobody but the second weakest,
    // which lies in the lower group (−0,2).
    QList<PupilResult> pupils;
    for (int i = 0; i < 20; ++i) {
        QString tasks(25, u'N');
        tasks[0] = i == 0 ? u'R' : u'W';
        tasks[1] = i == 18 ? u'R' : u'W';
        for (int t = 2, right = (i == 0) + (i == 18); right < 20 - i; ++t, ++right)
            tasks[t] = u'R';
        pupils << scoring(tasks);
    }
    const ItemAnalysis a = analyseItems(pupils);
    ASSERT_EQ(a.groupSize, 5);
    ASSERT_TRUE(a.tasks[0].discrimination && a.tasks[1].discrimination);
    EXPECT_DOUBLE_EQ(*a.tasks[0].discrimination, LowDiscrimination);
    EXPECT_FALSE(a.tasks[0].lowDiscrimination);
    EXPECT_DOUBLE_EQ(*a.tasks[1].discrimination, -LowDiscrimination);
    EXPECT_TRUE(a.tasks[1].lowDiscrimination);
}

TEST(ItemAnalysis, OnePupilHasNoDiscrimination)
{
    const ItemAnalysis a = analyseItems(QList<PupilResult>{scoring(QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN"))});
    EXPECT_DOUBLE_EQ(a.tasks[0].facility, 1.0);
    EXPECT_FALSE(a.tasks[0].discrimination);
    EXPECT_FALSE(a.tasks[0].lowDiscrimination);
    const ItemAnalysis none = analyseItems({});
    EXPECT_EQ(none.tasks[0].facility, 0.0);
}

TEST(ItemAnalysis, TopicsGatherTheirTasks)
{
    // Right answers on tasks 6 and 13 (both «Векторы»), task 25 (also «Векторы») unanswered.
    QString tasks(25, u'N');
    tasks[5] = u'R';
    tasks[12] = u'R';
    const ItemAnalysis a = analyseItems(QList<PupilResult>{scoring(tasks), scoring(QString(25, u'N'))});
    EXPECT_EQ(a.topics.size(), 18);
    const auto vectors = std::find_if(a.topics.begin(), a.topics.end(),
                                      [](const TopicAnalysis &t) { return t.topic == QStringLiteral("Векторы"); });
    ASSERT_NE(vectors, a.topics.end());
    EXPECT_EQ(vectors->tasks, (QList<int>{6, 13, 25}));
    EXPECT_EQ(vectors->answers, 6);
    EXPECT_EQ(vectors->right, 2);
    EXPECT_DOUBLE_EQ(vectors->share, 2.0 / 6);
    EXPECT_EQ(a.topics.first().tasks, QList<int>{1});
}

// Pupils tied at a group's edge count in shares such as 1/3 and 2/3; summed as doubles these
// miss by a hair, which moved a task at exactly 0,2 below the threshold and showed 0 as "-0,00".
// Each case: the pupils' right answers in all, best first, and whether each answered task 1 right.
TEST(ItemAnalysis, DiscriminationOfTiedPupilsIsExact)
{
    struct Case {
        QList<int> scores;
        const char *task1;
        Fraction want;
        bool low;
        const char *text;
    } table[] = {
        // Three tied for the fifth place of the upper group, and a tie in the lower one.
        {{21, 18, 17, 16, 16, 16, 15, 14, 14, 10, 7, 7, 6, 5, 2, 1, 1}, "RWWRRRRRWWWWWWWRR", {1, 5}, false, "0,20"},
        {{24, 23, 23, 22, 22, 22, 21, 20, 19, 18, 18, 13, 10, 6, 4, 4, 2}, "WWRRRRRWWRRWWRRWW", {1, 5}, false, "0,20"},
        {{22, 21, 20, 20, 20, 19, 16, 14, 12, 9, 6, 2}, "WRRRRRWWWRWR", {0, 1}, true, "0,00"},
        {{25, 24, 20, 20, 20, 19, 19, 13, 8, 5, 2}, "RWRRRWRWRWR", {0, 1}, true, "0,00"},
        // Two places for three tied pupils at both edges: each counts 2/3.
        {{9, 7, 7, 7, 5, 5, 3, 3, 3, 1}, "WRWWRRRWWR", {-1, 3}, true, "-0,33"},
        {{9, 7, 7, 7, 5, 5, 3, 3, 3, 1}, "WWWRRRRRRW", {-4, 9}, true, "-0,44"},
        // Everyone tied: both groups are the whole class at a third each.
        {{12, 12, 12, 12, 12, 12}, "RRRWWW", {0, 1}, true, "0,00"},
    };
    for (const Case &c : table) {
        QList<PupilResult> pupils;
        for (qsizetype i = 0; i < c.scores.size(); ++i) {
            QString tasks(25, u'N');
            tasks[0] = QLatin1Char(c.task1[i]);
            for (int t = 1, right = tasks[0] == u'R'; right < c.scores[i]; ++t, ++right)
                tasks[t] = u'R';
            pupils << scoring(tasks);
        }
        const TaskAnalysis t = analyseItems(pupils).tasks[0];
        const std::string name = c.task1;
        ASSERT_TRUE(t.exactDiscrimination) << name;
        EXPECT_EQ(t.exactDiscrimination->num, c.want.num) << name;
        EXPECT_EQ(t.exactDiscrimination->den, c.want.den) << name;
        EXPECT_EQ(t.lowDiscrimination, c.low) << name;
        EXPECT_EQ(discriminationText(t), QString::fromLatin1(c.text)) << name;
        EXPECT_EQ(*t.discrimination, c.want.value()) << name;
    }
}

// One remark a case: a task nobody or everybody solved is no weak task, and a negative index
// (the strongest wrong, the weakest right) is a wrong key far more often than a weak task.
TEST(ItemAnalysis, EachCaseHasItsOwnRemark)
{
    const ItemAnalysis a = analyseItems(remarkClass());
    ASSERT_EQ(a.groupSize, 1);
    const struct {
        int task;
        Remark remark;
        const char16_t *text;
    } table[] = {
        {1, Remark::AllRight, u"решили все"},
        {2, Remark::NoneRight, u"не решил никто"},
        {3, Remark::Negative, u"проверьте ключ и условие"},
        {4, Remark::Weak, u"слабо различает"},
        {5, Remark::None, u""},
    };
    for (const auto &row : table) {
        const TaskAnalysis &t = a.tasks[row.task - 1];
        EXPECT_EQ(int(t.remark), int(row.remark)) << "task " << row.task << " " << discriminationText(t).toStdString();
        EXPECT_EQ(remarkText(t.remark), QString::fromUtf16(row.text)) << "task " << row.task;
        EXPECT_EQ(remarkExplanation(t.remark).isEmpty(), row.remark == Remark::None) << "task " << row.task;
    }
    // One pupil: no index at all, but what everybody and nobody did is still plain.
    const ItemAnalysis one = analyseItems(QList<PupilResult>{remarkClass().first()});
    EXPECT_EQ(int(one.tasks[0].remark), int(Remark::AllRight));
    EXPECT_EQ(int(one.tasks[1].remark), int(Remark::NoneRight));
    EXPECT_EQ(int(one.tasks[3].remark), int(Remark::AllRight));
    EXPECT_EQ(int(analyseItems({}).tasks[0].remark), int(Remark::None));
}

// A pupil who left after two answers (both right) is no weak pupil who solved the first tasks:
// by default only finished attempts count; on request every attempt does.
TEST(ItemAnalysis, FinishedAttemptsCountUnlessAskedOtherwise)
{
    QList<PupilResult> pupils = remarkClass(); // 8, 6, 4 and 3 right, all finished
    pupils << makePupil(QStringLiteral("Ушёл"), QStringLiteral("И"), QStringLiteral("9А"), QString(), 0,
                        QStringLiteral("RRNNNNNNNNNNNNNNNNNNNNNNN"));
    const struct {
        ItemScope scope;
        int counted, unfinished;
        int task2Right;
        Remark task2;
        const char16_t *scope_text;
    } table[] = {
        // The finished four alone: task 2 right for nobody.
        {ItemScope::Finished, 4, 0, 0, Remark::NoneRight, u"учтены только закончившие тест: 4 из 5"},
        // The one who left is the weakest of five (2 right) and answered task 2 right: the
        // task looks as if the strong got it wrong.
        {ItemScope::All, 5, 1, 1, Remark::Negative, u"учтены все ученики, и не закончившие тест: 5 (не закончили: 1)"},
    };
    for (const auto &row : table) {
        const ItemAnalysis a = analyseItems(pupils, row.scope);
        const int name = int(row.scope);
        EXPECT_EQ(a.shown, 5) << name;
        EXPECT_EQ(a.pupils, row.counted) << name;
        EXPECT_EQ(a.unfinished, row.unfinished) << name;
        EXPECT_EQ(a.tasks[1].right, row.task2Right) << name;
        EXPECT_EQ(a.tasks[0].right + a.tasks[0].wrong + a.tasks[0].unanswered, row.counted) << name;
        EXPECT_EQ(int(a.tasks[1].remark), int(row.task2)) << name;
        EXPECT_EQ(scopeText(a), QString::fromUtf16(row.scope_text)) << name;
    }
    EXPECT_EQ(analyseItems(pupils).pupils, 4); // the default
}

// The window counts the rows it shows by pointer, in their order and with rows filtered out: the
// figures are those of a list holding the same attempts.
TEST(ItemAnalysis, PointersIntoTheRowsCountAsTheirCopies)
{
    QList<PupilResult> rows = remarkClass(); // 8, 6, 4 and 3 right
    rows << makePupil(QStringLiteral("Ушёл"), QStringLiteral("И"), QStringLiteral("9А"), QString(), 0,
                      QStringLiteral("RRNNNNNNNNNNNNNNNNNNNNNNN"));
    PupilResult absent = makePupil(QStringLiteral("Нет"), QStringLiteral("И"), QStringLiteral("9А"), QString(), 0, QString(25, u'N'));
    absent.notStarted = true;
    rows << absent;
    const struct {
        QList<int> shown; // rows, in the order shown
        ItemScope scope;
    } table[] = {
        {{0, 1, 2, 3, 4, 5}, ItemScope::Finished},
        {{0, 1, 2, 3, 4, 5}, ItemScope::All},
        {{5, 3, 4, 0, 2}, ItemScope::All}, // sorted otherwise, one filtered out
        {{2, 4, 1}, ItemScope::Finished},
        {{4}, ItemScope::All},
        {{}, ItemScope::All},
    };
    for (const auto &row : table) {
        QList<const PupilResult *> refs;
        QList<PupilResult> copies;
        for (int i : row.shown) {
            refs << &rows[i];
            copies << rows[i];
        }
        const ItemAnalysis byRef = analyseItems(refs, row.scope);
        const ItemAnalysis byCopy = analyseItems(copies, row.scope);
        const std::string name = QString::number(row.shown.size()).toStdString() + " shown, scope " + std::to_string(int(row.scope));
        EXPECT_EQ(byRef.shown, int(row.shown.size())) << name;
        EXPECT_EQ(byRef.pupils, byCopy.pupils) << name;
        EXPECT_EQ(byRef.unfinished, byCopy.unfinished) << name;
        EXPECT_EQ(byRef.groupSize, byCopy.groupSize) << name;
        for (int t = 0; t < TaskCount; ++t) {
            const TaskAnalysis &a = byRef.tasks[t], &b = byCopy.tasks[t];
            EXPECT_EQ(std::tuple(a.right, a.wrong, a.unanswered, int(a.remark)), std::tuple(b.right, b.wrong, b.unanswered, int(b.remark)))
                << name << " task " << t + 1;
            EXPECT_EQ(a.exactDiscrimination, b.exactDiscrimination) << name << " task " << t + 1;
        }
        EXPECT_EQ(byRef.topics.size(), byCopy.topics.size()) << name;
        for (qsizetype i = 0; i < std::min(byRef.topics.size(), byCopy.topics.size()); ++i)
            EXPECT_EQ(byRef.topics[i].right, byCopy.topics[i].right) << name << " topic " << i;
    }
    // Two who finished, the one who left and the one who never started: three counted.
    const ItemAnalysis picked = analyseItems(QList<const PupilResult *>{&rows[0], &rows[4], &rows[5], &rows[2]}, ItemScope::All);
    EXPECT_EQ(picked.shown, 4);
    EXPECT_EQ(picked.pupils, 3);
    EXPECT_EQ(picked.unfinished, 1);
    EXPECT_EQ(picked.tasks[1].right, 1); // the one who left
}

// The school's figures over those who finished: the count of each mark, «успеваемость» (3 to 5),
// «качество знаний» (4 and 5) and «СОУ» with its weights 100, 64, 36, 16 and 7.
TEST(Summary, SchoolFiguresOverFinishedPupils)
{
    const auto p = [](int mark, bool finished = true) {
        return makePupil(QStringLiteral("Ф"), QStringLiteral("И"), QStringLiteral("9А"),
                         finished ? QStringLiteral("10:00") : QString(), finished ? mark : 0, QString(25, u'N'));
    };
    const struct {
        const char *name;
        QList<PupilResult> pupils;
        std::array<int, 6> marks;
        const char16_t *figures; // as the window and the PDF show them
    } table[] = {
        {"EachMarkOnce", {p(5), p(4), p(3), p(2), p(1)}, {0, 1, 1, 1, 1, 1},
         u"успеваемость 60 % · качество знаний 40 % · СОУ 44,6 %"},
        {"AllFivesAndAFour", {p(5), p(5), p(4)}, {0, 0, 0, 0, 1, 2}, u"успеваемость 100 % · качество знаний 100 % · СОУ 88 %"},
        // Threes pass but are no quality; the unfinished pupil counts in neither.
        {"ThreesAndAnUnfinished", {p(3), p(3), p(0, false)}, {0, 0, 0, 2, 0, 0},
         u"успеваемость 100 % · качество знаний 0 % · СОУ 36 %"},
        // 55 / 4 = 13,75, shown to one decimal.
        {"Failing", {p(2), p(2), p(2), p(1)}, {0, 1, 3, 0, 0, 0}, u"успеваемость 0 % · качество знаний 0 % · СОУ 13,8 %"},
        {"NoneFinished", {p(0, false)}, {0, 0, 0, 0, 0, 0}, u"успеваемость — · качество знаний — · СОУ —"},
    };
    for (const auto &c : table) {
        const Summary s = summarize(c.pupils);
        EXPECT_EQ(s.marks, c.marks) << c.name;
        EXPECT_EQ(schoolFiguresText(s), QString::fromUtf16(c.figures)) << c.name;
    }
    EXPECT_EQ(markCountsText(summarize(table[0].pupils)), QStringLiteral("«5» — 1, «4» — 1, «3» — 1, «2» — 1, «1» — 1"));
    EXPECT_DOUBLE_EQ(*summarize(table[0].pupils).learning, 44.6);
    for (const char *term : {"Успеваемость", "Качество знаний", "СОУ", "100·n5 + 64·n4 + 36·n3 + 16·n2 + 7·n1"})
        EXPECT_TRUE(schoolFiguresHelpText().contains(QString::fromUtf8(term))) << term;
}
