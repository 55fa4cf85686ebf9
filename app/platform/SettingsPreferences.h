#pragma once

#include "platform/Preferences.h"

#include <QSettings>

namespace tamsorel {

// Preferences on QSettings: the platform's native store (a plist on macOS, an ini file under
// XDG_CONFIG_HOME on Linux). Values keep their type, so a bool stored here reads back as a bool.
class SettingsPreferences final : public Preferences {
public:
    SettingsPreferences();
    explicit SettingsPreferences(const QString& iniPath);

    std::optional<QString> text(const QString& key) const override;
    std::optional<bool> boolean(const QString& key) const override;
    std::optional<qint64> integer(const QString& key) const override;
    bool contains(const QString& key) const override;

    void setText(const QString& key, const QString& value) override;
    void setBoolean(const QString& key, bool value) override;
    void setInteger(const QString& key, qint64 value) override;
    void remove(const QString& key) override;

private:
    mutable QSettings settings;
};

} // namespace tamsorel
