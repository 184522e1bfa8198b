/*
 * Locates the records folder, creates it on demand and replaces whole files through WholeFile.
 * maskFramesURL only builds a path, so a writer needs ensureFolder before its first write there.
 */
#include "local_archive.h"

#include "platform/files/whole_file.h"

#include <QDir>
#include <QFileInfo>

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
    // Only this last level gets the owner-only permissions, set as it is created; mkpath above
    // makes just the parents.
    if (QDir(parent).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return true;
    return QFileInfo(folder).isDir(); // made meanwhile by someone else
}

bool writeAtomically(const QString& path, QByteArrayView bytes) {
    return !WholeFile::replace(path, bytes);
}

bool writeAtomically(const QString& path, const QString& temporaryPath, QByteArrayView bytes) {
    return !WholeFile::replace(path, temporaryPath, bytes);
}

} // namespace somvale::LocalArchive
