#include "single_instance.h"

#include <QDir>
#include <QFile>

namespace somvale {

std::unique_ptr<QLockFile> SingleInstance::claim(const QString& dataFolder, QString* why) {
    if (!QDir().mkpath(dataFolder) ||
        !QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *why = QStringLiteral("Somvale cannot use its data folder %1.").arg(dataFolder);
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(dataFolder + QLatin1Char('/') + QLatin1StringView(lockFileName));
    // Never stale by age: a guard night runs for hours. A lock left by a dead process is still
    // taken over, since QLockFile checks whether its holder lives.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app))
        *why = QStringLiteral("Somvale is already running (process %1); only one may run per user.").arg(pid);
    else if (lock->error() == QLockFile::LockFailedError)
        *why = QStringLiteral("Somvale is already running; only one may run per user.");
    else
        *why = QStringLiteral("Somvale cannot take its lock file in %1.").arg(dataFolder);
    return nullptr;
}

} // namespace somvale
