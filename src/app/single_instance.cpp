#include "single_instance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somvale {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int openFolder(const QByteArray& path) {
    int folder = -1;
    do
        folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder < 0 && errno == EINTR);
    return folder;
}

// Replaces the holder file's contents with this process's id. Failures are ignored: the lock is
// already held, and the id only makes a refusal more helpful.
void writeHolder(int folder) {
    const int file = ::openat(folder, SingleInstance::holderFileName,
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        ::unlinkat(folder, SingleInstance::holderFileName, 0); // never name an earlier holder
        return;
    }
    ::fchmod(file, 0600); // a file left by an earlier version may be readable by others
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    [[maybe_unused]] const auto written = ::write(file, text.constData(), size_t(text.size()));
    ::close(file);
}

// The process id in the holder file, or 0 when there is none to read.
qint64 readHolder(const QString& dataFolder) {
    QFile file(dataFolder + QLatin1Char('/') + QLatin1StringView(SingleInstance::holderFileName));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& dataFolder, QString* why) {
    const QByteArray path = QFile::encodeName(dataFolder);
    int folder = openFolder(path);
    if (folder < 0 && errno == ENOENT) {
        // The reason the folder could not be made is more use than "no such file".
        if (!QDir().mkpath(dataFolder) && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *why = QStringLiteral("Somvale cannot make its data folder %1: %2.")
                       .arg(dataFolder, systemReason(errno));
            return nullptr;
        }
        folder = openFolder(path);
    }
    if (folder < 0) {
        *why = QStringLiteral("Somvale cannot open its data folder %1: %2.")
                   .arg(dataFolder, systemReason(errno));
        return nullptr;
    }
    std::unique_ptr<SingleInstance> claimed(new SingleInstance(folder));

    struct stat info = {};
    if (::fstat(folder, &info) != 0 || ((info.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0)) {
        *why = QStringLiteral("Somvale cannot make its data folder %1 private: %2.")
                   .arg(dataFolder, systemReason(errno));
        return nullptr;
    }

    int locked = -1;
    do
        locked = ::flock(folder, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        writeHolder(folder);
        return claimed;
    }
    if (errno == EWOULDBLOCK) {
        const qint64 pid = readHolder(dataFolder);
        *why = pid > 0 ? QStringLiteral("Somvale is already running (process %1); only one may run per user.")
                             .arg(pid)
                       : QStringLiteral("Somvale is already running; only one may run per user.");
    } else {
        *why = QStringLiteral("Somvale cannot lock its data folder %1: %2.")
                   .arg(dataFolder, systemReason(errno));
    }
    return nullptr;
}

SingleInstance::~SingleInstance() {
    if (m_folder >= 0)
        ::close(m_folder);
}

} // namespace somvale
