#include "api/Records.h"

#include "api/Errors.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace tamsorel::records {

bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

bool isAbsent(const QJsonObject& record, const QString& key) {
    return isAbsent(record.value(key));
}

QJsonValue firstOf(const QJsonObject& record, const QString& first, const QString& second) {
    const QJsonValue value = record.value(first);
    return isAbsent(value) ? record.value(second) : value;
}

namespace {

// 2^63: the first whole number past the 64-bit range, exact as a double.
constexpr double kBeyondInteger = 9223372036854775808.0;

// The number as an integer: the reader keeps a number written without fraction or exponent
// that fits 64 bits as that integer, so it is taken as it was written, never through a
// double (which rounds ids past 2^53). Others are truncated; absent beyond the range.
std::optional<qint64> wholeOf(const QJsonValue& value) {
    const double number = value.toDouble();
    // An integer as written, or a double without fraction inside the range; 0 otherwise.
    const qint64 whole = value.toInteger();
    if (static_cast<double>(whole) == number)
        return whole;
    const double truncated = std::trunc(number);
    if (!std::isfinite(truncated) || truncated < -kBeyondInteger || truncated >= kBeyondInteger)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

} // namespace

std::optional<qint64> numberOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    return wholeOf(value);
}

std::optional<qint64> clampedNumberOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    if (const std::optional<qint64> whole = wholeOf(value))
        return whole;
    const double number = value.toDouble();
    if (std::isnan(number))
        return std::nullopt;
    return number > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

std::optional<qint64> integerOf(const QJsonValue& value) {
    if (value.isDouble())
        return numberOf(value);
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    // Decimal only: an optional sign and digits.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

std::optional<qint64> idOf(const QJsonValue& record) {
    if (!record.isObject())
        return std::nullopt;
    return integerOf(record.toObject().value(QStringLiteral("id")));
}

QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // An integer as written keeps all its digits (an id past 2^53 names one record only).
        const qint64 whole = value.toInteger();
        if (static_cast<double>(whole) == number)
            return QString::number(whole);
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QString textOf(const QJsonValue& value, const QString& fallback) {
    if (isAbsent(value))
        return fallback;
    return textForm(value);
}

QString visitorNameOf(const QJsonObject& record) {
    return textOf(record.value(QLatin1String("visitor_name")), QStringLiteral("Visitor"));
}

std::optional<QJsonObject> objectOf(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

QJsonArray arrayOf(const QJsonObject& answer, const QString& key) {
    const QJsonValue value = answer.value(key);
    if (isAbsent(value))
        return {};
    if (!value.isArray())
        throw ParseError(QStringLiteral("'%1' is not a list").arg(key));
    return value.toArray();
}

QList<QJsonObject> listOf(const QJsonObject& answer, const QString& key) {
    const QJsonArray array = arrayOf(answer, key);
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue element : array) {
        if (element.isObject())
            result.append(element.toObject());
    }
    return result;
}

std::optional<bool> soundsEnabledOf(const QJsonObject& user) {
    const auto it = user.constFind(QStringLiteral("sounds_enabled"));
    if (it == user.constEnd())
        return std::nullopt;
    return !(it->isBool() && !it->toBool());
}

QString sitePrimaryOf(const QJsonObject& record) {
    QString domain = textOf(record.value(QLatin1String("domain"))).trimmed();
    if (!domain.isEmpty())
        return domain;
    return textOf(record.value(QLatin1String("website_name"))).trimmed();
}

} // namespace tamsorel::records
