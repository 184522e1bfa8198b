#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace somvale {

// Why a configuration file that exists was not used.
enum class IgnoredFileReason { notRegular, tooLarge, unreadable, othersCanRead, notJsonObject };

struct IgnoredFile {
    QString path;
    IgnoredFileReason reason = IgnoredFileReason::unreadable;
    friend bool operator==(const IgnoredFile&, const IgnoredFile&) = default;
};

// The app's configuration values by key ("CFBundleShortVersionString", "TIRRA_RELAY_BASE", …). Never
// written by the program.
class InfoDictionary {
public:
    virtual ~InfoDictionary() = default;
    // The raw value, untrimmed; absent when the key is not set at all.
    [[nodiscard]] virtual std::optional<QString> value(const QString& key) const = 0;
    // The user's own configuration file when it exists but is not used, and why (as of now).
    [[nodiscard]] virtual std::optional<IgnoredFile> ignoredFile() const { return std::nullopt; }
};

// Values compiled into the program from CMake cache variables (a key whose variable was unset is left
// out).
class CompiledInfoDictionary final : public InfoDictionary {
public:
    CompiledInfoDictionary();
    [[nodiscard]] std::optional<QString> value(const QString& key) const override;

private:
    QHash<QString, QString> m_built;
};

// The environment variable of the key's name, when it is set (an empty one included).
class EnvironmentInfoDictionary final : public InfoDictionary {
public:
    [[nodiscard]] std::optional<QString> value(const QString& key) const override;
};

// The compiled values, each overridden at run time by an environment variable of the same name when
// that is set.
class BuildInfoDictionary final : public InfoDictionary {
public:
    [[nodiscard]] std::optional<QString> value(const QString& key) const override;

private:
    EnvironmentInfoDictionary m_environment;
    CompiledInfoDictionary m_compiled;
};

// Fixed values, for tests.
class MapInfoDictionary final : public InfoDictionary {
public:
    MapInfoDictionary() = default;
    explicit MapInfoDictionary(QHash<QString, QString> values) : m_values(std::move(values)) {}
    void set(const QString& key, const QString& v) { m_values.insert(key, v); }
    void remove(const QString& key) { m_values.remove(key); }
    void setIgnoredFile(std::optional<IgnoredFile> ignored) { m_ignored = std::move(ignored); }
    [[nodiscard]] std::optional<IgnoredFile> ignoredFile() const override { return m_ignored; }
    [[nodiscard]] std::optional<QString> value(const QString& key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    QHash<QString, QString> m_values;
    std::optional<IgnoredFile> m_ignored;
};

} // namespace somvale
