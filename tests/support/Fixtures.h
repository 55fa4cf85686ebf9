#pragma once

#include "api/Api.h"
#include "api/Errors.h"
#include "platform/MemoryPreferences.h"
#include "platform/MemorySecretStore.h"
#include "platform/Platform.h"
#include "platform/Timing.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QCborMap>
#include <QColor>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTcpServer>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tamsorel::test {

// Fresh in-memory preferences and secrets for one test; returns the preferences for checks.
inline MemoryPreferences& installMemoryPlatform() {
    auto preferences = std::make_unique<MemoryPreferences>();
    MemoryPreferences& handle = *preferences;
    Platform::installPreferences(std::move(preferences));
    Platform::installSecrets(std::make_unique<MemorySecretStore>());
    return handle;
}

// Runs a task to its end on a nested event loop and returns its result or rethrows its error.
// Use this instead of QCoro::waitFor, which never returns when the task raises.
template <typename T> T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr* failure) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                *failure = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto guarded = [](QCoro::Task<T> inner, std::optional<T>* value,
                          std::exception_ptr* failure) -> QCoro::Task<void> {
            try {
                value->emplace(co_await std::move(inner));
            } catch (...) {
                *failure = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), &result, &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Runs a task to its end and hands back what it raised, if anything.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The kind of the NetworkError that `error` holds; nothing for no error or another one.
inline std::optional<QNetworkReply::NetworkError> networkErrorKind(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// A base address on loopback where nobody listens.
inline QString unreachableBaseUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Fresh in-memory preferences and secrets, a scripted server on loopback and the request layer
// pointed at it; with `token`, that bearer token is stored.
inline std::unique_ptr<TestHttpServer> startScriptedService(std::optional<QString> token = std::nullopt) {
    installMemoryPlatform();
    auto server = std::make_unique<TestHttpServer>();
    Api::setBaseUrl(server->baseUrl());
    if (token)
        await(Api::saveToken(*token));
    return server;
}

// A small picture in the PNG format, filled with one colour.
inline QByteArray pngBytes(const QColor& colour, QSize size = {4, 4}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes `content` to the file `name` in `folder` and returns its path.
inline QString writeFile(const QString& folder, const QString& name, const QByteArray& content) {
    QString path = QDir(folder).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Shortens every time limit of the program for the life of a scope.
class ScaledTime {
public:
    explicit ScaledTime(double scale)
        : previous(Timing::scale()) {
        Timing::setScaleForTests(scale);
    }
    ~ScaledTime() { Timing::setScaleForTests(previous); }
    ScaledTime(const ScaledTime&) = delete;
    ScaledTime& operator=(const ScaledTime&) = delete;

private:
    double previous;
};

// Whether two records are one object in memory: a record kept from an earlier answer, not read
// anew. A QCborMap made from a QJsonObject shares its storage, and QCborMap's iterators are
// equal only when they walk the same storage. An empty object has nothing to walk, so it cannot
// tell: asking about one is a mistake in the test.
inline bool sameStorage(const QJsonObject& a, const QJsonObject& b) {
    if (a.isEmpty() || b.isEmpty())
        qFatal("sameStorage: an empty object cannot be told apart from another");
    return QCborMap::fromJsonObject(a).constBegin() == QCborMap::fromJsonObject(b).constBegin();
}

} // namespace tamsorel::test
