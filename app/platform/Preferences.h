#pragma once

#include <QString>
#include <optional>

namespace tamsorel {

// The key-value store the program keeps its switches and alert records in. Keys are spelled
// exactly as the stored data spells them (`beep_enabled`, `bg_known_conversations_v3`, ...).
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> text(const QString& key) const = 0;
    virtual std::optional<bool> boolean(const QString& key) const = 0;
    virtual std::optional<qint64> integer(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;

    virtual void setText(const QString& key, const QString& value) = 0;
    virtual void setBoolean(const QString& key, bool value) = 0;
    virtual void setInteger(const QString& key, qint64 value) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace tamsorel
