/*
 * Setters put each value as a variant under its key in one hash, and the typed readers answer only
 * when the stored type is exactly theirs. A key holds one value, so a later write replaces both
 * the value and its type.
 */
#pragma once

#include "platform/Preferences.h"

#include <QHash>
#include <QVariant>

namespace tamsorel {

// Preferences that live in memory only: the stand-in for tests.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> text(const QString& key) const override {
        const auto it = values.constFind(key);
        // Nothing is converted: after setBoolean("k", true), text("k") answers nothing although
        // contains("k") is true.
        if (it == values.constEnd() || it->typeId() != QMetaType::QString)
            return std::nullopt;
        return it->toString();
    }
    std::optional<bool> boolean(const QString& key) const override {
        const auto it = values.constFind(key);
        if (it == values.constEnd() || it->typeId() != QMetaType::Bool)
            return std::nullopt;
        return it->toBool();
    }
    std::optional<qint64> integer(const QString& key) const override {
        const auto it = values.constFind(key);
        if (it == values.constEnd() || it->typeId() != QMetaType::LongLong)
            return std::nullopt;
        return it->toLongLong();
    }
    bool contains(const QString& key) const override { return values.contains(key); }

    void setText(const QString& key, const QString& value) override { values.insert(key, value); }
    void setBoolean(const QString& key, bool value) override { values.insert(key, value); }
    void setInteger(const QString& key, qint64 value) override {
        // qint64 is Qt's long long, so the variant carries LongLong, the one type integer()
        // accepts.
        values.insert(key, QVariant::fromValue(value));
    }
    void remove(const QString& key) override { values.remove(key); }

private:
    QHash<QString, QVariant> values;
};

} // namespace tamsorel
