#include "reading/folder.h"

#include "reading/lock.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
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
    // Called for every entry of every poll: compared in place, without a lowered copy.
    const QByteArrayView extension(facts::results::Extension.data(), qsizetype(facts::results::Extension.size()));
    return name.size() > extension.size()
           && QByteArrayView(name).last(extension.size()).compare(extension, Qt::CaseInsensitive) == 0;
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
    bool full = false;                     // the bound on entries was reached: list no more
    bool tooDeep = false;                  // a folder past the depth bound was named already
    int depth = 0;                         // of the folder being listed, 0 for the one asked for
};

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
                const PupilResult &pupil = std::as_const(before.pupils)[p];
                if (pupil.finished())
                    continue;
                const Part::Held &held = before.pupilFiles[size_t(p)];
                if (!lockDue(*held.file) || !askLock(*held.file, AT_FDCWD, (*held.folder + '/' + *held.name).constData()))
                    continue;
                changed = true;
                before.pupils[p].lock = held.file->lock;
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
    // holds it, else copied (the window keeps the last list to tell what changed).
    QList<PupilResult> before = std::move(part.pupils);
    part.pupils = {};
    const bool own = before.isDetached();
    part.pupils.reserve(qsizetype(part.files.size()));
    part.pupilFiles.clear();
    part.pupilFiles.reserve(part.files.size());
    part.rejected.clear();
    for (const Part::Held &held : part.files) {
        Cached &file = *held.file;
        if (!file.pupil) {
            part.rejected.append(file.result.rejection);
            continue;
        }
        if (file.result.pupil) {
            part.pupils.append(std::move(*file.result.pupil));
            file.result.pupil.reset();
        } else if (own) {
            part.pupils.append(std::move(before[file.row]));
        } else {
            part.pupils.append(std::as_const(before)[file.row]);
        }
        file.row = part.pupils.size() - 1;
        part.pupils.last().lock = file.lock; // a lock asked since
        part.pupilFiles.push_back(held);
    }
    part.rejected += part.problems;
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
    DIR *dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return;
    }
    // The names side by side in one buffer: an unchanged entry costs no allocation of its own.
    struct Listed {
        size_t at, size;
        unsigned char type;
    };
    std::vector<Listed> entries;
    std::string names;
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
        entries.push_back({names.size(), size, e->d_type});
        names.append(name, size + 1); // with its NUL, for the calls that take it
    }
    Files *outer = walk.files;
    const QByteArray *outerPath = walk.filesPath;
    const auto folderEntry = walk.part->cache.try_emplace(rawPath).first; // stays put while folders are added
    Files &files = folderEntry->second;
    // Most entries are results files: the first listing sizes the cache once. Not again: the
    // library rehashes on every reserve whose count it rounds differently.
    if (files.empty())
        files.reserve(entries.size());
    for (const Listed &listed : entries) {
        // A subfolder entered on the way takes its own.
        walk.files = &files;
        walk.filesPath = &folderEntry->first;
        // Not copied: the cache copies the name only for a file it keeps anew.
        const QByteArray name = QByteArray::fromRawData(names.data() + listed.at, qsizetype(listed.size));
        readEntry(walk, ::dirfd(dir), rawPath, name, shownPath, relative, listed.type);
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
        if (shownName.isEmpty()) {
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
                              const QString &shownPath, const QString &relative, unsigned char type)
{
    const bool txt = isTxt(name);
    const bool mayBeFolder = m_options.subfolders && !name.startsWith('.')
                             && (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN);
    if (!txt && !mayBeFolder)
        return;
    Entry entry{walk, dirfd, rawPath, name, shownPath, relative, txt, {}, {}, {}};

    struct stat st {};
    if (statAt(dirfd, name.constData(), &st, 0) != 0) {
        entry.statFailed(errno);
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
    readFile(entry, st);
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
    // Without blocking, and only what is still a regular file once open: a pipe put in its
    // place since the look above would otherwise wait for a writer for ever.
    ++m_counts.opened;
    const int fd = ::openat(entry.dirfd, entry.name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        entry.problem(Problem::Unreadable, e == EACCES ? QStringLiteral("нет прав на чтение файла")
                                                       : QStringLiteral("не удаётся открыть: %1").arg(systemError(e)));
        return false;
    }
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        entry.problem(Problem::NotRegular, QStringLiteral("не обычный файл: %1").arg(kindOf(opened.st_mode)));
        return false;
    }
    // At most one byte past the limit: enough to tell a big file.
    m_buffer.resize(MaxFileSize + 1);
    got = 0;
    int readError = 0;
    while (got < m_buffer.size()) {
        const ssize_t n = ::read(fd, m_buffer.data() + got, size_t(m_buffer.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readError = errno;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (readError) {
        entry.problem(Problem::Unreadable, QStringLiteral("ошибка чтения: %1").arg(systemError(readError)));
        return false;
    }
    return true;
}

void FolderScanner::readFile(Entry &entry, const struct stat &st)
{
    Walk &walk = entry.walk;
    Cached cached{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim),
                  nanoseconds(st.st_ctim), {}, walk.listing};
    const auto hit = walk.files->find(entry.name);
    if (hit != walk.files->end() && hit->second.device == cached.device && hit->second.inode == cached.inode
        && hit->second.size == cached.size && hit->second.modifiedNs == cached.modifiedNs
        && hit->second.changedNs == cached.changedNs) {
        // As read before, names and all; only a lock held may have gone.
        Cached &known = hit->second;
        known.seen = walk.listing;
        if (lockDue(known))
            walk.changed = askLock(known, entry.dirfd, entry.name.constData()) || walk.changed;
        walk.met.push_back({&known, walk.filesPath, &hit->first});
        return;
    }
    walk.changed = true;
    if (hit != walk.files->end())
        walk.files->erase(hit); // read anew below, or turned away by a problem
    qsizetype got = 0;
    struct stat opened {};
    if (!readBytes(entry, got, opened))
        return;
    cached.modifiedNs = nanoseconds(opened.st_mtim);
    entry.nameEntry();
    cached.result = m_reader.parse(QByteArrayView(m_buffer.constData(), got), entry.shownName);
    if (cached.result.pupil) {
        PupilResult &pupil = *cached.result.pupil;
        pupil.fileName = entry.fileName;
        pupil.source = entry.source;
        pupil.folder = entry.walk.root;
        // Texts that thousands of files share are kept once.
        pupil.schoolClass = shared(pupil.schoolClass);
        pupil.timeText = shared(pupil.timeText);
        pupil.firstName = shared(pupil.firstName);
        pupil.modifiedMs = cached.modifiedNs / 1000000;
        cached.pupil = true;
        cached.finished = pupil.finished();
        if (!pupil.finished())
            askLock(cached, entry.dirfd, entry.name.constData());
    } else {
        RejectedFile &r = cached.result.rejection;
        r.fileName = entry.fileName;
        r.source = entry.source;
    }
    // A name of the listing's buffer is copied here, to be the cache's own.
    const auto kept = walk.files->insert_or_assign(QByteArray(entry.name.constData(), entry.name.size()), std::move(cached)).first;
    walk.met.push_back({&kept->second, walk.filesPath, &kept->first});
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
                files.erase(old);
                walk.changed = true;
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            whole = true;
            break;
        }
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
    walk.met.clear();
    if (whole || qsizetype(part.files.size()) > m_options.maxEntries)
        return std::nullopt;
    if (walk.changed)
        tell(part);
    return walk.changed;
}

QString FolderScanner::shared(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto it = m_texts.constFind(text);
    return it != m_texts.constEnd() ? *it : *m_texts.insert(text);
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
    if (file.result.pupil)
        file.result.pupil->lock = lock;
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
                                  QString (*classOrder)(const QString &))
{
    // One collation key per field, made once: comparing keys is a byte compare, where comparing
    // strings would collate anew every time.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    struct Keyed {
        QCollatorSortKey schoolClass, surname, firstName;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(size_t(count));
    // A class is typed by dozens of pupils, a first name by several: each is collated once.
    QHash<QString, QCollatorSortKey> classes, firstNames;
    auto keyOf = [&](QHash<QString, QCollatorSortKey> &known, const QString &text, bool isClass) {
        auto it = known.constFind(text);
        if (it == known.constEnd())
            it = known.insert(text, collator.sortKey(isClass && classOrder ? classOrder(text) : text));
        return *it;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const OrderFields f = fields(i);
        keys.push_back({keyOf(classes, f.schoolClass, true), collator.sortKey(f.surname),
                        keyOf(firstNames, f.firstName, false), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Keyed &a, const Keyed &b) {
        if (int c = a.schoolClass.compare(b.schoolClass))
            return c < 0;
        if (int c = a.surname.compare(b.surname))
            return c < 0;
        if (int c = a.firstName.compare(b.firstName))
            return c < 0;
        return tie && tie(a.index, b.index);
    });
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].index;
    return order;
}

void sortPupils(QList<PupilResult> &pupils, QString (*classOrder)(const QString &))
{
    putInOrder(pupils, pupilOrder(
                           pupils.size(),
                           [&](qsizetype i) {
                               const PupilResult &p = pupils[i];
                               return OrderFields{p.schoolClass, p.surname, p.firstName};
                           },
                           [&](qsizetype a, qsizetype b) { return pupils[a].fileName < pupils[b].fileName; },
                           classOrder));
}

} // namespace report
