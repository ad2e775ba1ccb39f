#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qv {

// A write to the preferences store did not reach the disk.
class PreferencesError : public std::runtime_error {
public:
    PreferencesError()
        : std::runtime_error("preferences: write failed")
    {
    }
};

// The per-user key-value preferences store. Values are typed on the way out:
// a value of another type than asked for reads as absent, so a hand-edited or
// damaged file never feeds a wrong type into the app.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> text(const QString &key) const = 0;
    virtual std::optional<bool> boolean(const QString &key) const = 0;
    virtual std::optional<QStringList> textList(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;

    virtual void setText(const QString &key, const QString &value) = 0;
    virtual void setBoolean(const QString &key, bool value) = 0;
    virtual void setTextList(const QString &key, const QStringList &value) = 0;
    virtual void remove(const QString &key) = 0;

    // Completes once every earlier write has reached the disk; throws
    // PreferencesError when it could not. A failed flush does not make later
    // ones fail: each reports only its own writes.
    virtual QCoro::Task<> flush() = 0;
};

// QSettings in INI format: the per-user location by default, or a given file.
class SettingsPreferences final : public Preferences {
public:
    SettingsPreferences();
    explicit SettingsPreferences(const QString &filePath);

    std::optional<QString> text(const QString &key) const override;
    std::optional<bool> boolean(const QString &key) const override;
    std::optional<QStringList> textList(const QString &key) const override;
    bool contains(const QString &key) const override;
    void setText(const QString &key, const QString &value) override;
    void setBoolean(const QString &key, bool value) override;
    void setTextList(const QString &key, const QStringList &value) override;
    void remove(const QString &key) override;
    QCoro::Task<> flush() override;

    QString fileName() const { return _settings->fileName(); }

private:
    std::unique_ptr<QSettings> _makeSettings() const;
    QString _filePath; // empty: the per-user location
    std::unique_ptr<QSettings> _settings;
};

// How stored values are read and written, shared by every store: a value of
// the wrong type reads as absent; lists are kept as the JSON text of an array.
namespace preference_values {
std::optional<QString> textOf(const QVariant &v);
std::optional<bool> booleanOf(const QVariant &v);
std::optional<QStringList> listOf(const QVariant &v);
QString encodeList(const QStringList &list);

// The file's INI text, read and written here rather than by QSettings' own INI
// reader: that one decodes a value written as `@Variant(…)` through
// QDataStream, which believes the counts in it, so a damaged file could ask
// for gigabytes. The text is the same INI QSettings writes (files of either
// stay readable by the other); a serialized value (`@Name(…)`) reads as absent.
bool readIni(QIODevice &device, QSettings::SettingsMap &map);
bool writeIni(QIODevice &device, const QSettings::SettingsMap &map);
} // namespace preference_values

} // namespace qv
