#include "single_instance.h"

#include "platform/files/system_reason.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somvale {

namespace {

// Makes `path` and its missing parents (0700), one level at a time, so that a failure names the level
// that failed and its own reason (a read-only home, no space) rather than "no such file" below it.
// 0 or the errno of the failure.
int makeFolder(const QByteArray& path) {
    struct stat info = {};
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0)
        if (const int parent = makeFolder(path.left(slash)))
            return parent;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// A lock that never waits: 0, or the errno (EAGAIN and EWOULDBLOCK when another holds it).
int lockRecord(int file) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (::fcntl(file, F_OFD_SETLK, &whole) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

int lockWhole(int file) {
    while (::flock(file, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// The program's name as Qt's lock file records it: the name of the running executable.
QByteArray programName() {
    char target[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    return length > 0 ? QFileInfo(QFile::decodeName(QByteArray(target, length))).fileName().toUtf8()
                      : QByteArray("somvale");
}

// Replaces the file's contents with this holder's record. Failures are ignored: the lock is already
// held, and the record only makes a refusal more helpful. Emptying first frees the old blocks, and a
// record that cannot be written leaves the file empty rather than naming an earlier holder.
void writeHolder(int file) {
    ::fchmod(file, 0600); // a file left by an earlier version may be readable by others
    if (::ftruncate(file, 0) != 0)
        return;
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' + programName() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    [[maybe_unused]] const auto written = ::pwrite(file, text.constData(), size_t(text.size()), 0);
}

// The process id on the file's first line, or 0 when there is none to read.
qint64 readHolder(int file) {
    char text[32] = {};
    const ssize_t length = ::pread(file, text, sizeof text - 1, 0);
    if (length <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, length).split('\n').constFirst().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString runningText(qint64 pid) {
    return pid > 0 ? QStringLiteral("Somvale is already running (process %1); only one may run per user.")
                         .arg(pid)
                   : QStringLiteral("Somvale is already running; only one may run per user.");
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& dataFolder, QString* why,
                                                      Refusal* refusal) {
    Refusal ignored = Refusal::none;
    Refusal& outcome = refusal ? *refusal : ignored;
    outcome = Refusal::unusable;
    const QByteArray path = QFile::encodeName(dataFolder);
    if (const int error = makeFolder(path)) {
        *why = QStringLiteral("Somvale cannot make its data folder %1: %2.")
                   .arg(dataFolder, systemReason(error));
        return nullptr;
    }
    // Owner-only before anything is opened in it: a folder the owner cannot read (0300) opens then too.
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0 ||
        ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)) {
        *why = QStringLiteral("Somvale cannot make its data folder %1 private: %2.")
                   .arg(dataFolder, systemReason(errno));
        return nullptr;
    }

    const QByteArray lockPath = path + '/' + holderFileName;
    int file = -1;
    do
        file = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (file < 0 && errno == EINTR);
    if (file < 0) {
        *why = QStringLiteral("Somvale cannot open its lock file in %1: %2.")
                   .arg(dataFolder, systemReason(errno));
        return nullptr;
    }
    std::unique_ptr<SingleInstance> claimed(new SingleInstance(file));

    int error = lockRecord(file);
    // flock is the lock an older holder on a local disk may have taken alone. A file system that
    // does not know it (it then fails otherwise) still has the record lock.
    if (error == 0 && lockWhole(file) == EWOULDBLOCK)
        error = EWOULDBLOCK;
    if (error == 0) {
        writeHolder(file);
        outcome = Refusal::none;
        return claimed;
    }
    if (error == EAGAIN || error == EACCES || error == EWOULDBLOCK) {
        outcome = Refusal::running;
        *why = runningText(readHolder(file));
    } else {
        outcome = Refusal::unlocked;
        *why = QStringLiteral("Somvale cannot lock its data folder %1: %2.")
                   .arg(dataFolder, systemReason(error));
    }
    return nullptr;
}

SingleInstance::~SingleInstance() {
    if (m_file >= 0)
        ::close(m_file);
}

} // namespace somvale
