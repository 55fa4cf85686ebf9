/*
 * Stores typed preferences through QSettings, in the native store or in a given ini file. The
 * getters check what comes back and answer nullopt for a value that is missing or does not fit the
 * type asked for, which leaves the default to the caller.
 */
#include "platform/SettingsPreferences.h"

namespace tamsorel {

// Both names determine where the native store lies, so changing either leaves the values stored so
// far behind.
SettingsPreferences::SettingsPreferences()
    : settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tamsorel"),
               QStringLiteral("Tamsorel")) {}

SettingsPreferences::SettingsPreferences(const QString& iniPath)
    : settings(iniPath, QSettings::IniFormat) {}

std::optional<QString> SettingsPreferences::text(const QString& key) const {
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.isNull() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferences::boolean(const QString& key) const {
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // The ini backend hands values back as text; accept only what setBoolean wrote.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Only the exact lower-case words count: a stored "True" or "1" gives nullopt, not true.
    const QString asText = value.toString();
    if (asText == QLatin1String("true"))
        return true;
    if (asText == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> SettingsPreferences::integer(const QString& key) const {
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    // Text from an ini file converts too: "42" gives 42, while "abc" clears `ok` and gives nullopt
    // instead of a misleading 0.
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

bool SettingsPreferences::contains(const QString& key) const {
    return settings.contains(key);
}

void SettingsPreferences::setText(const QString& key, const QString& value) {
    settings.setValue(key, value);
}

void SettingsPreferences::setBoolean(const QString& key, bool value) {
    settings.setValue(key, value);
}

void SettingsPreferences::setInteger(const QString& key, qint64 value) {
    settings.setValue(key, value);
}

void SettingsPreferences::remove(const QString& key) {
    // QSettings removes the keys below this one as well: removing `a` also takes `a/b`.
    settings.remove(key);
}

} // namespace tamsorel
