#include "local_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

bool writeAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Applies to the temporary file, so the file is never readable by others, not even briefly.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace somvale::LocalArchive
