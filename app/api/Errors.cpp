/*
 * Builds each error's text once, at construction, and turns any exception into text for screens.
 * The constructors hand finished text to ApiError, which keeps it as a QString and as UTF-8 for
 * what(). Both displayText overloads go through textFormOf, except for a thrown object that is no
 * std::exception.
 */
#include "api/Errors.h"

namespace tamsorel {
namespace {

const QString kExceptionPrefix = QStringLiteral("Exception: ");

QString secondsText(std::chrono::milliseconds limit) {
    // Whole seconds are shown as seconds, anything else in milliseconds: 30000 gives "30 s", 1500
    // gives "1500 ms".
    if (limit.count() % 1000 == 0)
        return QString::number(limit.count() / 1000) + QStringLiteral(" s");
    return QString::number(limit.count()) + QStringLiteral(" ms");
}

} // namespace

// The UTF-8 copy is made from the member, since the parameter has been moved from by then.
ApiError::ApiError(QString text)
    : textForm(std::move(text))
    , utf8(textForm.toStdString()) {}

// The base is built before messageText, so message is still whole when the prefix is joined to it.
MessageError::MessageError(QString message, int status)
    : ApiError(kExceptionPrefix + message)
    , messageText(std::move(message))
    , httpStatus(status) {}

TimeoutError::TimeoutError(std::chrono::milliseconds limit)
    : ApiError(QStringLiteral("The request timed out after %1.").arg(secondsText(limit))) {}

NetworkError::NetworkError(QNetworkReply::NetworkError kind, const QString& description)
    : ApiError(description)
    , errorKind(kind) {}

bool NetworkError::isSocketFailure() const {
    switch (errorKind) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    // The connection closed before any answer, and the transport was not allowed to send the
    // body again by itself.
    case QNetworkReply::ContentReSendError:
        return true;
    default:
        return false;
    }
}

ParseError::ParseError(const QString& description)
    : ApiError(QStringLiteral("The service sent an answer that could not be read: ") + description) {}

FileError::FileError(const QString& description)
    : ApiError(description) {}

QString textFormOf(const std::exception& error) {
    if (const auto* apiError = dynamic_cast<const ApiError*>(&error))
        return apiError->text();
    return QString::fromUtf8(error.what());
}

QString displayText(const std::exception& error) {
    QString text = textFormOf(error);
    // Matches anywhere in the text, not just at its start, and removes one occurrence: "Exception:
    // Exception: x" becomes "Exception: x".
    const qsizetype at = text.indexOf(kExceptionPrefix);
    if (at >= 0)
        text.remove(at, kExceptionPrefix.size());
    return text;
}

QString displayText(const std::exception_ptr& error) {
    try {
        // The pointer must not be null: rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return displayText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace tamsorel
