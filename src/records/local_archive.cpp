#include "local_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace somvale::LocalArchive {

std::optional<QString> maskFramesURL(const RecordsEnvironment& env) {
    const std::optional<QString> base = env.baseFolder ? env.baseFolder() : std::nullopt;
    if (!base || base->isEmpty())
        return std::nullopt;
    return QDir(*base).filePath(folderName);
}

bool ensureFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    if (QDir(parent).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return true;
    return QFileInfo(folder).isDir(); // made meanwhile by someone else
}

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Writes all of `bytes` to a file opened unbuffered, so that every failure shows here and not in a
// later flush. A short write is retried, which then reports the reason (a full disk, say).
bool writeAll(QFileDevice& file, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

bool writeAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    // Unbuffered: buffered, a write that fails only in commit()'s own flush still puts the cut file
    // in place and reports success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Applies to the temporary file, so the file is never readable by others, not even briefly.
    if (!file.setPermissions(ownerOnly) || !writeAll(file, bytes)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeAtomically(const QString& path, const QString& temporaryPath, QByteArrayView bytes) {
    QFile::remove(temporaryPath);
    QFile file(temporaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, ownerOnly))
        return false;
    bool written = writeAll(file, bytes);
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written ||
        std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporaryPath); // on a full disk, give its space back at once
        return false;
    }
    return true;
}

} // namespace somvale::LocalArchive
