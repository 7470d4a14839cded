// Times opening a folder of results files: the reader alone, and the
// window as the teacher meets it (table, class list and both charts); then,
// with the window open on that folder, how long a changed file takes to show:
// from the write (a new file renamed over the old, as the pupil program
// writes, and a write in place, as an editor saves) to the window's refresh.
// Writes the files into a temporary folder first; prints milliseconds.
//
//   report_bench_open_folder [FILES]             time both, FILES files (10,000)
//   report_bench_open_folder --make DIR [FILES]  only write the files into DIR, for timing the
//                                                real program from outside
//   report_bench_open_folder --change DIR        replace the first pupil's file in DIR by another
//                                                attempt, as the pupil's program writes it
//   report_bench_open_folder --open DIR           the window alone on the files already in DIR (its own
//                                                process, so that its peak memory is the window's):
//                                                open, first paint, a file replaced to the last
//                                                redraw, the CPU that costs, peak memory
//   report_bench_open_folder --scan DIR           the folder scan alone on the files already in DIR, in
//                                                its own process: its time, CPU and the peak memory
//                                                it adds
//   report_bench_open_folder --poll [--dir DIR] [FILES...]
//                                                the cost of one poll of a folder on a server: list
//                                                it, stat every entry, nothing changed (one attempt
//                                                in 20 not finished, its lock free); then the
//                                                floor, readdir and fstatat alone; for
//                                                1,000 and 10,000 files unless told. In DIR (a
//                                                mount, say) instead of a temporary folder.
#include "app.h"
#include "mainwindow.h"
#include "model.h"
#include "results.h"

#ifdef BENCH_PROGRAM_WRITER
#include "program/Results.h"
#include "rtl/SysUtils.h"
#include "zam1/zam1.h"
#endif

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// One attempt as the pupil program keeps it: pupil i, tasks answered at random, every 20th not
// finished.
struct Attempt {
    QString first, surname, cls, time;
    std::array<bool, report::TaskCount> solved{}, right{};
    int mark = 0;
};

Attempt attemptOf(QRandomGenerator &rng, int i)
{
    Attempt a;
    a.first = QStringLiteral("Имя%1").arg(i);
    a.surname = QStringLiteral("Фамилия%1").arg(i);
    a.cls = QStringLiteral("%1%2").arg(5 + i % 7).arg(QChar(u'А' + i % 4));
    int correct = 0;
    for (int t = 0; t < report::TaskCount; ++t) {
        const int roll = int(rng.bounded(3));
        a.solved[size_t(t)] = roll > 0;
        a.right[size_t(t)] = roll == 2;
        correct += roll == 2;
    }
    const bool finished = i % 20 != 0;
    if (finished) {
        a.time = QStringLiteral("%1:%2").arg(rng.bounded(60)).arg(rng.bounded(60), 2, 10, QLatin1Char('0'));
        a.mark = report::markForCorrect(correct);
    }
    return a;
}

#ifdef BENCH_PROGRAM_WRITER
// Written by the pupil program's own writer into `dir`; the file's name as it chose it.
bool writeAttempt(const QDir &dir, const Attempt &a, QString *name)
{
    const auto ansi = [](const QString &s) { return AnsiString::FromUtf8(s.toStdString()); };
    ResultRecord = {};
    ResultRecord.StudentName = ansi(a.first);
    ResultRecord.StudentSurname = ansi(a.surname);
    ResultRecord.StudentClass = ansi(a.cls);
    ResultRecord.ElapsedText = ansi(a.time);
    ResultRecord.Mark = a.mark;
    SolvedCount = CorrectCount = 0;
    for (int n = 1; n <= report::TaskCount; ++n) {
        ResultRecord.SolvedFlags[n] = a.solved[size_t(n - 1)];
        ResultRecord.CorrectFlags[n] = a.right[size_t(n - 1)];
        SolvedCount += a.solved[size_t(n - 1)];
        CorrectCount += a.right[size_t(n - 1)];
    }
    const AnsiString fileName = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname,
                                                   ResultRecord.StudentClass);
    *name = QString::fromStdString(fileName.ToUtf8());
    // The writer writes into the working folder, as the pupil program does.
    const QString before = QDir::currentPath();
    if (!QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(dir.path()));
        return false;
    }
    bool ok = true;
    try {
        TextFile file;
        WriteResultsFile(file, fileName);
    } catch (const EInOutError &e) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(dir.filePath(*name)), e.Message().ToUtf8().c_str());
        ok = false;
    }
    QDir::setCurrent(before);
    return ok;
}
#endif

// The bytes of an attempt's file, and its name. Built inside the project these come from the
// pupil program's writer; the benchmark built on its own writes the same 31 lines itself.
QByteArray resultsFile(QRandomGenerator &rng, int i, QString *name)
{
    const Attempt a = attemptOf(rng, i);
#ifdef BENCH_PROGRAM_WRITER
    static QTemporaryDir scratch;
    if (!scratch.isValid() || !writeAttempt(QDir(scratch.path()), a, name))
        return {};
    QFile f(QDir(scratch.path()).filePath(*name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    f.close();
    f.remove();
#else
    *name = QStringLiteral("%1_%2_-_%3.txt").arg(a.first, a.surname, a.cls);
    QString tasks;
    int solved = 0, correct = 0;
    for (int t = 1; t <= report::TaskCount; ++t) {
        const bool answered = a.solved[size_t(t - 1)], right = a.right[size_t(t - 1)];
        solved += answered;
        correct += right;
        tasks += QStringLiteral("%1%2%3\r\n")
                     .arg(t, 5)
                     .arg(answered ? QStringLiteral("+") : QStringLiteral("-"), 5)
                     .arg(right ? QStringLiteral("+") : QStringLiteral("-"), 5);
    }
    const QString text = QStringLiteral("%1 %2 ;Класс - %3\r\n").arg(a.first, a.surname, a.cls)
                         + QStringLiteral("Времени потрачено - %1\r\n").arg(a.time)
                         + QStringLiteral("Решено задач - %1; Из них верно - %2\r\n").arg(solved).arg(correct)
                         + QStringLiteral("Итоги:\r\n") + tasks + QStringLiteral("\r\n")
                         + QStringLiteral("Оценка - %1\r\n").arg(a.mark);
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder(text);
#endif
    if (i % 100 == 99) // a few files that the reader turns away
        bytes.replace("\r\n    7", "\r\n    8");
    return bytes;
}

// This process's CPU time in milliseconds, all threads.
double cpuMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool write(const QString &path, const QByteArray &bytes)
{
    // A temporary file in the same folder, then a rename: what the folder's watcher sees of a pupil
    // finishing.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
    return false;
}

bool makeFiles(const QDir &dir, int count)
{
    QRandomGenerator rng(42);
    for (int i = 0; i < count; ++i) {
        QString name;
        const QByteArray bytes = resultsFile(rng, i, &name);
        if (!write(dir.filePath(name), bytes))
            return false;
    }
    return true;
}

int pollBench(int argc, char *argv[])
{
    QString where;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            where = QString::fromLocal8Bit(argv[++i]);
        else
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (counts.empty())
        counts = {1000, 10000};
    constexpr int Polls = 20;
    for (int count : counts) {
        QTemporaryDir temporary(where.isEmpty() ? QDir::tempPath() + QStringLiteral("/poll-XXXXXX")
                                                : where + QStringLiteral("/poll-XXXXXX"));
        if (!temporary.isValid() || !makeFiles(QDir(temporary.path()), count)) {
            std::fprintf(stderr, "cannot make the folder of %d files\n", count);
            return 1;
        }
        report::FolderScanner scanner({temporary.path()});
        const report::FolderContents first = scanner.scan();
        const quint64 openedBefore = scanner.counts().opened;
        // The floor: the listing and a stat of every entry, with nothing else; taking turns with
        // the polls, so that both meet the same caches and load.
        const QByteArray raw = QFile::encodeName(temporary.path());
        std::vector<double> floorCpu;
        const auto floorRun = [&] {
            const double cpuBefore = cpuMs();
            if (DIR *dir = ::opendir(raw.constData())) {
                while (const dirent *e = ::readdir(dir)) {
                    struct stat st {};
                    if (e->d_name[0] != '.')
                        ::fstatat(::dirfd(dir), e->d_name, &st, 0);
                }
                ::closedir(dir);
            }
            floorCpu.push_back(cpuMs() - cpuBefore);
        };
        std::vector<double> ms, cpu;
        for (int run = 0; run < Polls; ++run) {
            floorRun();
            QElapsedTimer t;
            t.start();
            const double cpuBefore = cpuMs();
            const report::FolderContents c = scanner.poll({temporary.path()});
            cpu.push_back(cpuMs() - cpuBefore);
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (c.changed || c.pupils.size() != first.pupils.size()) {
                std::fprintf(stderr, "a poll of an unchanged folder found a change\n");
                return 1;
            }
        }
        const auto [floorLo, floorHi] = std::minmax_element(floorCpu.begin(), floorCpu.end());
        std::printf("files=%d floor_cpu_ms=%.3f floor_min_ms=%.3f floor_max_ms=%.3f (readdir + fstatat alone)\n", count,
                    median(floorCpu), *floorLo, *floorHi);
        const long long opened = static_cast<long long>(scanner.counts().opened - openedBefore);
        const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
        const auto [cpuLo, cpuHi] = std::minmax_element(cpu.begin(), cpu.end());
        std::printf("one poll of %d files (%lld files opened in all): median %.2f ms (%.2f-%.2f), CPU %.2f ms (%.2f-%.2f), %d polls\n",
                    count, opened, median(ms), *lo, *hi, median(cpu), *cpuLo, *cpuHi, Polls);
        std::printf("files=%d polls=%d opened=%lld poll_ms=%.3f poll_min_ms=%.3f poll_max_ms=%.3f poll_cpu_ms=%.3f\n", count,
                    Polls, opened, median(ms), *lo, *hi, median(cpu));
    }
    return 0;
}

// The peak resident memory so far, in KiB, as the kernel counts it.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One scan of `folder` by a scanner of its own, as the window's first listing makes it.
int scanBench(const QString &folder)
{
    const long peakBefore = peakKiB();
    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuMs();
    report::FolderScanner scanner({folder});
    const report::FolderContents c = scanner.scan();
    const double ms = t.nsecsElapsed() / 1e6, cpu = cpuMs() - cpuBefore;
    if (!c.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(c.error));
        return 1;
    }
    const long peakAfter = peakKiB();
    std::printf("scan of %lld rows and %lld files turned away: %.1f ms, CPU %.1f ms, peak %.1f MiB (%.1f MiB more)\n",
                static_cast<long long>(c.pupils.size()), static_cast<long long>(c.rejected.size()), ms, cpu,
                peakAfter / 1024.0, (peakAfter - peakBefore) / 1024.0);
    std::printf("rows=%lld scan_ms=%.1f scan_cpu_ms=%.1f peak_mib=%.1f scan_peak_mib=%.1f\n",
                static_cast<long long>(c.pupils.size()), ms, cpu, peakAfter / 1024.0, (peakAfter - peakBefore) / 1024.0);
    return 0;
}

// Notes when the results table last painted.
class PaintClock : public QObject {
public:
    QElapsedTimer clock;
    qint64 lastNs = -1;
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            lastNs = clock.nsecsElapsed();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until `done` says so or `boundMs` pass; it sleeps between looks.
template <typename Done>
bool waitFor(Done done, int boundMs)
{
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QElapsedTimer bound;
    bound.start();
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || bound.elapsed() >= boundMs)
            loop.quit();
    });
    look.start();
    if (!done())
        loop.exec();
    return done();
}

double peakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The window on the files of `folder`: open and first paint, then changes to one file while it
// watches.
int openBench(const QString &folder)
{
    constexpr int Changes = 5;
    report::MainWindow window;
    window.resize(1200, 800);
    window.show();
    auto *table = window.findChild<QTableView *>(QStringLiteral("results"));
    if (!table) {
        std::fprintf(stderr, "no results table\n");
        return 1;
    }
    PaintClock paints;
    table->viewport()->installEventFilter(&paints);
    QCoreApplication::processEvents();
    paints.clock.start();
    const double cpuOpen = cpuMs();
    if (const QString error = window.openFolder(folder); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double openMs = paints.clock.nsecsElapsed() / 1e6;
    paints.paints = 0;
    waitFor([&] { return paints.paints > 0; }, 10000);
    const double paintMs = paints.lastNs / 1e6;
    const double openCpu = cpuMs() - cpuOpen;
    const int rows = table->model()->rowCount();

    // Sorting by a number and by a name, each way: the first of each column makes its keys.
    QStringList sorts;
    QString sortFigures;
    for (const auto &[column, what] : {std::pair{int(report::MarkColumn), "mark"}, std::pair{int(report::SurnameColumn), "surname"}}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder}) {
            QElapsedTimer t;
            t.start();
            const double cpuBefore = cpuMs();
            table->sortByColumn(column, order);
            const double ms = t.nsecsElapsed() / 1e6, sortCpu = cpuMs() - cpuBefore;
            sorts << QStringLiteral("%1 %2 %3 ms").arg(QLatin1String(what), order == Qt::AscendingOrder ? QStringLiteral("up") : QStringLiteral("down")).arg(ms, 0, 'f', 1);
            sortFigures += QStringLiteral(" sort_%1_ms=%2").arg(QLatin1String(what)).arg(sortCpu, 0, 'f', 1);
        }
    }
    std::printf("sorts on %d rows: %s\n", rows, qPrintable(sorts.join(QStringLiteral(", "))));
    std::printf("rows=%d%s\n", rows, qPrintable(sortFigures));

    // The first pupil's file replaced again and again by another attempt of the same pupil: the
    // same row, other cells.
    const QDir dir(folder);
    QRandomGenerator rng(7);
    QString name;
    resultsFile(rng, 0, &name);
    QFile original(dir.filePath(name));
    if (name.isEmpty() || !original.exists()) {
        std::fprintf(stderr, "no file %s in %s: make the folder with --make\n", qPrintable(name), qPrintable(folder));
        return 1;
    }
    // What waiting as below costs the process with nothing changed, a change's span long (the
    // refresh's 20 ms and the redraws' 200 quiet ones): each change's CPU includes it.
    std::vector<double> idle;
    for (int run = 0; run < 3; ++run) {
        const double cpuBefore = cpuMs();
        QElapsedTimer span;
        span.start();
        waitFor([&] { return span.elapsed() >= 225; }, 10000);
        idle.push_back(cpuMs() - cpuBefore);
    }
    std::vector<double> shownMs, cpu;
    for (int run = 0; run < Changes; ++run) {
        QString same;
        const QByteArray changed = resultsFile(rng, 0, &same);
        bool refreshed = false;
        const auto done = QObject::connect(&window, &report::MainWindow::refreshed, [&] { refreshed = true; });
        paints.clock.restart();
        paints.lastNs = -1;
        if (!write(dir.filePath(name), changed))
            return 1;
        const double cpuBefore = cpuMs();
        waitFor([&] { return refreshed; }, 10000);
        // The redraws it brings, until none comes for 200 ms.
        QElapsedTimer quiet;
        quiet.start();
        int seen = paints.paints;
        waitFor([&] {
            if (paints.paints != seen) {
                seen = paints.paints;
                quiet.restart();
            }
            return quiet.elapsed() >= 200;
        }, 10000);
        QObject::disconnect(done);
        if (!refreshed) {
            std::fprintf(stderr, "the window did not show the changed file within 10 s\n");
            return 1;
        }
        cpu.push_back(cpuMs() - cpuBefore);
        shownMs.push_back(paints.lastNs / 1e6);
    }
    const auto [cpuLo, cpuHi] = std::minmax_element(cpu.begin(), cpu.end());
    const auto [shownLo, shownHi] = std::minmax_element(shownMs.begin(), shownMs.end());
    std::printf("window on %d rows: open %.0f ms, first paint %.0f ms, CPU until painted %.0f ms; a file replaced: "
                "last redraw after median %.1f ms (%.1f-%.1f), CPU median %.1f ms (%.1f-%.1f) of which %.1f ms the "
                "waiting alone; peak %.1f MiB\n",
                rows, openMs, paintMs, openCpu, median(shownMs), *shownLo, *shownHi, median(cpu), *cpuLo, *cpuHi,
                median(idle), peakMiB());
    std::printf("rows=%d open_ms=%.1f paint_ms=%.1f open_cpu_ms=%.1f change_redraw_ms=%.2f change_cpu_ms=%.2f "
                "change_cpu_min_ms=%.2f change_cpu_max_ms=%.2f wait_cpu_ms=%.2f peak_mib=%.1f\n",
                rows, openMs, paintMs, openCpu, median(shownMs), median(cpu), *cpuLo, *cpuHi, median(idle), peakMiB());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    report::keepMemoryLow(); // as the program does
    if (argc >= 2 && std::strcmp(argv[1], "--poll") == 0)
        return pollBench(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) {
        QCoreApplication app(argc, argv);
        return scanBench(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--change") == 0) {
        QRandomGenerator rng(quint32(QDateTime::currentMSecsSinceEpoch()));
        QString name;
        const QByteArray bytes = resultsFile(rng, 0, &name);
        return write(QDir(QString::fromLocal8Bit(argv[2])).filePath(name), bytes) ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // the window remembers the folder
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return openBench(QString::fromLocal8Bit(argv[2]));
    QString makeOnly;
    int arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "--make") == 0) {
        makeOnly = QString::fromLocal8Bit(argv[2]);
        arg = 3;
    }
    const int count = argc > arg ? std::max(1, std::atoi(argv[arg])) : 10000;
    constexpr int Runs = 5;

    QTemporaryDir temporary;
    const QDir dir(makeOnly.isEmpty() ? temporary.path() : makeOnly);
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    if (!makeFiles(dir, count))
        return 1;
    QRandomGenerator rng(42);
    if (!makeOnly.isEmpty())
        return 0;

    std::vector<double> readerMs, windowMs;
    qsizetype pupils = 0, rejected = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        const report::FolderContents c = report::loadFolder(dir.path());
        readerMs.push_back(t.nsecsElapsed() / 1e6);
        pupils = c.pupils.size();
        rejected = c.rejected.size();
    }
    report::MainWindow window;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        if (!window.openFolder(dir.path()).isEmpty())
            return 1;
        windowMs.push_back(t.nsecsElapsed() / 1e6);
    }

    // One pupil's file, changed again and again while the window watches the folder.
    QString changedName;
    QByteArray changed = resultsFile(rng, 1, &changedName);
    const QString changedPath = dir.filePath(changedName);
    std::vector<double> renameMs, inPlaceMs;
    for (int run = 0; run < 2 * Runs; ++run) {
        changed.replace(changed.indexOf("\r\n") - 2, 2, run % 2 ? "6X" : "6Y"); // the class: another row each time
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
        const auto done = QObject::connect(&window, &report::MainWindow::refreshed, &loop, [&] { loop.exit(0); });
        QElapsedTimer t;
        t.start();
        const bool inPlace = run >= Runs;
        QFile f(inPlace ? changedPath : changedPath + QStringLiteral(".part"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(changed) != changed.size())
            return 1;
        f.close();
        if (!inPlace && !QFile::rename(f.fileName(), changedPath) && !(QFile::remove(changedPath) && QFile::rename(f.fileName(), changedPath)))
            return 1;
        limit.start(10000);
        const int failed = loop.exec();
        QObject::disconnect(done);
        if (failed) {
            std::fprintf(stderr, "the window did not show the changed file within 10 s\n");
            return 1;
        }
        (inPlace ? inPlaceMs : renameMs).push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("files: %d (%lld read, %lld turned away), page cache warm, %d runs each\n", count,
                static_cast<long long>(pupils), static_cast<long long>(rejected), Runs);
    const auto [readerMin, readerMax] = std::minmax_element(readerMs.begin(), readerMs.end());
    const auto [windowMin, windowMax] = std::minmax_element(windowMs.begin(), windowMs.end());
    std::printf("loadFolder:         median %.1f ms (%.1f-%.1f)\n", median(readerMs), *readerMin, *readerMax);
    std::printf("window openFolder:  median %.1f ms (%.1f-%.1f)\n", median(windowMs), *windowMin, *windowMax);
    std::printf("changed file shown:  renamed over: median %.1f ms, worst %.1f ms; written in place: median %.1f ms, worst %.1f ms\n",
                median(renameMs), *std::max_element(renameMs.begin(), renameMs.end()), median(inPlaceMs),
                *std::max_element(inPlaceMs.begin(), inPlaceMs.end()));
    // For bench/table.py.
    std::printf("files=%d runs=%d reader_ms=%.2f reader_min_ms=%.2f reader_max_ms=%.2f window_ms=%.2f "
                "window_min_ms=%.2f window_max_ms=%.2f\n",
                count, Runs, median(readerMs), *readerMin, *readerMax, median(windowMs), *windowMin, *windowMax);
    return 0;
}
