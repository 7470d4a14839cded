// What a folder can hold besides plain results files, as a teacher's copying and unpacking leave
// it: every *.txt entry comes out either as a row of the table or as a listed problem, and none
// of them stops the program.
#include "reading/folder.h"
#include "support.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QProcess>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace report;
using namespace report::test;

namespace {

QByteArray pathBytes(const QString &dir, const QByteArray &name)
{
    return QFile::encodeName(dir) + '/' + name;
}

QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

void writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    FILE *f = std::fopen(path.constData(), "wb");
    ASSERT_TRUE(f) << path.constData();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fclose(f);
}

// Иван Петров of 9Б: the example file with another identity, so that its row can be told apart.
QByteArray ivanLines()
{
    QStringList lines = exampleLines();
    lines[0] = QStringLiteral("Иван Петров ;Класс - 9Б");
    return joinLines(lines);
}

QString ivanText()
{
    QStringList lines = exampleLines();
    lines[0] = QStringLiteral("Иван Петров ;Класс - 9Б");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

struct Entry {
    const char *name;
    std::function<void(const QString &dir)> make;
    // A row: this text starts a line of the CSV. A problem: stderr names this file and gives this reason.
    const char *row;
    const char *file;
    const char *reason;
};

void PrintTo(const Entry &e, std::ostream *os)
{
    *os << e.name;
}

class HostileEntries : public ::testing::TestWithParam<Entry> {};

TEST_P(HostileEntries, EachIsARowOrAListedProblem)
{
    const Entry &e = GetParam();
    TempFolder tmp;
    const QString folder = tmp.filePath(QStringLiteral("results"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A plain file beside it: the entry must not cost the others their rows.
    QFile::copy(fixture(QStringLiteral("example/Мария_Кузнецова_-_9Б.txt")),
                QDir(folder).filePath(QStringLiteral("Мария_Кузнецова_-_9Б.txt")));
    e.make(folder);

    const QString csv = tmp.filePath(QStringLiteral("итоги.csv"));
    // A read that blocks would hang here; the bound turns it into a failure.
    const Outcome r = runReport({QStringLiteral("--csv"), csv, folder}, tmp.path(), 20000);
    ASSERT_FALSE(r.timedOut) << "the program hung";
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString table = QString::fromUtf8(readAll(csv));
    EXPECT_TRUE(table.contains(QStringLiteral("\nКузнецова;Мария;9Б;"))) << table.toStdString();
    if (e.row) {
        EXPECT_TRUE(table.contains(u'\n' + QString::fromUtf8(e.row))) << table.toStdString() << r.err.toStdString();
    } else {
        const QString named = QStringLiteral("«%1»").arg(QString::fromUtf8(e.file));
        EXPECT_TRUE(r.err.contains(named)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(e.reason))) << r.err.toStdString();
    }
}

const Entry Hostile[] = {
        // Unpacked from a Windows archive without converting the names.
        Entry{"NameInWindows1251",
              [](const QString &d) { writeBytes(pathBytes(d, cp1251(QStringLiteral("Иван_Петров_-_9Б.txt"))), ivanLines()); },
              "Петров;Иван;9Б;", nullptr, nullptr},
        Entry{"BrokenFileNamedInWindows1251",
              [](const QString &d) { writeBytes(pathBytes(d, cp1251(QStringLiteral("Заметки.txt"))), "x\r\n"); },
              nullptr, "Заметки.txt", "строка"},
        // The pupil program could once write these for a first name that starts with a dot.
        Entry{"HiddenName",
              [](const QString &d) { writeBytes(pathBytes(d, utf8(".Иван_Петров_-_9Б.txt")), ivanLines()); },
              "Петров;Иван;9Б;", nullptr, nullptr},
        Entry{"CapitalExtension",
              [](const QString &d) { writeBytes(pathBytes(d, utf8("ИВАН.TXT")), ivanLines()); },
              "Петров;Иван;9Б;", nullptr, nullptr},
        Entry{"DanglingLink",
              [](const QString &d) { ASSERT_EQ(::symlink("нет-такого", pathBytes(d, utf8("ссылка.txt"))), 0); },
              nullptr, "ссылка.txt", "ссылка ведёт на файл, которого нет"},
        Entry{"LinkLoop",
              [](const QString &d) { ASSERT_EQ(::symlink("петля.txt", pathBytes(d, utf8("петля.txt"))), 0); },
              nullptr, "петля.txt", "ссылки замкнуты в круг"},
        Entry{"FolderNamedLikeAFile",
              [](const QString &d) { ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("папка.txt"))); },
              nullptr, "папка.txt", "это папка, а не файл"},
        Entry{"Fifo",
              [](const QString &d) { ASSERT_EQ(::mkfifo(pathBytes(d, utf8("канал.txt")), 0644), 0); },
              nullptr, "канал.txt", "не обычный файл"},
        // Nobody writes into the pipe: a blocking open or read would wait for ever.
        Entry{"LinkToAFifo",
              [](const QString &d) {
                  ASSERT_EQ(::mkfifo(pathBytes(d, utf8("канал")), 0644), 0);
                  ASSERT_EQ(::symlink("канал", pathBytes(d, utf8("ссылка на канал.txt"))), 0);
              },
              nullptr, "ссылка на канал.txt", "не обычный файл"},
        Entry{"LinkToADevice",
              [](const QString &d) { ASSERT_EQ(::symlink("/dev/zero", pathBytes(d, utf8("ноль.txt"))), 0); },
              nullptr, "ноль.txt", "не обычный файл"},
        Entry{"LinkToAResultsFile",
              [](const QString &d) {
                  writeBytes(pathBytes(d, utf8("Иван")), ivanLines());
                  ASSERT_EQ(::symlink("Иван", pathBytes(d, utf8("Иван.txt"))), 0);
              },
              "Петров;Иван;9Б;", nullptr, nullptr},
        // Opened and saved again in an editor.
        Entry{"SavedAsUtf8",
              [](const QString &d) { writeBytes(pathBytes(d, utf8("Иван.txt")), ivanText().toUtf8()); },
              "Петров;Иван;9Б;", nullptr, nullptr},
        Entry{"SavedAsUtf8WithByteOrderMark",
              [](const QString &d) { writeBytes(pathBytes(d, utf8("Иван.txt")), "\xEF\xBB\xBF" + ivanText().toUtf8()); },
              "Петров;Иван;9Б;", nullptr, nullptr},
        Entry{"ByteOrderMarkBeforeWindows1251",
              [](const QString &d) { writeBytes(pathBytes(d, utf8("Иван.txt")), "\xEF\xBB\xBF" + ivanLines()); },
              "Петров;Иван;9Б;", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Folder, HostileEntries, ::testing::ValuesIn(Hostile),
                         [](const ::testing::TestParamInfo<Entry> &info) { return info.param.name; });

// Plain results files of pupils numbered from `first`, named as the pupil program names them, in
// Windows-1251 for every third one as an archive unpacked on Windows leaves them; every tenth is
// not finished and every seventeenth is broken.
void writePupils(const QString &dir, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        const QString surname = QStringLiteral("Фамилия%1").arg(i), name = QStringLiteral("Ученик%1").arg(i % 13);
        const QString cls = QStringLiteral("%1%2").arg(5 + i % 7).arg(QStringLiteral("АБВ")[i % 3]);
        const QString file = QStringLiteral("%1_%2_-_%3.txt").arg(name, surname, cls);
        const QByteArray bytes = i % 17 == 0 ? QByteArray("сломан\r\n")
                                 : joinLines(pupilLines(QStringLiteral("%1 %2 ;Класс - %3").arg(name, surname, cls),
                                                        i % 10 == 0 ? QString() : QStringLiteral("%1:00").arg(i % 40),
                                                        QString(25, i % 2 ? u'R' : u'W'), i % 10 == 0 ? 0 : (i % 2 ? 5 : markForCorrect(0))));
        writeBytes(pathBytes(dir, i % 3 == 0 ? cp1251(file) : file.toUtf8()), bytes);
    }
}

} // namespace

// A folder's first listing reads its files on several threads: what it gives is what reading them
// one by one gives, row for row in the same order, problems and folders included, at the same
// cost in files opened and looked at.
TEST(ReadAhead, GivesWhatReadingOneByOneGives)
{
    TempFolder tmp;
    const QString root = tmp.filePath(QStringLiteral("архив"));
    ASSERT_TRUE(QDir().mkpath(root));
    // More than one batch of files in the folder itself, and each odd entry among enough plain
    // files to be read ahead, a folder deeper down too.
    writePupils(root, 0, 1100);
    int n = 0;
    for (const Entry &e : Hostile) {
        const QString sub = QDir(root).filePath(QString::fromUtf8(e.name));
        ASSERT_TRUE(QDir().mkpath(sub));
        e.make(sub);
        writePupils(sub, 2000 + 100 * n++, 70);
    }
    const QString deeper = QDir(root).filePath(QStringLiteral("LinkToAResultsFile/глубже"));
    ASSERT_TRUE(QDir().mkpath(deeper));
    writePupils(deeper, 5000, 80);
    // Past the size a results file can have, empty, and a results file just under the limit.
    writeBytes(pathBytes(root, "большой.txt"), QByteArray(MaxFileSize + 4096, 'x'));
    writeBytes(pathBytes(root, "пустой.txt"), QByteArray());
    writeBytes(pathBytes(root, "почти.txt"), ivanLines() + QByteArray(MaxFileSize - ivanLines().size(), ' '));

    for (const QString &folder : {root, QDir(root).filePath(QStringLiteral("Fifo"))}) {
        for (const bool subfolders : {false, true}) {
            SCOPED_TRACE(folder.toStdString() + (subfolders ? " with subfolders" : ""));
            ScanOptions one{subfolders};
            one.readAhead = false;
            FolderScanner ahead({folder}, ScanOptions{subfolders}), alone({folder}, one);
            const FolderContents a = ahead.scan(), b = alone.scan();
            EXPECT_EQ(a.error, QString());
            ASSERT_GT(a.pupils.size(), 1000 * int(folder == root));
            ASSERT_EQ(a.pupils.size(), b.pupils.size());
            for (qsizetype i = 0; i < a.pupils.size(); ++i)
                ASSERT_TRUE(a.pupils[i] == b.pupils[i]) << "row " << i << ": " << a.pupils[i]->fileName.toStdString()
                                                        << " against " << b.pupils[i]->fileName.toStdString();
            EXPECT_TRUE(a.rejected == b.rejected);
            EXPECT_GT(a.rejected.size(), 0);
            EXPECT_EQ(a.directories, b.directories);
            EXPECT_EQ(ahead.counts().opened, alone.counts().opened);
            EXPECT_EQ(ahead.counts().stats, alone.counts().stats);
        }
    }
}

namespace {

// The path of the file a row names as it is on disk, whatever code page its name is in.
QByteArray diskPath(const PupilResult &row)
{
    const QString path = row.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray dir = QFile::encodeName(path.left(slash));
    const QString shown = path.mid(slash + 1);
    QByteArray raw;
    if (DIR *d = ::opendir(dir.constData())) {
        while (const dirent *e = ::readdir(d))
            if (decodeFileName(QByteArrayView(e->d_name)) == shown)
                raw = e->d_name;
        ::closedir(d);
    }
    return raw.isEmpty() ? QByteArray() : dir + '/' + raw;
}

struct ListingCase {
    const char *name;
    bool subfolders;
    void (*make)(const QString &root);
};

void PrintTo(const ListingCase &c, std::ostream *os)
{
    *os << c.name;
}

const ListingCase Listings[] = {
    {"FewFiles", false, [](const QString &root) { writePupils(root, 0, 5); }},
    // Past one batch read ahead: the second is read while the first is taken in.
    {"ReadAhead", false, [](const QString &root) { writePupils(root, 0, 600); }},
    {"Subfolders", true,
     [](const QString &root) {
         writePupils(root, 0, 80);
         const QString sub = QDir(root).filePath(QStringLiteral("9А")), deeper = QDir(sub).filePath(QStringLiteral("глубже"));
         ASSERT_TRUE(QDir().mkpath(deeper));
         writePupils(sub, 100, 70);
         writePupils(deeper, 200, 3);
     }},
    {"FilesTurnedAway", false,
     [](const QString &root) {
         writePupils(root, 0, 70);
         writeBytes(pathBytes(root, "пустой.txt"), QByteArray());
         writeBytes(pathBytes(root, "большой.txt"), QByteArray(MaxFileSize + 1, 'x'));
         ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("папка.txt")));
     }},
    // The same names in two folders: each row keeps its own file.
    {"Namesakes", true,
     [](const QString &root) {
         for (const char *sub : {"А", "Б"}) {
             const QString dir = QDir(root).filePath(QString::fromUtf8(sub));
             ASSERT_TRUE(QDir().mkpath(dir));
             writePupils(dir, 0, 70);
         }
     }},
};

class FirstListing : public ::testing::TestWithParam<ListingCase> {};

std::string rowsDiffer(PupilRows a, PupilRows b)
{
    if (a.size() != b.size())
        return "rows " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return "row " + std::to_string(i) + ": " + a[i].path().toStdString() + " against " + b[i].path().toStdString();
    return {};
}

std::string changesDiffer(const std::optional<AttemptChanges> &a, const std::optional<AttemptChanges> &b)
{
    if (!a || !b)
        return a || b ? "one list of changes told, the other not" : "";
    const auto byPath = [](const QList<Attempt> &shared) {
        QList<PupilResult> l = valuesOf(shared);
        std::sort(l.begin(), l.end(), [](const PupilResult &x, const PupilResult &y) { return x.path() < y.path(); });
        return l;
    };
    std::string d = rowsDiffer(byPath(a->before), byPath(b->before));
    return d.empty() ? rowsDiffer(byPath(a->after), byPath(b->after)) : "before: " + d;
}

} // namespace

// A folder listed the first time puts its rows straight into its list: what it gives is what a
// scanner gives that makes its list anew from the files kept (one that listed the folder before,
// when it had one more file, the last row) — row for row in the same order, files turned away and
// folders alike, whether the list before is still held or let go; and the changes both tell next,
// and the rows, are the same.
TEST_P(FirstListing, GivesWhatAListMadeFromTheFilesKeptGives)
{
    const ListingCase &c = GetParam();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the list before held" : "the list before let go");
        TempFolder tmp;
        const QString root = tmp.filePath(QStringLiteral("архив"));
        ASSERT_TRUE(QDir().mkpath(root));
        c.make(root);
        const ScanOptions options{c.subfolders};
        FolderScanner again({root}, options);
        std::optional<FolderContents> before = again.scan();
        ASSERT_GT(before->pupils.size(), 1);
        const QByteArray last = diskPath(before->pupils.constLast());
        ASSERT_FALSE(last.isEmpty());
        ASSERT_EQ(::unlink(last.constData()), 0);
        if (!held)
            before.reset();

        FolderScanner fresh({root}, options);
        const FolderContents first = fresh.scan(), relisted = again.scan();
        EXPECT_EQ(first.error, QString());
        EXPECT_EQ(rowsDiffer(first.pupils, relisted.pupils), "");
        EXPECT_TRUE(first.rejected == relisted.rejected);
        EXPECT_EQ(first.directories, relisted.directories);
        EXPECT_FALSE(first.changes) << "a first listing tells no changes";

        // One attempt gone, the one after it saved again with other answers (the files after the
        // one gone stand a place earlier in the listing), one come: both scanners tell the same.
        ASSERT_GE(first.pupils.size(), 3);
        const QByteArray gone = diskPath(first.pupils.at(1));
        ASSERT_FALSE(gone.isEmpty());
        ASSERT_EQ(::unlink(gone.constData()), 0);
        const PupilResult &changed = first.pupils.at(2);
        const QByteArray changedPath = diskPath(changed);
        ASSERT_FALSE(changedPath.isEmpty());
        writeBytes(changedPath,
                   joinLines(pupilLines(QStringLiteral("%1 %2 ;Класс - %3").arg(changed.firstName, changed.surname, changed.schoolClass),
                                        QStringLiteral("44:00"), QString(25, u'N'), markForCorrect(0))));
        writeBytes(pathBytes(root, "Новый_Ученик_-_9А.txt"),
                   joinLines(pupilLines(QStringLiteral("Новый Ученик ;Класс - 9А"), QStringLiteral("1:00"), QString(25, u'R'), 5)));
        const FolderContents a = fresh.poll({root}), b = again.poll({root});
        EXPECT_EQ(rowsDiffer(a.pupils, b.pupils), "");
        ASSERT_TRUE(a.changes);
        EXPECT_EQ(a.changes->before.size(), 2);
        EXPECT_EQ(a.changes->after.size(), 2);
        EXPECT_EQ(changesDiffer(a.changes, b.changes), "");
        EXPECT_TRUE(a.rejected == b.rejected);
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, FirstListing, ::testing::ValuesIn(Listings),
                         [](const ::testing::TestParamInfo<ListingCase> &info) { return info.param.name; });

// A row's path is made from its folder and its name when shown: the file's whole path as it
// reads, in a subfolder, named in another code page, and in every folder asked for; and the same
// once the scanner that read it is gone.
namespace {

// A folder seen through twice_fs.py, whose listings name every entry twice.
class TwiceListed : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "a FUSE mount of our own needs root and /dev/fuse";
        ASSERT_TRUE(QDir().mkpath(backing) && QDir().mkpath(mount));
        fileSystem.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter, which has the FUSE module that scripts/setup.sh installs. Nothing
        // cached: a file changed beneath shows at once.
        fileSystem.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(REPORT_TESTS_DIR "/twice_fs.py"), QStringLiteral("-f"), QStringLiteral("-o"),
                          QStringLiteral("root=%1,attr_timeout=0,entry_timeout=0").arg(backing), mount});
        ASSERT_TRUE(fileSystem.waitForStarted(10000)) << "no /usr/bin/python3";
        mounted = true;
        const QDeadlineTimer deadline(20000);
        struct statfs fs {};
        while (!(::statfs(QFile::encodeName(mount).constData(), &fs) == 0 && quint32(fs.f_type) == 0x65735546u)) {
            ASSERT_FALSE(deadline.hasExpired()) << "the FUSE file system did not come up";
            ASSERT_NE(fileSystem.state(), QProcess::NotRunning) << "twice_fs.py ended: is python3-fuse installed?";
            fileSystem.waitForFinished(50);
        }
    }
    void TearDown() override
    {
        if (!mounted)
            return;
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount});
        if (!fileSystem.waitForFinished(10000))
            fileSystem.kill();
    }

    TempFolder tmp;
    const QString backing = tmp.filePath(QStringLiteral("под папкой"));
    const QString mount = tmp.filePath(QStringLiteral("папка"));
    QProcess fileSystem;
    bool mounted = false;
};

// The rows' surnames in order of the alphabet, as one text to compare and print.
std::string surnamesOf(const FolderContents &c)
{
    QStringList names;
    for (const PupilResult &p : c.pupils)
        names << p.surname;
    names.sort();
    return names.join(u' ').toStdString();
}

} // namespace

// A file renamed or made again while its folder is read can be listed twice: it is still one
// file, one row, whether it was read before or not, read ahead or one by one, and whether it
// changed since the listing before or not.
TEST_F(TwiceListed, AFileListedTwiceIsOneRow)
{
    for (const int files : {3, 300}) { // one by one; read ahead
        SCOPED_TRACE(files);
        for (const QString &name : QDir(backing).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(QDir(backing).filePath(name)));
        QStringList expected;
        for (int i = 0; i < files; ++i) {
            const QString surname = QStringLiteral("Фамилия%1").arg(i, 3, 10, QLatin1Char('0'));
            writeResults(backing, surname + QStringLiteral(".txt"),
                         pupilLines(QStringLiteral("Иван %1 ;Класс - 9А").arg(surname), QString(), QString(25, u'N'), 0));
            expected << surname;
        }
        FolderScanner scanner({mount});
        EXPECT_EQ(surnamesOf(scanner.scan()), expected.join(u' ').toStdString());
        EXPECT_EQ(surnamesOf(scanner.poll({mount})), expected.join(u' ').toStdString()) << "unchanged";
        // One file answered further and a byte longer (its class mended), so that a share's
        // coarse times do not hide it: read anew where its name is first listed.
        writeResults(backing, QStringLiteral("Фамилия001.txt"),
                     pupilLines(QStringLiteral("Иван Фамилия001 ;Класс - 10А"), QString(), QStringLiteral("RW") + QString(23, u'N'), 0));
        const FolderContents changed = scanner.poll({mount});
        EXPECT_EQ(surnamesOf(changed), expected.join(u' ').toStdString()) << "changed";
        for (const PupilResult &p : changed.pupils) {
            if (p.surname == u"Фамилия001") {
                EXPECT_EQ(p.solved, 2);
            }
        }
    }
}

TEST(RowPaths, EachRowNamesItsOwnFileWherePathsAreMadeWhenAsked)
{
    TempFolder tmp;
    const QString first = QDir(tmp.path()).absoluteFilePath(QStringLiteral("урок"));
    const QString second = QDir(tmp.path()).absoluteFilePath(QStringLiteral("флешка"));
    ASSERT_TRUE(QDir().mkpath(first + QStringLiteral("/9Б/вторая")) && QDir().mkpath(second));
    ASSERT_EQ(::mkdir(pathBytes(first, cp1251(QStringLiteral("Старые"))).constData(), 0755), 0);
    struct Placed {
        QString folder;     // asked for
        QByteArray written; // under it, as the system names it
        QString shown;      // the path a row shows
    };
    const Placed files[] = {
        {first, utf8("Иван_Петров_-_9Б.txt"), first + QStringLiteral("/Иван_Петров_-_9Б.txt")},
        {first, utf8("9Б/вторая/Иван_Петров_-_9Б.txt"), first + QStringLiteral("/9Б/вторая/Иван_Петров_-_9Б.txt")},
        {first, cp1251(QStringLiteral("Старые/Иван_Петров_-_9Б.txt")), first + QStringLiteral("/Старые/Иван_Петров_-_9Б.txt")},
        {first, cp1251(QStringLiteral("Ёлкин.txt")), first + QStringLiteral("/Ёлкин.txt")},
        {second, utf8("Иван_Петров_-_9Б.txt"), second + QStringLiteral("/Иван_Петров_-_9Б.txt")},
    };
    for (const Placed &f : files)
        writeBytes(pathBytes(f.folder, f.written), ivanLines());
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "a scanner kept" : "a scanner read once");
        FolderScanner scanner({first, second}, ScanOptions{true});
        const FolderContents c = kept ? scanner.scan() : FolderScanner({first, second}, ScanOptions{true}).scan();
        QStringList paths, want;
        for (const PupilResult &p : c.pupils)
            paths << p.path();
        for (const Placed &f : files)
            want << f.shown;
        paths.sort();
        want.sort();
        EXPECT_EQ(paths, want);
        // Two rows are never the same file, though their names are alike.
        for (qsizetype i = 0; i < c.pupils.size(); ++i)
            for (qsizetype j = 0; j < c.pupils.size(); ++j)
                EXPECT_EQ(c.pupils[i]->sameFile(c.pupils[j]), i == j) << c.pupils[i]->path().toStdString();
        EXPECT_TRUE(c.rejected.isEmpty());
    }
}

// A folder without end (/proc, /, a link back up) is read only so far, and the teacher is told.
TEST(ScanBounds, AScanStopsAtItsBoundsAndSaysSo)
{
    TempFolder tmp;
    const QString wide = tmp.filePath(QStringLiteral("широкая"));
    ASSERT_TRUE(QDir().mkpath(wide));
    for (int i = 0; i < 80; ++i)
        writeResults(wide, QStringLiteral("Ученик%1_Фамилия_-_9А.txt").arg(i),
                     pupilLines(QStringLiteral("Ученик%1 Фамилия ;Класс - 9А").arg(i), QStringLiteral("5:00"),
                                QString(25, u'R'), 5));
    FolderContents c = FolderScanner({wide}, ScanOptions{true, 50, MaxFolderDepth}).scan();
    EXPECT_EQ(c.pupils.size(), 50);
    ASSERT_EQ(c.rejected.size(), 1);
    EXPECT_EQ(int(c.rejected[0].problem), int(Problem::TooManyEntries));
    EXPECT_TRUE(c.rejected[0].reason.contains(QStringLiteral("больше 50 записей"))) << c.rejected[0].reason.toStdString();
    EXPECT_EQ(FolderScanner({wide}, ScanOptions{true, 80, MaxFolderDepth}).scan().rejected.size(), 0) << "80 of 80 is within";

    // Nine folders deep: the eighth is read, the ninth is named and left.
    QString deep = tmp.filePath(QStringLiteral("глубокая"));
    const QString root = deep;
    QString relative;
    for (int level = 1; level <= MaxFolderDepth + 1; ++level) {
        deep += QStringLiteral("/%1").arg(level);
        relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + QString::number(level);
        ASSERT_TRUE(QDir().mkpath(deep));
        writeResults(deep, QStringLiteral("Уровень%1_Фамилия_-_9А.txt").arg(level),
                     pupilLines(QStringLiteral("Уровень%1 Фамилия ;Класс - 9А").arg(level), QStringLiteral("5:00"),
                                QString(25, u'R'), 5));
    }
    c = FolderScanner({root}, ScanOptions{true}).scan();
    EXPECT_EQ(c.pupils.size(), MaxFolderDepth);
    ASSERT_EQ(c.rejected.size(), 1);
    EXPECT_EQ(int(c.rejected[0].problem), int(Problem::TooDeep));
    EXPECT_EQ(c.rejected[0].fileName, relative) << c.rejected[0].fileName.toStdString();
}

TEST(ScanBounds, EvenProcWithItsSubfoldersIsReadToAnEnd)
{
    TempFolder home;
    const Outcome r = runReport({QStringLiteral("--summary"), QStringLiteral("--subfolders"), QStringLiteral("/proc")},
                                home.path(), 60000);
    ASSERT_FALSE(r.timedOut) << "no end to the scan";
    ASSERT_FALSE(r.crashed);
    // Through /proc/1/root it reaches the whole machine, and may find results files there.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 4) << r.exitCode << r.err.left(2000).toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("остальные не прочитаны")) || r.err.contains(QStringLiteral("не прочитана")))
        << r.err.left(2000).toStdString();
}

// The pupils' order: class by its number, then surname and first name in Russian alphabetical
// order; texts that collate alike (the same letter written precomposed and decomposed) are left
// to the tie, which here puts the later item first.
TEST(PupilOrder, RanksCollateAsTheTextsAndLeaveEqualOnesToTheTie)
{
    const QString shortI = QStringLiteral("Й"), decomposed = QStringLiteral("И") + QChar(0x0306);
    struct Case {
        const char *name;
        std::vector<OrderFields> items;
        std::vector<qsizetype> order;
    };
    const Case cases[] = {
        {"ClassesByNumber", {{"10А", "А", "А"}, {"5А", "А", "А"}, {"9Б", "А", "А"}, {"9А", "А", "А"}}, {1, 3, 2, 0}},
        {"SurnameThenFirstName", {{"9А", "Яковлев", "Антон"}, {"9А", "Ёлкин", "Яна"}, {"9А", "Ёлкин", "Анна"}, {"9А", "Елкин", "Яна"}}, {3, 2, 1, 0}},
        {"ClassBeforeSurname", {{"9А", "Абрамов", "И"}, {"8А", "Яковлев", "И"}}, {1, 0}},
        {"AlikeGoToTheTie", {{"9А", shortI + QStringLiteral("ошкин"), "И"}, {"9А", decomposed + QStringLiteral("ошкин"), "И"}, {"9А", "Иванов", "И"}}, {2, 1, 0}},
        {"AlikeFirstNames", {{"9А", "Петров", shortI}, {"9А", "Петров", decomposed}}, {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = pupilOrder(
            qsizetype(c.items.size()), [&](qsizetype i) { return c.items[size_t(i)]; },
            [](qsizetype a, qsizetype b) { return a > b; });
        EXPECT_EQ(order, c.order);
    }
}

// An archive's worth of names, many alike, many the same: collated in slices on several threads,
// the order is the one a sort comparing each pair with the collator gives, and texts that
// collate alike (a letter written whole or with its mark apart) are left to the tie.
TEST(PupilOrder, ManyNamesOrderAsComparedOneByOne)
{
    const QStringList surnames{QStringLiteral("Йошкин"), QStringLiteral("И\u0306ошкин"), QStringLiteral("Ёлкин"), QStringLiteral("Елкин"), QStringLiteral("елкин"), QStringLiteral("Абрамов"),
                               QStringLiteral("Яковлев"), QStringLiteral("Иванов-Петров"), QStringLiteral("Ли")};
    const QStringList classes{QStringLiteral("10А"), QStringLiteral("9А"), QStringLiteral("9а"), QStringLiteral("5Б"), QString()};
    std::vector<OrderFields> items;
    for (int i = 0; i < 20000; ++i)
        items.push_back({classes[(i * 7) % classes.size()],
                         surnames[(i * 13) % surnames.size()] + (i % 3 ? QString::number(i % 5000) : QString()),
                         i % 11 ? QStringLiteral("Имя%1").arg((i * 31) % 9000) : QStringLiteral("Анна")});
    // The same pupil's name typed both ways, in both orders.
    for (int i = 0; i < 200; ++i)
        items.push_back({QStringLiteral("9А"), i % 3 ? QStringLiteral("Йошкин") : QStringLiteral("И\u0306ошкин"), QStringLiteral("Анна")});
    const auto later = [](qsizetype a, qsizetype b) { return a > b; };
    const auto order = pupilOrder(qsizetype(items.size()), [&](qsizetype i) { return items[size_t(i)]; }, later);

    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    std::vector<qsizetype> expected(items.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
        const OrderFields &x = items[size_t(a)], &y = items[size_t(b)];
        if (const int c = collator.compare(x.schoolClass, y.schoolClass))
            return c < 0;
        if (const int c = collator.compare(x.surname, y.surname))
            return c < 0;
        if (const int c = collator.compare(x.firstName, y.firstName))
            return c < 0;
        return later(a, b);
    });
    EXPECT_EQ(order, expected);
}
