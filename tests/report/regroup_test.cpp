// A table brought up to date pupil by pupil must be the table grouped afresh from the same files:
// the same rows in the same order, the same cells, the same figures under them and the same item
// analysis.
#include "model.h"
#include "classlist.h"
#include "folder.h"
#include "support.h"

#include "analysis/running.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace report;
using namespace report::test;

namespace {

PupilResult attempt(const QString &surname, const QString &firstName, const QString &schoolClass, const QString &file,
                    qint64 modifiedMs, const QString &time, int mark, const QString &tasks)
{
    PupilResult p = makePupil(surname, firstName, schoolClass, time, mark, tasks);
    p.fileName = file;
    p.setOrigin(QStringLiteral("класс"), QStringLiteral("/нет/класс"));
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

// Each row's pupil as its names and class are compared.
QStringList keys(const ResultsModel &model)
{
    QStringList out;
    for (const Pupil &p : model.pupils())
        out << identityKey(p.current->firstName, p.current->surname, p.current->schoolClass);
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

// What a lesson's folder goes through, one change at a time.
std::vector<Change> lessonChanges()
{
    return {
        {"a file changed in place", [](QList<PupilResult> &f) { named(f, "Белова.txt").mark = 5; }},
        {"a lock let go", [](QList<PupilResult> &f) { named(f, "Сидоров.txt").lock = FileLock::Unknown; }},
        {"a finished attempt replaced by another",
         [](QList<PupilResult> &f) {
             PupilResult &a = named(f, "Аксенов.txt");
             a = attempt(a.surname, a.firstName, a.schoolClass, a.fileName, 2500, QStringLiteral("41:07"), 2,
                         QStringLiteral("RRRWWWWWWWWWWNNNNNNNNNNNN"));
         }},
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
}

} // namespace

TEST(Regroup, ChangedFilesGiveTheTableGroupedAfresh)
{
    const std::vector<Change> changes = lessonChanges();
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
            stepped.setPupils(groupPupils(attemptsOf(before), rule));
            ASSERT_TRUE(stepped.applyChanges(*diff, rule)) << what.toStdString();

            // Fresh from the files now, and through the whole-class path the table took before.
            ResultsModel fresh, whole;
            fresh.setPupils(groupPupils(attemptsOf(after), rule));
            whole.setPupils(groupPupils(attemptsOf(before), rule));
            whole.setPupils(groupPupils(attemptsOf(after), rule));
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
    listed.setPupils(withClassList(groupPupils(attemptsOf(before)), list));
    const QStringList rows = cells(listed);
    EXPECT_FALSE(listed.applyChanges(diff, AttemptRule::Last));
    EXPECT_EQ(cells(listed), rows) << "refused, yet rows changed";
}

namespace {

QString figure(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("none");
}

// Every figure of the summary, the charts' counts and the shares, as text.
QString figuresText(const Summary &s, const Stats &stats, const ItemAnalysis &shares, int working, int notListed)
{
    QStringList out{QStringLiteral("pupils %1 finished %2 unfinished %3 not started %4 working %5 not listed %6")
                        .arg(s.pupils).arg(s.finished).arg(s.unfinished).arg(s.notStarted).arg(working).arg(notListed)};
    for (const auto &[name, v] : {std::pair{"mean mark", s.meanMark}, std::pair{"median mark", s.medianMark},
                                  std::pair{"mean time", s.meanSeconds}, std::pair{"median time", s.medianSeconds},
                                  std::pair{"mean solved", s.meanSolved}, std::pair{"median solved", s.medianSolved},
                                  std::pair{"mean correct", s.meanCorrect}, std::pair{"median correct", s.medianCorrect},
                                  std::pair{"success", s.success}, std::pair{"quality", s.quality}, std::pair{"learning", s.learning}})
        out << QStringLiteral("%1 %2").arg(QLatin1String(name), figure(v));
    for (int m = 0; m <= 5; ++m)
        out << QStringLiteral("marks %1: %2, chart %3").arg(m).arg(s.marks[size_t(m)]).arg(stats.markCounts[size_t(m)]);
    out << QStringLiteral("chart pupils %1; shares over %2 of %3, %4 unfinished").arg(stats.pupils).arg(shares.pupils).arg(shares.shown).arg(shares.unfinished);
    for (int t = 0; t < TaskCount; ++t)
        out << QStringLiteral("task %1: chart %2/%3/%4, shares %5/%6/%7 facility %8")
                   .arg(t + 1).arg(stats.right[size_t(t)]).arg(stats.wrong[size_t(t)]).arg(stats.unanswered[size_t(t)])
                   .arg(shares.tasks[size_t(t)].right).arg(shares.tasks[size_t(t)].wrong).arg(shares.tasks[size_t(t)].unanswered)
                   .arg(shares.tasks[size_t(t)].facility, 0, 'g', 17);
    for (const TopicAnalysis &topic : shares.topics)
        out << QStringLiteral("topic %1: %2 of %3").arg(topic.topic).arg(topic.right).arg(topic.answers);
    return out.join(u'\n');
}

// The proxy's kept sums, and the same figures counted afresh over the rows it shows.
std::pair<QString, QString> keptAndAfresh(const ResultsModel &model, const ResultsProxy &proxy)
{
    const RunningTally &tally = proxy.shownTally();
    const QString kept = figuresText(tally.summary(), tally.stats(), tally.shares(), proxy.shownWorking(), proxy.shownNotListed());
    const QList<PupilResult> shown = proxy.visiblePupils();
    int working = 0, notListed = 0;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const int source = proxy.mapToSource(proxy.index(row, 0)).row();
        working += model.progress(source) == Progress::Working;
        notListed += model.pupilAt(source).listing == Listing::NotListed;
    }
    return {kept, figuresText(summarize(shown), computeStats(shown), analyseItems(shown, ItemScope::All), working, notListed)};
}

struct Filter {
    const char *name;
    std::function<void(ResultsProxy &)> set;
};

} // namespace

// The figures under the table are kept as rows change, never counted over the class: after each
// change, under each filter, with and without a class list, and as the clock turns a guessed
// «идёт тест», they must be those of the rows shown counted afresh.
TEST(Regroup, KeptFiguresAreThoseOfTheShownRowsCountedAfresh)
{
    const Filter filters[] = {
        {"no filter", [](ResultsProxy &) {}},
        {"class 9А", [](ResultsProxy &p) { p.setClassFilter(classKey(QStringLiteral("9А"))); }},
        {"still working", [](ResultsProxy &p) { p.setProgressFilter(Progress::Working); }},
        {"finished", [](ResultsProxy &p) { p.setProgressFilter(Progress::Finished); }},
        {"not on the list", [](ResultsProxy &p) { p.setListingFilter(Listing::NotListed); }},
        {"not started, class 9А",
         [](ResultsProxy &p) {
             p.setProgressFilter(Progress::NotStarted);
             p.setClassFilter(classKey(QStringLiteral("9А")));
         }},
    };
    ClassList list;
    for (const auto &[surname, firstName, cls] : {std::tuple{u"Белова", u"Анна", u"9А"}, std::tuple{u"Орлова", u"Ольга", u"9А"},
                                                  std::tuple{u"Сидоров", u"Олег", u"9Б"}}) {
        ListedPupil p;
        p.surname = QString::fromUtf16(surname);
        p.firstName = QString::fromUtf16(firstName);
        p.schoolClass = QString::fromUtf16(cls);
        p.key = identityKey(p.firstName, p.surname, p.schoolClass);
        list.pupils << p;
    }
    const auto table = [&](const QList<PupilResult> &files, bool listed) {
        QList<Pupil> pupils = groupPupils(attemptsOf(files));
        return listed ? withClassList(std::move(pupils), list) : pupils;
    };
    for (const bool listed : {false, true}) {
        for (const Filter &filter : filters) {
            for (const Change &change : lessonChanges()) {
                const std::string what = QStringLiteral("%1, %2%3")
                                             .arg(QString::fromUtf8(change.name), QString::fromUtf8(filter.name),
                                                  listed ? QStringLiteral(", a class list open") : QString())
                                             .toStdString();
                const QList<PupilResult> before = lesson();
                QList<PupilResult> after = before;
                change.apply(after);
                sortPupils(after, classKey);

                ResultsModel model;
                ResultsProxy proxy;
                proxy.setSourceModel(&model);
                model.setPupils(table(before, listed));
                filter.set(proxy);
                // A class list's rows are grouped afresh, as the window does; files alone row by row.
                if (listed)
                    model.setPupils(table(after, listed));
                else
                    ASSERT_TRUE(model.applyChanges(*attemptChanges(before, after, 64), AttemptRule::Last)) << what;
                auto [kept, afresh] = keptAndAfresh(model, proxy);
                EXPECT_EQ(kept, afresh) << what;

                // A lesson later every guess from a file's time has turned.
                model.setNow(10 * LessonMs);
                std::tie(kept, afresh) = keptAndAfresh(model, proxy);
                EXPECT_EQ(kept, afresh) << what << ", a lesson later";
                // And a filter taken off counts the rows it brings back.
                proxy.setClassFilter(std::nullopt);
                proxy.setProgressFilter(std::nullopt);
                std::tie(kept, afresh) = keptAndAfresh(model, proxy);
                EXPECT_EQ(kept, afresh) << what << ", the filter off";
            }
        }
    }
}

// The clock turns only a guess from a file's time: setNow signals the rows whose guess turns, and
// no others, so that a school's archive is not judged row by row every minute.
TEST(Regroup, TheClockSignalsOnlyTheRowsWhoseGuessTurns)
{
    const QList<PupilResult> before = lesson();
    QList<PupilResult> after = before;
    named(after, "Сидоров.txt").lock = FileLock::Unknown; // seen changing, no lock to tell: a guess
    sortPupils(after, classKey);
    ResultsModel model;
    model.setPupils(groupPupils(attemptsOf(before)));
    ASSERT_TRUE(model.applyChanges(*attemptChanges(before, after, 64), AttemptRule::Last));
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.pupil(r).surname == u"Сидоров")
            row = r;
    ASSERT_GE(row, 0);
    const qint64 until = model.pupil(row).modifiedMs + LessonMs;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const struct {
        const char *name;
        qint64 now;
        QList<int> rows; // signalled
        Progress progress;
    } steps[] = {
        {"within the lesson", until - 1, {}, Progress::Working},
        {"the last moment of it", until, {}, Progress::Working},
        {"past it", until + 1, {row}, Progress::Unfinished},
        {"a minute later", until + 60 * 1000, {}, Progress::Unfinished},
        {"the clock set back", until - 60 * 1000, {row}, Progress::Working},
    };
    for (const auto &step : steps) {
        changed.clear();
        model.setNow(step.now);
        QList<int> rows;
        for (const QList<QVariant> &args : std::as_const(changed)) {
            const QModelIndex from = args[0].toModelIndex(), to = args[1].toModelIndex();
            for (int r = from.row(); r <= to.row(); ++r)
                rows << r;
        }
        EXPECT_EQ(rows, step.rows) << step.name;
        EXPECT_EQ(model.progress(row), step.progress) << step.name;
    }
}

namespace {

// A class whose names sort apart by the letters they are typed in: «Cидоров» and «Oлег» begin
// with Latin letters and sort before every Cyrillic name, yet fold with «Сидоров» and «Олег».
QList<PupilResult> spelledTwoWays(bool latinNewer)
{
    const QString tasks = QStringLiteral("RRRRRRRRRRRRWWWWWWWWWWNNN");
    const QString cyrillic = QStringLiteral("Сидоров"), latin = QStringLiteral("Cидоров");
    QList<PupilResult> files{
        attempt(QStringLiteral("Абрамова"), QStringLiteral("Анна"), QStringLiteral("9А"), QStringLiteral("Абрамова.txt"), 1000, QStringLiteral("20:00"), 4, tasks),
        attempt(QStringLiteral("Яковлев"), QStringLiteral("Юрий"), QStringLiteral("9А"), QStringLiteral("Яковлев.txt"), 1100, QStringLiteral("21:00"), 3, tasks),
        attempt(QStringLiteral("Мамин"), QStringLiteral("Мирон"), QStringLiteral("9А"), QStringLiteral("Мамин.txt"), 1200, QStringLiteral("22:00"), 3, tasks),
        attempt(latinNewer ? cyrillic : latin, latinNewer ? QStringLiteral("Олег") : QStringLiteral("Oлег"), QStringLiteral("9А"),
                QStringLiteral("Сидоров.txt"), 1300, QStringLiteral("23:00"), 5, tasks),
        attempt(latinNewer ? latin : cyrillic, latinNewer ? QStringLiteral("Oлег") : QStringLiteral("Олег"), QStringLiteral("9А"),
                QStringLiteral("Сидоров.1.txt"), 1400, QStringLiteral("24:00"), 2, tasks),
    };
    sortPupils(files, classKey);
    return files;
}

// The texts of a column, top to bottom, as a proxy sorting it afresh shows them.
QStringList sortedColumn(const ResultsModel &model, int column, Qt::SortOrder order)
{
    ResultsProxy proxy;
    proxy.setSourceModel(const_cast<ResultsModel *>(&model));
    proxy.sort(column, order);
    QStringList out;
    for (int row = 0; row < proxy.rowCount(); ++row)
        out << proxy.index(row, column).data().toString();
    return out;
}

} // namespace

// A sort by a name stands every row where the collator puts its text, whichever attempt counts and
// however the row came: the ranks the grouping gave are those of the attempt shown, and a row whose
// texts were set or grouped apart is compared by its text.
TEST(SortedByName, RowsStandAsTheCollatorOrdersTheirTexts)
{
    struct Case {
        const char *name;
        std::function<void(ResultsModel &)> fill;
    };
    const Case cases[] = {
        {"the newer attempt counts", [](ResultsModel &m) { m.setPupils(groupPupils(attemptsOf(spelledTwoWays(true)), AttemptRule::Last)); }},
        {"the older attempt counts", [](ResultsModel &m) { m.setPupils(groupPupils(attemptsOf(spelledTwoWays(true)), AttemptRule::First)); }},
        {"the better attempt counts", [](ResultsModel &m) { m.setPupils(groupPupils(attemptsOf(spelledTwoWays(false)), AttemptRule::Best)); }},
        {"the class list's spelling",
         [](ResultsModel &m) {
             ClassListResult list = parseClassList(QStringLiteral("Сидоров;Олег;9А\nАбрамова;Анна;9А\n").toUtf8());
             ASSERT_TRUE(list.ok());
             m.setPupils(withClassList(groupPupils(attemptsOf(spelledTwoWays(true)), AttemptRule::Last), *list.list));
         }},
        {"a file changed under the table",
         [](ResultsModel &m) {
             const QList<PupilResult> before = spelledTwoWays(false);
             m.setPupils(groupPupils(attemptsOf(before), AttemptRule::Last));
             QList<PupilResult> after = before;
             for (PupilResult &a : after)
                 if (a.fileName == QStringLiteral("Сидоров.1.txt"))
                     a.surname = QStringLiteral("Cидоров"), a.firstName = QStringLiteral("Oлег");
             const std::optional<AttemptChanges> diff = attemptChanges(before, after, 64);
             ASSERT_TRUE(diff);
             ASSERT_TRUE(m.applyChanges(*diff, AttemptRule::Last));
         }},
        {"a pupil come in among the rows kept",
         [](ResultsModel &m) {
             // Юрьев ranks between two rows kept, in a class of his own that the table lists before.
             QList<PupilResult> files = spelledTwoWays(true);
             m.setPupils(groupPupils(attemptsOf(files), AttemptRule::Last));
             files << attempt(QStringLiteral("Юрьев"), QStringLiteral("Борис"), QStringLiteral("10А"), QStringLiteral("Юрьев.txt"), 1500,
                              QStringLiteral("20:00"), 4, QStringLiteral("RRRRRRRRRRRRWWWWWWWWWWNNN"));
             files << attempt(QStringLiteral("Аарон"), QStringLiteral("Яков"), QStringLiteral("8А"), QStringLiteral("Аарон.txt"), 1600,
                              QStringLiteral("20:00"), 4, QStringLiteral("RRRRRRRRRRRRWWWWWWWWWWNNN"));
             sortPupils(files, classKey);
             m.setPupils(groupPupils(attemptsOf(files), AttemptRule::Last));
         }},
        {"a class list of more pupils than are compared one by one",
         [](ResultsModel &m) {
             // Every listed pupil takes the list's spelling: too many rows without ranks, so the
             // column's texts are ranked afresh.
             QList<PupilResult> files;
             QString list;
             for (int i = 0; i < 70; ++i) {
                 const QString surname = QStringLiteral("%1ов%2").arg(QChar(u'А' + (i * 7) % 32)).arg(i % 3 == 0 ? QString() : QString::number(i));
                 files << attempt(surname, QStringLiteral("Иван"), QStringLiteral("9А"), surname + QStringLiteral(".txt"), 1000 + i,
                                  QStringLiteral("20:00"), 4, QStringLiteral("RRRRRRRRRRRRWWWWWWWWWWNNN"));
                 list += surname + QStringLiteral(";Иван;9А\n");
             }
             sortPupils(files, classKey);
             ClassListResult read = parseClassList(list.toUtf8());
             ASSERT_TRUE(read.ok());
             m.setPupils(withClassList(groupPupils(attemptsOf(files), AttemptRule::Last), *read.list));
         }},
    };
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResultsModel model;
        c.fill(model);
        ASSERT_GT(model.rowCount(), 3);
        for (const int column : {int(SurnameColumn), int(FirstNameColumn), int(ClassColumn)}) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                const QStringList shown = sortedColumn(model, column, order);
                ASSERT_EQ(shown.size(), model.rowCount());
                for (qsizetype i = 1; i < shown.size(); ++i) {
                    const QString a = column == ClassColumn ? classKey(shown[i - 1]) : shown[i - 1];
                    const QString b = column == ClassColumn ? classKey(shown[i]) : shown[i];
                    const int sign = order == Qt::AscendingOrder ? 1 : -1;
                    EXPECT_LE(sign * collator.compare(a, b), 0)
                        << "column " << column << ": " << shown.join(u',').toStdString();
                }
            }
        }
    }
}

// A sort keys each cell as the value it shows keys, whatever the row: finished or not, at work,
// never started, on the list or not, a file without a time.
TEST(SortKeys, EveryCellKeysAsTheValueItShows)
{
    QList<PupilResult> files = lesson();
    PupilResult timeless = files.first(), before1970 = files.first();
    timeless.modifiedMs = 0;
    before1970.modifiedMs = -60000;
    PupilResult never;
    never.surname = QStringLiteral("Нестартов");
    never.firstName = QStringLiteral("Олег");
    never.schoolClass = QStringLiteral("9А");
    never.notStarted = true;
    never.modifiedMs = 5000; // what the row shows is no time, whatever it holds
    files << timeless << before1970 << never;
    for (const ShownIn medium : {ShownIn::Window, ShownIn::Csv, ShownIn::Pdf, ShownIn::Workbook}) {
        for (const PupilColumn &c : columnsOf(medium)) {
            for (const PupilResult &f : std::as_const(files)) {
                for (const Progress progress : {Progress::Finished, Progress::Working, Progress::Unfinished, Progress::NotStarted}) {
                    for (const Listing listing : {Listing::NoList, Listing::Listed, Listing::NotListed}) {
                        const PupilRow row{f, progress, f.notStarted ? 0 : 2, listing};
                        EXPECT_EQ(c.sortKey(row), c.value(row).sortKey())
                            << int(c.field()) << " of " << f.fileName.toStdString() << ", progress " << int(progress);
                    }
                }
            }
        }
    }
}

// The table's model and its sorted, filtered proxy hold to what Qt's views expect of a model (no
// index past the last row or column, the same rows counted as signalled), through a table filled,
// sorted, a file changed, a pupil come and the table emptied.
TEST(TableModel, PassesQtsModelChecksThroughChanges)
{
    static QStringList failures;
    failures.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.contains(QStringLiteral("FAIL")))
            failures << text;
    });
    {
        ResultsModel model;
        ResultsProxy proxy;
        proxy.setSourceModel(&model);
        QAbstractItemModelTester modelCheck(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QAbstractItemModelTester proxyCheck(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
        QList<PupilResult> files = lesson();
        model.setPupils(groupPupils(attemptsOf(files), AttemptRule::Last));
        proxy.sort(SurnameColumn, Qt::AscendingOrder);
        QList<PupilResult> after = files;
        named(after, "Белова.txt").mark = 2;
        const std::optional<AttemptChanges> diff = attemptChanges(files, after, 64);
        ASSERT_TRUE(diff);
        ASSERT_TRUE(model.applyChanges(*diff, AttemptRule::Last));
        proxy.sort(MarkColumn, Qt::DescendingOrder);
        after << attempt(QStringLiteral("Юрьев"), QStringLiteral("Борис"), QStringLiteral("9А"), QStringLiteral("Юрьев.txt"), 2100,
                         QStringLiteral("20:00"), 4, QStringLiteral("RRRRRRRRRRRRWWWWWWWWWWNNN"));
        sortPupils(after, classKey);
        model.setPupils(groupPupils(attemptsOf(after), AttemptRule::Last));
        EXPECT_EQ(model.index(model.rowCount(), 0), QModelIndex());
        EXPECT_EQ(model.index(0, model.columnCount()), QModelIndex());
        EXPECT_EQ(model.index(-1, 0), QModelIndex());
        EXPECT_EQ(model.index(0, 0, model.index(0, 0)), QModelIndex()) << "a table's cells have no children";
        model.setPupils({});
    }
    qInstallMessageHandler(before);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}
