// A table brought up to date pupil by pupil must be the table grouped afresh from the same files:
// the same rows in the same order, the same cells, the same figures under them and the same item
// analysis.
#include "model.h"
#include "classlist.h"
#include "folder.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace report;
using namespace report::test;

namespace {

PupilResult attempt(const QString &surname, const QString &firstName, const QString &schoolClass, const QString &file,
                    qint64 modifiedMs, const QString &time, int mark, const QString &tasks)
{
    PupilResult p = makePupil(surname, firstName, schoolClass, time, mark, tasks);
    p.fileName = file;
    p.source = QStringLiteral("класс");
    p.folder = QStringLiteral("/нет/класс");
    p.modifiedMs = modifiedMs;
    return p;
}

// A lesson's folder: two classes, a retake, a pupil still at work, one who stopped.
QList<PupilResult> lesson()
{
    const QString right = QStringLiteral("RRRRRRRRRRRRRRRRRRRRWWWNN"), half = QStringLiteral("RRRRRRRRRRRRWWWWWWWWWWNNN"),
                  few = QStringLiteral("RRRRWWWWWWNNNNNNNNNNNNNNN");
    QList<PupilResult> files{
        attempt(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("9А"), QStringLiteral("Иванов.txt"), 1000, QStringLiteral("20:00"), 5, right),
        attempt(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("9А"), QStringLiteral("Иванов.1.txt"), 2000, QStringLiteral("25:10"), 3, half),
        attempt(QStringLiteral("Белова"), QStringLiteral("Анна"), QStringLiteral("9А"), QStringLiteral("Белова.txt"), 1500, QStringLiteral("18:30"), 4, half),
        attempt(QStringLiteral("Сидоров"), QStringLiteral("Олег"), QStringLiteral("9Б"), QStringLiteral("Сидоров.txt"), 1700, QString(), 0, few),
        attempt(QStringLiteral("Яковлева"), QStringLiteral("Мария"), QStringLiteral("9Б"), QStringLiteral("Яковлева.txt"), 1800, QString(), 0, few),
        attempt(QStringLiteral("Аксенов"), QStringLiteral("Юрий"), QStringLiteral("9А"), QStringLiteral("Аксенов.txt"), 1600, QStringLiteral("22:00"), 4, right),
        attempt(QStringLiteral("Кузнецов"), QStringLiteral("Илья"), QStringLiteral("10А"), QStringLiteral("Кузнецов.txt"), 1900, QStringLiteral("30:00"), 2, few),
    };
    files[3].lock = FileLock::Held;
    sortPupils(files, classKey);
    return files;
}

PupilResult &named(QList<PupilResult> &files, const char *fileName)
{
    for (PupilResult &f : files)
        if (f.fileName == QString::fromUtf8(fileName))
            return f;
    ADD_FAILURE() << "no file " << fileName;
    return files.first();
}

void removeFile(QList<PupilResult> &files, const char *fileName)
{
    files.removeIf([&](const PupilResult &f) { return f.fileName == QString::fromUtf8(fileName); });
}

// Every cell of every row and column, in the roles a view and the outputs ask.
QStringList cells(const QAbstractItemModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::BackgroundRole)})
                out << QStringLiteral("%1,%2,%3: %4").arg(r).arg(c).arg(role).arg(model.index(r, c).data(role).toString());
    return out;
}

QStringList keys(const ResultsModel &model)
{
    QStringList out;
    for (const Pupil &p : model.pupils())
        out << p.key;
    return out;
}

// The figures under the table and the item analysis, as the window makes them from its rows.
QStringList figures(ResultsModel &model)
{
    ResultsProxy proxy;
    proxy.setSourceModel(&model);
    const QList<PupilResult> shown = proxy.visiblePupils();
    SummaryModel summary;
    summary.setPupils(shown);
    TasksModel tasks;
    const ItemAnalysis items = analyseItems(shown, ItemScope::All);
    tasks.setAnalysis(items);
    TopicsModel topics;
    topics.setAnalysis(items);
    return cells(summary) + cells(tasks) + cells(topics);
}

struct Change {
    const char *name;
    std::function<void(QList<PupilResult> &)> apply;
};

} // namespace

TEST(Regroup, ChangedFilesGiveTheTableGroupedAfresh)
{
    const Change changes[] = {
        {"a file changed in place", [](QList<PupilResult> &f) { named(f, "Белова.txt").mark = 5; }},
        {"a lock let go", [](QList<PupilResult> &f) { named(f, "Сидоров.txt").lock = FileLock::Unknown; }},
        {"a retake added",
         [](QList<PupilResult> &f) {
             PupilResult again = named(f, "Белова.txt");
             again.fileName = QStringLiteral("Белова.1.txt");
             again.modifiedMs = 3000;
             again.mark = 2;
             f << again;
         }},
        {"the retake removed", [](QList<PupilResult> &f) { removeFile(f, "Иванов.1.txt"); }},
        {"the first attempt removed", [](QList<PupilResult> &f) { removeFile(f, "Иванов.txt"); }},
        {"the only file removed", [](QList<PupilResult> &f) { removeFile(f, "Белова.txt"); }},
        {"the first row's file removed", [](QList<PupilResult> &f) { removeFile(f, "Кузнецов.txt"); }},
        {"a pupil moved to another class", [](QList<PupilResult> &f) { named(f, "Яковлева.txt").schoolClass = QStringLiteral("9А"); }},
        {"a class retyped alike", [](QList<PupilResult> &f) { named(f, "Белова.txt").schoolClass = QStringLiteral("9a"); }},
        {"a surname retyped with a Latin letter: the same pupil, now last in its class",
         [](QList<PupilResult> &f) { named(f, "Аксенов.txt").surname = QStringLiteral("Aксенов"); }},
        {"a surname corrected", [](QList<PupilResult> &f) { named(f, "Белова.txt").surname = QStringLiteral("Абрамова"); }},
        {"a new pupil first and last",
         [](QList<PupilResult> &f) {
             f << attempt(QStringLiteral("Агеев"), QStringLiteral("Лев"), QStringLiteral("5А"), QStringLiteral("Агеев.txt"), 4000,
                          QStringLiteral("10:00"), 5, QString(25, u'R'));
             f << attempt(QStringLiteral("Юдин"), QStringLiteral("Лев"), QStringLiteral("11Б"), QStringLiteral("Юдин.txt"), 4000,
                          QString(), 0, QString(25, u'N'));
         }},
        {"every file gone", [](QList<PupilResult> &f) { f.clear(); }},
    };
    for (AttemptRule rule : AttemptRules) {
        for (const Change &change : changes) {
            const QString what = QStringLiteral("%1, rule %2").arg(QString::fromUtf8(change.name), attemptRuleName(rule));
            const QList<PupilResult> before = lesson();
            QList<PupilResult> after = before;
            change.apply(after);
            sortPupils(after, classKey);

            const std::optional<AttemptChanges> diff = attemptChanges(before, after, 64);
            ASSERT_TRUE(diff) << what.toStdString();
            ResultsModel stepped;
            stepped.setPupils(groupPupils(before, rule));
            ASSERT_TRUE(stepped.applyChanges(*diff, rule)) << what.toStdString();

            // Fresh from the files now, and through the whole-class path the table took before.
            ResultsModel fresh, whole;
            fresh.setPupils(groupPupils(after, rule));
            whole.setPupils(groupPupils(before, rule));
            whole.setPupils(groupPupils(after, rule));
            EXPECT_EQ(keys(stepped), keys(fresh)) << what.toStdString();
            EXPECT_EQ(cells(stepped), cells(whole)) << what.toStdString();
            EXPECT_EQ(figures(stepped), figures(fresh)) << what.toStdString();
        }
    }
}

TEST(Regroup, TellsWhatChangedOrThatTooMuchDid)
{
    const QList<PupilResult> before = lesson();
    QList<PupilResult> after = before;
    EXPECT_TRUE(attemptChanges(before, after, 64)->empty()) << "nothing changed";

    named(after, "Белова.txt").mark = 1;
    removeFile(after, "Кузнецов.txt");
    std::optional<AttemptChanges> diff = attemptChanges(before, after, 64);
    ASSERT_TRUE(diff);
    QStringList was, now;
    for (const PupilResult &a : diff->before)
        was << a.fileName;
    for (const PupilResult &a : diff->after)
        now << a.fileName;
    was.sort();
    EXPECT_EQ(was, (QStringList{QStringLiteral("Белова.txt"), QStringLiteral("Кузнецов.txt")}));
    EXPECT_EQ(now, QStringList{QStringLiteral("Белова.txt")});

    // Past the bound the class is grouped afresh.
    EXPECT_FALSE(attemptChanges(before, after, 1));
    EXPECT_FALSE(attemptChanges(before, {}, 3));
}

TEST(Regroup, RefusedWhereRowsAreNotFilesAlone)
{
    const QList<PupilResult> before = lesson();
    QList<PupilResult> after = before;
    named(after, "Белова.txt").mark = 5;
    const AttemptChanges diff = *attemptChanges(before, after, 64);

    ResultsModel empty;
    EXPECT_FALSE(empty.applyChanges(diff, AttemptRule::Last)) << "an empty table is filled whole";

    // With a class list open the rows hold pupils without a file: the class is grouped afresh.
    ClassList list;
    for (const auto &[surname, firstName] : {std::pair{u"Белова", u"Анна"}, std::pair{u"Орлова", u"Ольга"}}) {
        ListedPupil p;
        p.surname = QString::fromUtf16(surname);
        p.firstName = QString::fromUtf16(firstName);
        p.schoolClass = QStringLiteral("9А");
        p.key = identityKey(p.firstName, p.surname, p.schoolClass);
        list.pupils << p;
    }
    ResultsModel listed;
    listed.setPupils(withClassList(groupPupils(before), list));
    const QStringList rows = cells(listed);
    EXPECT_FALSE(listed.applyChanges(diff, AttemptRule::Last));
    EXPECT_EQ(cells(listed), rows) << "refused, yet rows changed";
}
