#include "Http.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <libdeflate.h>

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

namespace {

constexpr const char* kJsonBodyType = "application/json; charset=utf-8";

// Whether the Accept-Encoding header takes gzip (and does not refuse it with q=0).
bool takesGzip(const httplib::Request& req) {
    const std::string header = req.get_header_value("Accept-Encoding");
    const auto at = header.find("gzip");
    if (at == std::string::npos)
        return false;
    const auto end = header.find(',', at);
    const std::string item = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const auto q = item.find("q=");
    return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
}

std::string gzipFast(const std::string& bytes) {
    // libdeflate at its fastest level: a 7 MB list in a few milliseconds, where zlib takes tens.
    struct Compressor {
        libdeflate_compressor* handle = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(handle); }
    };
    thread_local Compressor compressor;
    if (!compressor.handle)
        return {};
    std::string out;
    out.resize(libdeflate_gzip_compress_bound(compressor.handle, bytes.size()));
    const std::size_t size =
        libdeflate_gzip_compress(compressor.handle, bytes.data(), bytes.size(), out.data(), out.size());
    out.resize(size);
    return out;
}

} // namespace

JsonForm jsonFormFor(const httplib::Request& req, const JsonBody& body) {
    if (takesGzip(req)) {
        std::call_once(body.gzipOnce, [&body] { body.gzip = gzipFast(body.identity); });
        if (!body.gzip.empty())
            return {body.gzip, true};
    }
    return {body.identity, false};
}

void sendJsonBody(const httplib::Request& req, httplib::Response& res, int status, const JsonBody& body) {
    res.status = status;
    const JsonForm form = jsonFormFor(req, body);
    if (form.gzip)
        res.set_header("Content-Encoding", "gzip");
    // With its charset named, the type is not one that the HTTP library compresses on its own
    // (its brotli runs at the slowest level); the encoding is chosen here instead.
    res.set_content(form.bytes, kJsonBodyType);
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
        return "The request body is too large (at most 110 MB).";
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
