#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <map>
#include <optional>
#include <variant>

namespace somvale {

// One stored preference value. Reads are typed: a value stored with another type reads as absent.
using PreferenceValue = std::variant<bool, std::int64_t, double, QString>;

// The user preferences: a typed key-value store, cached in memory and safe to use from any thread.
// Subclasses decide where the values live; every write is persisted before the setter returns.
class Preferences {
public:
    virtual ~Preferences() = default;

    [[nodiscard]] std::optional<PreferenceValue> value(const QString& key) const;
    [[nodiscard]] std::optional<bool> boolValue(const QString& key) const;
    [[nodiscard]] std::optional<std::int64_t> intValue(const QString& key) const;
    [[nodiscard]] std::optional<double> doubleValue(const QString& key) const;
    [[nodiscard]] std::optional<QString> stringValue(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QStringList keys() const;

    void setValue(const QString& key, PreferenceValue value);
    void setBool(const QString& key, bool value) { setValue(key, PreferenceValue(value)); }
    void setInt(const QString& key, std::int64_t value) { setValue(key, PreferenceValue(value)); }
    void setDouble(const QString& key, double value) { setValue(key, PreferenceValue(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, PreferenceValue(value)); }
    void remove(const QString& key);

protected:
    using Values = std::map<QString, PreferenceValue>;
    // Called with the lock held after every change, with the complete new contents.
    virtual void persist(const Values& values) = 0;
    // For subclasses that load stored values at construction.
    void replaceAll(Values values);

private:
    mutable std::mutex m_mutex;
    Values m_values;
};

// Kept in memory only: tests and throw-away runs.
class MemoryPreferences final : public Preferences {
protected:
    void persist(const Values&) override {}
};

// Kept as one JSON object in a file, rewritten atomically on every change. Booleans, strings and
// numbers map to JSON directly; integers are stored as {"int": "<decimal>"} so that 64-bit values
// survive JSON's doubles, and doubles that are not finite as {"double": "nan"|"inf"|"-inf"}.
class JsonFilePreferences final : public Preferences {
public:
    // Loads the file when it exists; an unreadable or malformed file starts empty (and is kept
    // aside as "<path>.corrupt" so that nothing is silently destroyed).
    explicit JsonFilePreferences(QString path);
    [[nodiscard]] QString path() const { return m_path; }

    // The standard location: "preferences.json" in the user's config folder for this app.
    [[nodiscard]] static QString defaultPath();

protected:
    void persist(const Values& values) override;

private:
    QString m_path;
};

} // namespace somvale
