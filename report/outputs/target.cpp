#include "outputs/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

QString writeErrorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("нет места на диске");
    case EDQUOT: return QStringLiteral("исчерпана дисковая квота пользователя");
    case EFBIG: return QStringLiteral("файл больше, чем разрешено записывать (ограничение размера файла)");
    case EIO: return QStringLiteral("ошибка ввода-вывода: диск или сетевая папка не приняли данные");
    case EROFS: return QStringLiteral("файловая система открыта только для чтения");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case EPIPE: return QStringLiteral("читающая сторона закрыла канал");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    case EISDIR: return QStringLiteral("это папка, а не файл");
    case ENOENT: return QStringLiteral("папки нет");
    case ENOTDIR: return QStringLiteral("путь проходит через файл, а не папку");
    case ESTALE: return QStringLiteral("файл на сервере больше недоступен");
    case ENOMEM: return QStringLiteral("недостаточно памяти");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ETXTBSY: return QStringLiteral("файл занят другой программой");
    default:
        return QStringLiteral("системная ошибка %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Every byte, or the first error's reason.
bool writeAll(int fd, const QByteArray &bytes, QString *error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, writeErrorText(errno));
        if (n == 0) // a device that takes nothing and says nothing
            return fail(error, writeErrorText(EIO));
        done += n;
    }
    return true;
}

// Data a file system only accepted into memory may still be refused on its way to the disk or
// the server; fsync tells. Pipes, terminals and devices cannot be flushed: that is no failure.
bool flushToDisk(int fd, QString *error)
{
    int r;
    do
        r = ::fdatasync(fd);
    while (r != 0 && errno == EINTR);
    if (r == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS)
        return true;
    return fail(error, writeErrorText(errno));
}

// A network file system reports a refused write as late as the close.
bool closeChecked(int fd, QString *error)
{
    // After EINTR the descriptor is gone on Linux; retrying would close someone else's.
    if (::close(fd) == 0 || errno == EINTR)
        return true;
    return fail(error, writeErrorText(errno));
}

bool writeStream(int fd, const QByteArray &bytes, QString *error)
{
    return writeAll(fd, bytes, error) && flushToDisk(fd, error);
}

// Why a new file cannot be made in the folder, naming the folder.
QString createErrorText(const QString &folder, int error)
{
    const QString shown = QDir::toNativeSeparators(folder);
    switch (error) {
    case ENOENT: return QStringLiteral("папки %1 нет").arg(shown);
    case ENOTDIR: return QStringLiteral("%1 — не папка").arg(shown);
    case EROFS: return QStringLiteral("папка %1 на файловой системе, открытой только для чтения").arg(shown);
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись в папку %1").arg(shown);
    default: return writeErrorText(error);
    }
}

// A new file beside the target, with the permissions a new file gets (the umask applies), named
// so that a folder listing shows it as hidden and temporary.
int createTemporary(const QString &folder, const QString &name, QByteArray *tempPath, QString *error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp").arg(name).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QByteArray raw = QFile::encodeName(candidate);
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *tempPath = raw;
            return fd;
        }
        if (errno == EEXIST || errno == EINTR)
            continue;
        if (errno == ENAMETOOLONG) // the temporary name is longer than the target's; try a short one
            return createTemporary(folder, name.left(16), tempPath, error);
        fail(error, createErrorText(folder, errno));
        return -1;
    }
    fail(error, createErrorText(folder, EEXIST));
    return -1;
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // A link is followed: the file it names is replaced, the link stays.
    QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        info = QFileInfo(info.canonicalFilePath());
    const QString folder = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());

    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && ::access(target.constData(), W_OK) != 0 && errno == EACCES)
        return fail(error, QStringLiteral("файл защищён от записи"));

    QByteArray temp;
    const int fd = createTemporary(folder, info.fileName(), &temp, error);
    if (fd < 0)
        return false;
    // The replacement keeps the permissions the teacher gave the old file.
    bool ok = !existed || ::fchmod(fd, old.st_mode & 07777) == 0 || fail(error, writeErrorText(errno));
    ok = ok && writeAll(fd, bytes, error);
    ok = ok && flushToDisk(fd, error);
    ok = closeChecked(fd, ok ? error : nullptr) && ok;
    ok = ok && (::rename(temp.constData(), target.constData()) == 0 || fail(error, writeErrorText(errno)));
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk only with the folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool flushed = flushToDisk(dir, error);
        ::close(dir);
        return flushed;
    }
    return true;
}

} // namespace

bool writeTarget(const QString &path, const QByteArray &bytes, QString *error)
{
    if (path == u"-") {
        // Checked on a copy of the descriptor, so that standard output stays open for what
        // follows, while a close still reports what a network file system refused.
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return fail(error, writeErrorText(errno));
        const bool written = writeStream(fd, bytes, error);
        return closeChecked(fd, written ? error : nullptr) && written;
    }

    const QByteArray raw = QFile::encodeName(path);
    struct stat st {};
    if (::stat(raw.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return fail(error, writeErrorText(EISDIR));
        const int fd = ::open(raw.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail(error, writeErrorText(errno));
        const bool written = writeStream(fd, bytes, error);
        return closeChecked(fd, written ? error : nullptr) && written;
    }
    return replaceFile(path, bytes, error);
}

} // namespace report
