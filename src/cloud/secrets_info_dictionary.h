#pragma once

#include "platform/files/file_identity.h"
#include "platform/files/info_dictionary.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace somvale {

// What secrets.json gave: its text values of the cloud keys when the file could be used, else why
// not (no values and no problem when the file simply does not exist).
struct SecretsFileReading {
    QHash<QString, QString> values;
    QString problem;                          // for the output, in English, naming the file
    std::optional<IgnoredFileReason> ignored; // set with `problem`
};

// The cloud configuration by layers. For the four cloud keys (TIRRA_RELAY_BASE, MINIMAX_ENDPOINT,
// MINIMAX_API_KEY, GuardNotificationPurpose) the environment wins over secrets.json, which wins over
// the build's values; a blank value in the environment or the file hides nothing below it. Every
// other key comes from the environment, else from the build. secrets.json is a JSON object that only
// its owner may read ({"MINIMAX_API_KEY": "…"}); the language-model key is never compiled in.
//
// The file is looked at on every lookup but read again only when its device, inode, size, times or
// mode have changed, so a lookup costs one stat. It is read only when it is a regular file of at most
// maxSecretsBytes; what is wrong with it is said once, naming the file. A file that is no JSON object
// while its contents changed less than settleTime ago is still being written (a shell's `>` empties
// it before the text comes): it is not taken as final, what was read before stands, and it is read
// again at the next lookup.
class SecretsInfoDictionary final : public InfoDictionary {
public:
    static constexpr std::int64_t maxSecretsBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds settleTime{2000};

    SecretsInfoDictionary(std::shared_ptr<const InfoDictionary> environment, QString secretsPath,
                          std::shared_ptr<const InfoDictionary> built);
    [[nodiscard]] std::optional<QString> value(const QString& key) const override;
    [[nodiscard]] std::optional<IgnoredFile> ignoredFile() const override;

    // "secrets.json" in the app's config folder.
    [[nodiscard]] static QString defaultSecretsPath();
    // Reads the file now, without the cache. A file that group or others may read is refused: it holds
    // a paid service's key.
    [[nodiscard]] static SecretsFileReading readSecretsFile(const QString& path);

private:
    [[nodiscard]] std::optional<QString> fileValue(const QString& key) const;
    // Reads the file again when its state changed since the last reading. Called with m_mutex held.
    void refreshLocked() const;

    std::shared_ptr<const InfoDictionary> m_environment;
    QString m_secretsPath;
    std::shared_ptr<const InfoDictionary> m_built;

    mutable QMutex m_mutex;
    mutable bool m_read = false;
    mutable std::optional<FileIdentity> m_readFile; // the file the values below were read from, if any
    mutable QHash<QString, QString> m_fileValues;
    mutable std::optional<IgnoredFileReason> m_ignored;
};

} // namespace somvale
