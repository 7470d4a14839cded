// The window with a class list beside the folder, and the attempt that counts chosen in it.
#include "mainwindow.h"
#include "pdf.h"
#include "support.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace report;
using namespace report::test;

// Failures show the texts, not their bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The results file is written first and its time set last, since any later write would move the
// modification time again. ReadWrite opens it without truncating, so the pupil's lines survive.
// The hour is local time on 26.12.2026, the date that the exports below are expected to show. An
// ASSERT here only leaves this helper, so the caller runs on with the failure recorded.
void writeAt(const QString &folder, const QString &name, const QStringList &lines, int hour)
{
    writeResults(folder, name, lines);
    QFile f(QDir(folder).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 26), QTime(hour, 0)), QFileDevice::FileModificationTime));
}

// Takes bytes rather than a QString so that the caller picks the encoding: the class list goes out
// in cp1251, the malformed one in UTF-8. An existing file is replaced whole.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One string of 25 answers, the right ones first: tasks(14) gives 14 times R and then 11 times W.
// The count has to lie between 0 and 25 for the length to stay 25.
QStringList tasks(int correct)
{
    return {QString(correct, u'R') + QString(25 - correct, u'W')};
}

} // namespace

// Each test gets its own folder, list and window, already showing the lesson without a list. The
// raw pointers below are taken from that first window, so a test that replaces the window must
// look them up again before using them. The replacement is constructed before the old window is
// destroyed, so what it reads in its constructor must have been stored by then.
class JournalWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window remembers the class list and the attempt rule between starts; without
        // clearing them, one test's choice would reach the next one's window.
        QSettings().clear();
        lesson = tmp.filePath(QStringLiteral("урок"));
        ASSERT_TRUE(QDir().mkpath(lesson));
        // Ёлкин three times: marks 3, 5, 4 in the order written; Кузнецова once; a guest of
        // another class once.
        const struct {
            // Five files make three pupils. The times order Ёлкин's attempts: 14 right at 9:00, 23
            // at 10:00 and 19 at 11:00, so first, best and last are three different files and no
            // two rules can give the same mark. Кузнецова's identity is in lower case with a space
            // inside the class, to be matched to the list's tidy spelling.
            const char *file;
            const char *identity;
            int correct, hour;
        } files[] = {
            {"Пётр_Ёлкин_-_9А.txt", "Пётр Ёлкин ;Класс - 9А", 14, 9},
            {"Пётр_Ёлкин_-_9А.1.txt", "Пётр Ёлкин ;Класс - 9А", 23, 10},
            {"Пётр_Ёлкин_-_9А.2.txt", "Пётр Ёлкин ;Класс - 9А", 19, 11},
            {"Мария_Кузнецова_-_9А.txt", "мария кузнецова ;Класс - 9 a", 16, 9},
            {"Гость_Гостев_-_9Б.txt", "Гость Гостев ;Класс - 9Б", 10, 9},
        };
        for (const auto &f : files) {
            const int c = f.correct;
            // The answers and the mark both come from the one count, so a file cannot contradict
            // itself.
            writeAt(lesson, QString::fromUtf8(f.file),
                    pupilLines(QString::fromUtf8(f.identity), QStringLiteral("12:00"), tasks(c).first(), markForCorrect(c)),
                    f.hour);
        }
        // The list lies beside the lesson folder, not in it, so opening the folder alone brings no
        // list.
        list = tmp.filePath(QStringLiteral("9А.csv"));
        // The list spells Елкин Петр without the ё of the files, and the two must still meet as
        // one pupil. Абрамов has no file and Гостев is not listed, so list and files together give
        // four rows: three listed pupils and one guest.
        writeText(list, cp1251(QStringLiteral("Фамилия;Имя;Класс\r\nЕлкин;Петр;9А\r\nКузнецова;Мария;9А\r\nАбрамов;Илья;9А\r\n")));
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // openFolder and openClassList return the error's text; an empty string means success.
        ASSERT_EQ(window->openFolder(lesson), QString());
        proxy = window->findChild<QTableView *>(QStringLiteral("results"))->model();
        summary = window->findChild<QLabel *>(QStringLiteral("summary"));
        attempt = window->findChild<QComboBox *>(QStringLiteral("attemptChooser"));
        progress = window->findChild<QComboBox *>(QStringLiteral("progressFilter"));
        ASSERT_TRUE(proxy && summary && attempt && progress);
    }

    // Surname → column's text, for the rows shown.
    QMap<QString, QString> column(int c) const
    {
        // A QMap keeps its keys sorted, so keys() can be compared with a sorted list whatever
        // order the table shows. Two rows with one surname would collapse into the later one; the
        // lesson's surnames are all different.
        QMap<QString, QString> out;
        for (int row = 0; row < proxy->rowCount(); ++row)
            out.insert(proxy->index(row, SurnameColumn).data().toString(), proxy->index(row, c).data().toString());
        return out;
    }

    // Declared before the window, so it is destroyed after it: the folder outlives the window that
    // shows it.
    TempFolder tmp;
    QString lesson, list;
    std::unique_ptr<MainWindow> window;
    QAbstractItemModel *proxy = nullptr;
    QLabel *summary = nullptr;
    QComboBox *attempt = nullptr;
    QComboBox *progress = nullptr;
};

// Follows one list through its life: opened, filtered by, kept when a bad list is refused,
// restored in a new window, absent for another folder, and forgotten once closed.
TEST_F(JournalWindow, ClassListShowsWhoNeverStartedAndIsRememberedForTheFolder)
{
    // Five files but three rows, as Ёлкин's three attempts share one.
    ASSERT_EQ(proxy->rowCount(), 3);
    EXPECT_FALSE(summary->text().contains(QStringLiteral("не начинали")));
    ASSERT_EQ(window->openClassList(list), QString());
    ASSERT_EQ(proxy->rowCount(), 4);
    const QMap<QString, QString> status = column(StatusColumn);
    EXPECT_EQ(status.value(QStringLiteral("Абрамов")), QStringLiteral("не начинал"));
    EXPECT_EQ(status.value(QStringLiteral("Кузнецова")), QStringLiteral("закончил"));
    // Under the list's spelling.
    EXPECT_EQ(column(ClassColumn).value(QStringLiteral("Кузнецова")), QStringLiteral("9А"));
    EXPECT_TRUE(summary->text().contains(QStringLiteral("не начинали: 1"))) << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains(QStringLiteral("нет в списке: 1"))) << summary->text().toStdString();

    // The filter's «не начинали» shows him alone.
    progress->setCurrentIndex(progress->findData(int(Progress::NotStarted)));
    ASSERT_EQ(proxy->rowCount(), 1);
    EXPECT_EQ(proxy->index(0, SurnameColumn).data().toString(), QStringLiteral("Абрамов"));
    // Back to the first entry, which shows everyone; the count of four after the bad list depends
    // on it.
    progress->setCurrentIndex(0);

    // A list that is not one changes nothing and names its line.
    const QString bad = tmp.filePath(QStringLiteral("плохой.txt"));
    writeText(bad, QStringLiteral("Ёлкин Пётр 9А\nАбрамов 9А\n").toUtf8());
    const QString error = window->openClassList(bad);
    EXPECT_TRUE(error.startsWith(QStringLiteral("строка 2: "))) << error.toStdString();
    EXPECT_EQ(proxy->rowCount(), 4);
    ASSERT_TRUE(window->classList());
    // The refused list has not displaced the good one: the path is still the first list's.
    EXPECT_EQ(window->classList()->path, list);

    // The next time this folder opens, with its list.
    window = std::make_unique<MainWindow>();
    ASSERT_EQ(window->openFolder(lesson), QString());
    ASSERT_TRUE(window->classList());
    // Looked up afresh, because proxy came from the window just replaced.
    EXPECT_EQ(window->findChild<QTableView *>(QStringLiteral("results"))->model()->rowCount(), 4);
    // Another folder has none.
    const QString other = tmp.filePath(QStringLiteral("другой"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_EQ(window->openFolder(other), QString());
    EXPECT_FALSE(window->classList());
    // Visiting a folder without a list must not erase the one remembered for this folder.
    ASSERT_EQ(window->openFolder(lesson), QString());
    ASSERT_TRUE(window->classList());
    // Closed, it is forgotten.
    window->closeClassList();
    EXPECT_FALSE(window->classList());
    EXPECT_EQ(window->findChild<QTableView *>(QStringLiteral("results"))->model()->rowCount(), 3);
    // A new window shows that the closing itself was stored, not just applied to the window that
    // did it.
    window = std::make_unique<MainWindow>();
    ASSERT_EQ(window->openFolder(lesson), QString());
    EXPECT_FALSE(window->classList());
}

// A remembered list that has gone since is said so, and the folder shows without it.
TEST_F(JournalWindow, RememberedListGoneIsSaid)
{
    ASSERT_EQ(window->openClassList(list), QString());
    // Deleted only after the window has accepted it, so that the settings point to a path that no
    // longer exists.
    ASSERT_TRUE(QFile::remove(list));
    window = std::make_unique<MainWindow>();
    ASSERT_EQ(window->openFolder(lesson), QString());
    EXPECT_FALSE(window->classList());
    QStringList texts;
    // The message may stand in any label of the status bar, so all their texts are joined and
    // searched together.
    for (QLabel *l : window->statusBar()->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("список класса %1 не прочитан").arg(list))) << texts.join(u'|').toStdString();
}

TEST_F(JournalWindow, AttemptChooserPicksTheAttemptThatCounts)
{
    // The rule before anything is chosen. The table below therefore starts with another one, so
    // that each step is a real change of the combo box, and comes back to the last attempt at its
    // end.
    EXPECT_EQ(window->attemptRule(), AttemptRule::Last);
    const struct {
        AttemptRule rule;
        const char *mark;
    } table[] = {{AttemptRule::Best, "5"}, {AttemptRule::First, "3"}, {AttemptRule::Last, "4"}};
    for (const auto &c : table) {
        // Entries are found by the rule stored as their data, so their order and wording may
        // change without touching this test.
        attempt->setCurrentIndex(attempt->findData(int(c.rule)));
        EXPECT_EQ(window->attemptRule(), c.rule);
        EXPECT_EQ(column(MarkColumn).value(QStringLiteral("Ёлкин")), QString::fromLatin1(c.mark))
            << attemptRuleName(c.rule).toStdString();
        // The rule picks which attempt is shown, not how many there were: the count stays 3 and
        // the pupil keeps a single row.
        EXPECT_EQ(column(AttemptsColumn).value(QStringLiteral("Ёлкин")), QStringLiteral("3"));
        EXPECT_EQ(proxy->rowCount(), 3);
    }
    // Set from outside (the command line), the chooser shows it.
    window->setAttemptRule(AttemptRule::Best);
    EXPECT_EQ(attempt->currentText(), QStringLiteral("лучшая"));
    EXPECT_EQ(column(MarkColumn).value(QStringLiteral("Ёлкин")), QStringLiteral("5"));
}

// What the window exports of that lesson: every pupil of the list, the attempt chosen with the
// pupil's number of attempts and its time, the others under the row on the sheet.
TEST_F(JournalWindow, ExportsCarryTheListTheAttemptsAndTheDates)
{
    ASSERT_EQ(window->openClassList(list), QString());
    window->setAttemptRule(AttemptRule::Best);
    const QString csvPath = tmp.filePath(QStringLiteral("урок.csv"));
    const QString pdfPath = tmp.filePath(QStringLiteral("урок.pdf"));
    QString error;
    ASSERT_TRUE(window->exportCsv(csvPath, &error)) << error.toStdString();
    ASSERT_TRUE(window->exportPdf(pdfPath, &error)) << error.toStdString();

    // The first three bytes are the UTF-8 byte order mark; left in, they would stick to the first
    // column's title. Lines end in CRLF, so splitting on it leaves no stray carriage return in the
    // last field.
    const QStringList rows = QString::fromUtf8(readAll(csvPath).mid(3)).split(QStringLiteral("\r\n"));
    const QStringList header = rows.value(0).split(u';');
    // Finds the row by its first field and the value by the column's title, so columns may be
    // reordered. A missing row gives "(no row)" rather than an empty string, which would otherwise
    // pass for Абрамов's empty time and score. A missing title gives index -1 and so an empty
    // value, which the other pupils' filled fields would expose.
    const auto field = [&](const QString &surname, const char *title) {
        for (const QString &row : rows)
            if (row.startsWith(surname + u';'))
                return row.split(u';').value(header.indexOf(QString::fromUtf8(title)));
        return QStringLiteral("(no row)");
    };
    const struct {
        const char16_t *surname;
        const char *status, *attempts, *written, *correct;
    } table[] = {
        {u"Абрамов", "не начинал", "0", "", ""},
        {u"Гостев", "закончил, нет в списке", "1", "26.12.2026 09:00", "10"},
        {u"Елкин", "закончил", "3", "26.12.2026 10:00", "23"}, // the best of three, named as the list spells him
        {u"Кузнецова", "закончил", "1", "26.12.2026 09:00", "16"},
    };
    for (const auto &c : table) {
        const QString who = QString::fromUtf16(c.surname);
        EXPECT_EQ(field(who, "Статус"), QString::fromUtf8(c.status)) << who.toStdString();
        EXPECT_EQ(field(who, "Попыток"), QString::fromUtf8(c.attempts)) << who.toStdString();
        EXPECT_EQ(field(who, "Записан"), QString::fromUtf8(c.written)) << who.toStdString();
        EXPECT_EQ(field(who, "Верно"), QString::fromUtf8(c.correct)) << who.toStdString();
    }
    // Joined with a plain \n after the split on CRLF, which is why the expected texts below use
    // \n. The totals add up: 3 finished and 1 not started make 4 pupils.
    const QString all = rows.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Итого;учеников: 4;закончили: 3;не закончили: 0;не начинали: 1\n")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("\nУчитывается попытка;лучшая\nДата урока;26.12.2026\n"))) << all.toStdString();

    QProcess pdftotext;
    // The layout option keeps a table row's cells on one line of text, which the pattern at the
    // end of this test relies on; the final dash sends the text to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext is missing: scripts/setup.sh test installs poppler-utils";
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const char16_t *expected : {u"урок 26.12.2026 · учитывается попытка: лучшая", u"не начинали: 1", u"не начинал",
                                     u"Гостев *", u"* — нет в списке класса"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(expected))) << QString::fromUtf16(expected).toStdString() << "\n"
                                                                 << text.toStdString();
    // Slips for those who took the test, dated; none for him who never started.
    EXPECT_EQ(window->slipPupils().size(), 3);
    const QString slipsPath = tmp.filePath(QStringLiteral("листки.pdf"));
    ASSERT_TRUE(window->exportSlips(slipsPath, &error)) << error.toStdString();
    EXPECT_EQ(pdfPages(readAll(slipsPath)), 1);
    QProcess slipText;
    slipText.start(QStringLiteral("pdftotext"), {slipsPath, QStringLiteral("-")});
    ASSERT_TRUE(slipText.waitForFinished(30000));
    const QString slips = QString::fromUtf8(slipText.readAllStandardOutput());
    // 10:00 is the time of the best attempt, the one with 23 right, so the slip follows the chosen
    // rule and not the latest file.
    EXPECT_TRUE(slips.contains(QStringLiteral("Записан: 26.12.2026 10:00"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("урок 26.12.2026"))) << slips.toStdString();
    EXPECT_FALSE(slips.contains(QStringLiteral("Абрамов"))) << slips.toStdString();

    // Under his row his first and third attempts, at their times; his own row at 10:00.
    static const QRegularExpression others(QStringLiteral("Елкин +Петр +9А [^\\n]*10:00[^\\n]*\\n\\s*попытка 1 [^\\n]*09:00[^\\n]*\\n\\s*"
                                                          "попытка 3 [^\\n]*11:00"));
    EXPECT_TRUE(others.match(text).hasMatch()) << text.toStdString();
}

// A pupil's other attempts take lines of the table: the pages counted beforehand are the pages
// made, also when those lines push the table onto another page.
TEST(JournalSheet, OtherAttemptsCountInThePages)
{
    // One pupil fewer than a page has lines, so that one retake fills the page exactly and a
    // second one spills over.
    const int perPage = pdfTableRowsPerPage();
    QList<PupilResult> files;
    for (int i = 0; i < perPage - 1; ++i) {
        PupilResult p = makePupil(QStringLiteral("Ученик%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("И"),
                                  QStringLiteral("9А"), QStringLiteral("10:00"), 3, QString(25, u'R'));
        // Times and file names differ from pupil to pupil, so that each file stands as an attempt
        // of its own.
        p.modifiedMs = 1000 + i;
        p.fileName = QStringLiteral("%1.txt").arg(i);
        files << p;
    }
    const struct {
        const char *name;
        int retakes; // more attempts of the first pupil
        int tablePages;
    } table[] = {{"one line to spare", 0, 1}, {"the page full", 1, 1}, {"a line over", 2, 2}};
    // Each retake adds one line under the first pupil: perPage - 1 pupils and 0, 1 or 2 retakes
    // make a table of perPage - 1, perPage or perPage + 1 lines, hence 1, 1 or 2 pages.
    for (const auto &c : table) {
        QList<PupilResult> attempts = files;
        for (int r = 0; r < c.retakes; ++r) {
            // A copy keeps the name and class, so it is grouped with the first pupil instead of
            // making a new one. Its time of 10 or 11 lies before the original's 1000, so the
            // retakes are the older attempts.
            PupilResult again = files.first();
            again.modifiedMs = 10 + r;
            again.fileName = QStringLiteral("ещё%1.txt").arg(r);
            attempts << again;
        }
        QList<PupilResult> pupils;
        PdfOptions options{QStringLiteral("9А"), 0};
        // The states are filled in the same loop as the pupils, so that entry i of one belongs to
        // entry i of the other; the lines for other attempts are counted from them.
        for (const Pupil &p : groupPupils(attemptsOf(attempts))) {
            pupils << p.current;
            options.states << rowState(p, Progress::Finished);
        }
        ASSERT_EQ(pdfTableLines(int(pupils.size()), options), perPage - 1 + c.retakes) << c.name;
        TempFolder tmp;
        const QString path = tmp.filePath(QStringLiteral("лист.pdf"));
        QString error;
        ASSERT_TRUE(writePdf(path, pupils, options, &error)) << error.toStdString();
        // The document has two pages besides the table's. The forecast and the file made are each
        // held to the same number, so they cannot drift apart together.
        EXPECT_EQ(pdfPageCount(int(pupils.size()), options), 2 + c.tablePages) << c.name;
        EXPECT_EQ(pdfPages(readAll(path)), 2 + c.tablePages) << c.name;
    }
}

// Beside a class list the «Ученики:» filter also picks who never started and whose files are not
// on the list; without a list neither can be told, and the entries go with it.
TEST_F(JournalWindow, FilterPicksThoseNotOnTheListWhileAListIsOpen)
{
    // In the order the window adds them, which the position check at the end of this test uses.
    const QStringList listOnly{QStringLiteral("не начинали"), QStringLiteral("нет в списке")};
    for (const QString &entry : listOnly)
        EXPECT_EQ(progress->findText(entry), -1) << entry.toStdString() << " offered without a list";
    ASSERT_EQ(window->openClassList(list), QString());
    // The surnames are in sorted order, as the map's keys are, and in the list's spelling, hence
    // Елкин. The guest counts among those who finished although he is not on the list.
    const struct {
        const char *choice;
        QStringList surnames;
    } table[] = {
        {"нет в списке", {QStringLiteral("Гостев")}},
        {"не начинали", {QStringLiteral("Абрамов")}},
        {"только закончившие", {QStringLiteral("Гостев"), QStringLiteral("Елкин"), QStringLiteral("Кузнецова")}},
        {"все", {QStringLiteral("Абрамов"), QStringLiteral("Гостев"), QStringLiteral("Елкин"), QStringLiteral("Кузнецова")}},
    };
    for (const auto &c : table) {
        const int index = progress->findText(QString::fromUtf8(c.choice));
        ASSERT_GE(index, 0) << c.choice;
        progress->setCurrentIndex(index);
        EXPECT_EQ(column(SurnameColumn).keys(), c.surnames) << c.choice;
        // The summary counts the rows shown.
        EXPECT_TRUE(summary->text().contains(QStringLiteral("Учеников: %1").arg(c.surnames.size())))
            << c.choice << ": " << summary->text().toStdString();
    }
    // The list closed while its entry is chosen: everyone again, and the entries gone.
    progress->setCurrentIndex(progress->findText(QStringLiteral("нет в списке")));
    // Makes sure the filter is really narrowing the table to the guest, so that the three rows
    // after closing prove it was reset.
    ASSERT_EQ(proxy->rowCount(), 1);
    window->closeClassList();
    EXPECT_EQ(progress->currentText(), QStringLiteral("все"));
    EXPECT_EQ(proxy->rowCount(), 3);
    for (const QString &entry : listOnly)
        EXPECT_EQ(progress->findText(entry), -1) << entry.toStdString() << " left after the list closed";
    // Back with the list, once each.
    ASSERT_EQ(window->openClassList(list), QString());
    for (const QString &entry : listOnly) {
        EXPECT_GE(progress->findText(entry), 0) << entry.toStdString();
        // The two entries close the chooser: of six, «не начинали» is at 4 and «нет в списке» at
        // 5. findText returns the first match, so an entry added twice would break the position or
        // the count.
        EXPECT_EQ(progress->findText(entry), progress->count() - 1 - (entry == listOnly[0])) << entry.toStdString();
    }
    EXPECT_EQ(progress->count(), 6);
}

// The attempt chosen in the window is the one the next start counts, and the item analysis says
// which it is.
TEST_F(JournalWindow, AttemptChoiceIsRememberedAndTheItemAnalysisNamesIt)
{
    attempt->setCurrentIndex(attempt->findData(int(AttemptRule::Best)));
    window = std::make_unique<MainWindow>();
    EXPECT_EQ(window->attemptRule(), AttemptRule::Best);
    attempt = window->findChild<QComboBox *>(QStringLiteral("attemptChooser"));
    EXPECT_EQ(attempt->currentText(), QStringLiteral("лучшая"));
    // The folder is opened after the rule has been restored, so this also checks that opening does
    // not put the default back.
    ASSERT_EQ(window->openFolder(lesson), QString());
    proxy = window->findChild<QTableView *>(QStringLiteral("results"))->model();
    // No list is open here, so the pupil is found under the file's own spelling, with ё.
    EXPECT_EQ(column(MarkColumn).value(QStringLiteral("Ёлкин")), QStringLiteral("5"));

    const QString items = tmp.filePath(QStringLiteral("задания.csv"));
    QString error;
    ASSERT_TRUE(window->exportItemsCsv(items, &error)) << error.toStdString();
    const QString text = QString::fromUtf8(readAll(items));
    // endsWith ties the rule to the last line of the file, its CRLF included, so nothing may
    // follow it.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nУчитывается попытка;лучшая\r\n"))) << text.toStdString();
}
