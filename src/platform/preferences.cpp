#include "platform/preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <stdexcept>

namespace qv::preference_values {

std::optional<QString> textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<bool> booleanOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        // INI files keep booleans as words.
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

// Lists are kept as the JSON text of an array of strings: QSettings would
// read a one-element list back as a plain string and an empty one as nothing.
std::optional<QStringList> listOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : doc.array()) {
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

QString encodeList(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

} // namespace qv::preference_values

namespace qv {

using namespace preference_values;

SettingsPreferences::SettingsPreferences()
    : _settings(_makeSettings())
{
}

SettingsPreferences::SettingsPreferences(const QString &filePath)
    : _filePath(filePath)
    , _settings(_makeSettings())
{
}

std::unique_ptr<QSettings> SettingsPreferences::_makeSettings() const
{
    if (_filePath.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvel"),
                                           QStringLiteral("quorvel"));
    return std::make_unique<QSettings>(_filePath, QSettings::IniFormat);
}

std::optional<QString> SettingsPreferences::text(const QString &key) const
{
    return textOf(_settings->value(key));
}
std::optional<bool> SettingsPreferences::boolean(const QString &key) const
{
    return booleanOf(_settings->value(key));
}
std::optional<QStringList> SettingsPreferences::textList(const QString &key) const
{
    return listOf(_settings->value(key));
}
bool SettingsPreferences::contains(const QString &key) const
{
    return _settings->contains(key);
}
void SettingsPreferences::setText(const QString &key, const QString &value)
{
    _settings->setValue(key, value);
}
void SettingsPreferences::setBoolean(const QString &key, bool value)
{
    _settings->setValue(key, value);
}
void SettingsPreferences::setTextList(const QString &key, const QStringList &value)
{
    _settings->setValue(key, encodeList(value));
}
void SettingsPreferences::remove(const QString &key)
{
    _settings->remove(key);
}

QCoro::Task<> SettingsPreferences::flush()
{
    if (_settings->status() != QSettings::NoError) {
        // QSettings keeps its first error for the life of the object, so after
        // one failed write every later one would fail too: carry the values
        // over to a fresh object, which writes them again now.
        std::unique_ptr<QSettings> fresh = _makeSettings();
        for (const QString &key : fresh->allKeys())
            if (!_settings->contains(key))
                fresh->remove(key);
        for (const QString &key : _settings->allKeys())
            fresh->setValue(key, _settings->value(key));
        _settings = std::move(fresh);
    }
    _settings->sync();
    if (_settings->status() != QSettings::NoError)
        throw PreferencesError();
    // The file may hold the sign-in token (when the keychain does not work):
    // readable by its owner only.
    QFile::setPermissions(_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return;
}

} // namespace qv
