#pragma once

#include <QString>

#include <memory>

namespace somvale {

// One running program per user: an exclusive lock on `somvale.lock` in the data folder, held for the
// life of the process and let go by the system when the process ends, however it ends. The file is
// opened for writing, since an exclusive lock on a network home (NFS) needs that. It takes both lock
// kinds: an open-file-description record lock (the one NFS serves) and flock; Qt's lock file takes
// the same two on the same name, so an older build holding `somvale.lock` that way excludes this one
// too. Once the file exists, locking it writes nothing, so a full disk cannot keep the guard from
// starting. The data folder holds photographs of a sleeping person, so it is made owner-only first.
// The folder is the program's own: whatever stands at the lock file's name that is no regular file (a
// symbolic link, which is never followed, a folder, a pipe) is replaced by one, so that nothing there
// can leave two copies running on one folder; a folder that holds anything is kept, moved aside, and
// the claim says where it went.
class SingleInstance {
public:
    enum class Refusal {
        none,
        running,  // another process holds the lock
        unusable, // the folder cannot be made, made private or written to
        unlocked, // the folder is usable, but its lock file cannot be made, replaced or locked
    };

    // Creates the folder (0700), makes it owner-only and takes the lock. Null when another process
    // holds it, when the folder cannot be used or when it cannot be locked; `why` then says which, for
    // the user, with the system's reason where there is one, and `refusal` (when given) tells them apart.
    // When a folder found at the lock file's name was moved aside, `movedAside` (when given) receives
    // one line for the user that names where it went, whatever the outcome; it is left empty otherwise.
    [[nodiscard]] static std::unique_ptr<SingleInstance> claim(const QString& dataFolder, QString* why,
                                                               Refusal* refusal = nullptr,
                                                               QString* movedAside = nullptr);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The lock file. It names the holder as Qt's lock file does (process id, program name and host,
    // a line each), for a second launch to name; best effort, so a full disk only leaves it out.
    static constexpr char holderFileName[] = "somvale.lock";

private:
    explicit SingleInstance(int file)
        : m_file(file) {}
    // The outcome of locking `claimed`'s file, which gave `error` (0: locked).
    static std::unique_ptr<SingleInstance> settle(std::unique_ptr<SingleInstance> claimed, int error,
                                                  const QString& dataFolder, QString* why, Refusal& outcome);

    int m_file = -1;
};

} // namespace somvale
