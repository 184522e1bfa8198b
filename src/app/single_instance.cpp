#include "single_instance.h"

#include "platform/files/system_reason.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// Opens the lock file for writing, making it when it is missing, only when it is a regular file of its
// own name: never through a symbolic link, and never waiting on a pipe. The descriptor, or -1 with
// errno set; `odd` then tells that something else stands at the name.
int openLockFile(const QByteArray& path, bool& odd) {
    odd = false;
    int file = -1;
    do
        file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    while (file < 0 && errno == EINTR);
    if (file < 0) {
        odd = errno == ELOOP || errno == EISDIR || errno == ENXIO;
        return -1;
    }
    struct stat info = {};
    const int error = ::fstat(file, &info) == 0 ? 0 : errno;
    if (error != 0 || !S_ISREG(info.st_mode)) {
        odd = error == 0;
        ::close(file);
        errno = odd ? EINVAL : error;
        return -1;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return file;
}

// Takes away what stands at `path` when it is no regular file: a symbolic link (never what it leads
// to), a pipe, a socket or a device node is removed; a folder is removed when empty and otherwise moved
// aside, whole, to a fresh name beside it ("somvale.lock.aside-XXXXXX"), which `aside` then holds.
// 0 or the errno.
int takeAwayOdd(const QByteArray& path, QByteArray& aside) {
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(info.st_mode)) // made by another launch meanwhile
        return 0;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.constData()) == 0 || errno == ENOENT ? 0 : errno;
    if (::rmdir(path.constData()) == 0)
        return 0;
    QByteArray fresh = path + ".aside-XXXXXX";
    if (!::mkdtemp(fresh.data()))
        return errno;
    if (::rename(path.constData(), fresh.constData()) == 0) { // over the empty folder just made
        aside = fresh;
        return 0;
    }
    const int error = errno;
    ::rmdir(fresh.constData());
    return error;
}

// An exclusive flock on the data folder while it lives, so that two launches that find something odd
// at the lock file's name take turns: neither can take away the file the other has just made. It waits
// a short while at most; a folder that takes no flock is used without it.
class FolderTurn {
public:
    explicit FolderTurn(const QByteArray& folder)
        : m_folder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        for (int tries = 0; m_folder >= 0 && tries < 200; ++tries) {
            if (::flock(m_folder, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                return;
            ::usleep(10'000);
        }
    }
    ~FolderTurn() {
        if (m_folder >= 0)
            ::close(m_folder); // lets the flock go
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    const int m_folder;
};

// True while `file` is what `path` names: a lock taken on a file that was replaced or removed since it
// was opened excludes nobody.
bool stillNamed(int file, const QByteArray& path) {
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(file, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

// Both lock kinds on `file`: 0 or the errno. flock is the lock an older holder on a local disk may
// have taken alone; a file system that does not know it (it then fails otherwise) still has the
// record lock.
int lock(int file) {
    int error = lockRecord(file);
    if (error == 0 && lockWhole(file) == EWOULDBLOCK)
        error = EWOULDBLOCK;
    return error;
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::settle(std::unique_ptr<SingleInstance> claimed, int error,
                                                       const QString& dataFolder, QString* why,
                                                       Refusal& outcome) {
    if (error == 0) {
        writeHolder(claimed->m_file);
        outcome = Refusal::none;
        return claimed;
    }
    if (error == EAGAIN || error == EACCES || error == EWOULDBLOCK) {
        outcome = Refusal::running;
        *why = runningText(readHolder(claimed->m_file));
    } else {
        outcome = Refusal::unlocked;
        *why = QStringLiteral("Somvale cannot lock its data folder %1: %2.")
                   .arg(dataFolder, systemReason(error));
    }
    return nullptr;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& dataFolder, QString* why,
                                                      Refusal* refusal, QString* movedAside) {
    Refusal ignored = Refusal::none;
    Refusal& outcome = refusal ? *refusal : ignored;
    if (movedAside)
        movedAside->clear();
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
    const QString lockName = QFile::decodeName(lockPath);
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool odd = false;
        int file = openLockFile(lockPath, odd);
        if (file < 0 && odd) {
            // Something else stands at the name (a symbolic link, a folder): the folder is the
            // program's own, so it is replaced by the lock file, one launch at a time.
            const FolderTurn turn(path);
            QByteArray aside;
            const int error = takeAwayOdd(lockPath, aside);
            if (!aside.isEmpty() && movedAside)
                *movedAside = QStringLiteral("Somvale found a folder at %1, where its lock file belongs, and "
                                             "moved it aside, whole, to %2.")
                                  .arg(lockName, QFile::decodeName(aside));
            if (error) {
                outcome = Refusal::unlocked;
                *why = QStringLiteral("Somvale cannot replace %1, which is no regular file: %2.")
                           .arg(lockName, systemReason(error));
                return nullptr;
            }
            file = openLockFile(lockPath, odd);
        }
        if (file < 0) {
            const int error = errno;
            // The records need only the folder: while it takes new files they are kept.
            const bool folderWritable = ::access(path.constData(), W_OK | X_OK) == 0;
            outcome = folderWritable ? Refusal::unlocked : Refusal::unusable;
            *why = QStringLiteral("Somvale cannot open its lock file %1: %2.").arg(lockName, systemReason(error));
            return nullptr;
        }
        std::unique_ptr<SingleInstance> claimed(new SingleInstance(file));
        const int error = lock(file);
        if (error == 0 && !stillNamed(file, lockPath))
            continue; // replaced meanwhile: the lock is taken on the file that is there now
        return settle(std::move(claimed), error, dataFolder, why, outcome);
    }
    outcome = Refusal::unlocked;
    *why = QStringLiteral("Somvale cannot lock %1: it is replaced each time it is locked.").arg(lockName);
    return nullptr;
}

SingleInstance::~SingleInstance() {
    if (m_file >= 0)
        ::close(m_file);
}

} // namespace somvale
