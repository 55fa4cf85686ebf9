#include "inbox/InboxFormat.h"

#include "api/Records.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace tamsorel::inbox {
namespace {

constexpr qint64 kMaxUnread = 999'999;
constexpr qint64 kDayMs = 86'400'000;

QLatin1String key(const char* name) {
    return QLatin1String(name);
}

const QLocale& usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

std::optional<qint64> idOf(const QJsonValue& record) {
    return records::idOf(record);
}

QList<qint64> idsOf(const QJsonArray& records) {
    QList<qint64> ids;
    ids.reserve(records.size());
    for (const QJsonValue record : records) {
        if (const auto id = idOf(record))
            ids.append(*id);
    }
    return ids;
}

QJsonArray inShownOrder(const QJsonArray& next, const QList<qint64>& shownIds, bool* waiting) {
    const QList<qint64> nextIds = idsOf(next);
    *waiting = false;
    if (nextIds == shownIds)
        return next;
    // Where each id comes in `next`, in order, for ids that repeat.
    QHash<qint64, QList<qsizetype>> places;
    QList<qsizetype> withoutId;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (const std::optional<qint64> id = idOf(next.at(i)))
            places[*id].append(i);
        else
            withoutId.append(i);
    }
    QJsonArray arranged;
    QList<qint64> arrangedIds;
    for (const qint64 id : shownIds) {
        const auto found = places.find(id);
        if (found == places.end() || found->isEmpty())
            continue;
        arranged.append(next.at(found->takeFirst()));
        arrangedIds.append(id);
    }
    if (arrangedIds == nextIds)
        return next;
    for (const qsizetype i : std::as_const(withoutId))
        arranged.append(next.at(i));
    *waiting = true;
    return arranged;
}

QString statusOf(const QJsonObject& record) {
    return records::textOf(record.value(key("status")));
}

QString displayNameOf(const QJsonObject& record) {
    return records::visitorNameOf(record);
}

qint64 unreadOf(const QJsonObject& record) {
    const QJsonValue value = records::firstOf(record, key("unread_count"), key("unreadCount"));
    if (value.isDouble()) {
        const double count = std::trunc(value.toDouble());
        if (!(count > 0))
            return 0;
        return count > static_cast<double>(kMaxUnread) ? kMaxUnread : static_cast<qint64>(count);
    }
    // A text count is taken as written, without the clamping of a number.
    if (value.isString())
        return records::integerOf(value).value_or(0);
    return 0;
}

QString badgeText(qint64 unread) {
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

QString countryOf(const QJsonObject& record) {
    return records::textOf(record.value(key("country"))).trimmed();
}

QString flagUrlOf(const QJsonObject& record) {
    return records::textOf(record.value(key("flag_url")));
}

bool hasUnread(const QJsonObject& record) {
    return unreadOf(record) >= 1 && statusOf(record) == QLatin1String("open");
}

bool awaitingAgent(const QJsonObject& record) {
    return records::isAbsent(record, key("assigned_user_id")) && statusOf(record) == QLatin1String("open");
}

QString snippet(const QJsonObject& record) {
    if (statusOf(record) == QLatin1String("closed"))
        return QStringLiteral("Closed conversation");
    if (records::isAbsent(record, key("assigned_user_id")))
        return QStringLiteral("Waiting for agent · Join");
    const qint64 unread = unreadOf(record);
    if (unread <= 0 && records::textOf(record.value(key("last_sender_type"))) != QLatin1String("visitor"))
        return QStringLiteral("You replied");
    if (unread <= 1)
        return QStringLiteral("Waiting for reply");
    return QString::number(unread) + QStringLiteral(" new messages");
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    // Fractions finer than a millisecond are dropped.
    const int millis =
        match.capturedView(7).isEmpty() ? 0 : match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(),
                     match.capturedView(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QStringView zone = match.capturedView(8);
    QDateTime result;
    if (zone.isEmpty()) {
        result = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(u"z", Qt::CaseInsensitive) == 0) {
        result = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.front() == u'-' ? -1 : 1;
        const int hours = zone.mid(1, 2).toInt();
        const QStringView rest = zone.mid(3);
        const int minutes = rest.isEmpty() ? 0 : rest.right(2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        result = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!result.isValid())
        return std::nullopt;
    return result.toLocalTime();
}

std::optional<QDateTime> timeOf(const QJsonObject& record) {
    const QJsonValue value = records::firstOf(record, key("last_message_at"), key("updated_at"));
    const QString text = records::textOf(value);
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoDateTime(text);
}

QString whenLabel(const QDateTime& time, const QDateTime& now) {
    if (!time.isValid() || !now.isValid())
        return {};
    // Whole 24-hour days, truncated toward zero: calendar days play no part.
    const qint64 days = (now.toMSecsSinceEpoch() - time.toMSecsSinceEpoch()) / kDayMs;
    const QDateTime local = time.toLocalTime();
    if (days == 0) {
        const int hour = local.time().hour();
        const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        return QStringLiteral("%1:%2\u202F%3")
            .arg(hour12)
            .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
            .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
    if (days >= 7)
        return QString::number(local.date().day()) + u' ' +
               usEnglish().monthName(local.date().month(), QLocale::ShortFormat);
    return usEnglish().dayName(local.date().dayOfWeek(), QLocale::ShortFormat);
}

QString when(const QJsonObject& record, const QDateTime& now) {
    const auto time = timeOf(record);
    return time ? whenLabel(*time, now) : QString();
}

} // namespace tamsorel::inbox
