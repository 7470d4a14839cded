#include "outputs/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace report {

namespace {

QString writeErrorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("нет места на устройстве");
    case EPIPE: return QStringLiteral("читающая сторона закрыла канал");
    case EROFS: return QStringLiteral("файловая система открыта только для чтения");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Every byte, or the first error's reason.
bool writeAll(int fd, const QByteArray &bytes, QString *error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = writeErrorText(n < 0 ? errno : EIO);
            return false;
        }
        done += n;
    }
    return true;
}

bool readOnlyFileSystem(const QString &folder)
{
    struct statvfs vfs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

} // namespace

bool writeTarget(const QString &path, const QByteArray &bytes, QString *error)
{
    if (path == u"-")
        return writeAll(STDOUT_FILENO, bytes, error);

    const QByteArray raw = QFile::encodeName(path);
    struct stat st {};
    if (::stat(raw.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            if (error)
                *error = QStringLiteral("это папка, а не файл");
            return false;
        }
        const int fd = ::open(raw.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = writeErrorText(errno);
            return false;
        }
        const bool written = writeAll(fd, bytes, error);
        const int closed = ::close(fd);
        if (written && closed != 0 && errno != EINTR) {
            if (error)
                *error = writeErrorText(errno);
            return false;
        }
        return written;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = saveErrorText(path, file);
        return false;
    }
    file.write(bytes);
    if (!file.commit()) {
        if (error)
            *error = saveErrorText(path, file);
        return false;
    }
    return true;
}

QString saveErrorText(const QString &path, const QFileDevice &file)
{
    const QFileInfo info(path);
    const QFileInfo parent(info.absolutePath());
    if (info.isDir())
        return QStringLiteral("это папка, а не файл");
    if (!parent.exists())
        return QStringLiteral("папки %1 нет").arg(QDir::toNativeSeparators(parent.filePath()));
    if (!parent.isDir())
        return QStringLiteral("%1 — не папка").arg(QDir::toNativeSeparators(parent.filePath()));
    if (readOnlyFileSystem(parent.filePath()))
        return QStringLiteral("папка %1 на файловой системе, открытой только для чтения")
            .arg(QDir::toNativeSeparators(parent.filePath()));
    if (!parent.isWritable())
        return QStringLiteral("нет прав на запись в папку %1").arg(QDir::toNativeSeparators(parent.filePath()));
    if (info.exists() && !info.isWritable())
        return QStringLiteral("файл защищён от записи");
    return file.errorString();
}

} // namespace report
