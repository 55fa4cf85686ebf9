#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// When a message was written, as the list shows it: a day separator between days and the date
// and time on hover, in the "en_US" forms the program shows dates in.
namespace tamsorel::message_time {

// The message's `created_at` (ISO 8601; without a zone it is local time) in local time; none
// when absent or unreadable.
std::optional<QDateTime> timeOf(const QJsonObject& message);
// The local day of `timeOf`; quick for the common local form ("2026-03-05T09:05:00"), which a
// list of thousands of messages reads at once.
std::optional<QDate> dayOf(const QJsonObject& message);
// The separator above the first message of a day: "Today", "Yesterday", else the weekday and
// date ("Tue, 15 Dec"), with the year when it is not this year's ("Mon, 1 Dec 2025").
QString dayLabel(QDate day, QDate today);
// The hover text of a message: "Tue, 15 Dec 2026, 7:05 PM" (a narrow no-break space before the
// AM or PM, as the program writes times of day).
QString hoverText(const QDateTime& time);

} // namespace tamsorel::message_time
