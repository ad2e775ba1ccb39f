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
    : _settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvel"),
                                            QStringLiteral("quorvel")))
{
}

SettingsPreferences::SettingsPreferences(const QString &filePath)
    : _settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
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
    _settings->sync();
    if (_settings->status() != QSettings::NoError)
        throw std::runtime_error("preferences: write failed");
    // The file may hold the sign-in token (when the keychain does not work):
    // readable by its owner only.
    QFile::setPermissions(_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return;
}

} // namespace qv
