#include "chat/ChatRules.h"

#include "api/Errors.h"
#include "api/Records.h"
#include "ui/Theme.h"

#include <QStringList>
#include <array>

namespace tamsorel::chat {
namespace {

QLatin1String key(const char* name) {
    return QLatin1String(name);
}

bool isTrue(const QJsonObject& record, const char* name) {
    return record.value(key(name)) == QJsonValue(true);
}

} // namespace

QJsonArray serverMessagesOf(const QJsonObject& answer) {
    QJsonArray messages;
    for (const QJsonObject& message : records::listOf(answer, QStringLiteral("messages")))
        messages.append(message);
    return messages;
}

std::optional<QJsonObject> conversationOf(const QJsonObject& answer) {
    const QJsonValue value = answer.value(key("conversation"));
    if (records::isAbsent(value))
        return std::nullopt;
    if (!value.isObject())
        throw ParseError(QStringLiteral("conversation is not a record"));
    return value.toObject();
}

QJsonArray pendingLocals(const QJsonArray& messages) {
    QJsonArray pending;
    for (const QJsonValue value : messages) {
        const QJsonObject message = value.toObject();
        if (value.isObject() && isTrue(message, "_local") && isTrue(message, "_pending"))
            pending.append(message);
    }
    return pending;
}

qsizetype shownServiceCount(const QJsonArray& messages) {
    qsizetype count = 0;
    for (const QJsonValue value : messages) {
        if (value.isObject() && !isTrue(value.toObject(), "_local"))
            ++count;
    }
    return count;
}

QJsonArray serviceMessagesShown(const QJsonArray& messages) {
    QJsonArray shown;
    for (const QJsonValue value : messages) {
        if (value.isObject() && !isTrue(value.toObject(), "_local"))
            shown.append(value);
    }
    return shown;
}

QJsonArray merged(const QJsonArray& serverMessages, const QJsonArray& pending) {
    QJsonArray list = serverMessages;
    for (const QJsonValue message : pending)
        list.append(message);
    return list;
}

QList<qint64> newVisitorMessageIds(const QJsonArray& serverMessages, qsizetype shown) {
    QList<qint64> ids;
    for (qsizetype i = std::max<qsizetype>(shown, 0); i < serverMessages.size(); ++i) {
        const QJsonObject message = serverMessages.at(i).toObject();
        if (message.value(key("sender_type")) != QJsonValue(QStringLiteral("visitor")))
            continue;
        const qint64 id = records::integerOf(message.value(key("id"))).value_or(0);
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

std::optional<QString> avatarFoundIn(const QJsonArray& serverMessages) {
    for (const QJsonValue value : serverMessages) {
        const QJsonObject message = value.toObject();
        if (!value.isObject() || message.value(key("sender_type")) != QJsonValue(QStringLiteral("agent")))
            continue;
        const QString avatar = records::textOf(message.value(key("user_avatar")));
        if (avatar.startsWith(QLatin1String("http")))
            return avatar;
    }
    return std::nullopt;
}

qint64 readMarkerOf(const QJsonArray& messages) {
    qint64 highest = 0;
    for (const QJsonValue value : messages) {
        if (const auto id = records::numberOf(value.toObject().value(key("id"))))
            highest = std::max(highest, *id);
    }
    return highest;
}

std::optional<QJsonObject> rebuiltVisitorInfo(const std::optional<QJsonObject>& old,
                                              const QJsonObject& conversation) {
    const QJsonValue visitorValue = conversation.value(key("visitor"));
    if (!visitorValue.isObject())
        return std::nullopt;
    const QJsonObject visitor = visitorValue.toObject();
    QJsonObject info = old.value_or(QJsonObject{});
    // A key the visitor lacks becomes null, so an older value from the inbox record is hidden.
    static const std::array kVisitorKeys{"current_page", "traffic_source", "referrer",   "city",    "country",
                                         "country_code", "flag_url",       "flag_emoji", "browser", "os",
                                         "ip_address",   "email"};
    for (const char* name : kVisitorKeys) {
        const QJsonValue value = visitor.value(key(name));
        info.insert(key(name), value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    const QJsonValue website = conversation.value(key("website"));
    if (website.isObject()) {
        const QJsonObject site = website.toObject();
        const QJsonValue domain = site.value(key("domain"));
        const QJsonValue name = site.value(key("name"));
        info.insert(key("domain"), domain.isUndefined() ? QJsonValue(QJsonValue::Null) : domain);
        info.insert(key("website_name"), name.isUndefined() ? QJsonValue(QJsonValue::Null) : name);
    }
    const QJsonValue name = records::firstOf(visitor, key("display_name"), key("name"));
    info.insert(key("visitor_name"), name.isUndefined() ? QJsonValue(QJsonValue::Null) : name);
    return info;
}

QString statusOf(const std::optional<QJsonObject>& conversation, const std::optional<QJsonObject>& initial) {
    for (const auto& record : {conversation, initial}) {
        if (record && !records::isAbsent(*record, key("status")))
            return records::textOf(record->value(key("status")));
    }
    return QStringLiteral("open");
}

bool isAssigned(const std::optional<QJsonObject>& conversation, const std::optional<QJsonObject>& initial) {
    for (const auto& record : {conversation, initial}) {
        if (record && !records::isAbsent(*record, key("assigned_user_id")))
            return true;
    }
    return false;
}

QString visitorNameOf(const QJsonObject& info, const QString& fallbackTitle) {
    return records::textOf(info.value(key("visitor_name")), fallbackTitle);
}

QString locationOf(const QJsonObject& info) {
    return (records::textOf(info.value(key("city"))) + QLatin1Char(' ') +
            records::textOf(info.value(key("country"))))
        .trimmed();
}

QString headerInfoLine(const QJsonObject& info) {
    const QStringList candidates{
        records::textOf(info.value(key("flag_emoji"))),
        locationOf(info),
        QStringLiteral("Page: ") + records::textOf(info.value(key("current_page")), QStringLiteral("/")),
    };
    QStringList parts;
    for (const QString& part : candidates) {
        if (!part.trimmed().isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

QString banText(const std::optional<QJsonObject>& info) {
    return records::textOf(info.value_or(QJsonObject{}).value(key("ip_address")),
                           QStringLiteral("Unknown IP"));
}

OsKind osIconData(const QString& os) {
    const QString text = os.toLower();
    const auto has = [&text](const char* part) { return text.contains(QLatin1String(part)); };
    if (has("mac") || has("os x") || has("darwin") || text == QLatin1String("macos"))
        return OsKind::Mac;
    if (has("windows") || has("win"))
        return OsKind::Windows;
    if (has("ios") || has("iphone") || has("ipad") || has("android") || has("mobile") || has("phone"))
        return OsKind::Phone;
    return OsKind::Laptop;
}

QString osIconName(OsKind kind) {
    switch (kind) {
    case OsKind::Mac:
        return QStringLiteral("laptop_mac");
    case OsKind::Windows:
        return QStringLiteral("desktop_windows");
    case OsKind::Phone:
        return QStringLiteral("smartphone");
    case OsKind::Laptop:
        break;
    }
    return QStringLiteral("laptop");
}

QList<VisitorDetailRow> visitorDetailRows(const QJsonObject& info) {
    const QString dash = QStringLiteral("—");
    const auto text = [&info](const char* name, const QString& fallback) {
        return records::textOf(info.value(key(name)), fallback);
    };
    const QString location = locationOf(info);
    const QString os = text("os", QString());
    return {
        {QStringLiteral("person"), theme::hex(theme::tiles::indigo), QStringLiteral("Name"),
         text("visitor_name", QStringLiteral("Visitor"))},
        {QStringLiteral("mail"), theme::hex(theme::tiles::sky), QStringLiteral("Email"), text("email", dash)},
        {QStringLiteral("location_on"), theme::hex(theme::tiles::red), QStringLiteral("Location"),
         location.isEmpty() ? dash : location},
        {QStringLiteral("language"), theme::hex(theme::tiles::emerald), QStringLiteral("Browser"),
         text("browser", dash)},
        {osIconName(osIconData(os)), theme::hex(theme::tiles::slate), QStringLiteral("OS"), text("os", dash)},
        {QStringLiteral("open_in_new"), theme::hex(theme::tiles::amber), QStringLiteral("Current page"),
         text("current_page", QStringLiteral("/"))},
        {QStringLiteral("link"), theme::hex(theme::tiles::violet), QStringLiteral("Traffic source"),
         text("traffic_source", QStringLiteral("Direct"))},
        {QStringLiteral("public"), theme::hex(theme::tiles::teal), QStringLiteral("Website"),
         records::textOf(records::firstOf(info, key("website_name"), key("domain")), dash)},
        {QStringLiteral("dns"), theme::hex(theme::tiles::blue), QStringLiteral("Domain"),
         text("domain", dash)},
        {QStringLiteral("shield"), theme::hex(theme::tiles::orange), QStringLiteral("IP address"),
         text("ip_address", dash)},
    };
}

} // namespace tamsorel::chat
