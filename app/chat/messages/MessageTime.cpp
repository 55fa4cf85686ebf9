/*
 * Reads the `created_at` of a message record as local time and words it for the list. timeOf does
 * the full parse; dayOf takes the date straight from the text where it can and falls back on
 * timeOf. Labels and hover texts share one fixed US English locale, so they do not follow the
 * system language.
 */
#include "chat/messages/MessageTime.h"

#include "api/Records.h"

#include <QLocale>

namespace tamsorel::message_time {
namespace {

const QLocale& usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Hours 0 and 12 both show as 12: 00:05 gives 12:05 AM and 13:05 gives 1:05 PM. The narrow
// no-break space keeps AM or PM on the same line as the time.
QString timeOfDay(QTime time) {
    const int hour = time.hour();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2\u202F%3")
        .arg(hour12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString weekdayAndDate(QDate day) {
    return usEnglish().dayName(day.dayOfWeek(), QLocale::ShortFormat) + QStringLiteral(", ") +
           QString::number(day.day()) + u' ' + usEnglish().monthName(day.month(), QLocale::ShortFormat);
}

} // namespace

std::optional<QDateTime> timeOf(const QJsonObject& message) {
    QString text = records::textOf(message.value(QLatin1String("created_at"))).trimmed();
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    // Text without a zone is taken as local time already; with a zone, the conversion below can
    // move it to another day.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toLocalTime();
}

// A zone is looked for from position 10 on, past the date's own hyphens.
// "2024-03-04T23:30:00-05:00" therefore goes through timeOf, and on a machine set to UTC its day
// is 5 March.
std::optional<QDate> dayOf(const QJsonObject& message) {
    const QJsonValue value = message.value(QLatin1String("created_at"));
    if (value.isString()) {
        const QString text = value.toString();
        const auto digits = [&text](int from, int count) {
            int number = 0;
            for (int i = from; i < from + count; ++i) {
                const char16_t c = text.at(i).unicode();
                if (c < u'0' || c > u'9')
                    return -1;
                number = number * 10 + (c - u'0');
            }
            return number;
        };
        // Local time: the date as written, unless a zone follows the time of day.
        const bool local = text.size() >= 10 && text.at(4) == u'-' && text.at(7) == u'-' &&
                           (text.size() == 10 || ((text.at(10) == u'T' || text.at(10) == u' ') &&
                                                  !text.endsWith(u'Z') && !text.endsWith(u'z') &&
                                                  text.indexOf(u'+', 10) < 0 && text.indexOf(u'-', 10) < 0));
        if (local) {
            const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
            if (day.isValid())
                return day;
        }
    }
    const std::optional<QDateTime> time = timeOf(message);
    return time ? std::optional<QDate>(time->date()) : std::nullopt;
}

QString dayLabel(QDate day, QDate today) {
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    QString label = weekdayAndDate(day);
    // With today at 2 January 2025, 30 December 2024 reads "Mon, 30 Dec 2024"; within the same
    // year the number is left off.
    if (day.year() != today.year())
        label += u' ' + QString::number(day.year());
    return label;
}

QString hoverText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return weekdayAndDate(local.date()) + u' ' + QString::number(local.date().year()) + QStringLiteral(", ") +
           timeOfDay(local.time());
}

} // namespace tamsorel::message_time
