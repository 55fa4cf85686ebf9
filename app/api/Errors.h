#pragma once

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <string>

namespace tamsorel {

// Base of every error the service client raises. `text()` is the error's text form, the one
// that screens show after `displayText` has removed its first "Exception: ".
class ApiError : public std::exception {
public:
    explicit ApiError(QString textForm);
    const QString& text() const { return textForm; }
    const char* what() const noexcept override { return utf8.c_str(); }

private:
    QString textForm;
    std::string utf8;
};

// An error answer of the service, or an upload file that cannot be used. Text form:
// "Exception: " + message. `status` is the answer's HTTP status, 0 when there was no answer.
class MessageError final : public ApiError {
public:
    explicit MessageError(QString message, int status = 0);
    const QString& message() const { return messageText; }
    int status() const { return httpStatus; }

private:
    QString messageText;
    int httpStatus = 0;
};

// An attempt that hit its time limit.
class TimeoutError final : public ApiError {
public:
    explicit TimeoutError(std::chrono::milliseconds limit);
};

// A transport failure: host lookup, refused or reset connection and the like.
class NetworkError final : public ApiError {
public:
    NetworkError(QNetworkReply::NetworkError kind, const QString& description);
    QNetworkReply::NetworkError kind() const { return errorKind; }
    // Failures of the socket itself, as opposed to TLS, redirects or cancellation.
    bool isSocketFailure() const;

private:
    QNetworkReply::NetworkError errorKind;
};

// A body that is not JSON, or a successful answer that is not a JSON object.
class ParseError final : public ApiError {
public:
    explicit ParseError(const QString& description);
};

// A local file that cannot be read.
class FileError final : public ApiError {
public:
    explicit FileError(const QString& description);
};

// The text form of any error, unchanged ("Exception: …" for an error answer of the service).
QString textFormOf(const std::exception& error);

// The text form of any error with its first "Exception: " removed: what screens show.
QString displayText(const std::exception& error);
QString displayText(const std::exception_ptr& error);

} // namespace tamsorel
