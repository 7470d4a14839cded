/*
 * Finds why a write failed by testing the path itself; the first obstacle met gives the reason.
 */
#include "savefile.h"

#include <QDir>
#include <QFileInfo>

namespace report {

QString saveErrorText(const QString &path, const QFileDevice &file)
{
    const QFileInfo info(path);
    const QFileInfo parent(info.absolutePath());
    if (info.isDir())
        return QStringLiteral("это папка, а не файл");
    // Comes before the isDir() test, which a missing folder fails too.
    if (!parent.exists())
        return QStringLiteral("папки %1 нет").arg(QDir::toNativeSeparators(parent.filePath()));
    if (!parent.isDir())
        return QStringLiteral("%1 — не папка").arg(QDir::toNativeSeparators(parent.filePath()));
    if (!parent.isWritable())
        return QStringLiteral("нет прав на запись в папку %1")
            .arg(QDir::toNativeSeparators(parent.filePath()));
    // A file not yet created is not writable either, hence exists().
    if (info.exists() && !info.isWritable())
        return QStringLiteral("файл защищён от записи");
    return file.errorString();
}

} // namespace report
