#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace devsvc {

// An error answer: the status and the text that goes out as `message`.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& message)
        : std::runtime_error(message)
        , status_(status) {}
    [[nodiscard]] int status() const { return status_; }

private:
    int status_;
};

// Above the 100 MB the program lets an agent attach, with room for the form around the file.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{110} * 1024 * 1024;

QString qs(const std::string& text);
std::string str(const QString& text);

std::int64_t nowMs();
// ISO-8601 in UTC with milliseconds, e.g. 2024-05-01T10:20:30.123Z.
QString isoTime(std::int64_t msSinceEpoch);
QJsonValue isoTimeOrNull(const std::optional<std::int64_t>& msSinceEpoch);

void sendJson(httplib::Response& res, int status, const QJsonObject& body);

// A JSON answer written once and possibly sent many times; its gzip form is made on first demand.
struct JsonBody {
    std::string identity;
    mutable std::once_flag gzipOnce;
    mutable std::string gzip;
    // What the entity tags of both forms are made from, worked out on first demand.
    mutable std::once_flag digestOnce;
    mutable std::string digest;
};
// The form of `body` that goes to this client: gzip-compressed when it takes gzip, as written
// otherwise.
struct JsonForm {
    const std::string& bytes;
    bool gzip = false;
};
JsonForm jsonFormFor(const httplib::Request& req, const JsonBody& body);
// Sends a large JSON answer, gzip-compressed (fast level) when the client takes gzip. Other
// encodings are not offered: the service only listens on loopback, where compressing costs
// more time than it saves.
void sendJsonBody(const httplib::Request& req, httplib::Response& res, int status, const JsonBody& body);
void sendError(httplib::Response& res, int status, const std::string& message);
// The standard text for a status that has no more specific message.
std::string defaultMessage(int status);

// Wraps a route so that every failure leaves as a JSON answer, never as a crash or an HTML page.
httplib::Server::Handler guarded(std::function<void(const httplib::Request&, httplib::Response&)> handler);

// The request body as a JSON object; an empty body counts as {}. Anything else is a 400.
QJsonObject jsonBody(const httplib::Request& req);

// A conversation id from the path: a positive decimal integer, else a 400 (or 404 for ids that
// cannot exist).
std::int64_t pathId(const std::string& text);

// Reads an integer (a JSON number without fraction) or fails with 422 and the message.
std::int64_t requireInteger(const QJsonValue& value, const std::string& message);

// The bearer token of the Authorization header, if it has one.
std::optional<std::string> bearerToken(const httplib::Request& req);

} // namespace devsvc
