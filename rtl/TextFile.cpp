#include "TextFile.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNotAssigned = 102; // the classic code for "file not assigned"
constexpr int kNotOpen = 103;     // and for "file not open"

struct ErrorText {
    int error;
    const char *text;
};

// Every reason that opening, writing, syncing, linking and renaming a file can give, in the words
// a pupil or teacher understands. The library's own texts are English.
constexpr ErrorText kErrorTexts[] = {
    {EACCES, "отказано в доступе"},
    {EPERM, "отказано в доступе"},
    {EROFS, "файловая система доступна только для чтения"},
    {ENOSPC, "нет места на диске"},
    {EDQUOT, "превышена квота диска"},
    {EFBIG, "файл слишком велик"},
    {ENOENT, "папка не найдена"},
    {ENOTDIR, "часть пути к файлу не является папкой"},
    {EISDIR, "под этим именем уже есть папка"},
    {EEXIST, "файл с таким именем уже есть"},
    {ENOTEMPTY, "под этим именем уже есть непустая папка"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ELOOP, "слишком много символических ссылок в пути к файлу"},
    {EMLINK, "слишком много ссылок на файл"},
    {EXDEV, "файл нельзя перенести на другой диск"},
    {ETXTBSY, "файл занят: он выполняется как программа"},
    {EBUSY, "файл или устройство заняты"},
    {EAGAIN, "файл временно недоступен, попробуйте ещё раз"},
    {ENOLCK, "файл не удалось заблокировать"},
    {ENXIO, "устройство или адрес не существуют"},
    {ENODEV, "устройство не поддерживает эту операцию"},
    {EOPNOTSUPP, "файловая система не поддерживает эту операцию"},
    {EINVAL, "недопустимая операция с файлом"},
    {EOVERFLOW, "файл слишком велик для этой операции"},
    {EIO, "ошибка устройства"},
    {ESTALE, "сетевой файл устарел: папку переместили или удалили на сервере"},
    {ENOTCONN, "нет связи с сетевым диском"},
    {ETIMEDOUT, "сетевой диск не отвечает"},
    {EHOSTDOWN, "сервер сетевого диска недоступен"},
    {ECONNRESET, "связь с сетевым диском прервана"},
    {EPIPE, "канал, в который шла запись, закрыт"},
    {EDESTADDRREQ, "не задан адрес получателя"},
    {ESPIPE, "в этот файл нельзя писать с произвольного места"},
    {EBADF, "файл не открыт для записи"},
    {EFAULT, "неверный адрес данных"},
    {EINTR, "операция прервана сигналом"},
    {ENOMEM, "не хватает памяти"},
    {ENOBUFS, "не хватает памяти"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {ECANCELED, "операция отменена"},
    {kNotAssigned, "файлу не назначено имя"},
    {kNotOpen, "файл не открыт"},
};

std::string DirectoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Beside(const std::string &path, const std::string &name)
{
    return path.find('/') == std::string::npos ? name : DirectoryOf(path) + "/" + name;
}

// The working folder's path, when relative names are looked up from it (UseWorkingFolderPath).
std::string workingFolderPath;

std::string PathOf(const AnsiString &name)
{
    const std::string path = QFile::encodeName(QString::fromStdU16String(name.ToUtf16())).toStdString();
    if (path.empty() || path[0] == '/' || workingFolderPath.empty())
        return path;
    return workingFolderPath + (workingFolderPath.back() == '/' ? "" : "/") + path;
}

bool WriteAll(int fd, const char *data, size_t size, int &error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

constexpr size_t kSuffixLength = 6;

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kSuffixLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix;
    for (unsigned char b : bytes)
        suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

// The name under which an unnamed file can be linked into the folder: its /proc entry.
std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

TFileIdentity IdentityOf(const struct stat &st)
{
    TFileIdentity id;
    id.Exists = true;
    id.EmptyRegularFile = S_ISREG(st.st_mode) && st.st_size == 0;
    id.Device = static_cast<std::uint64_t>(st.st_dev);
    id.Inode = static_cast<std::uint64_t>(st.st_ino);
    id.Size = static_cast<std::int64_t>(st.st_size);
    id.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// File systems without hard links say so in these ways (vfat and exFAT EPERM, FUSE ENOSYS).
bool LacksLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// A rename that may not replace the file under the name: a sticky folder and another user's file
// (EPERM, EACCES), a server that renames only onto free names (EEXIST) or not over an open file
// (EBUSY). The file itself may still be written.
bool RenameOverRefused(int error)
{
    return error == EPERM || error == EACCES || error == EEXIST || error == EBUSY;
}

// And these mean that the file system keeps no locks: then we work as without them.
bool LacksLocks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// The write lock lies on one byte far past any text: servers that enforce byte-range locks (SMB
// with strict locking) would otherwise refuse the teacher's report every read of a working
// pupil's file. Whoever asks about the whole file still sees it. An open-file-description lock,
// so that another descriptor of the same file closed in this process does not drop it; a
// process-wide one where the system refuses those. Returns 0 or the errno (EAGAIN or EACCES:
// another holds a lock).
constexpr off_t kLockOffset = off_t(1) << 30;

int SetWriteLock(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockOffset;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockOffset;
    lock.l_len = 1;
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

// Whether a process holds a lock on the file; false also where nothing can be known.
bool LockedByAnyone(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        if (errno != EINVAL)
            return true; // cannot tell: as good as held
        lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &lock) != 0)
            return true;
    }
    return lock.l_type != F_UNLCK;
}

// Inode numbers tell nothing on some network file systems (sshfs numbers names, not files): an
// empty file taken over or claimed is known by staying empty until its taker's text is in it.
bool StillEmptyFile(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Removes a file this process has just closed. A share may refuse the delete with EBUSY for a
// moment after the close: FUSE passes a close on to its file system after close() returned, and
// smbnetfs under load tells the server later still. So the delete is tried again, for a bounded
// while. `onlyIfEmpty`: a name we claimed is removed only while it still holds our empty file.
// True once the name is gone (or, with `onlyIfEmpty`, holds another's text).
bool RemoveClosedFile(const std::string &path, bool onlyIfEmpty = false, bool wait = true)
{
    constexpr int kTries = 300;
    for (int attempt = 0;; ++attempt) {
        if (onlyIfEmpty && !StillEmptyFile(path))
            return true;
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        if (errno != EBUSY || !wait || attempt == kTries)
            return false;
        const struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// A file that is written in place is opened for reading too: smbnetfs cannot empty a file open
// for writing only (EIO). Writing only is what remains for a prepared file we may not read.
int OpenToWrite(const std::string &path, int flags, mode_t mode = 0)
{
    const int fd = ::open(path.c_str(), O_RDWR | flags, mode);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(path.c_str(), O_WRONLY | flags, mode);
}

bool SameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file too big for the process's limit must fail its write with EFBIG, as a full disk fails
// with ENOSPC, and not end the program with a signal.
void KeepFileSizeLimitFromKilling()
{
    static const bool once = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)once;
}

// A writer killed between naming its file and renaming it leaves ".name.XXXXXX" behind, with a
// newer text that nobody will read. Such a file is removed once it is clearly abandoned: it has
// text (a live writer locks its file before the first byte), nobody holds a lock on it, and it
// was last written a while ago (where locks do not reach other computers). Where the file
// system keeps no locks, nothing can be told and nothing is removed.
void RemoveAbandonedTemporaries(const std::string &path)
{
    constexpr time_t kAbandonedAfterSeconds = 120;
    const std::string prefix = "." + BaseOf(path) + ".";
    DIR *dir = ::opendir(DirectoryOf(path).c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const struct dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string leftover = Beside(path, name);
        // Looked at by its name first: a live writer's fresh file is not even opened, as a share
        // refuses that writer its rename while another has the file open.
        struct stat seen {};
        if (::lstat(leftover.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_size == 0 ||
            seen.st_mtime + kAbandonedAfterSeconds >= now)
            continue;
        const int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat named {};
        const bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                               st.st_mtime + kAbandonedAfterSeconds < now && !LockedByAnyone(fd) &&
                               ::lstat(leftover.c_str(), &named) == 0 && SameInode(st, named);
        // Closed first: SMB servers refuse to delete an open file.
        ::close(fd);
        if (abandoned)
            RemoveClosedFile(leftover);
    }
    ::closedir(dir);
}

} // namespace

AnsiString SystemErrorText(int error)
{
    for (const ErrorText &e : kErrorTexts) {
        if (e.error == error)
            return e.text;
    }
    return "неизвестная ошибка системы (код " + IntToStr(error) + ")";
}

TextFile::~TextFile()
{
    Discard();
    if (heldFd_ >= 0)
        ::close(heldFd_);
    RemoveStrays(true);
}

// Our hidden files whose delete the share still refused: tried again at every opening and at the
// end, so that none stays where we could remove it.
void TextFile::RemoveStrays(bool wait)
{
    std::vector<std::string> left;
    for (const std::string &path : strays_) {
        if (!RemoveClosedFile(path, false, wait))
            left.push_back(path);
    }
    strays_ = std::move(left);
}

void TextFile::RemoveTemporary()
{
    if (!RemoveClosedFile(tempPath_))
        strays_.push_back(tempPath_);
    tempPath_.clear();
}

void TextFile::Discard()
{
    if (fd_ >= 0 && fd_ != existingFd_)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        RemoveTemporary();
    if (claimFd_ >= 0) {
        // The name we created is removed again while it still holds our empty file; closed
        // first, as SMB servers refuse to delete an open file.
        ::close(claimFd_);
        claimFd_ = -1;
        RemoveClosedFile(path_, true);
    }
    if (existingFd_ >= 0) {
        ::close(existingFd_);
        existingFd_ = -1;
    }
    content_.clear();
    holder_ = Holder::None;
    exclusive_ = false;
    // A process-wide lock goes with any descriptor of the file that the process closes, the
    // file under the name among them: take it again.
    if (keepLocked_ && heldFd_ >= 0)
        SetWriteLock(heldFd_);
    else
        HoldAgain();
}

// The held file was closed for a rename that then failed: it is opened and locked again while
// it still holds what was written there, so that others go on seeing the writer at work.
void TextFile::HoldAgain()
{
    if (!keepLocked_ || heldFd_ >= 0 || writtenPath_.empty() || !StillHoldsWhatItWrote(*this))
        return;
    heldFd_ = ::open(writtenPath_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (heldFd_ >= 0)
        SetWriteLock(heldFd_);
}

void TextFile::Fail(int error)
{
    Discard();
    // The name on a line of its own: a box would otherwise break it at its hyphens.
    const AnsiString lineBreak = AnsiString::FromBytes("\r\n");
    throw EInOutError("Ошибка ввода-вывода " + IntToStr(error) + " при записи файла" + lineBreak + "«" + name_ + "»:" +
                          lineBreak + SystemErrorText(error) + ".",
                      error);
}

void UseWorkingFolderPath(bool use)
{
    workingFolderPath.clear();
    if (!use)
        return;
    char buffer[PATH_MAX];
    // A folder already removed has no path to come back to: then the process's folder it stays.
    if (::getcwd(buffer, sizeof buffer))
        workingFolderPath = buffer;
}

void AssignFile(TextFile &file, const AnsiString &name)
{
    file.Discard();
    file.name_ = name;
    file.path_ = PathOf(name);
    file.dir_ = DirectoryOf(file.path_);
}

void Rewrite(TextFile &file)
{
    file.Open(false);
}

void RewriteNew(TextFile &file)
{
    file.Open(true);
}

void TextFile::Open(bool onlyNewOrEmpty)
{
    Discard();
    RemoveStrays(false);
    if (path_.empty())
        Fail(kNotAssigned);
    KeepFileSizeLimitFromKilling();
    RemoveAbandonedTemporaries(path_);

    struct stat st {};
    const bool exists = ::lstat(path_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        Fail(errno);

    // An existing file must be writable for us, as it would have to be if we overwrote it in place;
    // a symbolic link is not followed: the link itself is replaced.
    const bool replacesFile = exists && S_ISREG(st.st_mode);
    if (exists && S_ISDIR(st.st_mode))
        Fail(EISDIR);
    if (onlyNewOrEmpty && exists && !(S_ISREG(st.st_mode) && st.st_size == 0))
        Fail(EEXIST);
    if (exists && !S_ISLNK(st.st_mode)) {
        existingFd_ = OpenToWrite(path_, O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (existingFd_ < 0) {
            // An empty file that someone prepared and that we may not write is theirs, not free.
            if (onlyNewOrEmpty && (errno == EACCES || errno == EPERM))
                Fail(EEXIST);
            Fail(errno);
        }
    }
    if (onlyNewOrEmpty && exists) {
        // Another writer may be taking over the same empty file: the lock lets one through, and
        // the one after it finds the name holding a file with text. A lock held for long on a
        // file that stays empty is another program's hold on it: the file is not free.
        constexpr int kTries = 200;
        for (int attempt = 0;; ++attempt) {
            const int lockError = SetWriteLock(existingFd_);
            if (lockError == 0 || LacksLocks(lockError))
                break;
            if (lockError != EAGAIN && lockError != EACCES)
                Fail(lockError);
            if (attempt == kTries || !StillEmptyFile(path_))
                Fail(EEXIST);
            const struct timespec pause = {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        // Whoever had it first has put text there by now.
        if (!StillEmptyFile(path_))
            Fail(EEXIST);
        // The empty file taken over is written in place, under the lock: replacing it by rename
        // would unlock it for the rename, and a rival could take it over meanwhile.
        holder_ = Holder::InPlace;
        fd_ = existingFd_;
        return;
    }
    exclusive_ = onlyNewOrEmpty && !exists;

    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = replacesFile ? (st.st_mode & 0777) : (0666 & ~mask);

    int fd = ::access("/proc/self/fd", X_OK) == 0 ? ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        holder_ = Holder::Unnamed;
    } else {
        std::string pattern = Beside(path_, "." + BaseOf(path_) + "." + std::string(kSuffixLength, 'X'));
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            holder_ = Holder::Temporary;
            tempPath_ = pattern;
        } else {
            const int error = errno;
            // A folder closed to new files, holding a file we may write: write that file itself.
            if (!((error == EACCES || error == EPERM) && replacesFile))
                Fail(error);
            holder_ = Holder::InPlace;
            fd_ = existingFd_;
            return;
        }
    }
    fd_ = fd;
    // Locked before its first byte, so that nobody takes it for a writer's leftover.
    SetWriteLock(fd_);
    // The bits and the group are a courtesy: FUSE vfat cannot set them, a process outside the
    // group may not give it, and neither is a reason to lose the text.
    (void)::fchmod(fd_, mode_);
    if (replacesFile && st.st_gid != ::getegid() && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
}

void WriteBytes(TextFile &file, const std::string &bytes)
{
    if (file.fd_ < 0)
        file.Fail(kNotOpen);
    file.content_ += bytes;
    if (file.holder_ == TextFile::Holder::InPlace)
        return;
    int error = 0;
    if (!WriteAll(file.fd_, bytes.data(), bytes.size(), error))
        file.Fail(error);
}

void Write(TextFile &file, const AnsiString &text)
{
    WriteBytes(file, text.Bytes());
}

void Write(TextFile &file, const char *text)
{
    WriteBytes(file, AnsiString(text).Bytes());
}

void Write(TextFile &file, char c)
{
    WriteBytes(file, std::string(1, c));
}

void Write(TextFile &file, const AnsiString &text, int width)
{
    const int pad = width - text.Length();
    WriteBytes(file, (pad > 0 ? std::string(static_cast<size_t>(pad), ' ') : std::string()) + text.Bytes());
}

void Write(TextFile &file, char c, int width)
{
    Write(file, AnsiString::FromBytes(std::string_view(&c, 1)), width);
}

void Write(TextFile &file, std::int64_t value, int width)
{
    Write(file, IntToStr(value), width);
}

void Write(TextFile &file, std::int32_t value, int width)
{
    Write(file, static_cast<std::int64_t>(value), width);
}

void WriteLn(TextFile &file)
{
    WriteBytes(file, "\r\n");
}

// The whole text into the file under the name: emptied, written and synced.
void TextFile::WriteInPlace(int fd)
{
    int error = 0;
    if (::ftruncate(fd, 0) != 0)
        Fail(errno);
    if (!WriteAll(fd, content_.data(), content_.size(), error))
        Fail(error);
    if (::fsync(fd) != 0)
        Fail(errno);
}

// An unnamed file on a file system that cannot link it: its text goes into a hidden file instead.
void TextFile::GiveName()
{
    std::string pattern = Beside(path_, "." + BaseOf(path_) + "." + std::string(kSuffixLength, 'X'));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(errno);
    ::close(fd_);
    fd_ = fd;
    tempPath_ = pattern;
    holder_ = Holder::Temporary;
    SetWriteLock(fd_);
    (void)::fchmod(fd_, mode_);
    int error = 0;
    if (!WriteAll(fd_, content_.data(), content_.size(), error))
        Fail(error);
    if (::fsync(fd_) != 0)
        Fail(errno);
}

// The free name is claimed by creating it, which works on every file system, and the text is
// written into the claimed file itself, under its lock. Replacing it by rename would need it
// closed (servers refuse to rename an open file), and an empty file left unlocked for that
// moment could be taken over by a rival as one prepared for them.
void TextFile::NameByClaim()
{
    claimFd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claimFd_ < 0)
        Fail(errno);
    const int lockError = SetWriteLock(claimFd_);
    if ((lockError != 0 && !LacksLocks(lockError)) || !StillEmptyFile(path_)) {
        // Another writer is taking the empty file over, or has: the name is theirs.
        ::close(claimFd_);
        claimFd_ = -1;
        Fail(EEXIST);
    }
    (void)::fchmod(claimFd_, mode_);
    int error = 0;
    if (!WriteAll(claimFd_, content_.data(), content_.size(), error) || (::fsync(claimFd_) != 0 && (error = errno))) {
        // Emptied again, so that the failure removes the name we claimed.
        if (::ftruncate(claimFd_, 0) != 0) {
        }
        Fail(error);
    }
    // Closed first: SMB servers refuse to delete an open file too.
    ::close(fd_);
    fd_ = claimFd_;
    claimFd_ = -1;
    holder_ = Holder::InPlace;
    RemoveTemporary();
}

// Renames the hidden file over the name. Every descriptor of both files is closed first: SMB
// servers refuse to rename an open file, and smbnetfs deletes an open target before it fails.
// The file under the name is then opened again, for the lock. Where the rename may not replace
// the file, or the name stands without a file after a failed rename, the text is written in
// place from the bytes held here.
void TextFile::RenameIntoName()
{
    const bool writable = existingFd_ >= 0;
    ::close(fd_);
    fd_ = -1;
    if (existingFd_ >= 0) {
        ::close(existingFd_);
        existingFd_ = -1;
    }
    if (heldFd_ >= 0 && writtenPath_ == path_) {
        ::close(heldFd_);
        heldFd_ = -1;
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) == 0) {
        tempPath_.clear();
        // Without it the text is still under the name: CloseFile then goes by the name.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        return;
    }
    const int error = errno;
    struct stat st {};
    const bool vanished = ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
    // A sticky folder keeps another user's file from being replaced, though it may be written.
    if (!vanished && !(RenameOverRefused(error) && writable))
        Fail(error);
    fd_ = vanished ? -1 : OpenToWrite(path_, O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // The kernel may still show a name that the failed rename deleted: gone all the same.
    const bool gone = vanished || (fd_ < 0 && errno == ENOENT);
    if (gone)
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd_ < 0)
        Fail(errno);
    SetWriteLock(fd_);
    if (gone)
        (void)::fchmod(fd_, mode_);
    WriteInPlace(fd_);
    RemoveTemporary();
    holder_ = Holder::InPlace;
}

// Puts the written file under its name: the data is on the disk by now.
void TextFile::Name()
{
    switch (holder_) {
    case Holder::Unnamed: {
        const std::string proc = ProcPath(fd_);
        if (exclusive_) {
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return;
            if (!LacksLinks(errno))
                Fail(errno);
            GiveName();
        } else {
            // A link cannot replace a name, so the file gets a hidden name of its own first, for the
            // moment that the rename takes.
            for (int attempt = 0;; ++attempt) {
                const std::string temp = Beside(path_, "." + BaseOf(path_) + "." + RandomSuffix());
                if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    tempPath_ = temp;
                    holder_ = Holder::Temporary;
                    break;
                }
                if (LacksLinks(errno)) {
                    GiveName();
                    break;
                }
                if (errno != EEXIST || attempt == 100)
                    Fail(errno);
            }
        }
        [[fallthrough]];
    }
    case Holder::Temporary:
        if (exclusive_) {
            // A hard link claims the name and names the file in one step, where there are links.
            if (::link(tempPath_.c_str(), path_.c_str()) == 0) {
                // Still open here: a share that refuses that gets it again at the next opening.
                if (::unlink(tempPath_.c_str()) != 0 && errno != ENOENT)
                    strays_.push_back(tempPath_);
                tempPath_.clear();
                return;
            }
            if (!LacksLinks(errno))
                Fail(errno);
            NameByClaim();
            return;
        }
        RenameIntoName();
        return;
    case Holder::InPlace:
    case Holder::None:
        return;
    }
}

void CloseFile(TextFile &file)
{
    if (file.fd_ < 0)
        file.Fail(kNotOpen);
    if (file.holder_ == TextFile::Holder::InPlace) {
        file.WriteInPlace(file.fd_);
    } else if (::fsync(file.fd_) != 0) {
        // The data must be on the disk before the name points at it, or a power cut could leave an empty file.
        file.Fail(errno);
    }
    file.Name();
    struct stat st {};
    if (file.fd_ >= 0 ? ::fstat(file.fd_, &st) != 0 : ::lstat(file.path_.c_str(), &st) != 0)
        file.Fail(errno);
    const int fd = file.fd_;
    file.fd_ = -1;
    if (file.existingFd_ == fd)
        file.existingFd_ = -1;
    const bool renamed = file.holder_ != TextFile::Holder::InPlace;
    if (file.keepLocked_) {
        // The old file first: a process-wide lock would go with any descriptor of it closed later.
        if (file.heldFd_ >= 0)
            ::close(file.heldFd_);
        file.heldFd_ = fd;
        if (fd >= 0)
            SetWriteLock(fd);
    } else if (fd >= 0 && ::close(fd) != 0) {
        file.Fail(errno);
    }
    file.written_ = IdentityOf(st);
    file.writtenPath_ = file.path_;
    file.writtenContent_ = std::move(file.content_);
    file.Discard();
    if (renamed) {
        const int dirFd = ::open(file.dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
}

void KeepLocked(TextFile &file)
{
    file.keepLocked_ = true;
}

bool StillHoldsWhatItWrote(const TextFile &file)
{
    if (!file.written_.Exists || file.writtenPath_.empty())
        return false;
    struct stat st {};
    // The quick look: another size, or no regular file, cannot be what we wrote.
    if (::lstat(file.writtenPath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) != file.writtenContent_.size())
        return false;
    const int fd = ::open(file.writtenPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A prepared file we may write but not read: its numbers are all there is to go by.
        return errno == EACCES && IdentityOf(st).SameFileAs(file.written_);
    }
    std::string bytes(file.writtenContent_.size() + 1, '\0');
    size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A process-wide lock on the file went with that descriptor.
    if (file.keepLocked_ && file.heldFd_ >= 0)
        SetWriteLock(file.heldFd_);
    bytes.resize(got);
    return !failed && bytes == file.writtenContent_;
}

TFileIdentity FileIdentity(const AnsiString &name)
{
    const std::string path = PathOf(name);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return {};
    return IdentityOf(st);
}

TFileIdentity FileIdentity(const TextFile &file)
{
    return file.written_;
}
