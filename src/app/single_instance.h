#pragma once

#include <QString>

#include <memory>

namespace somvale {

// One running program per user: an exclusive lock on the data folder itself, held for the life of the
// process and let go by the system when the process ends, however it ends. Locking the folder writes
// nothing, so a full disk cannot keep the guard from starting. The data folder holds photographs of a
// sleeping person, so it is made owner-only first.
class SingleInstance {
public:
    // Creates the folder (0700) and takes the lock. Null when another process holds it, or when the
    // folder cannot be made, opened or locked; `why` then says which, for the user, with the system's
    // reason where there is one.
    [[nodiscard]] static std::unique_ptr<SingleInstance> claim(const QString& dataFolder, QString* why);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The holder's process id, written there for a second launch to name; best effort, so a full disk
    // only leaves it out.
    static constexpr char holderFileName[] = "somvale.lock";

private:
    explicit SingleInstance(int folder)
        : m_folder(folder) {}

    int m_folder = -1;
};

} // namespace somvale
