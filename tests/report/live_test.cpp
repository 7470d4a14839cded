// The window during a lesson: a folder on a server shows what other computers write into it, and
// «идёт тест» is what the pupil program's lock on its file says, in every window, whenever opened.
#include "lock.h"
#include "mainwindow.h"
#include "support.h"
#include "watcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace report;
using namespace report::test;

namespace {

const QString IvanFile = QStringLiteral("Иван_Петров_-_9Б.txt");
const QString MariaFile = QStringLiteral("Мария_Кузнецова_-_9Б.txt");

QStringList ivanWorking(const QString &tasks = QStringLiteral("RWRNNNNNNNNNNNNNNNNNNNNNN"))
{
    return pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QString(), tasks, 0);
}

QStringList mariaFinished()
{
    return pupilLines(QStringLiteral("Мария Кузнецова ;Класс - 9Б"), QStringLiteral("14:05"),
                      QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN"), 4);
}

// Two hours ago: far too old for the time guess to call anyone working.
void makeOld(const QString &path)
{
    struct timespec times[2] = {{::time(nullptr) - 2 * 3600, 0}, {::time(nullptr) - 2 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString statusText(MainWindow &window)
{
    QStringList texts;
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u'|');
}

// The window on some folders, and its rows by surname.
class Window {
public:
    explicit Window(const QStringList &folders)
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        window->show();
        opened = window->openFolders(folders, false);
        table = window->findChild<QTableView *>(QStringLiteral("results"));
    }
    int rowOf(const QString &surname) const
    {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, SurnameColumn).data().toString() == surname)
                return row;
        return -1;
    }
    QString time(const QString &surname, int role = Qt::DisplayRole) const
    {
        const int row = rowOf(surname);
        return row < 0 ? QStringLiteral("(нет строки)") : table->model()->index(row, TimeColumn).data(role).toString();
    }
    QString mark(const QString &surname) const
    {
        const int row = rowOf(surname);
        return row < 0 ? QStringLiteral("(нет строки)") : table->model()->index(row, MarkColumn).data().toString();
    }
    // Waits, with a bound, for the row to show `want`.
    bool timeBecomes(const QString &surname, const QString &want, int ms = 5000) const
    {
        return QTest::qWaitFor([&] { return time(surname) == want; }, ms);
    }

    std::unique_ptr<MainWindow> window;
    QString opened;
    QTableView *table = nullptr;
};

} // namespace

TEST(FileSystemKinds, OnlyFileSystemsOfThisComputerAreTrustedToNotify)
{
    struct Case {
        const char *name;
        long type;
        bool notifies;
    };
    const Case cases[] = {
        {"ext4", EXT4_SUPER_MAGIC, true},       {"xfs", XFS_SUPER_MAGIC, true},
        {"btrfs", long(BTRFS_SUPER_MAGIC), true}, {"tmpfs", TMPFS_MAGIC, true},
        {"vfat", MSDOS_SUPER_MAGIC, true},      {"exfat", 0x2011BAB0, true},
        {"nfs", NFS_SUPER_MAGIC, false},        {"smb", SMB_SUPER_MAGIC, false},
        {"cifs", long(0xFF534D42), false},      {"smb2", long(0xFE534D42), false},
        {"fuse", 0x65735546, false},            {"9p", V9FS_MAGIC, false},
        {"ceph", 0x00c36400, false},            {"afs", AFS_SUPER_MAGIC, false},
        {"unknown", 0x12345678, false},         {"btrfs sign-extended", long(int(BTRFS_SUPER_MAGIC)), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(seesEveryChange(c.type), c.notifies) << c.name;
}

// A mount table as this computer's kernel writes it: the teacher's home on ext4, shares through
// FUSE clients and kernel clients, local FUSE overlays, a mount point with a blank, and a folder
// mounted over twice.
const QByteArray Mountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "40 22 0:35 / /tmp rw,nosuid,nodev shared:20 - tmpfs tmpfs rw,size=8126832k\n"
    "61 22 0:48 / /mnt/school rw,nosuid,nodev,relatime shared:30 - fuse.smbnetfs smbnetfs rw,user_id=0,group_id=0\n"
    "62 22 0:49 / /mnt/ssh rw,nosuid,nodev,relatime shared:31 - fuse.sshfs teacher@server:/lesson rw,user_id=0\n"
    "63 22 0:50 / /mnt/dav rw,nosuid,nodev,relatime - fuse.davfs2 https://server/ rw,user_id=0\n"
    "64 22 0:51 / /mnt/bind rw,nosuid,nodev,relatime - fuse.bindfs /srv/lesson rw,user_id=0\n"
    "65 22 8:17 / /media/stick rw,nosuid,nodev,relatime - fuseblk /dev/sdb1 rw,user_id=0,allow_other\n"
    "66 22 8:33 / /media/ntfs rw,relatime - fuseblk.ntfs-3g /dev/sdc1 rw,user_id=0\n"
    "67 22 0:52 / /mnt/unknown rw,relatime - fuse.somethingnew somethingnew rw,user_id=0\n"
    "68 22 0:53 / /mnt/plain rw,relatime - fuse plainfuse rw,user_id=0\n"
    "70 22 0:54 / /mnt/cifs rw,relatime - cifs //server/lesson rw,vers=3.1.1,cache=strict,nobrl,uid=0\n"
    "71 22 0:55 / /mnt/cifs-locks rw,relatime - cifs //server/lesson rw,vers=3.1.1,cache=strict,uid=0\n"
    "72 22 0:56 / /mnt/nfs rw,relatime - nfs4 server:/lesson rw,vers=4.2,local_lock=none,addr=10.0.0.1\n"
    "73 22 0:57 / /mnt/nfs-nolock rw,relatime - nfs server:/lesson rw,vers=3,nolock,local_lock=all\n"
    "74 22 0:58 / /mnt/my\\040lesson rw,relatime - fuse.sshfs teacher@server: rw,user_id=0\n"
    "75 22 0:59 / /mnt/over rw,relatime - fuse.bindfs /srv/a rw,user_id=0\n"
    "76 22 0:60 / /mnt/over rw,relatime - fuse.smbnetfs smbnetfs rw,user_id=0\n"
    "77 76 0:61 / /mnt/school/server/share/bound rw,relatime - fuse.bindfs /srv/b rw,user_id=0\n"
    "78 22 0:62 / /mnt/bind-plain rw,relatime - fuse /srv/lesson rw,user_id=0,allow_other\n"
    "79 22 0:63 / /mnt/bind-share rw,relatime - fuse /mnt/school/127.0.0.1/results rw,user_id=0\n"
    "80 22 0:64 / /mnt/bind-twice rw,relatime - fuse /mnt/bind-share/9Б rw,user_id=0\n"
    "81 22 0:65 / /mnt/loop rw,relatime - fuse /mnt/loop/inside rw,user_id=0\n";

TEST(MountLocks, NetworkFuseClientsAnswerOnlyForThisComputersLocks)
{
    struct Case {
        const char *path;
        quint64 device; // the folder's st_dev, 0 where not known
        const char *type;
        LockReach reach;
    };
    const auto dev = [](unsigned major, unsigned minor) { return quint64(::makedev(major, minor)); };
    const auto Every = LockReach::Everyone, Here = LockReach::ThisComputer;
    const Case cases[] = {
        {"/home/teacher/9Б", dev(8, 1), "ext4", Every},
        {"/tmp/lesson", 0, "tmpfs", Every},
        {"/tmp", 0, "tmpfs", Every},
        {"/mnt/school/127.0.0.1/results/9Б", dev(0, 48), "fuse.smbnetfs", Here},
        {"/mnt/school", 0, "fuse.smbnetfs", Here},
        {"/mnt/schoolbook", 0, "ext4", Every}, // a name that only begins like a mount point
        {"/mnt/ssh/9Б", 0, "fuse.sshfs", Here},
        {"/mnt/dav/9Б", 0, "fuse.davfs2", Here},
        {"/mnt/bind/9Б", 0, "fuse.bindfs", Every},
        {"/media/stick/results", 0, "fuseblk", Every},
        {"/media/ntfs/results", 0, "fuseblk.ntfs-3g", Every},
        {"/mnt/unknown/results", 0, "fuse.somethingnew", Here},
        {"/mnt/plain/results", 0, "fuse", Here},
        {"/mnt/cifs/9Б", 0, "cifs", Here},
        {"/mnt/cifs-locks/9Б", 0, "cifs", Every},
        {"/mnt/nfs/9Б", 0, "nfs4", Every},
        {"/mnt/nfs-nolock/9Б", 0, "nfs", Here},
        {"/mnt/my lesson/9Б", 0, "fuse.sshfs", Here},
        {"/mnt/over/9Б", 0, "fuse.smbnetfs", Here},              // the later mount covers the earlier
        {"/mnt/over/9Б", dev(0, 59), "fuse.bindfs", Every},       // unless the folder's device says otherwise
        {"/mnt/school/server/share/bound/9Б", 0, "fuse.bindfs", Every}, // a mount beneath another
        // bindfs without a subtype names the folder it shows; the locks are those beneath it
        {"/mnt/bind-plain/9Б", 0, "fuse", Every},
        {"/mnt/bind-share/9Б", 0, "fuse", Here},
        {"/mnt/bind-twice", 0, "fuse", Here},
        {"/mnt/loop/inside", 0, "fuse", Every}, // shows itself: given up, the query's answer stands
    };
    for (const Case &c : cases) {
        const std::optional<MountEntry> m = mountHolding(Mountinfo, QByteArray(c.path), c.device);
        ASSERT_TRUE(m.has_value()) << c.path;
        EXPECT_EQ(m->type, QByteArray(c.type)) << c.path;
        EXPECT_EQ(lockReachIn(Mountinfo, QByteArray(c.path), c.device), c.reach) << c.path << " on " << m->type.constData();
    }
    EXPECT_FALSE(mountHolding(Mountinfo, "relative/path").has_value());
    EXPECT_FALSE(mountHolding("", "/tmp").has_value());
    EXPECT_FALSE(mountHolding("garbage line\n\n", "/tmp").has_value());
    // This computer's own table is read, and a folder here is found in it.
    EXPECT_EQ(lockReachOf(QDir::tempPath(), readMountinfo()), LockReach::Everyone);
    EXPECT_EQ(lockReachOf(QStringLiteral("/нет/такой/папки"), readMountinfo()), LockReach::Everyone);
}

// The scanner alone: what a poll lists again, and when it has something new to show.
TEST(FolderPoll, ListsOnlyThePolledFoldersAsksHeldLocksAndSaysWhetherAnythingChanged)
{
    TempFolder tmp;
    const QString local = tmp.filePath(QStringLiteral("здесь")), server = tmp.filePath(QStringLiteral("сервер"));
    ASSERT_TRUE(QDir().mkpath(local) && QDir().mkpath(server));
    writeResults(local, IvanFile, ivanWorking());
    FolderScanner scanner({local, server});
    qint64 now = 0;
    scanner.setLockClock([&now] { return now; });
    FolderContents c = scanner.scan();
    ASSERT_EQ(c.pupils.size(), 1);
    EXPECT_TRUE(c.changed) << "the first scan is all news";
    EXPECT_EQ(c.pupils[0]->lock, FileLock::Free);
    EXPECT_FALSE(scanner.poll({server}).changed) << "nothing happened";

    // Files come in both; a poll of the server's folder sees only its own.
    writeResults(server, MariaFile, mariaFinished());
    writeResults(local, QStringLiteral("Олег_Смирнов_-_9А.txt"),
                 pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9А"), QString(), QString(25, u'N'), 0));
    c = scanner.poll({server});
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(c.pupils.size(), 2) << "the local folder was listed by the poll, or the server's was not";
    EXPECT_FALSE(scanner.poll({server}).changed);
    EXPECT_EQ(scanner.scan().pupils.size(), 3);

    // A lock lost changes no file, yet a poll of any folder asks it once it is due.
    LockHolder program;
    ASSERT_TRUE(program.hold(QDir(local).filePath(IvanFile))) << program.error().toStdString();
    c = scanner.scan(); // the teacher's reload asks every lock
    EXPECT_TRUE(c.changed);
    const auto ivan = [](const FolderContents &c) {
        for (const PupilResult &p : c.pupils)
            if (p.surname == u"Петров")
                return p.lock;
        return FileLock::Unknown;
    };
    EXPECT_EQ(ivan(c), FileLock::Held);
    ASSERT_TRUE(program.kill());
    now += LockRecheckMs;
    c = scanner.poll({});
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(ivan(c), FileLock::Free);
}

namespace {

void writeInPlace(const QString &path, const QStringList &lines);

// What happens to the pupil's file between two polls of its folder.
enum class Between { Nothing, ProgramKilled, SavedWhileLocked, LockTakenWithoutSave };

struct CadenceCase {
    const char *name;
    bool finished;    // Maria's finished file, else Ivan's unfinished one
    bool heldAtStart; // a program holds the file's lock when the folder is first read
    Between between;
    qint64 laterMs; // the clock's advance before the poll
    FileLock lock;  // the row's lock after the poll
    int opened;     // files the poll opened
};

void PrintTo(const CadenceCase &c, std::ostream *os)
{
    *os << c.name;
}

class LockCadence : public ::testing::TestWithParam<CadenceCase> {};

} // namespace

// A poll opens only a file whose stat changed, or one whose lock was seen held once that lock is
// due to be asked again: a program killed is seen gone LockRecheckMs after it was last asked at most.
TEST_P(LockCadence, APollOpensOnlyChangedFilesAndHeldLocksDue)
{
    const CadenceCase &c = GetParam();
    // Listed again, as a share is polled, and not, as a folder the kernel tells of.
    for (const bool relisted : {true, false}) {
        SCOPED_TRACE(relisted ? "relisted" : "locks only");
        TempFolder tmp;
        const QString file = c.finished ? MariaFile : IvanFile;
        const QString path = tmp.filePath(file);
        writeResults(tmp.path(), file, c.finished ? mariaFinished() : ivanWorking());
        writeResults(tmp.path(), QStringLiteral("Олег_Смирнов_-_9А.txt"),
                     pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9А"), QString(), QString(25, u'N'), 0));
        LockHolder program;
        if (c.heldAtStart) {
            ASSERT_TRUE(program.hold(path)) << program.error().toStdString();
        }
        FolderScanner scanner({tmp.path()});
        qint64 now = 1000;
        scanner.setLockClock([&now] { return now; });
        ASSERT_EQ(scanner.scan().pupils.size(), 2);

        switch (c.between) {
        case Between::Nothing:
            break;
        case Between::ProgramKilled:
            ASSERT_TRUE(program.kill());
            break;
        case Between::SavedWhileLocked:
            // The program locks before it writes, so a lock that comes comes with a change.
            ASSERT_TRUE(program.hold(path)) << program.error().toStdString();
            writeInPlace(path, ivanWorking(QStringLiteral("RWRRNNNNNNNNNNNNNNNNNNNNN")));
            break;
        case Between::LockTakenWithoutSave:
            ASSERT_TRUE(program.hold(path)) << program.error().toStdString();
            break;
        }
        now += c.laterMs;
        const FolderScanner::Counts before = scanner.counts();
        // Where the kernel tells of changes, it names the file saved.
        const bool named = !relisted && c.between == Between::SavedWhileLocked;
        const FolderContents after = named ? scanner.rescan({{QDir(tmp.path()).absolutePath(), {QFile::encodeName(file)}}})
                                           : scanner.poll(relisted ? QStringList{tmp.path()} : QStringList{});
        EXPECT_EQ(int(scanner.counts().opened - before.opened), c.opened);
        EXPECT_EQ(scanner.counts().stats - before.stats, relisted ? 2u : named ? 1u : 0u) << "one stat per entry";
        bool found = false;
        for (const PupilResult &p : after.pupils)
            if (p.fileName == file) {
                found = true;
                EXPECT_EQ(p.lock, c.lock);
            }
        EXPECT_TRUE(found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Live, LockCadence,
    ::testing::Values(
        CadenceCase{"UnchangedAndFreeNeverOpened", false, false, Between::Nothing, 100 * LockRecheckMs, FileLock::Free, 0},
        CadenceCase{"HeldNotAskedBeforeItIsDue", false, true, Between::Nothing, LockRecheckMs - 1, FileLock::Held, 0},
        CadenceCase{"HeldAskedWhenDue", false, true, Between::Nothing, LockRecheckMs, FileLock::Held, 1},
        CadenceCase{"KilledNotSeenBeforeItIsDue", false, true, Between::ProgramKilled, LockRecheckMs - 1, FileLock::Held, 0},
        CadenceCase{"KilledSeenWhenDue", false, true, Between::ProgramKilled, LockRecheckMs, FileLock::Free, 1},
        // Read anew and its lock asked at once, though nothing is due.
        CadenceCase{"SavedWhileLockedSeenAtOnce", false, false, Between::SavedWhileLocked, 0, FileLock::Held, 2},
        // The pupil program never does this; such a lock shows with the file's next change.
        CadenceCase{"LockWithoutAnyChangeNotAsked", false, false, Between::LockTakenWithoutSave, 100 * LockRecheckMs,
                    FileLock::Free, 0},
        CadenceCase{"FinishedNeverAsked", true, true, Between::Nothing, 100 * LockRecheckMs, FileLock::Unknown, 0}),
    [](const ::testing::TestParamInfo<CadenceCase> &info) { return info.param.name; });

namespace {

// Overwrites a file where it lies, keeping its inode (and here its size): a save where a rename
// failed, as on a share that refuses renames.
void writeInPlace(const QString &path, const QStringList &lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString(); // no truncation: the same inode
    const QByteArray bytes = joinLines(lines);
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.resize(bytes.size()));
}

// Maria with every answer right: the same number of bytes as mariaFinished(), another mark.
QStringList mariaAllRight()
{
    return pupilLines(QStringLiteral("Мария Кузнецова ;Класс - 9Б"), QStringLiteral("14:05"), QString(25, u'R'),
                      markForCorrect(25));
}

struct PollCase {
    const char *name;
    void (*change)(const QString &folder);
    bool changed;
    QStringList surnames; // after the change, sorted
    qsizetype rejected;
};

void PrintTo(const PollCase &c, std::ostream *os)
{
    *os << c.name;
}

class PollSees : public ::testing::TestWithParam<PollCase> {};

} // namespace

// Every kind of change a share brings is seen by one poll, and nothing that is not one.
TEST_P(PollSees, EachChangeOnceAndNothingElse)
{
    const PollCase &c = GetParam();
    TempFolder tmp;
    const QString folder = tmp.path();
    writeResults(folder, IvanFile, ivanWorking());
    writeResults(folder, MariaFile, mariaFinished());
    FolderScanner scanner({folder});
    ASSERT_EQ(scanner.scan().pupils.size(), 2);
    ASSERT_FALSE(scanner.poll({folder}).changed);

    c.change(folder);
    FolderContents after = scanner.poll({folder});
    EXPECT_EQ(after.changed, c.changed);
    QStringList surnames;
    for (const PupilResult &p : after.pupils)
        surnames << p.surname;
    surnames.sort();
    EXPECT_EQ(surnames, c.surnames);
    EXPECT_EQ(after.rejected.size(), c.rejected);
    // What a full scan from nothing finds is what the poll told.
    FolderContents fresh = FolderScanner({folder}).scan();
    sortPupils(after.pupils);
    sortPupils(fresh.pupils);
    EXPECT_EQ(after.pupils, fresh.pupils);
    EXPECT_EQ(after.rejected, fresh.rejected);
    EXPECT_FALSE(scanner.poll({folder}).changed) << "the change was told twice";
}

// The same changes as the folder's notifications name them, read again by name alone.
TEST_P(PollSees, NamedByTheFolderWatchAndReadAgainByName)
{
    const PollCase &c = GetParam();
    TempFolder tmp;
    const QString folder = tmp.path();
    writeResults(folder, IvanFile, ivanWorking());
    writeResults(folder, MariaFile, mariaFinished());
    FolderScanner scanner({folder});
    ASSERT_EQ(scanner.scan().pupils.size(), 2);
    FolderWatcher watcher;
    watcher.setPolling(false);
    watcher.setFolders({folder});
    ASSERT_TRUE(watcher.polledFolders().isEmpty()) << "no notifications for " << folder.toStdString();

    bool notified = false;
    QObject::connect(&watcher, &FolderWatcher::changed, [&] { notified = true; });
    c.change(folder);
    // Something is written in every case but the first; the notification comes with a bound.
    const bool came = QTest::qWaitFor([&] { return notified; }, c.changed ? 5000 : 500);
    EXPECT_TRUE(came || !c.changed) << "no notification of a change";
    const FolderWatcher::Changes changes = watcher.takeChanges();
    EXPECT_FALSE(changes.everything) << "only entries changed";
    FolderContents after = scanner.rescan(changes.names);
    EXPECT_EQ(after.changed, c.changed);
    FolderContents fresh = FolderScanner({folder}).scan();
    sortPupils(after.pupils);
    sortPupils(fresh.pupils);
    EXPECT_EQ(after.pupils, fresh.pupils);
    EXPECT_EQ(after.rejected, fresh.rejected);
    EXPECT_FALSE(scanner.scan().changed) << "the rescan left something for the next full scan to find";
}

INSTANTIATE_TEST_SUITE_P(
    FolderPoll, PollSees,
    ::testing::Values(
        PollCase{"nothing", [](const QString &) {}, false, {QStringLiteral("Кузнецова"), QStringLiteral("Петров")}, 0},
        PollCase{"a file of another kind beside",
                 [](const QString &f) { writeResults(f, QStringLiteral("заметки.doc"), mariaFinished()); }, false,
                 {QStringLiteral("Кузнецова"), QStringLiteral("Петров")}, 0},
        PollCase{"written in place, the same size",
                 [](const QString &f) { writeInPlace(QDir(f).filePath(MariaFile), mariaAllRight()); }, true,
                 {QStringLiteral("Кузнецова"), QStringLiteral("Петров")}, 0},
        PollCase{"renamed over", [](const QString &f) { writeResults(f, MariaFile, mariaAllRight()); }, true,
                 {QStringLiteral("Кузнецова"), QStringLiteral("Петров")}, 0},
        PollCase{"removed", [](const QString &f) { ASSERT_TRUE(QFile::remove(QDir(f).filePath(MariaFile))); }, true,
                 {QStringLiteral("Петров")}, 0},
        PollCase{"added",
                 [](const QString &f) {
                     writeResults(f, QStringLiteral("Олег_Смирнов_-_9А.txt"),
                                  pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9А"), QString(), QString(25, u'N'), 0));
                 },
                 true, {QStringLiteral("Кузнецова"), QStringLiteral("Петров"), QStringLiteral("Смирнов")}, 0},
        PollCase{"broken in place",
                 [](const QString &f) { writeInPlace(QDir(f).filePath(MariaFile), {QStringLiteral("не то")}); }, true,
                 {QStringLiteral("Петров")}, 1},
        PollCase{"replaced by a folder",
                 [](const QString &f) {
                     ASSERT_TRUE(QFile::remove(QDir(f).filePath(MariaFile)));
                     ASSERT_TRUE(QDir(f).mkdir(MariaFile));
                 },
                 true, {QStringLiteral("Петров")}, 1},
        PollCase{"made a link to nowhere",
                 [](const QString &f) {
                     ASSERT_TRUE(QFile::remove(QDir(f).filePath(MariaFile)));
                     ASSERT_EQ(::symlink("/нет/такого", QFile::encodeName(QDir(f).filePath(MariaFile)).constData()), 0);
                 },
                 true, {QStringLiteral("Петров")}, 1},
        PollCase{"renamed to another name",
                 [](const QString &f) {
                     ASSERT_TRUE(QFile::rename(QDir(f).filePath(MariaFile), QDir(f).filePath(QStringLiteral("копия.txt"))));
                 },
                 true, {QStringLiteral("Кузнецова"), QStringLiteral("Петров")}, 0}));

// The scanner keeps one copy of the attempts and hands it out shared: a list handed out keeps what
// it said while later polls change rows in the scanner's own, and a list nobody holds any more is
// moved on, not copied, to the same rows a fresh scan reads.
TEST(HandedOutLists, KeepWhatTheySaidWhileTheScannerMovesOn)
{
    TempFolder tmp;
    const QString folder = tmp.path();
    writeResults(folder, IvanFile, ivanWorking());
    writeResults(folder, MariaFile, mariaFinished());
    LockHolder program;
    ASSERT_TRUE(program.hold(tmp.filePath(IvanFile))) << program.error().toStdString();
    FolderScanner scanner({folder});
    qint64 now = 0;
    scanner.setLockClock([&now] { return now; });
    const auto row = [](const FolderContents &c, const QString &file) {
        for (const PupilResult &p : c.pupils)
            if (p.fileName == file)
                return p;
        return PupilResult{};
    };

    auto shown = std::make_optional(scanner.scan());
    ASSERT_EQ(row(*shown, IvanFile).lock, FileLock::Held);
    // The table's rows are the same attempts, not copies of them.
    const QList<Pupil> table = groupPupils(shown->pupils);
    ASSERT_EQ(table.size(), 2);
    for (const Pupil &p : table)
        EXPECT_TRUE(std::any_of(shown->pupils.cbegin(), shown->pupils.cend(), [&](const Attempt &a) { return a.shares(p.current); }))
            << p.current->fileName.toStdString() << " was copied";
    const auto tableRow = [&](const QString &file) {
        const auto it = std::find_if(table.cbegin(), table.cend(), [&](const Pupil &p) { return p.current->fileName == file; });
        return it == table.cend() ? PupilResult{} : *it->current;
    };
    ASSERT_TRUE(program.kill());
    now += LockRecheckMs;
    auto later = std::make_optional(scanner.poll({folder}));
    EXPECT_TRUE(later->changed);
    EXPECT_EQ(row(*later, IvanFile).lock, FileLock::Free) << "the lock asked is not in the list handed out";
    EXPECT_EQ(row(*shown, IvanFile).lock, FileLock::Held) << "a list handed out changed under its holder";
    EXPECT_EQ(tableRow(IvanFile).lock, FileLock::Held) << "a table's row changed under it";

    writeInPlace(tmp.filePath(MariaFile), mariaAllRight());
    const FolderContents third = scanner.poll({folder});
    EXPECT_EQ(row(third, MariaFile).mark, 5);
    EXPECT_EQ(row(*later, MariaFile).mark, 4) << "a list handed out changed under its holder";
    EXPECT_EQ(row(*shown, MariaFile).mark, 4);
    EXPECT_EQ(tableRow(MariaFile).mark, 4) << "a table's row changed under it";
    EXPECT_EQ(row(third, IvanFile).lock, FileLock::Free);

    // Nobody holds the lists any more: the next change moves the rows on.
    shown.reset();
    later.reset();
    writeInPlace(tmp.filePath(MariaFile), mariaFinished());
    const FolderContents fourth = scanner.poll({folder});
    EXPECT_TRUE(fourth.changed);
    EXPECT_EQ(row(third, MariaFile).mark, 5) << "a list still held changed under its holder";
    FolderContents fresh = FolderScanner({folder}).scan();
    QList<PupilResult> polled = valuesOf(fourth.pupils), afresh = valuesOf(fresh.pupils);
    for (QList<PupilResult> *list : {&polled, &afresh})
        std::sort(list->begin(), list->end(),
                  [](const PupilResult &a, const PupilResult &b) { return a.fileName < b.fileName; });
    EXPECT_EQ(polled, afresh);
}

TEST(FileLockQuery, TellsHeldFreeAndUnknown)
{
    TempFolder tmp;
    writeResults(tmp.path(), IvanFile, ivanWorking());
    const QByteArray path = QFile::encodeName(tmp.filePath(IvanFile));
    EXPECT_EQ(testLock(AT_FDCWD, path.constData()), FileLock::Free);
    for (bool classic : {false, true}) {
        LockHolder program;
        ASSERT_TRUE(program.hold(tmp.filePath(IvanFile), classic)) << program.error().toStdString();
        EXPECT_EQ(testLock(AT_FDCWD, path.constData()), FileLock::Held) << "classic " << classic;
    }
    EXPECT_EQ(testLock(AT_FDCWD, path.constData()), FileLock::Free) << "a holder's lock outlived it";
    // A link is not followed, and nothing there is no answer.
    ASSERT_EQ(::symlink(path.constData(), QFile::encodeName(tmp.filePath(QStringLiteral("ссылка.txt"))).constData()), 0);
    EXPECT_EQ(testLock(AT_FDCWD, QFile::encodeName(tmp.filePath(QStringLiteral("ссылка.txt"))).constData()), FileLock::Unknown);
    EXPECT_EQ(testLock(AT_FDCWD, QFile::encodeName(tmp.filePath(QStringLiteral("нет.txt"))).constData()), FileLock::Unknown);
}

namespace {

enum class Holder { None, Ofd, Classic };

struct LockCase {
    const char *name;
    QString file;   // the attempt whose program is open or closed
    Holder holder;  // the program's lock on it
    bool old;       // written two hours ago: the time guess would say «не закончен»
    bool rewritten; // written again while the window is open: the guess would say «идёт тест»
    const char *time;
    const char *tip; // part of the time cell's tooltip
};

void PrintTo(const LockCase &c, std::ostream *os)
{
    *os << c.name;
}

class PupilLock : public ::testing::TestWithParam<LockCase> {};

} // namespace

// A window opened after the pupil registered, or while the file changes: the lock alone decides.
TEST_P(PupilLock, TheRowSaysWhatTheLockSays)
{
    const LockCase &c = GetParam();
    TempFolder tmp;
    writeResults(tmp.path(), IvanFile, ivanWorking());
    writeResults(tmp.path(), MariaFile, mariaFinished());
    const QString path = tmp.filePath(c.file);
    if (c.old)
        makeOld(path);
    LockHolder program;
    if (c.holder != Holder::None) {
        ASSERT_TRUE(program.hold(path, c.holder == Holder::Classic)) << program.error().toStdString();
    }

    Window w({tmp.path()});
    ASSERT_EQ(w.opened, QString());
    const QString surname = c.file == IvanFile ? QStringLiteral("Петров") : QStringLiteral("Кузнецова");
    if (c.rewritten) {
        writeResults(tmp.path(), c.file, ivanWorking(QStringLiteral("RWRRNNNNNNNNNNNNNNNNNNNNN")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.table->model()->index(w.rowOf(surname), SolvedColumn).data() == 4; }, 5000));
    }
    EXPECT_EQ(w.time(surname), QString::fromUtf8(c.time));
    EXPECT_TRUE(w.time(surname, Qt::ToolTipRole).contains(QString::fromUtf8(c.tip))) << w.time(surname, Qt::ToolTipRole).toStdString();
    EXPECT_FALSE(w.time(surname, Qt::ToolTipRole).contains(QStringLiteral("догадка"))) << "the lock was there to ask";
    const bool working = QString::fromUtf8(c.time) == u"идёт тест";
    EXPECT_EQ(statusText(*w.window).contains(QStringLiteral("идёт тест: 1")), working) << statusText(*w.window).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Live, PupilLock,
    ::testing::Values(LockCase{"ProgramOpenSinceLongAgo", IvanFile, Holder::Ofd, true, false, "идёт тест", "открыта"},
                      LockCase{"ProgramOpenWithAClassicLock", IvanFile, Holder::Classic, true, false, "идёт тест", "открыта"},
                      LockCase{"ProgramClosedJustNow", IvanFile, Holder::None, false, false, "не закончен", "закрыта"},
                      LockCase{"ProgramClosedFileWrittenWhileWatched", IvanFile, Holder::None, false, true, "не закончен",
                               "закрыта"},
                      LockCase{"FinishedWithTheProgramStillOpen", MariaFile, Holder::Ofd, false, false, "14:05",
                               ""}),
    [](const ::testing::TestParamInfo<LockCase> &info) { return info.param.name; });

// No file changes when a program is killed: a lock seen held is asked again until it goes.
TEST(PupilLockLive, ALockTakenOrLostShowsWithoutAnyChangeToTheFile)
{
    TempFolder tmp;
    writeResults(tmp.path(), IvanFile, ivanWorking());
    makeOld(tmp.filePath(IvanFile));
    LockHolder program;
    ASSERT_TRUE(program.hold(tmp.filePath(IvanFile))) << program.error().toStdString();
    Window first({tmp.path()});
    ASSERT_EQ(first.time(QStringLiteral("Петров")), QStringLiteral("идёт тест"));

    ASSERT_TRUE(program.kill());
    EXPECT_TRUE(first.timeBecomes(QStringLiteral("Петров"), QStringLiteral("не закончен"), int(LockRecheckMs) + 5000))
        << first.time(QStringLiteral("Петров")).toStdString();
    // A window opened now agrees.
    Window second({tmp.path()});
    EXPECT_EQ(second.time(QStringLiteral("Петров")), QStringLiteral("не закончен"));

    // The program is started again on the same file: it locks it, then saves into it.
    LockHolder again;
    ASSERT_TRUE(again.hold(tmp.filePath(IvanFile))) << again.error().toStdString();
    writeInPlace(tmp.filePath(IvanFile), ivanWorking(QStringLiteral("RWRRNNNNNNNNNNNNNNNNNNNNN")));
    EXPECT_TRUE(first.timeBecomes(QStringLiteral("Петров"), QStringLiteral("идёт тест")));
    EXPECT_TRUE(second.timeBecomes(QStringLiteral("Петров"), QStringLiteral("идёт тест")));
    // Killed again: a lock that goes is asked every LockRecheckMs, at the next poll after that.
    ASSERT_TRUE(again.kill());
    EXPECT_TRUE(first.timeBecomes(QStringLiteral("Петров"), QStringLiteral("не закончен"), int(LockRecheckMs) + 5000));
}

// A share that dropped and came back, or a folder moved away and made again: the path is looked at
// until a folder is there again, and the rows follow it.
TEST(FolderGone, AFolderMadeAgainAtItsPathIsFollowed)
{
    TempFolder tmp;
    const QString folder = tmp.filePath(QStringLiteral("класс"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeResults(folder, MariaFile, mariaFinished());
    Window w({folder});
    ASSERT_EQ(w.opened, QString());
    ASSERT_EQ(w.table->model()->rowCount(), 1);

    ASSERT_TRUE(QDir().rename(folder, tmp.filePath(QStringLiteral("унесли"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText(*w.window).contains(QStringLiteral("папка не найдена")); }, 5000))
        << statusText(*w.window).toStdString();
    ASSERT_TRUE(QDir().mkpath(folder));
    writeResults(folder, IvanFile, ivanWorking());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf(QStringLiteral("Петров")) >= 0; }, 5000)) << "the new folder was not seen";
    EXPECT_LT(w.rowOf(QStringLiteral("Кузнецова")), 0) << "rows of the folder moved away";
    // And it is watched again: a change shows as before.
    writeResults(folder, MariaFile, mariaFinished());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf(QStringLiteral("Кузнецова")) >= 0; }, 5000));
}

// Where no lock can be asked (here a file shown through a link, as a share shows files whose
// locks it does not pass on), «идёт тест» is a guess from the file's time: a lesson after the last
// save the minute's clock counts the pupil at work no longer, in the status bar and the summary as
// in the row, with no file changing.
TEST(TimeGuess, ALessonAfterTheLastSaveNoOneIsCountedAtWork)
{
    TempFolder tmp, elsewhere;
    writeResults(tmp.path(), MariaFile, mariaFinished());
    Window w({tmp.path()});
    ASSERT_EQ(w.opened, QString());
    qint64 later = 0;
    w.window->setClock([&] { return QDateTime::currentMSecsSinceEpoch() + later; });
    auto *summary = w.window->findChild<QLabel *>(QStringLiteral("summary"));
    auto *clock = w.window->findChild<QTimer *>(QStringLiteral("clockTimer"));
    ASSERT_TRUE(summary && clock);
    writeResults(elsewhere.path(), IvanFile, ivanWorking());
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.filePath(IvanFile)).constData(),
                        QFile::encodeName(tmp.filePath(IvanFile)).constData()),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.time(QStringLiteral("Петров")) == u"идёт тест"; }, 5000))
        << w.time(QStringLiteral("Петров")).toStdString();
    ASSERT_TRUE(w.time(QStringLiteral("Петров"), Qt::ToolTipRole).contains(QStringLiteral("догадка")))
        << "the lock could be asked: " << w.time(QStringLiteral("Петров"), Qt::ToolTipRole).toStdString();
    EXPECT_TRUE(statusText(*w.window).contains(QStringLiteral("идёт тест: 1"))) << statusText(*w.window).toStdString();
    EXPECT_TRUE(summary->text().contains(QStringLiteral("ещё отвечают: 1"))) << summary->text().toStdString();

    later = LessonMs + 60 * 1000;
    clock->setInterval(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.time(QStringLiteral("Петров")) == u"не закончен"; }, 3000))
        << w.time(QStringLiteral("Петров")).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !statusText(*w.window).contains(QStringLiteral("идёт тест")); }, 3000))
        << statusText(*w.window).toStdString();
    EXPECT_FALSE(summary->text().contains(QStringLiteral("ещё отвечают"))) << summary->text().toStdString();
}

// Where no lock can be asked, the old guess stands, and says it is one.
TEST(TimeGuess, WithoutLockInformationTheTooltipSaysItIsAGuess)
{
    struct Case {
        const char *name;
        FileLock lock;
        bool seenChanging;
        const char *time;
        bool guess;
    };
    const Case cases[] = {
        {"unknown, seen changing", FileLock::Unknown, true, "идёт тест", true},
        {"unknown, not seen changing", FileLock::Unknown, false, "не закончен", true},
        {"held", FileLock::Held, false, "идёт тест", false},
        {"free, seen changing", FileLock::Free, true, "не закончен", false},
    };
    const qint64 now = 10'000'000'000;
    for (const Case &c : cases) {
        PupilResult p = makePupil(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("9Б"), QString(), 0,
                                  QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN"));
        p.lock = c.lock;
        p.modifiedMs = now - 1000;
        ResultsModel model;
        model.setNow(now);
        model.setPupils(groupPupils({p}));
        if (c.seenChanging) {
            p.solved = 2; // the file as it is a moment later
            model.setPupils(groupPupils({p}));
        }
        const QModelIndex cell = model.index(0, TimeColumn);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8(c.time)) << c.name;
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().contains(QStringLiteral("догадка")), c.guess)
            << c.name << ": " << cell.data(Qt::ToolTipRole).toString().toStdString();
    }
}

namespace {

// A folder behind FUSE, as a share looks to the teacher's computer: bindfs shows `backing` at
// `mount`, and what is written into `backing` passes by this kernel's notifications of `mount`,
// as another computer's writes to a server do.
class FuseFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            std::printf("SKIPPED: %s\n", bindfs.isEmpty() ? "bindfs is not installed" : "no /dev/fuse here");
            std::fflush(stdout);
            std::exit(77); // ctest's skip code for this program
        }
        backing = tmp.filePath(QStringLiteral("на сервере"));
        mount = tmp.filePath(QStringLiteral("у учителя"));
        ASSERT_TRUE(QDir().mkpath(backing) && QDir().mkpath(mount));
        QProcess p;
        p.start(bindfs, {backing, mount});
        ASSERT_TRUE(p.waitForFinished(10000)) << "bindfs did not come back";
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        mounted = true;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                struct statfs fs {};
                return ::statfs(QFile::encodeName(mount).constData(), &fs) == 0 && quint32(fs.f_type) == 0x65735546u;
            },
            5000))
            << "the mount did not appear";
    }
    void TearDown() override
    {
        if (!mounted)
            return;
        QProcess p;
        p.start(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount});
        if (!p.waitForFinished(10000) || p.exitCode() != 0) {
            // Still busy: detach it, so that the temporary folder can go.
            p.start(QStringLiteral("umount"), {QStringLiteral("-l"), mount});
            EXPECT_TRUE(p.waitForFinished(10000) && p.exitCode() == 0) << "the mount stayed: " << mount.toStdString();
        }
    }

    TempFolder tmp;
    QString backing, mount;
    bool mounted = false;
};

} // namespace

TEST_F(FuseFolder, ChangesWrittenBeneathTheMountShowWithinTwoSeconds)
{
    writeResults(backing, MariaFile, mariaFinished());
    Window w({mount});
    ASSERT_EQ(w.opened, QString());
    ASSERT_EQ(w.table->model()->rowCount(), 1);
    EXPECT_TRUE(statusText(*w.window).contains(QStringLiteral("папка на сервере: проверка каждую секунду")))
        << statusText(*w.window).toStdString();

    // Two more computers' files come.
    writeResults(backing, IvanFile, ivanWorking());
    writeResults(backing, QStringLiteral("Олег_Смирнов_-_9А.txt"),
                 pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9А"), QStringLiteral("5:00"), QString(25, u'R'), 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.table->model()->rowCount() == 3; }, 2000))
        << "rows: " << w.table->model()->rowCount();
    // One is replaced by a finished attempt, as a save renames it over.
    writeResults(backing, IvanFile, pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QStringLiteral("9:00"),
                                               QString(25, u'R'), 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.mark(QStringLiteral("Петров")) == u"5"; }, 2000))
        << w.mark(QStringLiteral("Петров")).toStdString();
    ASSERT_TRUE(QFile::remove(QDir(backing).filePath(MariaFile)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf(QStringLiteral("Кузнецова")) < 0; }, 2000));
}

// A save where the share refused the rename: the file keeps its inode and its size, only its
// bytes and times change, and the window still shows it.
TEST_F(FuseFolder, AFileWrittenInPlaceBeneathTheMountShows)
{
    writeResults(backing, IvanFile, ivanWorking());
    writeResults(backing, MariaFile, mariaFinished());
    Window w({mount});
    ASSERT_EQ(w.opened, QString());
    ASSERT_EQ(w.mark(QStringLiteral("Кузнецова")), u"4");
    const QString want = QString::number(markForCorrect(25));
    ASSERT_NE(want, u"4");
    writeInPlace(QDir(backing).filePath(MariaFile), mariaAllRight());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.mark(QStringLiteral("Кузнецова")) == want; }, 3000))
        << "the in-place write was not seen: " << w.mark(QStringLiteral("Кузнецова")).toStdString();
    EXPECT_GE(w.rowOf(QStringLiteral("Петров")), 0);
}

TEST_F(FuseFolder, AMixedSetWatchesEachFolderItsOwnWay)
{
    const QString local = tmp.filePath(QStringLiteral("флешка"));
    ASSERT_TRUE(QDir().mkpath(local));
    Window w({local, mount});
    ASSERT_EQ(w.opened, QString());
    auto *watcher = w.window->findChild<FolderWatcher *>();
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->polledFolders(), QStringList{mount}) << "the local folder is notified, the mount polled";

    // The server's change alone, then the local one alone: each must come its own way, since a
    // poll lists only the mount and a notification would bring both.
    writeResults(backing, IvanFile, ivanWorking());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf(QStringLiteral("Петров")) >= 0; }, 2000)) << "the mount was not polled";
    writeResults(local, MariaFile, mariaFinished());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf(QStringLiteral("Кузнецова")) >= 0; }, 2000))
        << "the local folder's change did not come";
}

// A file saved while the folder is first read, after the scan had read it, shows as saved: the
// folder is watched from before the scan, a subfolder from before it is listed. With a few files,
// with enough to be read ahead, and in a subfolder.
TEST(LiveFirstScan, AFileSavedWhileTheFolderIsReadShowsAsSaved)
{
    struct Case {
        int others;
        const char *subfolder;
    };
    for (const Case c : {Case{1, ""}, Case{300, ""}, Case{1, "9Б"}, Case{300, "архив/9Б"}}) {
        SCOPED_TRACE(std::to_string(c.others) + " " + c.subfolder);
        TempFolder tmp;
        const QString sub = QString::fromUtf8(c.subfolder);
        const QString where = sub.isEmpty() ? tmp.path() : tmp.filePath(sub);
        ASSERT_TRUE(QDir().mkpath(where));
        const QString ivan = sub.isEmpty() ? IvanFile : sub + u'/' + IvanFile;
        writeResults(where, IvanFile, ivanWorking());
        for (int i = 0; i < c.others; ++i)
            writeResults(where, QStringLiteral("Ученик%1_Фамилия%1_-_9А.txt").arg(i),
                         pupilLines(QStringLiteral("Ученик%1 Фамилия%1 ;Класс - 9А").arg(i), QStringLiteral("5:00"),
                                    QString(25, u'R'), 5));
        QSettings().clear();
        MainWindow window;
        window.show();
        bool saved = false;
        window.setScannerHook([&](FolderScanner &scanner) {
            scanner.setReadHook([&](const QString &fileName) {
                if (saved || fileName != ivan)
                    return;
                saved = true;
                writeResults(where, IvanFile,
                             pupilLines(QStringLiteral("Иван Петров ;Класс - 9Б"), QStringLiteral("10:30"),
                                        QString(25, u'R'), 5));
            });
        });
        ASSERT_EQ(window.openFolders({tmp.path()}, !sub.isEmpty()), QString());
        ASSERT_TRUE(saved);
        auto *table = window.findChild<QTableView *>(QStringLiteral("results"));
        const auto timeOfIvan = [&] {
            for (int row = 0; row < table->model()->rowCount(); ++row)
                if (table->model()->index(row, SurnameColumn).data().toString() == QStringLiteral("Петров"))
                    return table->model()->index(row, TimeColumn).data().toString();
            return QStringLiteral("(нет строки)");
        };
        EXPECT_NE(timeOfIvan(), QStringLiteral("10:30")) << "the scan read the file before it was saved";
        EXPECT_TRUE(QTest::qWaitFor([&] { return timeOfIvan() == QStringLiteral("10:30"); }, 5000)) << timeOfIvan().toStdString();
    }
}

// The name columns fit the widest name whichever row it stands in: after a shorter one, and after
// one narrower by far (a guess of each name's width picks those laid out).
TEST(LiveNames, TheColumnsFitTheWidestNameWhereverItStands)
{
    TempFolder tmp;
    const QString widest = QStringLiteral("Шишмарёва-Щербакова");
    const QString surnames[] = {QStringLiteral("Абрамова"), QStringLiteral("Б"), QStringLiteral("Ли"), widest,
                                QStringLiteral("Ёлкина-Ильина")};
    int n = 0;
    for (const QString &surname : surnames)
        writeResults(tmp.path(), QStringLiteral("Ученица%1.txt").arg(n++),
                     pupilLines(QStringLiteral("Анна %1 ;Класс - 9Б").arg(surname), QStringLiteral("10:00"),
                                QString(25, u'R'), 5));
    Window w({tmp.path()});
    ASSERT_EQ(w.opened, QString());
    ASSERT_GE(w.rowOf(widest), 0);
    const QFontMetrics metrics(w.table->font());
    EXPECT_GE(w.table->columnWidth(SurnameColumn), metrics.horizontalAdvance(widest));
}

// A pupil come into a watched folder is measured like the others: the name columns grow to a
// longer name, the one row alone measured.
TEST(LiveNames, ALongerNameWrittenLaterWidensItsColumn)
{
    TempFolder tmp;
    writeResults(tmp.path(), IvanFile, ivanWorking());
    writeResults(tmp.path(), MariaFile, mariaFinished());
    Window w({tmp.path()});
    ASSERT_EQ(w.opened, QString());
    const QString surname = QStringLiteral("Шишмарёва-Щербакова");
    const QString firstName = QStringLiteral("Жозефина-Шарлотта");
    const int before[] = {w.table->columnWidth(SurnameColumn), w.table->columnWidth(FirstNameColumn)};
    writeResults(tmp.path(), QStringLiteral("Длинная.txt"),
                 pupilLines(firstName + u' ' + surname + QStringLiteral(" ;Класс - 9Б"), QStringLiteral("10:00"),
                            QStringLiteral("RRRRRRRRRRRRRRRRRRRRRRRRR"), 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.rowOf(surname) >= 0; }, 5000)) << "the new file did not show";
    const QFontMetrics metrics(w.table->font());
    for (auto [column, text, was] : {std::tuple{int(SurnameColumn), surname, before[0]}, std::tuple{int(FirstNameColumn), firstName, before[1]}}) {
        EXPECT_GT(w.table->columnWidth(column), was) << column;
        EXPECT_GE(w.table->columnWidth(column), metrics.horizontalAdvance(text)) << column;
    }
}

// The item analysis of a tab not in view is made when the tab opens, from the rows as they are then.
TEST(LiveItems, AChangeMadeWhileTheItemsTabIsHiddenShowsWhenItOpens)
{
    TempFolder tmp;
    writeResults(tmp.path(), IvanFile, ivanWorking());
    writeResults(tmp.path(), MariaFile, mariaFinished());
    Window w({tmp.path()});
    ASSERT_EQ(w.opened, QString());
    auto *tabs = w.window->findChild<QTabWidget *>(QStringLiteral("tabs"));
    auto *items = w.window->findChild<QTableView *>(QStringLiteral("items"));
    ASSERT_TRUE(tabs && items);
    const auto rightOfTask1 = [&] {
        for (int row = 0; row < items->model()->rowCount(); ++row)
            if (items->model()->index(row, TasksModel::NumberColumn).data().toInt() == 1)
                return items->model()->index(row, TasksModel::RightColumn).data().toString();
        return QStringLiteral("(нет строки)");
    };
    ASSERT_EQ(tabs->currentIndex(), 0);
    ASSERT_EQ(rightOfTask1(), QStringLiteral("1")) << "Maria, the one finished, answered task 1 right";

    // Maria's file again, task 1 now wrong.
    writeResults(tmp.path(), MariaFile, pupilLines(QStringLiteral("Мария Кузнецова ;Класс - 9Б"), QStringLiteral("14:05"),
                                                   QStringLiteral("WWRNRRRRNRWRRWRRNRRWRRNRN"), 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.table->model()->index(w.rowOf(QStringLiteral("Кузнецова")), FirstTaskColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("неверно")); }, 5000));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(rightOfTask1(), QStringLiteral("0"));
    tabs->setCurrentIndex(0);
}

namespace {

// How the changed folder is read again: listed as a share is polled, by the names its
// notifications give (a lock has none: its locks alone are asked), or whole as the teacher's
// reload reads it.
enum class Way { Poll, Named, Whole };

const QString OlegFile = QStringLiteral("Олег_Смирнов_-_9А.txt");
const QString SubfolderName = QStringLiteral("9А");

QStringList olegLines(const QString &tasks = QString(25, u'N'))
{
    return pupilLines(QStringLiteral("Олег Смирнов ;Класс - 9А"), QString(), tasks, 0);
}

struct ChangeCase {
    const char *name;
    void (*change)(const QString &folder, LockHolder &program);
    bool lockOnly = false; // nothing written: a folder's notifications cannot tell it
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ToldChanges : public ::testing::TestWithParam<ChangeCase> {};

// Attempts in the order of their files, for comparing lists of them in any order.
QList<PupilResult> byPath(const QList<Attempt> &shared)
{
    QList<PupilResult> attempts = valuesOf(shared);
    std::sort(attempts.begin(), attempts.end(), [](const PupilResult &a, const PupilResult &b) { return a.path() < b.path(); });
    return attempts;
}

// What two scans differ in, file by file: the versions before of files gone or changed, and the
// versions after of files come or changed.
AttemptChanges difference(PupilRows before, PupilRows after)
{
    QHash<QString, PupilResult> was, now;
    for (const PupilResult &a : before)
        was.insert(a.path(), a);
    for (const PupilResult &a : after)
        now.insert(a.path(), a);
    AttemptChanges d;
    for (const PupilResult &a : before)
        if (!now.contains(a.path()) || !(now.value(a.path()) == a))
            d.before << a;
    for (const PupilResult &a : after)
        if (!was.contains(a.path()) || !(was.value(a.path()) == a))
            d.after << a;
    return d;
}

// What a failure shows of them.
std::string described(const QList<Attempt> &attempts)
{
    QStringList out;
    for (const PupilResult &a : byPath(attempts))
        out << QStringLiteral("%1 (%2 %3, mark %4, lock %5)").arg(a.path(), a.surname, a.schoolClass).arg(a.mark).arg(int(a.lock));
    return out.join(QStringLiteral("; ")).toStdString();
}

} // namespace

// What the scanner tells changed is what two fresh scans, before and after, differ in, whichever
// way the folder is read again.
TEST_P(ToldChanges, AreWhatTwoFreshScansDifferIn)
{
    const ChangeCase &c = GetParam();
    for (const Way way : {Way::Poll, Way::Named, Way::Whole}) {
        SCOPED_TRACE(way == Way::Poll ? "polled" : way == Way::Named ? "named" : "whole");
        TempFolder tmp;
        const QString folder = tmp.path();
        writeResults(folder, IvanFile, ivanWorking());
        writeResults(folder, MariaFile, mariaFinished());
        ASSERT_TRUE(QDir(folder).mkdir(SubfolderName));
        writeResults(QDir(folder).filePath(SubfolderName), OlegFile, olegLines());
        LockHolder program;
        ASSERT_TRUE(program.hold(tmp.filePath(IvanFile))) << program.error().toStdString();
        const ScanOptions options{true};
        const FolderContents freshBefore = FolderScanner({folder}, options).scan();
        ASSERT_EQ(freshBefore.pupils.size(), 3);

        FolderScanner scanner({folder}, options);
        qint64 now = 0;
        scanner.setLockClock([&now] { return now; });
        // The lists let go as the window lets them go, so that the scanner's own is patched in place.
        QStringList directories;
        {
            const FolderContents first = scanner.scan();
            EXPECT_FALSE(first.changes) << "a first scan has nothing to differ from";
            directories = first.directories;
        }
        {
            const FolderContents still = scanner.poll({folder});
            ASSERT_TRUE(still.changes);
            EXPECT_TRUE(still.changes->empty());
        }
        FolderWatcher watcher;
        watcher.setPolling(false);
        watcher.setFolders(directories);
        bool notified = false;
        QObject::connect(&watcher, &FolderWatcher::changed, [&] { notified = true; });

        c.change(folder, program);
        now += LockRecheckMs;
        FolderContents after;
        if (way == Way::Named && c.lockOnly) {
            // Nothing to notify of: the window's poll asks the held locks of a folder it is told of.
            after = scanner.poll({});
        } else if (way == Way::Named) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return notified; }, 5000)) << "no notification of a change";
            const FolderWatcher::Changes named = watcher.takeChanges();
            after = named.everything ? scanner.scan() : scanner.rescan(named.names);
        } else {
            after = way == Way::Poll ? scanner.poll({folder}) : scanner.scan();
        }
        const FolderContents freshAfter = FolderScanner({folder}, options).scan();
        const AttemptChanges expected = difference(freshBefore.pupils, freshAfter.pupils);
        ASSERT_FALSE(expected.empty()) << "the case changes nothing";
        ASSERT_TRUE(after.changes) << "a few changes are told one by one";
        EXPECT_TRUE(byPath(after.changes->before) == byPath(expected.before))
            << "told gone: " << described(after.changes->before) << "\nexpected: " << described(expected.before);
        EXPECT_TRUE(byPath(after.changes->after) == byPath(expected.after))
            << "told come: " << described(after.changes->after) << "\nexpected: " << described(expected.after);
        EXPECT_TRUE(byPath(after.pupils) == byPath(freshAfter.pupils))
            << "listed: " << described(after.pupils) << "\nfresh: " << described(freshAfter.pupils);
        const FolderContents again = scanner.poll({folder});
        ASSERT_TRUE(again.changes);
        EXPECT_TRUE(again.changes->empty()) << "a change told twice";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Live, ToldChanges,
    ::testing::Values(
        ChangeCase{"ChangedInPlace", [](const QString &f, LockHolder &) { writeInPlace(QDir(f).filePath(MariaFile), mariaAllRight()); }},
        ChangeCase{"ReplacedByRename", [](const QString &f, LockHolder &) { writeResults(f, MariaFile, mariaAllRight()); }},
        ChangeCase{"Added",
                   [](const QString &f, LockHolder &) {
                       writeResults(f, QStringLiteral("Анна_Орлова_-_9Б.txt"),
                                    pupilLines(QStringLiteral("Анна Орлова ;Класс - 9Б"), QString(), QString(25, u'N'), 0));
                   }},
        ChangeCase{"Removed", [](const QString &f, LockHolder &) { ASSERT_TRUE(QFile::remove(QDir(f).filePath(MariaFile))); }},
        ChangeCase{"TwoGoneOneCome",
                   [](const QString &f, LockHolder &) {
                       ASSERT_TRUE(QFile::remove(QDir(f).filePath(IvanFile)));
                       ASSERT_TRUE(QFile::remove(QDir(f).filePath(MariaFile)));
                       writeResults(f, QStringLiteral("Анна_Орлова_-_9Б.txt"),
                                    pupilLines(QStringLiteral("Анна Орлова ;Класс - 9Б"), QString(), QString(25, u'N'), 0));
                   }},
        ChangeCase{"RenamedToAnotherName",
                   [](const QString &f, LockHolder &) {
                       ASSERT_TRUE(QFile::rename(QDir(f).filePath(MariaFile), QDir(f).filePath(QStringLiteral("копия.txt"))));
                   }},
        ChangeCase{"ClassRetyped",
                   [](const QString &f, LockHolder &) {
                       writeResults(f, MariaFile,
                                    pupilLines(QStringLiteral("Мария Кузнецова ;Класс - 5А"), QStringLiteral("14:05"),
                                               QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN"), 4));
                   }},
        ChangeCase{"BrokenInPlace", [](const QString &f, LockHolder &) { writeInPlace(QDir(f).filePath(MariaFile), {QStringLiteral("не то")}); }},
        ChangeCase{"InASubfolder",
                   [](const QString &f, LockHolder &) {
                       writeResults(QDir(f).filePath(SubfolderName), OlegFile, olegLines(QString(25, u'R')));
                   }},
        ChangeCase{"SubfolderRemoved",
                   [](const QString &f, LockHolder &) { ASSERT_TRUE(QDir(QDir(f).filePath(SubfolderName)).removeRecursively()); }},
        ChangeCase{"SavedWhileLocked",
                   [](const QString &f, LockHolder &) {
                       writeInPlace(QDir(f).filePath(IvanFile), ivanWorking(QStringLiteral("RWRRNNNNNNNNNNNNNNNNNNNNN")));
                   }},
        ChangeCase{"LockGone", [](const QString &, LockHolder &program) { ASSERT_TRUE(program.kill()); }, true}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return info.param.name; });

// Past the bound the changes are not told one by one: the list is to be taken whole.
TEST(ToldChangesBound, UpToTheBoundTheyAreToldPastItNot)
{
    struct Case {
        int added;
        bool told;
    };
    for (const Case c : {Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE(c.added);
        TempFolder tmp;
        writeResults(tmp.path(), MariaFile, mariaFinished());
        FolderScanner scanner({tmp.path()}, ScanOptions{false, MaxFolderEntries, MaxFolderDepth, 3});
        ASSERT_EQ(scanner.scan().pupils.size(), 1);
        for (int i = 0; i < c.added; ++i)
            writeResults(tmp.path(), QStringLiteral("Ученик_%1.txt").arg(i),
                         pupilLines(QStringLiteral("Ученик%1 Новый ;Класс - 9Б").arg(i), QString(), QString(25, u'N'), 0));
        const FolderContents after = scanner.poll({tmp.path()});
        ASSERT_EQ(after.pupils.size(), 1 + c.added);
        ASSERT_EQ(after.changes.has_value(), c.told);
        if (c.told) {
            EXPECT_EQ(after.changes->after.size(), c.added);
        }
        // Gone as many, the same bound.
        for (int i = 0; i < c.added; ++i)
            ASSERT_TRUE(QFile::remove(tmp.filePath(QStringLiteral("Ученик_%1.txt").arg(i))));
        const FolderContents gone = scanner.poll({tmp.path()});
        ASSERT_EQ(gone.changes.has_value(), c.told);
        if (c.told) {
            EXPECT_EQ(gone.changes->before.size(), c.added);
        }
    }
}
