#include "TextFile.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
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

int LockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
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
}

void TextFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    pending_.clear();
    holder_ = Holder::None;
    exclusive_ = false;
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

void AssignFile(TextFile &file, const AnsiString &name)
{
    file.Discard();
    file.name_ = name;
    file.path_ = QFile::encodeName(QString::fromStdU16String(name.ToUtf16())).toStdString();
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
    if (path_.empty())
        Fail(kNotAssigned);

    struct stat st {};
    const bool exists = ::lstat(path_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        Fail(errno);

    // An existing file must be writable for us, as it would have to be if we overwrote it in place;
    // a symbolic link is not followed: the link itself is replaced.
    int existingFd = -1;
    const bool replacesFile = exists && S_ISREG(st.st_mode);
    if (exists && S_ISDIR(st.st_mode))
        Fail(EISDIR);
    if (onlyNewOrEmpty && exists && !(S_ISREG(st.st_mode) && st.st_size == 0))
        Fail(EEXIST);
    if (exists && !S_ISLNK(st.st_mode)) {
        existingFd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (existingFd < 0)
            Fail(errno);
        lockFd_ = existingFd;
    }
    if (onlyNewOrEmpty && exists) {
        // Another writer may be taking over the same empty file: the lock lets one through, and
        // the one after it finds the name holding a file with text.
        const int lockError = LockExclusively(lockFd_);
        if (lockError != 0 && lockError != ENOLCK && lockError != EOPNOTSUPP && lockError != EINVAL)
            Fail(lockError);
        struct stat locked {}, now {};
        if (::fstat(lockFd_, &locked) != 0 || ::lstat(path_.c_str(), &now) != 0 || locked.st_ino != now.st_ino ||
            locked.st_dev != now.st_dev || now.st_size != 0)
            Fail(EEXIST);
    }
    exclusive_ = onlyNewOrEmpty && !exists;

    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = replacesFile ? (st.st_mode & 0777) : (0666 & ~mask);

    int fd = ::access("/proc/self/fd", X_OK) == 0 ? ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        holder_ = Holder::Unnamed;
    } else {
        std::string pattern = Beside(path_, "." + BaseOf(path_) + ".XXXXXX");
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
            fd_ = existingFd;
            lockFd_ = -1;
            return;
        }
    }
    fd_ = fd;
    if (::fchmod(fd_, mode) != 0)
        Fail(errno);
    if (replacesFile && st.st_gid != ::getegid() && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Keeping the group is a courtesy: a process outside the group may not give it.
    }
    if (!onlyNewOrEmpty && lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void WriteBytes(TextFile &file, const std::string &bytes)
{
    if (file.fd_ < 0)
        file.Fail(kNotOpen);
    if (file.holder_ == TextFile::Holder::InPlace) {
        file.pending_ += bytes;
        return;
    }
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

// Puts the written file under its name: the data is on the disk by now.
void TextFile::Name()
{
    switch (holder_) {
    case Holder::Unnamed: {
        const std::string proc = ProcPath(fd_);
        if (exclusive_) {
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                Fail(errno);
            return;
        }
        // A link cannot replace a name, so the file gets a hidden name of its own first, for the
        // moment that the rename takes.
        for (int attempt = 0;; ++attempt) {
            const std::string temp = Beside(path_, "." + BaseOf(path_) + "." + RandomSuffix());
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tempPath_ = temp;
                break;
            }
            if (errno != EEXIST || attempt == 100)
                Fail(errno);
        }
        [[fallthrough]];
    }
    case Holder::Temporary:
        if (exclusive_) {
            if (::link(tempPath_.c_str(), path_.c_str()) != 0)
                Fail(errno);
            ::unlink(tempPath_.c_str());
        } else if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
            Fail(errno);
        }
        tempPath_.clear();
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
        int error = 0;
        if (::ftruncate(file.fd_, 0) != 0)
            file.Fail(errno);
        if (!WriteAll(file.fd_, file.pending_.data(), file.pending_.size(), error))
            file.Fail(error);
        file.pending_.clear();
    }
    // The data must be on the disk before the name points at it, or a power cut could leave an empty file.
    if (::fsync(file.fd_) != 0)
        file.Fail(errno);
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0)
        file.Fail(errno);
    file.Name();
    const int fd = file.fd_;
    file.fd_ = -1;
    if (::close(fd) != 0)
        file.Fail(errno);
    if (file.lockFd_ >= 0) {
        ::close(file.lockFd_);
        file.lockFd_ = -1;
    }
    const bool renamed = file.holder_ != TextFile::Holder::InPlace;
    file.holder_ = TextFile::Holder::None;
    file.exclusive_ = false;
    file.written_ = IdentityOf(st);
    if (renamed) {
        const int dirFd = ::open(file.dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
}

TFileIdentity FileIdentity(const AnsiString &name)
{
    const std::string path = QFile::encodeName(QString::fromStdU16String(name.ToUtf16())).toStdString();
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return {};
    return IdentityOf(st);
}

TFileIdentity FileIdentity(const TextFile &file)
{
    return file.written_;
}
