#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The one set of lenient readers for the service's records. A missing key and a JSON null are
// the same ("absent"); ids and counts may come as numbers or decimal texts; texts fall back to
// a default. Nothing else in the program picks JSON values apart by hand.
namespace tamsorel::records {

bool isAbsent(const QJsonValue& value);
bool isAbsent(const QJsonObject& record, const QString& key);

// The value of `first`, or of `second` when `first` is absent.
QJsonValue firstOf(const QJsonObject& record, const QString& first, const QString& second);

// A JSON number taken as an integer: exact for a number written without fraction or exponent
// (ids past 2^53 included), fractions truncated; anything else (or a number out of range) is
// absent.
std::optional<qint64> numberOf(const QJsonValue& value);
// The same, except that a number beyond the 64-bit range is held at the nearest end instead of
// absent: for counts and watermarks read back from stored state, where a value too large to
// hold must not turn into 0 and announce everything again.
std::optional<qint64> clampedNumberOf(const QJsonValue& value);
// A number, or a text holding a decimal integer; anything else is absent.
std::optional<qint64> integerOf(const QJsonValue& value);
// Sums and differences of the service's numbers, held at the ends of the 64-bit range instead
// of overflowing: a counter the service sends may be any integer.
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingSub(qint64 a, qint64 b);

// A conversation id: the record's `id` read as `integerOf`.
std::optional<qint64> idOf(const QJsonValue& record);

// Text with a default for absent; any other non-text value in its text form.
QString textOf(const QJsonValue& value, const QString& fallback = {});
// The text form of any value (numbers without a trailing ".0", objects as compact JSON).
QString textForm(const QJsonValue& value);

// The name a visitor goes by on every screen (list, conversation, message avatars, alerts):
// the text form of the record's `visitor_name`, "Visitor" when absent or null. A present empty
// name stays empty. Its avatar colour and initial follow from this name alone.
QString visitorNameOf(const QJsonObject& record);

// The raw list under `key`, elements as the service sent them: absent gives an empty list,
// a present value that is not a list raises a ParseError.
QJsonArray arrayOf(const QJsonObject& answer, const QString& key);

// A string-keyed copy of an object value, or absent.
std::optional<QJsonObject> objectOf(const QJsonValue& value);

// The list under `key`: absent gives an empty list, elements that are not objects are
// skipped, and a present value that is not a list raises a ParseError.
QList<QJsonObject> listOf(const QJsonObject& answer, const QString& key);

// A conversation's site label: the trimmed `domain`, or the trimmed `website_name` when the
// domain is blank. The inbox rows and the conversation view both show it.
QString sitePrimaryOf(const QJsonObject& record);

// The account-wide sound switch of a user record. Unlike everything else, a missing key and
// null differ: missing leaves the local switch alone (absent here); present, only false is off.
std::optional<bool> soundsEnabledOf(const QJsonObject& user);

} // namespace tamsorel::records
