#include "TextFile.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNotAssigned = 102; // the classic code for "file not assigned"
constexpr int kNotOpen = 103;     // and for "file not open"

std::string DirectoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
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

} // namespace

AnsiString SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "отказано в доступе";
    case EROFS: return "файловая система доступна только для чтения";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена квота диска";
    case ENOENT: return "папка не найдена";
    case EISDIR: return "под этим именем уже есть папка";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case EIO: return "ошибка устройства";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case kNotAssigned: return "файлу не назначено имя";
    case kNotOpen: return "файл не открыт";
    default: return AnsiString::FromUtf8(std::strerror(error));
    }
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
}

void Rewrite(TextFile &file)
{
    file.Discard();
    if (file.path_.empty())
        file.Fail(kNotAssigned);

    // An existing file must be writable for us, as it would have to be if we overwrote it in place;
    // a symbolic link is not followed: the link itself is replaced.
    struct stat st {};
    if (::lstat(file.path_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            file.Fail(EISDIR);
        const int probe = ::open(file.path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            file.Fail(errno);
        ::close(probe);
    }

    const std::string dir = DirectoryOf(file.path_);
    const auto slash = file.path_.rfind('/');
    const std::string base = slash == std::string::npos ? file.path_ : file.path_.substr(slash + 1);
    std::string pattern = (dir == "." && slash == std::string::npos ? std::string() : dir + "/") + "." + base + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        file.Fail(errno);
    file.fd_ = fd;
    file.tempPath_ = pattern;

    // mkstemp makes the file private; give it the mode a plain new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0)
        file.Fail(errno);
}

void WriteBytes(TextFile &file, const std::string &bytes)
{
    if (file.fd_ < 0)
        file.Fail(kNotOpen);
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

void CloseFile(TextFile &file)
{
    if (file.fd_ < 0)
        file.Fail(kNotOpen);
    // The data must be on the disk before the name points at it, or a power cut could leave an empty file.
    if (::fsync(file.fd_) != 0)
        file.Fail(errno);
    const int fd = file.fd_;
    file.fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        file.fd_ = -1;
        file.Fail(error);
    }
    if (::rename(file.tempPath_.c_str(), file.path_.c_str()) != 0)
        file.Fail(errno);
    file.tempPath_.clear();
    const int dirFd = ::open(DirectoryOf(file.path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
