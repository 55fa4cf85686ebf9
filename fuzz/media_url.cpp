// Picture addresses from the service on arbitrary text: normalising twice changes nothing, and
// the bytes a path names stay the bytes it named, escapes in any charset included.
#include "FuzzInput.h"
#include "api/Api.h"
#include "chat/ChatImages.h"

#include <QUrl>

using namespace tamsorel;

namespace {

// The bytes a path names, escapes decoded.
QByteArray pathBytes(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    return QByteArray::fromPercentEncoding(parsed.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Api::setBaseUrl(QStringLiteral("https://chat.example.test"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    static const char kPlain[] = "abcxyz019.-_~/";
    if (in.flag()) {
        // A path of plain characters and escapes of any byte but "%" itself (an escaped "%" is
        // decoded twice on purpose): it names the same bytes after normalising.
        QString path;
        const int parts = in.below(12);
        for (int i = 0; i < parts; ++i) {
            if (in.flag()) {
                std::uint8_t byte = in.byte();
                if (byte == '%')
                    byte = 0xe9;
                path += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            } else {
                path += QLatin1Char(kPlain[in.byte() % (sizeof(kPlain) - 1)]);
            }
        }
        const QString url = QStringLiteral("https://h.test/") + path;
        const QString normalized = chat_images::normalizeMediaUrl(url);
        FUZZ_CHECK(pathBytes(normalized) == pathBytes(url));
        FUZZ_CHECK(chat_images::normalizeMediaUrl(normalized) == normalized);
        return 0;
    }
    const QString text = in.text(40);
    const QString normalized = chat_images::normalizeMediaUrl(text);
    // What comes out is an address of its own: normalising it again keeps it. (Half a surrogate
    // pair is no text; the parser then takes every escape literally.)
    const QUrl parsed(normalized, QUrl::TolerantMode);
    if (text.isValidUtf16() && parsed.isValid() && !parsed.host().isEmpty())
        FUZZ_CHECK(chat_images::normalizeMediaUrl(normalized) == normalized);
    return 0;
}
