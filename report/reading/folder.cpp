#include "reading/folder.h"

#include "reading/collation.h"
#include "reading/lock.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtConcurrent/QtConcurrentMap>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace report {

namespace {

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 steadyMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool isTxt(const QByteArray &name)
{
    // Called for every entry of every poll: compared in place, byte by byte, ASCII letters in
    // either case (the extension is ASCII; a byte of a longer UTF-8 letter never matches).
    constexpr std::string_view extension = facts::results::Extension;
    const qsizetype n = qsizetype(extension.size());
    if (name.size() <= n)
        return false;
    const char *tail = name.constData() + name.size() - n;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = tail[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) != extension[size_t(i)])
            return false;
    }
    return true;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("именованный канал");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("устройство");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    return QStringLiteral("особый файл");
}

// The longest folder that holds every folder asked for: rows name their folder from there on, so
// that two flash drives' "results" read "USB1/results" and "USB2/results".
QString commonParent(const QStringList &folders)
{
    QStringList common;
    bool first = true;
    for (const QString &folder : folders) {
        QStringList parts = QDir::cleanPath(folder).split(u'/');
        parts.removeLast();
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        qsizetype n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common = common.mid(0, n);
    }
    return common.join(u'/');
}

// What opening and reading a results file gave; its bytes are in the buffer given.
struct Read {
    int openError = 0;   // errno of the open, 0 once open
    bool regular = true; // still a regular file once open
    int readError = 0;
    qsizetype got = 0;
    struct stat opened {};
};

// `expected`: the size the file was seen with, to size the buffer by; it grows to the limit.
Read readRegular(int dirfd, const char *name, QByteArray &buffer, qint64 expected = MaxFileSize)
{
    // Without blocking, and only what is still a regular file once open: a pipe put in its
    // place since it was looked at would otherwise wait for a writer for ever.
    Read r;
    const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.openError = errno;
        return r;
    }
    if (::fstat(fd, &r.opened) != 0 || !S_ISREG(r.opened.st_mode)) {
        ::close(fd);
        r.regular = false;
        return r;
    }
    // At most one byte past the limit: enough to tell a big file.
    constexpr qsizetype Limit = MaxFileSize + 1;
    buffer.resize(qsizetype(std::clamp<qint64>(expected + 1, 1, Limit)));
    for (;;) {
        if (r.got == buffer.size()) {
            if (buffer.size() == Limit)
                break;
            buffer.resize(std::min(2 * buffer.size(), Limit)); // it grew since it was looked at
        }
        const ssize_t n = ::read(fd, buffer.data() + r.got, size_t(buffer.size() - r.got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.readError = errno;
            break;
        }
        if (n == 0)
            break;
        r.got += n;
    }
    ::close(fd);
    return r;
}

// A folder's first listing reads and parses its files this many at a time on the pool's threads,
// and takes them in, in the folder's order, while the threads read the next batch: reading a
// school's archive is mostly waiting for system calls (on a share, for the server), and two
// batches keep only their own files at a time.
constexpr size_t AheadBatch = 512;
// Fewer files are read in the time the threads take to start.
constexpr size_t AheadMin = 64;

} // namespace

// The threads that read ahead. Four: on a local disk more only wait for each other in the kernel
// (100,000 files: 15 threads took half as much CPU again as 4, for no shorter a wait).
QThreadPool &readers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::min(4, std::max(1, QThread::idealThreadCount())));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

struct FolderScanner::Ahead {
    bool looked = false; // the entry was looked at: statError and st tell what it is
    int statError = 0;
    struct stat st {};
    bool read = false; // and, a regular file, opened and read: bytes tells how, result what it holds
    Read bytes;
    QString shownName;
    ParseResult result;
};

namespace {
// A text made on another thread, copied into this thread's memory: the rows' texts made on the
// pool's threads lived in those threads' arenas, and sorting them afterwards took twice as long.
QString ownCopy(const QString &text)
{
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}
} // namespace

struct FolderScanner::Walk {
    Part *part = nullptr;                  // the folder being listed, its cache brought up to date in place
    quint32 listing = 0;                   // this listing's number, for Cached::seen
    Files *files = nullptr;                // the cache of the folder being listed
    const QByteArray *filesPath = nullptr; // and its path, the cache's key
    std::vector<Part::Held> met;           // the files listed, in the order of the folder
    QList<RejectedFile> problems;          // what the listing itself found wrong
    QStringList directories;               // every folder listed
    bool changed = false;                  // a file read anew, a lock come or gone
    QSet<QPair<quint64, quint64>> visited; // folders by device and inode: links cannot loop us
    QString root;                          // the folder asked for, as shown
    QString label;                         // its name as rows show it
    qsizetype entries = 0;                 // listed so far in this folder asked for
    bool direct = false;                   // the part had no rows: attempts read go straight into its list
    bool inOrder = false;                  // Part::files still as the last listing met them, none gone since
    bool full = false;                     // the bound on entries was reached: list no more
    bool tooDeep = false;                  // a folder past the depth bound was named already
    int depth = 0;                         // of the folder being listed, 0 for the one asked for
    const FileOrigin *origin = nullptr;    // of the last file read
};

namespace {
// Gives a row the lock last asked; an attempt shared with a list handed out is copied only when
// the lock differs.
void keepLock(Attempt &row, FileLock lock)
{
    if (row->lock != lock)
        row.edit().lock = lock;
}
} // namespace

FolderScanner::FolderScanner(QStringList folders, ScanOptions options)
    : m_folders(std::move(folders))
    , m_options(options)
{
    for (QString &f : m_folders)
        f = QDir(f).absolutePath();
    m_parts.resize(size_t(m_folders.size()));
}

FolderContents FolderScanner::scan()
{
    return update(nullptr);
}

FolderContents FolderScanner::poll(const QStringList &relist)
{
    return update(&relist);
}

FolderContents FolderScanner::rescan(const QHash<QString, QSet<QByteArray>> &named)
{
    return update(nullptr, &named);
}

FolderContents FolderScanner::update(const QStringList *relist, const QHash<QString, QSet<QByteArray>> *named)
{
    m_now = m_clock ? m_clock() : steadyMs();
    m_allLocks = !relist && !named; // scan()
    m_changes = AttemptChanges{};
    bool firstListing = false;
    FolderContents contents;
    contents.folders = m_folders;
    contents.folder = m_folders.value(0);
    contents.changed = false;
    const QString parent = commonParent(m_folders);
    Walk walk;
    QStringList errors;
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        const QString &folder = m_folders[i];
        Part &before = m_parts[i];
        const auto holds = [&folder](const QString &d) { return d == folder || d.startsWith(folder + u'/'); };
        const bool first = !before.listed;
        firstListing = firstListing || first;
        bool changed = first;
        if (named && !first) {
            // Only what the notifications named; a subfolder's change lists the folder whole.
            bool whole = false;
            const QSet<QByteArray> *names = nullptr;
            for (auto it = named->cbegin(); it != named->cend(); ++it) {
                if (it.key() == folder)
                    names = &it.value();
                else if (holds(it.key()))
                    whole = true;
            }
            std::optional<bool> reread;
            walk.changed = false;
            if (!whole && names)
                reread = this->reread(i, parent, walk, *names);
            if (whole || (names && !reread))
                changed = list(i, parent, walk, walk.changed);
            else
                changed = reread.value_or(false);
        } else if (first || !relist || std::any_of(relist->begin(), relist->end(), holds)) {
            changed = list(i, parent, walk) || changed;
        } else {
            for (qsizetype p = 0; p < before.pupils.size(); ++p) {
                // Read through a const view: the list is shared with what the last poll gave.
                const Attempt &pupil = std::as_const(before.pupils)[p];
                if (pupil->finished())
                    continue;
                const Part::Held &held = before.pupilFiles[size_t(p)];
                if (!lockDue(*held.file) || !askLock(*held.file, AT_FDCWD, (*held.folder + '/' + *held.name).constData()))
                    continue;
                changed = true;
                toldBefore(pupil);
                keepLock(before.pupils[p], held.file->lock);
                toldAfter(std::as_const(before.pupils)[p]);
            }
        }
        contents.changed = contents.changed || changed;
        // One folder's list is shared, not copied row by row.
        if (contents.pupils.isEmpty())
            contents.pupils = before.pupils;
        else
            contents.pupils += before.pupils;
        contents.rejected += before.rejected;
        contents.directories += before.directories;
        if (!before.error.isEmpty())
            errors << before.error;
    }
    contents.error = errors.join(u'\n');
    if (m_changes && !firstListing) {
        // A file rewritten as it was (its time alone changed back) is no change.
        QList<Attempt> &was = m_changes->before, &now = m_changes->after;
        for (qsizetype a = 0; a < now.size();) {
            const auto same = std::find(was.cbegin(), was.cend(), now[a]);
            if (same == was.cend()) {
                ++a;
                continue;
            }
            was.erase(same);
            now.removeAt(a);
        }
        contents.changes = std::move(m_changes);
    }
    m_changes.reset();
    std::sort(contents.rejected.begin(), contents.rejected.end(), [](const RejectedFile &a, const RejectedFile &b) {
        return std::tie(a.source, a.fileName) < std::tie(b.source, b.fileName);
    });
    return contents;
}

// Brings the part of folder `index` up to date; true when it changed.
bool FolderScanner::list(qsizetype index, const QString &parent, Walk &walk, bool touched)
{
    const QString &folder = m_folders[index];
    Part &part = m_parts[size_t(index)];
    part.listed = true;
    walk.part = &part;
    walk.listing = ++m_listing;
    walk.met.clear();
    walk.met.reserve(part.files.size());
    walk.problems.clear();
    walk.directories.clear();
    walk.changed = false;
    walk.entries = 0;
    walk.full = false;
    walk.tooDeep = false;
    walk.depth = 0;
    // A folder's first listing: its rows are appended in the order the files are met, which is
    // the order tell() gives them, so no attempt waits in the cache for the list to be made.
    walk.direct = part.pupils.isEmpty();
    walk.inOrder = true;
    const QByteArray raw = QFile::encodeName(folder);
    const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        const QString shown = QDir::toNativeSeparators(folder);
        const QString error = e == ENOENT    ? QStringLiteral("папка не найдена: %1").arg(shown)
                              : e == ENOTDIR ? QStringLiteral("это не папка: %1").arg(shown)
                              : e == EACCES  ? QStringLiteral("нет доступа к папке: %1").arg(shown)
                                             : QStringLiteral("папку %1 не прочитать: %2").arg(shown, systemError(e));
        const bool changed = error != part.error || !part.pupils.isEmpty() || !part.rejected.isEmpty()
                             || !part.directories.isEmpty();
        partGone(part);
        part = Part();
        part.listed = true;
        part.error = error;
        return changed;
    }
    walk.root = folder;
    walk.label = parent.isEmpty() || parent == folder ? folder : folder.mid(parent.size() + (parent == u"/" ? 0 : 1));
    if (walk.label.isEmpty())
        walk.label = folder;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        walk.visited.insert({quint64(st.st_dev), quint64(st.st_ino)});
    scanDirectory(walk, fd, raw, folder, QString());

    // What was not met again went away; each file is met at most once, so when as many were met as
    // are kept, none did.
    bool changed = touched || walk.changed || !part.error.isEmpty() || walk.problems != part.problems
                   || walk.directories != part.directories;
    size_t kept = 0;
    for (const auto &d : part.cache)
        kept += d.second.size();
    for (auto d = part.cache.begin(); kept != walk.met.size() && d != part.cache.end();) {
        Files &files = d->second;
        for (auto f = files.begin(); f != files.end();) {
            if (f->second.seen == walk.listing) {
                ++f;
                continue;
            }
            forget(part, f->second);
            f = files.erase(f);
            changed = true;
        }
        d = files.empty() ? part.cache.erase(d) : std::next(d);
    }
    part.error.clear();
    part.files = std::move(walk.met);
    walk.met.clear();
    if (!changed)
        return false;
    part.problems = walk.problems;
    part.directories = walk.directories;
    tell(part);
    return true;
}

// The lists handed out, anew from the files kept, in their order.
void FolderScanner::tell(Part &part)
{
    // Attempts read anew move in; the others come from the list before, moved when nobody else
    // holds it, else shared with it.
    QList<Attempt> before = std::move(part.pupils);
    part.pupils = {};
    const bool own = before.isDetached();
    // Rows that stand in the order of the files already (appended as a first listing met them)
    // are the list: kept where they are rather than moved into a second one as big.
    bool inPlace = own;
    qsizetype count = 0;
    for (auto held = part.files.cbegin(); inPlace && held != part.files.cend(); ++held) {
        const Cached &file = *held->file;
        if (!file.pupil)
            continue;
        inPlace = !(file.result && file.result->pupil) && file.row == count;
        ++count;
    }
    inPlace = inPlace && count == before.size();
    if (inPlace)
        part.pupils = std::move(before);
    else
        part.pupils.reserve(qsizetype(part.files.size()));
    part.pupilFiles.clear();
    part.pupilFiles.reserve(part.files.size());
    part.rejected.clear();
    part.vacated.clear();
    part.rejectedStale = false;
    for (const Part::Held &held : part.files) {
        Cached &file = *held.file;
        if (!file.pupil) {
            part.rejected.append(file.result->rejection);
            continue;
        }
        if (inPlace) {
            // file.row stands already
        } else if (file.result && file.result->pupil) {
            part.pupils.append(std::move(*file.result->pupil));
            file.result.reset();
            file.row = part.pupils.size() - 1;
        } else if (own) {
            part.pupils.append(std::move(before[file.row]));
            file.row = part.pupils.size() - 1;
        } else {
            part.pupils.append(std::as_const(before)[file.row]);
            file.row = part.pupils.size() - 1;
        }
        keepLock(part.pupils[file.row], file.lock); // a lock asked since
        part.pupilFiles.push_back(held);
        if (file.fresh) {
            toldAfter(std::as_const(part.pupils)[file.row]);
            file.fresh = false;
        }
    }
    part.rejected += part.problems;
}

void FolderScanner::tellChanged(Part &part, const std::vector<Part::Held> &met)
{
    // Patched in place, which only a list nobody else holds allows; else made anew.
    if (!part.pupils.isDetached()) {
        tell(part);
        return;
    }
    for (const Part::Held &held : met) {
        Cached &file = *held.file;
        if (!file.pupil) {
            part.rejectedStale = true;
            continue;
        }
        if (file.result && file.result->pupil) {
            qsizetype row = part.pupils.size();
            if (!part.vacated.empty()) {
                row = part.vacated.back();
                part.vacated.pop_back();
                part.pupils[row] = std::move(*file.result->pupil);
                part.pupilFiles[size_t(row)] = held;
            } else {
                part.pupils.append(std::move(*file.result->pupil));
                part.pupilFiles.push_back(held);
            }
            file.result.reset();
            file.row = row;
        }
        if (file.row < 0)
            continue;
        keepLock(part.pupils[file.row], file.lock);
        if (file.fresh) {
            toldAfter(std::as_const(part.pupils)[file.row]);
            file.fresh = false;
        }
    }
    // The rows left empty take the last ones, the highest first, so that the last is never empty.
    std::sort(part.vacated.begin(), part.vacated.end(), std::greater<>());
    for (const qsizetype row : part.vacated) {
        const qsizetype last = part.pupils.size() - 1;
        if (row != last) {
            part.pupils[row] = std::move(part.pupils[last]);
            part.pupilFiles[size_t(row)] = part.pupilFiles.back();
            part.pupilFiles[size_t(row)].file->row = row;
        }
        part.pupils.removeLast();
        part.pupilFiles.pop_back();
    }
    part.vacated.clear();
    if (part.rejectedStale) {
        part.rejected.clear();
        for (const Part::Held &held : part.files)
            if (!held.file->pupil)
                part.rejected.append(held.file->result->rejection);
        part.rejected += part.problems;
        part.rejectedStale = false;
    }
}

void FolderScanner::toldBefore(const Attempt &was)
{
    if (m_changes && m_changes->before.size() < m_options.maxChanges)
        m_changes->before.append(was);
    else
        m_changes.reset();
}

void FolderScanner::toldAfter(const Attempt &now)
{
    if (m_changes && m_changes->after.size() < m_options.maxChanges)
        m_changes->after.append(now);
    else
        m_changes.reset();
}

void FolderScanner::partGone(const Part &part)
{
    if (part.pupils.size() > m_options.maxChanges)
        m_changes.reset();
    for (qsizetype p = 0; m_changes && p < part.pupils.size(); ++p)
        toldBefore(part.pupils[p]);
}

void FolderScanner::forget(Part &part, const Cached &file)
{
    if (!file.pupil) {
        part.rejectedStale = true;
        return;
    }
    if (file.row < 0)
        return;
    part.vacated.push_back(file.row);
    // One that is fresh with a row changed its lock: its row was told gone then.
    if (!file.fresh)
        toldBefore(std::as_const(part.pupils)[file.row]);
}

// Takes the folder's descriptor and closes it.
void FolderScanner::scanDirectory(Walk &walk, int dirfd, const QByteArray &rawPath, const QString &shownPath,
                                  const QString &relative)
{
    if (walk.full) {
        ::close(dirfd);
        return;
    }
    walk.directories << shownPath;
    if (m_listingHook)
        m_listingHook(shownPath);
    DIR *dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return;
    }
    // The names side by side in one buffer: an unchanged entry costs no allocation of its own.
    struct Listed {
        size_t at;
        quint32 size; // a name is 255 bytes at most
        unsigned char type;
    };
    if (m_listed.size() <= size_t(walk.depth))
        m_listed.resize(size_t(walk.depth) + 1);
    std::vector<Listed> entries;
    std::string names;
    entries.reserve(m_listed[size_t(walk.depth)].first);
    names.reserve(m_listed[size_t(walk.depth)].second);
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (walk.entries >= m_options.maxEntries) {
            walk.full = true;
            const QString shown = relative.isEmpty() ? QDir(walk.root).dirName() : relative;
            walk.problems.append(RejectedFile{
                shown, 0, Problem::TooManyEntries,
                QStringLiteral("в папке больше %1 записей вместе с вложенными папками: остальные не прочитаны")
                    .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(m_options.maxEntries)),
                walk.label});
            break;
        }
        ++walk.entries;
        const size_t size = std::strlen(name);
        entries.push_back({names.size(), quint32(size), e->d_type});
        names.append(name, size + 1); // with its NUL, for the calls that take it
    }
    auto &[mostEntries, mostBytes] = m_listed[size_t(walk.depth)];
    mostEntries = std::max(mostEntries, entries.size());
    mostBytes = std::max(mostBytes, names.size());
    Files *outer = walk.files;
    const QByteArray *outerPath = walk.filesPath;
    const auto folderEntry = walk.part->cache.try_emplace(rawPath).first; // stays put while folders are added
    Files &files = folderEntry->second;
    // Only a folder not read before is read ahead: later listings find most files unchanged, and
    // a look at each costs less than handing it to a thread.
    const bool ahead = m_options.readAhead && files.empty() && entries.size() >= AheadMin;
    // Most entries are results files: the first listing sizes the cache once. Not again: the
    // library rehashes on every reserve whose count it rounds differently.
    if (files.empty())
        files.reserve(entries.size());
    if (walk.direct) {
        // Room for this folder's rows at once; grown by half again at least, for many subfolders.
        QList<Attempt> &rows = walk.part->pupils;
        const qsizetype wanted = rows.size() + qsizetype(entries.size());
        if (rows.capacity() < wanted)
            rows.reserve(std::max(wanted, rows.capacity() + rows.capacity() / 2));
    }
    // And for the files met, which become the part's list of files: not doubled past them.
    if (const size_t wanted = walk.met.size() + entries.size(); walk.met.capacity() < wanted)
        walk.met.reserve(std::max(wanted, walk.met.capacity() + walk.met.capacity() / 2));
    const int fd = ::dirfd(dir);
    // Two batches: the threads read the next while this thread takes in the one read.
    std::array<std::vector<Ahead>, 2> batches;
    std::array<std::vector<size_t>, 2> places;
    std::array<QFuture<void>, 2> reading;
    const auto readAhead = [&](size_t from) {
        const size_t slot = (from / AheadBatch) % 2;
        std::vector<Ahead> &batch = batches[slot];
        batch.assign(std::min(AheadBatch, entries.size() - from), Ahead{});
        places[slot].resize(batch.size());
        for (size_t i = 0; i < batch.size(); ++i)
            places[slot][i] = i;
        reading[slot] = QtConcurrent::map(&readers(), places[slot], [&, from, slot](size_t i) {
            Ahead &a = batches[slot][i];
            const Listed &listed = entries[from + i];
            const char *name = names.data() + listed.at;
            const QByteArray raw = QByteArray::fromRawData(name, qsizetype(listed.size));
            if (!isTxt(raw))
                return;
            a.looked = true;
            a.statError = ::fstatat(fd, name, &a.st, 0) == 0 ? 0 : errno;
            if (a.statError || !S_ISREG(a.st.st_mode))
                return;
            a.read = true;
            // One reader and one buffer per thread: neither is shared.
            thread_local ResultsReader reader;
            thread_local QByteArray buffer;
            a.bytes = readRegular(fd, name, buffer, qint64(a.st.st_size));
            if (a.bytes.openError || !a.bytes.regular || a.bytes.readError)
                return;
            a.shownName = decodeFileName(raw);
            a.result = reader.parse(QByteArrayView(buffer.constData(), a.bytes.got), a.shownName);
        });
    };
    for (size_t at = 0; at < entries.size(); ++at) {
        if (ahead && at % AheadBatch == 0) {
            if (at == 0)
                readAhead(0);
            reading[(at / AheadBatch) % 2].waitForFinished();
            if (at + AheadBatch < entries.size())
                readAhead(at + AheadBatch);
        }
        const Listed &listed = entries[at];
        // A subfolder entered on the way takes its own.
        walk.files = &files;
        walk.filesPath = &folderEntry->first;
        // Not copied: the cache copies the name only for a file it keeps anew.
        const QByteArray name = QByteArray::fromRawData(names.data() + listed.at, qsizetype(listed.size));
        readEntry(walk, fd, rawPath, name, shownPath, relative, listed.type,
                  ahead ? &batches[(at / AheadBatch) % 2][at % AheadBatch] : nullptr);
    }
    walk.files = outer;
    walk.filesPath = outerPath;
    ::closedir(dir);
}

// One entry of a folder being listed, and how it is named in rows and problems. The names are
// made only when needed, since a file read before and unchanged since comes from the cache with
// its names.
struct FolderScanner::Entry {
    Walk &walk;
    int dirfd;
    const QByteArray &rawPath;
    const QByteArray &name;
    const QString &shownPath;
    const QString &relative;
    bool txt;
    QString shownName, fileName, source;

    void nameEntry()
    {
        if (fileName.isEmpty()) {
            if (shownName.isEmpty())
                shownName = decodeFileName(name);
            fileName = relative.isEmpty() ? shownName : relative + u'/' + shownName;
            source = relative.isEmpty() ? walk.label : walk.label + u'/' + relative;
        }
    }
    void problem(Problem kind, const QString &reason)
    {
        nameEntry();
        walk.problems.append(RejectedFile{fileName, 0, kind, reason, source});
    }
    // Lists why a file could not be read; true when it was.
    bool readWell(const Read &r)
    {
        if (r.openError) {
            problem(Problem::Unreadable, r.openError == EACCES
                                             ? QStringLiteral("нет прав на чтение файла")
                                             : QStringLiteral("не удаётся открыть: %1").arg(systemError(r.openError)));
            return false;
        }
        if (!r.regular) {
            problem(Problem::NotRegular, QStringLiteral("не обычный файл: %1").arg(kindOf(r.opened.st_mode)));
            return false;
        }
        if (r.readError) {
            problem(Problem::Unreadable, QStringLiteral("ошибка чтения: %1").arg(systemError(r.readError)));
            return false;
        }
        return true;
    }
    // Why the entry could not be looked at, for a file; a folder that cannot is passed over.
    void statFailed(int error)
    {
        if (!txt)
            return;
        struct stat link {};
        if (error == ELOOP)
            problem(Problem::LinkLoop, QStringLiteral("ссылки замкнуты в круг"));
        else if (error == ENOENT && ::fstatat(dirfd, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0
                 && S_ISLNK(link.st_mode))
            problem(Problem::DanglingLink, QStringLiteral("ссылка ведёт на файл, которого нет"));
        else if (error != ENOENT) // gone since the folder was listed: nothing to tell
            problem(Problem::Unreadable, QStringLiteral("не удаётся прочитать: %1").arg(systemError(error)));
    }
};

void FolderScanner::readEntry(Walk &walk, int dirfd, const QByteArray &rawPath, const QByteArray &name,
                              const QString &shownPath, const QString &relative, unsigned char type, Ahead *ahead)
{
    const bool txt = isTxt(name);
    const bool mayBeFolder = m_options.subfolders && !name.startsWith('.')
                             && (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN);
    if (!txt && !mayBeFolder)
        return;
    struct stat st {};
    int statError = 0;
    if (ahead && ahead->looked) {
        ++m_counts.stats;
        st = ahead->st;
        statError = ahead->statError;
    } else if (statAt(dirfd, name.constData(), &st, 0) != 0) {
        statError = errno;
    }
    // Most entries of a poll: no names made for them. A folder read ahead is listed the first
    // time, its cache empty.
    if (!ahead && !statError && txt && S_ISREG(st.st_mode) && known(walk, dirfd, name, st))
        return;
    Entry entry{walk, dirfd, rawPath, name, shownPath, relative, txt, {}, {}, {}};
    if (statError) {
        entry.statFailed(statError);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (mayBeFolder)
            enterFolder(entry, st);
        else if (txt)
            entry.problem(Problem::NotAFile,
                          m_options.subfolders
                              ? QStringLiteral("это скрытая папка, а не файл")
                              : QStringLiteral("это папка, а не файл (её читает «С вложенными папками»)"));
        return;
    }
    if (!txt)
        return;
    if (!S_ISREG(st.st_mode)) {
        entry.problem(Problem::NotRegular, QStringLiteral("не обычный файл: %1").arg(kindOf(st.st_mode)));
        return;
    }
    readFile(entry, st, ahead && ahead->read ? ahead : nullptr);
}

void FolderScanner::enterFolder(Entry &entry, const struct stat &st)
{
    Walk &walk = entry.walk;
    if (walk.visited.contains({quint64(st.st_dev), quint64(st.st_ino)}))
        return;
    walk.visited.insert({quint64(st.st_dev), quint64(st.st_ino)});
    if (walk.depth >= m_options.maxDepth) {
        // The first one is named; a tree that deep has many, and one line says it for all.
        if (!walk.tooDeep)
            entry.problem(Problem::TooDeep, QStringLiteral("папка вложена глубже %1 уровней: не прочитана, как и "
                                                           "другие так глубоко вложенные")
                                                .arg(m_options.maxDepth));
        walk.tooDeep = true;
        return;
    }
    const int fd = ::openat(entry.dirfd, entry.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        entry.problem(Problem::Unreadable, QStringLiteral("папку не прочитать: %1").arg(systemError(errno)));
        return;
    }
    entry.nameEntry();
    ++walk.depth;
    scanDirectory(walk, fd, entry.rawPath + '/' + entry.name, entry.shownPath + u'/' + entry.shownName,
                  entry.fileName);
    --walk.depth;
}

// Reads the file into m_buffer (got bytes) and tells what it was once open; false after a
// problem was listed.
bool FolderScanner::readBytes(Entry &entry, qsizetype &got, struct stat &opened)
{
    ++m_counts.opened;
    const Read r = readRegular(entry.dirfd, entry.name.constData(), m_buffer);
    got = r.got;
    opened = r.opened;
    return entry.readWell(r);
}

void FolderScanner::readFile(Entry &entry, const struct stat &st, Ahead *ahead)
{
    Walk &walk = entry.walk;
    Cached cached;
    cached.inode = quint64(st.st_ino);
    cached.size = qint64(st.st_size);
    cached.modifiedNs = nanoseconds(st.st_mtim);
    cached.changedNs = nanoseconds(st.st_ctim);
    cached.device = quint32(st.st_dev);
    cached.seen = walk.listing;
    const auto hit = walk.files->find(entry.name);
    if (hit != walk.files->end() && hit->second.seen == walk.listing)
        return; // listed twice, and taken already (see known())
    walk.changed = true;
    if (hit != walk.files->end()) {
        forget(*walk.part, hit->second);
        walk.files->erase(hit); // read anew below, or turned away by a problem
        walk.inOrder = false;   // the list before names it still
    }
    qsizetype got = 0;
    struct stat opened {};
    if (ahead) {
        // Read on another thread already, as readBytes reads.
        ++m_counts.opened;
        if (!entry.readWell(ahead->bytes))
            return;
        opened = ahead->bytes.opened;
        entry.shownName = ownCopy(ahead->shownName);
    } else if (!readBytes(entry, got, opened)) {
        return;
    }
    cached.modifiedNs = nanoseconds(opened.st_mtim);
    entry.nameEntry();
    ParseResult parsed;
    if (ahead) {
        parsed = std::move(ahead->result);
        if (parsed.pupil) {
            // The class, time and first name become the texts kept once below.
            PupilResult &p = *parsed.pupil;
            p.surname = ownCopy(p.surname);
        } else {
            parsed.rejection.reason = ownCopy(parsed.rejection.reason);
        }
    } else {
        parsed = m_reader.parse(QByteArrayView(m_buffer.constData(), got), entry.shownName);
    }
    if (m_readHook)
        m_readHook(entry.fileName);
    if (parsed.pupil) {
        PupilResult &pupil = *parsed.pupil;
        pupil.fileName = entry.fileName;
        // One origin for a folder's files: asked again only where the folder changes.
        if (!walk.origin || walk.origin->source != entry.source || walk.origin->folder != walk.root)
            walk.origin = fileOrigin(entry.source, walk.root);
        pupil.origin = walk.origin;
        // Texts that thousands of files share are kept once.
        pupil.schoolClass = shared(pupil.schoolClass);
        pupil.timeText = shared(pupil.timeText);
        pupil.firstName = shared(pupil.firstName);
        pupil.modifiedMs = cached.modifiedNs / 1000000;
        cached.pupil = true;
        cached.fresh = true;
        cached.finished = pupil.finished();
        if (!pupil.finished())
            askLock(cached, entry.dirfd, entry.name.constData());
        pupil.lock = cached.lock;
    } else {
        RejectedFile &r = parsed.rejection;
        r.fileName = entry.fileName;
        r.source = entry.source;
    }
    if (parsed.pupil && walk.direct) {
        cached.row = walk.part->pupils.size();
        walk.part->pupils.append(std::move(*parsed.pupil));
    } else {
        cached.result = std::make_unique<ParseResult>(std::move(parsed));
    }
    // A name of the listing's buffer is copied here, to be the cache's own.
    const auto kept = walk.files->insert_or_assign(QByteArray(entry.name.constData(), entry.name.size()), std::move(cached)).first;
    walk.met.push_back({&kept->second, walk.filesPath, &kept->first});
}

bool FolderScanner::known(Walk &walk, int dirfd, const QByteArray &name, const struct stat &st)
{
    // An unchanged folder lists its entries in the same order each time: the file met at this
    // place the last time is tried before the map, which saves hashing the name and the look-up
    // (most of a poll's own time, all of it waiting for memory).
    Cached *file = nullptr;
    const QByteArray *key = nullptr;
    const std::vector<Part::Held> &before = walk.part->files;
    const size_t at = walk.met.size();
    if (walk.inOrder && at < before.size() && before[at].folder == walk.filesPath && *before[at].name == name) {
        file = before[at].file;
        key = before[at].name;
    } else if (const auto hit = walk.files->find(name); hit != walk.files->end()) {
        file = &hit->second;
        key = &hit->first;
    } else {
        return false;
    }
    Cached &was = *file;
    // Met already in this listing: a folder read while a file in it is renamed or made again can
    // name the file twice. It is one file, taken once.
    if (was.seen == walk.listing)
        return true;
    if (was.device != quint32(st.st_dev) || was.inode != quint64(st.st_ino) || was.size != qint64(st.st_size)
        || was.modifiedNs != nanoseconds(st.st_mtim) || was.changedNs != nanoseconds(st.st_ctim))
        return false;
    // As read before, names and all; only a lock held may have gone.
    was.seen = walk.listing;
    if (lockDue(was) && askLock(was, dirfd, name.constData())) {
        walk.changed = true;
        if (was.row >= 0 && !was.fresh)
            toldBefore(std::as_const(walk.part->pupils)[was.row]);
        was.fresh = true;
    }
    walk.met.push_back({&was, walk.filesPath, key});
    return true;
}

std::optional<bool> FolderScanner::reread(qsizetype index, const QString &parent, Walk &walk,
                                          const QSet<QByteArray> &names)
{
    Part &part = m_parts[size_t(index)];
    walk.changed = false;
    // A folder with problems told (a bound reached, a link to nowhere) is listed whole: they are
    // found by listing, not by name.
    if (!part.error.isEmpty() || !part.problems.isEmpty())
        return std::nullopt;
    const QString &folder = m_folders[index];
    const QByteArray raw = QFile::encodeName(folder);
    const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    walk.part = &part;
    walk.listing = ++m_listing;
    walk.met.clear();
    walk.problems.clear();
    walk.changed = false;
    walk.direct = false; // rows read again fill the places tellChanged gives them
    walk.inOrder = false; // files are named in no order
    walk.depth = 0;
    walk.root = folder;
    walk.label = parent.isEmpty() || parent == folder ? folder : folder.mid(parent.size() + (parent == u"/" ? 0 : 1));
    if (walk.label.isEmpty())
        walk.label = folder;
    const auto folderEntry = part.cache.try_emplace(raw).first;
    walk.files = &folderEntry->second;
    walk.filesPath = &folderEntry->first;
    Files &files = folderEntry->second;
    bool whole = false;
    for (const QByteArray &name : names) {
        struct stat st {};
        if (!isTxt(name)) {
            // A folder come or gone under a scan of subfolders; anything else is not ours.
            if (m_options.subfolders && !name.startsWith('.')
                && ((::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                     && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
                    || part.cache.count(raw + '/' + name))) {
                whole = true;
                break;
            }
            continue;
        }
        // Its row, if it had one, is made again below.
        const auto old = files.find(name);
        if (old != files.end())
            std::erase_if(part.files, [&](const Part::Held &h) { return h.file == &old->second; });
        if (statAt(fd, name.constData(), &st, 0) != 0) {
            struct stat link {};
            if (errno != ENOENT || ::fstatat(fd, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
                whole = true; // a link to nowhere, a loop, an error: problems a listing tells
                break;
            }
            if (old != files.end()) {
                forget(part, old->second);
                files.erase(old);
                walk.changed = true;
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            whole = true;
            break;
        }
        if (known(walk, fd, name, st))
            continue;
        const QString none;
        Entry entry{walk, fd, raw, name, folder, none, true, {}, {}, {}};
        readFile(entry, st);
        if (!walk.problems.isEmpty()) {
            whole = true;
            break;
        }
    }
    ::close(fd);
    part.files.insert(part.files.end(), walk.met.begin(), walk.met.end());
    if (whole || qsizetype(part.files.size()) > m_options.maxEntries) {
        walk.met.clear();
        return std::nullopt;
    }
    if (walk.changed)
        tellChanged(part, walk.met);
    walk.met.clear();
    return walk.changed;
}

QString FolderScanner::shared(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto it = m_texts.constFind(text);
    return it != m_texts.constEnd() ? *it : *m_texts.insert(ownCopy(text)); // it may come from a thread
}

void FolderScanner::setLockClock(std::function<qint64()> clock, qint64 recheckMs)
{
    m_clock = std::move(clock);
    m_lockRecheckMs = recheckMs;
}

int FolderScanner::statAt(int dirfd, const char *name, struct stat *st, int flags)
{
    ++m_counts.stats;
    return ::fstatat(dirfd, name, st, flags);
}

bool FolderScanner::askLock(Cached &file, int dirfd, const char *name)
{
    ++m_counts.opened;
    const FileLock lock = testLock(dirfd, name);
    file.lockDueMs = m_now + m_lockRecheckMs;
    const bool changed = lock != file.lock;
    file.lock = lock; // the next listing compares with what was last told
    if (file.result && file.result->pupil)
        file.result->pupil->lock = lock;
    return changed;
}

bool FolderScanner::lockDue(const Cached &file) const
{
    // Free or unknown stays so until the file changes, since the program locks before its first
    // byte; only a whole scan (the teacher's reload) asks them again.
    return file.pupil && !file.finished && (m_allLocks || (file.lock == FileLock::Held && m_now >= file.lockDueMs));
}

FolderContents loadFolder(const QString &folder)
{
    FolderContents contents = FolderScanner({folder}).scan();
    sortPupils(contents.pupils);
    return contents;
}

std::vector<qsizetype> pupilOrder(qsizetype count, const std::function<OrderFields(qsizetype)> &fields,
                                  const std::function<bool(qsizetype, qsizetype)> &tie,
                                  QString (*classOrder)(const QString &), std::vector<OrderRanks> *ranks)
{
    // Each distinct text is collated once and given its rank among the others, texts that collate
    // alike the same rank: comparing ranks is comparing collation keys, and the sort of a school's
    // archive compares integers where keys would be compared byte by byte, far apart in memory.
    std::vector<OrderFields> all;
    all.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        all.push_back(fields(i));
    struct Ranked {
        quint32 schoolClass = 0, surname = 0, firstName = 0;
        qsizetype index = 0;
    };
    std::vector<Ranked> keys(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        keys[size_t(i)].index = i;
    // The rank of each item's text in `field`, collated on the readers' threads.
    const auto rank = [&](QString OrderFields::*field, quint32 Ranked::*ranked, QString (*order)(const QString &)) {
        const std::vector<quint32> ranks = collationRanks(
            size_t(count), [&](size_t i) -> const QString & { return all[i].*field; }, readers(), order);
        for (size_t i = 0; i < ranks.size(); ++i)
            keys[i].*ranked = ranks[i];
    };
    rank(&OrderFields::schoolClass, &Ranked::schoolClass, classOrder);
    rank(&OrderFields::surname, &Ranked::surname, nullptr);
    rank(&OrderFields::firstName, &Ranked::firstName, nullptr);
    all = {};
    if (ranks) {
        ranks->resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            (*ranks)[i] = {keys[i].schoolClass, keys[i].surname, keys[i].firstName};
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Ranked &a, const Ranked &b) {
        if (a.schoolClass != b.schoolClass)
            return a.schoolClass < b.schoolClass;
        if (a.surname != b.surname)
            return a.surname < b.surname;
        if (a.firstName != b.firstName)
            return a.firstName < b.firstName;
        return tie && tie(a.index, b.index);
    });
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].index;
    return order;
}

namespace {
template <typename T>
void sortAttempts(QList<T> &pupils, QString (*classOrder)(const QString &))
{
    const auto at = [&](qsizetype i) -> const PupilResult & { return std::as_const(pupils)[i]; };
    putInOrder(pupils, pupilOrder(
                           pupils.size(),
                           [&](qsizetype i) {
                               const PupilResult &p = at(i);
                               return OrderFields{p.schoolClass, p.surname, p.firstName};
                           },
                           [&](qsizetype a, qsizetype b) { return at(a).fileName < at(b).fileName; }, classOrder));
}
} // namespace

void sortPupils(QList<PupilResult> &pupils, QString (*classOrder)(const QString &))
{
    sortAttempts(pupils, classOrder);
}

void sortPupils(QList<Attempt> &pupils, QString (*classOrder)(const QString &))
{
    sortAttempts(pupils, classOrder);
}

} // namespace report
