#pragma once

#include "platform/info_dictionary.h"

#include <QString>

#include <memory>
#include <optional>

namespace somvale {

// What secrets.json gave: the key when the file could be used, else why not (empty when the file
// simply does not exist or names no key).
struct SecretsFileReading {
    std::optional<QString> apiKey;
    QString problem;
};

// The build-time values, plus the language-model key, which is never compiled in: it comes from the
// environment variable MINIMAX_API_KEY or else from secrets.json ({"MINIMAX_API_KEY": "…"}), a file
// that only its owner may read. The file is read anew on every lookup, like every other value.
class SecretsInfoDictionary final : public InfoDictionary {
public:
    SecretsInfoDictionary(std::shared_ptr<const InfoDictionary> base, QString secretsPath);
    [[nodiscard]] std::optional<QString> value(const QString& key) const override;

    // "secrets.json" in the app's config folder.
    [[nodiscard]] static QString defaultSecretsPath();
    // A file that group or others may read is refused: it holds a paid service's key.
    [[nodiscard]] static SecretsFileReading readSecretsFile(const QString& path);

private:
    std::shared_ptr<const InfoDictionary> m_base;
    QString m_secretsPath;
};

} // namespace somvale
