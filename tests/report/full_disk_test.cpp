// Every output onto a medium that refuses the bytes, at the write, at the flush to disk or at the
// close (as a network file system may): the command line exits 3 with the reason, the window shows
// it in a box and in the status bar, and the previous file stays byte for byte as it was, with no
// temporary file left beside it.
#include "app.h"
#include "mainwindow.h"
#include "support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace report;
using namespace report::test;

namespace {

enum class Output { Csv, Items, Pdf, Summary, WindowCsv, WindowItems, WindowPdf, Xlsx, WindowXlsx };
enum class Medium {
    FullDisk,  // a 64 KiB tmpfs filled to the last byte
    SizeLimit, // a file size limit of 0 (ulimit -f 0), for any user
    DevFull,   // standard output on /dev/full
    // The program's file system takes every byte and then refuses them: fsync and fdatasync
    // fail with EIO.
    FlushRefused,
    // A folder on a file system of our own (refusing_fs.py, over FUSE) that refuses a written
    // file at its close, as a network folder does with a write the server did not accept.
    CloseRefused,
};

struct Case {
    const char *name;
    Output output;
    Medium medium;
    const char *reason;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// In the child, before it runs the program: the given system calls fail with EIO, as a disk or
// a server that refuses data it had accepted into memory. False if the filter could not be set.
bool refuseWithEio(std::initializer_list<int> calls)
{
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
    for (int call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool inWindow(Output o)
{
    return o == Output::WindowCsv || o == Output::WindowItems || o == Output::WindowPdf || o == Output::WindowXlsx;
}

// Exactly two pages of a tmpfs, so that an append needs a page of its own.
QByteArray oldContents()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 8192; ++i)
        bytes += QStringLiteral("Прежний экспорт, строка %1;").arg(i).toUtf8();
    return bytes.left(8192);
}

QStringList hiddenAndAll(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Answers the window's modal windows as a teacher would: the save dialog gets the target, a
// question whether to replace it gets «Да», and a box saying the export failed is read and closed.
// Gives up, closing whatever is open, when the deadline passes.
class ModalDriver : public QObject {
public:
    explicit ModalDriver(const QString &target)
        : m_target(target)
        , m_deadline(20000)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
        m_timer.start(20);
    }

    QString boxText;
    bool dialogSeen = false;
    bool gaveUp = false;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (m_deadline.hasExpired()) {
            gaveUp = true;
            m_timer.stop();
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            return;
        }
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (!dialogSeen && dialog->isVisible()) {
                dialogSeen = true;
                // The name field is left alone by selectFile while it has the focus, which the
                // dialog gives it once its window is active: sooner or later, by the load. From
                // the event loop, not from here, so that a box the press raises is answered too.
                QTimer::singleShot(0, dialog, [dialog, path = m_target] {
                    if (QWidget *focused = dialog->focusWidget())
                        focused->clearFocus();
                    dialog->selectFile(path);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                });
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else {
                boxText = box->text();
                box->accept();
            }
        }
    }

    QString m_target;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
};

} // namespace

class FullMedium : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(folderPath()));
        target = QDir(folderPath()).filePath(QStringLiteral("итоги.csv"));
        if (GetParam().medium == Medium::FullDisk)
            mountFullDisk();
        if (GetParam().medium == Medium::CloseRefused)
            mountRefusingFs();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (GetParam().medium != Medium::DevFull) {
            // Beneath the refusing file system, which would refuse this file too.
            QFile old(GetParam().medium == Medium::CloseRefused ? QDir(backingPath()).filePath(QFileInfo(target).fileName())
                                                                 : target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            ASSERT_EQ(old.write(oldContents()), 8192);
            ASSERT_TRUE(old.flush());
        }
        if (GetParam().medium == Medium::FullDisk)
            fillDisk();
    }

    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(folderPath()).constData(), MNT_DETACH);
        if (fileSystem.state() != QProcess::NotRunning) {
            fileSystem.terminate();
            if (!fileSystem.waitForFinished(10000)) {
                fileSystem.kill();
                fileSystem.waitForFinished();
            }
        }
    }

    QString folderPath() const { return tmp.filePath(QStringLiteral("диск")); }
    QString backingPath() const { return tmp.filePath(QStringLiteral("под диском")); }

    void mountRefusingFs()
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "a FUSE mount of our own needs root and /dev/fuse";
        ASSERT_TRUE(QDir().mkpath(backingPath()));
        fileSystem.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter, which has the FUSE module that scripts/setup.sh installs.
        fileSystem.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(REPORT_TESTS_DIR "/refusing_fs.py"), QStringLiteral("-f"), QStringLiteral("-o"),
                          QStringLiteral("root=") + backingPath(), folderPath()});
        ASSERT_TRUE(fileSystem.waitForStarted(10000)) << "no /usr/bin/python3";
        mounted = true;
        constexpr long FuseMagic = 0x65735546;
        const QDeadlineTimer deadline(20000);
        struct statfs fs {};
        while (!(::statfs(QFile::encodeName(folderPath()).constData(), &fs) == 0 && fs.f_type == FuseMagic)) {
            ASSERT_FALSE(deadline.hasExpired()) << "the FUSE file system did not come up";
            ASSERT_NE(fileSystem.state(), QProcess::NotRunning)
                << "refusing_fs.py ended: is python3-fuse installed (scripts/setup.sh test)?";
            fileSystem.waitForFinished(50);
        }
    }

    void mountFullDisk()
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a 64 KiB tmpfs needs root; the rows with a file size limit run for any user";
        ASSERT_EQ(::mount("geotest-full", QFile::encodeName(folderPath()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=64k,mode=0755"),
                  0)
            << std::strerror(errno);
        mounted = true;
    }

    // Fills what the old file left, to the last byte.
    void fillDisk()
    {
        const int fd = ::open(QFile::encodeName(QDir(folderPath()).filePath(QStringLiteral("заполнитель"))).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray block(4096, 'x');
        for (qsizetype chunk : {block.size(), qsizetype(1)})
            while (::write(fd, block.constData(), size_t(chunk)) > 0) {
            }
        ASSERT_EQ(errno, ENOSPC);
        ::close(fd);
        struct statvfs vfs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(folderPath()).constData(), &vfs), 0);
        ASSERT_EQ(vfs.f_bavail, 0u) << "the tmpfs is not full";
    }

    QStringList arguments() const
    {
        switch (GetParam().output) {
        case Output::Csv: return {QStringLiteral("--csv"), target};
        case Output::Items: return {QStringLiteral("--items"), target};
        case Output::Pdf: return {QStringLiteral("--pdf"), target};
        case Output::Xlsx: return {QStringLiteral("--xlsx"), target};
        default: return {QStringLiteral("--summary")};
        }
    }

    // The real program without a display; the summary appends to the old file (>>), or goes to
    // /dev/full.
    Outcome runCommand()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tmp.path());
        if (GetParam().medium == Medium::FlushRefused)
            process.setChildProcessModifier([] {
                if (!refuseWithEio({__NR_fsync, __NR_fdatasync}))
                    ::_exit(125);
            });
        if (GetParam().output == Output::Summary)
            process.setStandardOutputFile(GetParam().medium == Medium::DevFull ? QStringLiteral("/dev/full") : target,
                                          QIODevice::Append);
        {
            // The signal stays at its default for the child: the program itself must turn
            // SIGXFSZ into an error it reports, or it dies of it.
            const SizeLimit limit(GetParam().medium == Medium::SizeLimit, false);
            process.start(QStringLiteral(GEOTEST_REPORT_BIN), arguments() << fixture(QStringLiteral("class")));
            if (!process.waitForStarted(30000))
                return {};
        }
        Outcome r;
        if (!process.waitForFinished(60000)) {
            r.timedOut = true;
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.crashed = process.exitStatus() != QProcess::NormalExit;
        r.exitCode = process.exitCode();
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // The window's own way: the menu's action, its save dialog, and the box that follows.
    void exportFromWindow(QString *boxText, QString *statusText)
    {
        QSettings().clear();
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.openFolder(fixture(QStringLiteral("class"))), QString());
        ModalDriver driver(target);
        {
            const SizeLimit limit(GetParam().medium == Medium::SizeLimit, true);
            switch (GetParam().output) {
            case Output::WindowCsv: window.chooseCsvFile(); break;
            case Output::WindowItems: window.chooseItemsFile(); break;
            case Output::WindowXlsx: window.chooseXlsxFile(); break;
            default: window.choosePdfFile(); break;
            }
        }
        ASSERT_TRUE(driver.dialogSeen) << "no save dialog";
        ASSERT_FALSE(driver.gaveUp) << "a modal window stayed open";
        *boxText = driver.boxText;
        *statusText = window.statusBar()->currentMessage();
    }

    // Within its scope no file of this process or of a child started in it grows past 0 bytes;
    // with quiet, a write past that fails with EFBIG here instead of raising SIGXFSZ.
    class SizeLimit {
    public:
        SizeLimit(bool on, bool quiet)
            : m_on(on)
        {
            if (!m_on)
                return;
            ::getrlimit(RLIMIT_FSIZE, &m_old);
            m_oldSignal = std::signal(SIGXFSZ, quiet ? SIG_IGN : SIG_DFL);
            const rlimit zero{0, m_old.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &zero);
        }
        ~SizeLimit()
        {
            if (!m_on)
                return;
            ::setrlimit(RLIMIT_FSIZE, &m_old);
            std::signal(SIGXFSZ, m_oldSignal);
        }

    private:
        bool m_on;
        rlimit m_old{};
        void (*m_oldSignal)(int) = SIG_DFL;
    };

    TempFolder tmp;
    QString target;
    bool mounted = false;
    QProcess fileSystem;
};

TEST_P(FullMedium, FailsWithTheReasonAndKeepsTheOldFile)
{
    const Case &c = GetParam();
    const QStringList before = hiddenAndAll(folderPath());
    if (inWindow(c.output)) {
        QString box, status;
        exportFromWindow(&box, &status);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(box.contains(QString::fromUtf8(c.reason))) << "box: «" << box.toStdString() << "»";
        EXPECT_TRUE(status.contains(QString::fromUtf8(c.reason))) << "status bar: «" << status.toStdString() << "»";
    } else {
        const Outcome r = runCommand();
        ASSERT_FALSE(r.timedOut);
        ASSERT_FALSE(r.crashed) << r.err.toStdString();
        ASSERT_NE(r.exitCode, 125) << "no system call filter for this machine";
        EXPECT_EQ(r.exitCode, ExitWrite) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("не удалось записать"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        // Only the report's own messages, none of a library's.
        for (const QString &line : r.err.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QStringLiteral("geotest-report: "))) << line.toStdString();
    }
    // A summary appended to a file before the flush failed cannot be taken back.
    const bool appendedWhole = c.output == Output::Summary && c.medium == Medium::FlushRefused;
    if (c.medium != Medium::DevFull && !appendedWhole) {
        EXPECT_EQ(readAll(target), oldContents()) << "the previous file was changed";
        EXPECT_EQ(hiddenAndAll(folderPath()), before) << "a temporary file was left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FullMedium,
    ::testing::Values(Case{"CsvOnAFullDisk", Output::Csv, Medium::FullDisk, "нет места на диске"},
                      Case{"ItemsOnAFullDisk", Output::Items, Medium::FullDisk, "нет места на диске"},
                      Case{"PdfOnAFullDisk", Output::Pdf, Medium::FullDisk, "нет места на диске"},
                      Case{"SummaryAppendedOnAFullDisk", Output::Summary, Medium::FullDisk, "нет места на диске"},
                      Case{"WindowCsvOnAFullDisk", Output::WindowCsv, Medium::FullDisk, "нет места на диске"},
                      Case{"WindowItemsOnAFullDisk", Output::WindowItems, Medium::FullDisk, "нет места на диске"},
                      Case{"WindowPdfOnAFullDisk", Output::WindowPdf, Medium::FullDisk, "нет места на диске"},
                      Case{"SummaryOnDevFull", Output::Summary, Medium::DevFull, "нет места на диске"},
                      Case{"CsvPastTheSizeLimit", Output::Csv, Medium::SizeLimit, "ограничение размера файла"},
                      Case{"PdfPastTheSizeLimit", Output::Pdf, Medium::SizeLimit, "ограничение размера файла"},
                      Case{"SummaryPastTheSizeLimit", Output::Summary, Medium::SizeLimit, "ограничение размера файла"},
                      Case{"WindowCsvPastTheSizeLimit", Output::WindowCsv, Medium::SizeLimit,
                           "ограничение размера файла"},
                      Case{"CsvRefusedAtTheFlush", Output::Csv, Medium::FlushRefused, "ошибка ввода-вывода"},
                      Case{"PdfRefusedAtTheFlush", Output::Pdf, Medium::FlushRefused, "ошибка ввода-вывода"},
                      Case{"SummaryRefusedAtTheFlush", Output::Summary, Medium::FlushRefused, "ошибка ввода-вывода"},
                      Case{"CsvRefusedAtTheClose", Output::Csv, Medium::CloseRefused, "ошибка ввода-вывода"},
                      Case{"PdfRefusedAtTheClose", Output::Pdf, Medium::CloseRefused, "ошибка ввода-вывода"},
                      Case{"WindowItemsRefusedAtTheClose", Output::WindowItems, Medium::CloseRefused,
                           "ошибка ввода-вывода"},
                      // The workbook is made in the temporary folder and then written like the others;
                      // past a size limit already its making fails, and says why.
                      Case{"XlsxOnAFullDisk", Output::Xlsx, Medium::FullDisk, "нет места на диске"},
                      Case{"WindowXlsxOnAFullDisk", Output::WindowXlsx, Medium::FullDisk, "нет места на диске"},
                      Case{"XlsxPastTheSizeLimit", Output::Xlsx, Medium::SizeLimit, "ограничение размера файла"},
                      Case{"WindowXlsxPastTheSizeLimit", Output::WindowXlsx, Medium::SizeLimit,
                           "ограничение размера файла"},
                      Case{"XlsxRefusedAtTheFlush", Output::Xlsx, Medium::FlushRefused, "ошибка ввода-вывода"},
                      Case{"XlsxRefusedAtTheClose", Output::Xlsx, Medium::CloseRefused, "ошибка ввода-вывода"}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });
