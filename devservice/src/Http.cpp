#include "Http.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>

namespace devsvc {

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string str(const QString& text) {
    return text.toStdString();
}

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QString isoTime(std::int64_t msSinceEpoch) {
    // Spelled out so that UTC always reads "Z", whatever the Qt version's preference.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char('Z');
}

QJsonValue isoTimeOrNull(const std::optional<std::int64_t>& msSinceEpoch) {
    return msSinceEpoch ? QJsonValue(isoTime(*msSinceEpoch)) : QJsonValue(QJsonValue::Null);
}

void sendJson(httplib::Response& res, int status, const QJsonObject& body) {
    res.status = status;
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    res.set_content(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                    "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, QJsonObject{{"message", qs(message)}});
}

std::string defaultMessage(int status) {
    switch (status) {
    case 400:
        return "Bad request.";
    case 401:
        return "Unauthenticated.";
    case 404:
        return "Not found.";
    case 405:
        return "Method not allowed.";
    case 413:
        return "The request body is too large (at most 20 MB).";
    case 414:
        return "The request URI is too long.";
    case 416:
        return "The requested range cannot be served.";
    default:
        return status >= 500 ? "Server error." : "Request failed.";
    }
}

httplib::Server::Handler guarded(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const HttpError& error) {
            sendError(res, error.status(), error.what());
        } catch (const std::exception& error) {
            std::cerr << "devservice: " << req.method << ' ' << req.path << " failed: " << error.what()
                      << std::endl;
            sendError(res, 500, "Server error.");
        } catch (...) {
            sendError(res, 500, "Server error.");
        }
    };
}

QJsonObject jsonBody(const httplib::Request& req) {
    const auto first = req.body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(req.body.data(), static_cast<qsizetype>(req.body.size())), &error);
    if (error.error != QJsonParseError::NoError)
        throw HttpError(400, "The request body is not valid JSON.");
    if (!document.isObject())
        throw HttpError(400, "The request body must be a JSON object.");
    return document.object();
}

std::int64_t pathId(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ptr != end || ec == std::errc::invalid_argument || text.front() == '-' ||
        text.front() == '+')
        throw HttpError(400, "The conversation id must be a positive integer.");
    if (ec == std::errc::result_out_of_range || value <= 0)
        throw HttpError(404, "Conversation not found.");
    return value;
}

std::int64_t requireInteger(const QJsonValue& value, const std::string& message) {
    if (!value.isDouble())
        throw HttpError(422, message);
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740991.0)
        throw HttpError(422, message);
    return static_cast<std::int64_t>(number);
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
    if (!req.has_header("Authorization"))
        return std::nullopt;
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size())
        return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return std::nullopt;
    }
    std::string token = header.substr(prefix.size());
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
        token.pop_back();
    if (token.empty())
        return std::nullopt;
    return token;
}

} // namespace devsvc
