#include "DevControl.h"

#include "ApiRoutes.h"
#include "Chance.h"
#include "DemoData.h"
#include "EntityTags.h"
#include "Http.h"
#include "Security.h"
#include "Store.h"

#include <QJsonArray>
#include <algorithm>
#include <cctype>

namespace devsvc {

namespace {

constexpr std::size_t kMaxEntries = 5000;
constexpr std::size_t kMaxLoggedBody = std::size_t{64} * 1024;

// What the pre-routing step learned about the request now being handled on this thread.
struct Arrival {
    const httplib::Request* request = nullptr;
    std::string target;
    bool authorizationValid = false;
    std::int64_t receivedMs = 0;
};
thread_local Arrival currentArrival;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

QString loggedText(const std::string& bytes) {
    QString text = qs(bytes.size() > kMaxLoggedBody ? bytes.substr(0, kMaxLoggedBody) : bytes);
    if (bytes.size() > kMaxLoggedBody)
        text += QStringLiteral("… (%1 bytes in all)").arg(bytes.size());
    return text;
}

std::optional<std::string> optionalText(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw HttpError(422, "The " + str(key) + " field must be a string.");
    return str(value.toString());
}

} // namespace

void RequestLog::countAnswer(const httplib::Response& res) {
    // The status line, each header line and the blank line, as they go out, then the body.
    constexpr std::int64_t kStatusLine = sizeof("HTTP/1.1 200 OK\r\n") - 1;
    std::int64_t bytes = kStatusLine + 2 + static_cast<std::int64_t>(res.body.size());
    for (const auto& [name, value] : res.headers)
        bytes += static_cast<std::int64_t>(name.size() + value.size() + 4);
    ++answers_;
    if (res.status == 304)
        ++notModified_;
    bytesSent_ += bytes;
}

QJsonObject RequestLog::traffic() const {
    return QJsonObject{{"answers", static_cast<qint64>(answers_.load())},
                       {"not_modified", static_cast<qint64>(notModified_.load())},
                       {"bytes_sent", static_cast<qint64>(bytesSent_.load())},
                       {"entity_tags", entitytags::enabled()}};
}

void RequestLog::noteArrival(const httplib::Request& req) {
    const auto token = bearerToken(req);
    currentArrival = {&req, req.method + ' ' + req.target, token && store_.isTokenValid(*token), nowMs()};
}

void RequestLog::record(const httplib::Request& req, const httplib::Response& res) {
    const Arrival arrival = currentArrival;
    currentArrival = {};
    const bool arrivalMatches = arrival.request == &req && arrival.target == req.method + ' ' + req.target;
    if (req.path.starts_with("/dev/"))
        return;
    countAnswer(res);

    QJsonObject headers;
    for (const auto& [name, value] : req.headers) {
        const QString key = qs(lower(name));
        if (key == QLatin1String("authorization"))
            continue;
        const QString existing = headers.value(key).toString();
        headers.insert(key, existing.isEmpty() ? qs(value) : existing + ", " + qs(value));
    }
    const bool hasAuthorization = req.has_header("Authorization");
    headers.insert("authorization", hasAuthorization ? "present" : "absent");
    if (hasAuthorization) {
        bool valid = arrivalMatches && arrival.authorizationValid;
        if (!arrivalMatches) {
            const auto token = bearerToken(req);
            valid = token && store_.isTokenValid(*token);
        }
        headers.insert("authorization_valid", valid);
    }

    QJsonObject entry{{"method", qs(req.method)},
                      {"path", qs(req.target.empty() ? req.path : req.target)},
                      {"headers", headers},
                      {"status", res.status},
                      {"time", isoTime(nowMs())},
                      // On one clock, so that a client's overlapping requests show.
                      {"received_ms", static_cast<qint64>(arrivalMatches ? arrival.receivedMs : nowMs())},
                      {"answered_ms", static_cast<qint64>(nowMs())}};
    if (!req.files.empty()) {
        // Multipart: the parts with their sizes; text parts with their content.
        QJsonArray parts;
        QStringList summary;
        for (const auto& [name, part] : req.files) {
            QJsonObject item{{"name", qs(name)},
                             {"size", static_cast<qint64>(part.content.size())},
                             {"content_type", qs(part.content_type)}};
            if (part.filename.empty()) {
                item.insert("content", loggedText(part.content));
                summary << QStringLiteral("%1=%2").arg(qs(name), loggedText(part.content));
            } else {
                item.insert("filename", qs(part.filename));
                summary << QStringLiteral("%1=<file %2, %3 bytes>")
                               .arg(qs(name), qs(part.filename))
                               .arg(part.content.size());
            }
            parts.append(item);
        }
        entry.insert("body", QStringLiteral("multipart: ") + summary.join(QStringLiteral("; ")));
        entry.insert("parts", parts);
    } else {
        entry.insert("body", loggedText(req.body));
    }

    std::lock_guard lock(mutex_);
    entry.insert("id", static_cast<qint64>(nextId_++));
    entries_.push_back(std::move(entry));
    if (entries_.size() > kMaxEntries)
        entries_.pop_front();
}

QJsonObject RequestLog::entries(std::int64_t afterId) {
    std::lock_guard lock(mutex_);
    QJsonArray list;
    for (const auto& entry : entries_) {
        if (entry.value("id").toInteger() > afterId)
            list.append(entry);
    }
    return QJsonObject{{"requests", list}};
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void FaultInjection::set(int errorPercent, int dropPercent, int slowPercent, int slowMs) {
    errorPercent_ = errorPercent;
    dropPercent_ = dropPercent;
    slowPercent_ = slowPercent;
    slowMs_ = slowMs;
}

FaultInjection::Fault FaultInjection::pick(const std::string& path) const {
    const int error = errorPercent_, drop = dropPercent_, slow = slowPercent_;
    if (error + drop + slow <= 0 || !path.starts_with("/api/") || path == "/api/login")
        return Fault::None;
    const int roll = static_cast<int>(chance::below(100));
    if (roll < error)
        return Fault::Error;
    if (roll < error + drop)
        return Fault::Drop;
    if (roll < error + drop + slow)
        return Fault::Slow;
    return Fault::None;
}

QJsonObject FaultInjection::json() const {
    return QJsonObject{{"error_percent", errorPercent_.load()},
                       {"drop_percent", dropPercent_.load()},
                       {"slow_percent", slowPercent_.load()},
                       {"slow_ms", slowMs_.load()}};
}

void addDevControlRoutes(Routes& routes, Store& store, RequestLog& log, FaultInjection& faults) {
    using Req = httplib::Request;
    using Res = httplib::Response;

    routes.add("GET", "/dev/visitor-messages", [&store](const Req&, Res& res) {
        sendJson(res, 200, QJsonObject{{"messages", store.visitorMessages()}});
    });

    routes.add("POST", "/dev/faults", [&faults](const Req& req, Res& res) {
        const QJsonObject body = jsonBody(req);
        const auto percent = [&body](const char* key) {
            if (!body.contains(key))
                return 0;
            const auto value = requireInteger(body.value(key), std::string(key) + " must be an integer.");
            if (value < 0 || value > 100)
                throw HttpError(422, std::string(key) + " must be from 0 to 100.");
            return static_cast<int>(value);
        };
        const int error = percent("error_percent"), drop = percent("drop_percent"),
                  slow = percent("slow_percent");
        if (error + drop + slow > 100)
            throw HttpError(422, "The percentages must add up to 100 at most.");
        const auto slowMs = body.contains("slow_ms")
                                ? requireInteger(body.value("slow_ms"), "slow_ms must be an integer.")
                                : 0;
        if (slowMs < 0 || slowMs > 60'000)
            throw HttpError(422, "slow_ms must be from 0 to 60000.");
        faults.set(error, drop, slow, static_cast<int>(slowMs));
        sendJson(res, 200, QJsonObject{{"faults", faults.json()}});
    });

    routes.add("GET", "/dev/requests", [&log](const Req& req, Res& res) {
        std::int64_t after = 0;
        if (req.has_param("since")) {
            const std::string since = req.get_param_value("since");
            try {
                std::size_t used = 0;
                after = std::stoll(since, &used);
                if (used != since.size())
                    throw std::invalid_argument(since);
            } catch (const std::exception&) {
                throw HttpError(422, "since must be an integer.");
            }
        }
        sendJson(res, 200, log.entries(after));
    });

    routes.add("DELETE", "/dev/requests", [&log](const Req&, Res& res) {
        log.clear();
        sendJson(res, 200, QJsonObject{{"ok", true}});
    });

    routes.add("GET", "/dev/traffic", [&log](const Req&, Res& res) { sendJson(res, 200, log.traffic()); });

    // Turns entity tags on or off while the service runs, so that one run can measure both.
    routes.add("POST", "/dev/entity-tags", [&log](const Req& req, Res& res) {
        const QJsonValue value = jsonBody(req).value("enabled");
        if (!value.isBool())
            throw HttpError(422, "The enabled field must be true or false.");
        entitytags::setEnabled(value.toBool());
        sendJson(res, 200, log.traffic());
    });

    routes.add("POST", "/dev/conversations", [&store](const Req& req, Res& res) {
        const QJsonObject body = jsonBody(req);
        VisitorProfile visitor = DemoData::randomVisitor(store.websiteIds());
        visitor.name = optionalText(body, "visitor_name");
        if (!visitor.name)
            visitor.email.reset();
        if (auto email = optionalText(body, "email"))
            visitor.email = email;
        if (auto ip = optionalText(body, "ip_address"))
            visitor.ipAddress = ip;
        if (body.contains("website_id"))
            visitor.websiteId =
                requireInteger(body.value("website_id"), "The website id must be an integer.");
        const auto text = optionalText(body, "body");
        const auto id = store.startConversation(visitor, text && !text->empty() ? text : std::nullopt);
        sendJson(res, 201, QJsonObject{{"conversation", store.conversationForVisitorSide(id)}});
    });

    routes.add("POST", "/dev/conversations/([^/]+)/visitor-messages", [&store](const Req& req, Res& res) {
        const auto id = pathId(req.matches[1]);
        const auto text = optionalText(jsonBody(req), "body");
        if (!text || qs(*text).trimmed().isEmpty())
            throw HttpError(422, "The body field is required.");
        sendJson(res, 201, QJsonObject{{"message", store.addVisitorMessage(id, *text)}});
    });
}

} // namespace devsvc
