#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace somvale {

// One running program per user: a lock file in the data folder, held for the life of the process.
// The data folder holds photographs of a sleeping person, so it is made owner-only first.
class SingleInstance {
public:
    // Creates the folder (0700) and takes the lock. Null when another live process holds it, or when
    // the folder cannot be made; `why` then says which, for the user.
    [[nodiscard]] static std::unique_ptr<QLockFile> claim(const QString& dataFolder, QString* why);

    static constexpr char lockFileName[] = "somvale.lock";
};

} // namespace somvale
