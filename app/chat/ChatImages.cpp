#include "chat/ChatImages.h"

#include "api/Api.h"
#include "api/Records.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <cctype>

namespace tamsorel::chat_images {
namespace {

// Anchored with \z: a "$" would also match before a final line break.
const QRegularExpression& imageNamePattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(\.(png|jpe?g|gif|webp|heic)(\?.*)?\z)"));
    return pattern;
}

QString lowerText(const QJsonObject& record, const QString& key) {
    return records::textOf(record.value(key)).toLower();
}

bool isUtf8(const QByteArray& bytes) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when its result is taken.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

// Percent-decoding that refuses a stray "%" and bytes that are not UTF-8.
std::optional<QByteArray> strictPercentDecode(const QByteArray& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        if (i + 2 >= text.size() || !isxdigit(static_cast<unsigned char>(text.at(i + 1))) ||
            !isxdigit(static_cast<unsigned char>(text.at(i + 2))))
            return std::nullopt;
        bytes.append(static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    if (!isUtf8(bytes))
        return std::nullopt;
    return bytes;
}

// Encodes everything but the unreserved characters of RFC 2396. Works on bytes: a file name
// escaped in another charset ("caf%E9") keeps its bytes and so names the same file.
QString encodeSegment(const QByteArray& segment) {
    return QString::fromLatin1(segment.toPercentEncoding(QByteArrayLiteral("!*'()")));
}

} // namespace

bool isImageFileName(const QString& text) {
    return imageNamePattern().match(text.toLower()).hasMatch();
}

bool isImageAttachment(const QJsonObject& attachment) {
    if (lowerText(attachment, QStringLiteral("kind")) == QLatin1String("image"))
        return true;
    if (lowerText(attachment, QStringLiteral("mime")).startsWith(QLatin1String("image/")))
        return true;
    return isImageFileName(records::textOf(attachment.value(QLatin1String("name")))) ||
           isImageFileName(records::textOf(attachment.value(QLatin1String("url"))));
}

bool isImagePickedFile(const PickedFile& file) {
    static const QRegularExpression extensionPattern(QStringLiteral(R"(^(png|jpe?g|gif|webp|heic)\z)"));
    const qsizetype dot = file.name.lastIndexOf(u'.');
    const QString extension = (dot < 0 ? file.name : file.name.mid(dot + 1)).toLower();
    return extensionPattern.match(extension).hasMatch() || isImageFileName(file.name);
}

bool bodyLooksLikeImageUrl(const QString& body) {
    static const QRegularExpression pattern(QStringLiteral(R"(\.(png|jpe?g|gif|webp)(\?\S*)?\z)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = body.trimmed();
    return trimmed.startsWith(QLatin1String("http")) && pattern.match(trimmed).hasMatch();
}

QString normalizeMediaUrl(const QString& text) {
    QString value = text.trimmed();
    if (value.isEmpty())
        return {};
    static const QRegularExpression trailingSlashes(QStringLiteral("/+\\z"));
    static const QRegularExpression absolute(QStringLiteral("^https?://"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression storagePrefix(QStringLiteral("^/?storage/"));
    const QString base = Api::baseUrl().remove(trailingSlashes);
    if (value.startsWith(u'/'))
        value = base + value;
    else if (!absolute.match(value).hasMatch())
        value = base + QStringLiteral("/storage/") + value.remove(storagePrefix);
    value.replace(u' ', QStringLiteral("%20"));
    // A "%" that starts no escape is a "%" of the name. Left to the parser, one such "%" makes
    // it take every other escape of the address literally too, and "a%2520b" in another segment
    // would stay encoded twice.
    static const QRegularExpression strayPercent(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    value.replace(strayPercent, QStringLiteral("%25"));

    const QUrl url(value, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return value;

    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString rebuilt = url.scheme().toLower() + QStringLiteral("://") + host;
    if (url.port() >= 0)
        rebuilt += u':' + QString::number(url.port());

    // Segments as the parser gives them (decoded once), decoded once more where that works, then
    // encoded once: "a%2520b" and "a b" both end up as "a%20b".
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    QStringList segments;
    if (!path.isEmpty()) {
        for (const QString& raw : path.split(u'/')) {
            const QByteArray parsed = QByteArray::fromPercentEncoding(raw.toUtf8());
            segments << encodeSegment(strictPercentDecode(parsed).value_or(parsed));
        }
    }
    rebuilt += u'/' + segments.join(u'/');
    if (url.hasQuery())
        rebuilt += u'?' + url.query(QUrl::FullyEncoded);
    return rebuilt;
}

namespace {

constexpr QLatin1StringView kLocalBytesKey("local-bytes:");

struct LocalBytes {
    QMutex mutex;
    QHash<QString, QByteArray> byKey;
    quint64 lastKey = 0;
};

LocalBytes& localBytes() {
    static LocalBytes store;
    return store;
}

} // namespace

QJsonValue localBytesValue(const QByteArray& bytes) {
    LocalBytes& store = localBytes();
    const QMutexLocker lock(&store.mutex);
    const QString key = kLocalBytesKey + QString::number(++store.lastKey);
    store.byKey.insert(key, bytes);
    return key;
}

void releaseLocalBytes(const QJsonValue& value) {
    if (!value.isString() || !value.toString().startsWith(kLocalBytesKey))
        return;
    LocalBytes& store = localBytes();
    const QMutexLocker lock(&store.mutex);
    store.byKey.remove(value.toString());
}

std::optional<QByteArray> localBytesOf(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        if (text.startsWith(kLocalBytesKey)) {
            LocalBytes& store = localBytes();
            const QMutexLocker lock(&store.mutex);
            const auto found = store.byKey.constFind(text);
            if (found == store.byKey.cend())
                return std::nullopt;
            return *found;
        }
        // Characters beyond Latin-1 cannot have come from bytes.
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return std::nullopt;
        }
        return text.toLatin1();
    }
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        QByteArray bytes;
        bytes.reserve(list.size());
        for (const QJsonValue element : list) {
            const auto number = records::numberOf(element);
            if (!number || *number < 0 || *number > 255 || element.toDouble() != static_cast<double>(*number))
                return std::nullopt;
            bytes.append(static_cast<char>(*number));
        }
        return bytes;
    }
    return std::nullopt;
}

} // namespace tamsorel::chat_images
