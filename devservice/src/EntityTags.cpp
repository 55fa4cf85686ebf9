#include "EntityTags.h"

#include <QJsonDocument>
#include <atomic>
#include <cstdio>
#include <functional>

namespace devsvc::entitytags {

namespace {

std::atomic<bool> tagsOn{true};

// A digest of the bytes and their length: 64 bits of hash are plenty to tell apart the answers
// of one address, and the same bytes give the same digest in every run.
std::string digestOf(std::string_view bytes) {
    char text[40];
    std::snprintf(text, sizeof text, "%016zx-%zx", std::hash<std::string_view>{}(bytes), bytes.size());
    return text;
}

std::string tagOfDigest(const std::string& digest, bool gzip) {
    return '"' + digest + (gzip ? "-gz" : "") + '"';
}

// Whether one `If-None-Match` value names `opaque` (a quoted tag). A value that is not a list of
// tags names nothing, and the answer goes out whole.
bool listNames(std::string_view value, std::string_view opaque) {
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
            continue;
        }
        if (c == '*')
            return true;
        if (value.substr(i, 2) == "W/")
            i += 2;
        if (i >= value.size() || value[i] != '"')
            return false;
        const std::size_t close = value.find('"', i + 1);
        if (close == std::string_view::npos)
            return false;
        if (value.substr(i, close + 1 - i) == opaque)
            return true;
        i = close + 1;
    }
    return false;
}

// The answer is the one the client has: 304 with the tag and no body. The HTTP library then
// says "Content-Length: 0", which every client reads as no body, where the length of the answer
// the client has would keep a client that does not know 304s waiting for it.
void sendNotModified(httplib::Response& res, const std::string& tag) {
    res.status = 304;
    res.set_header("ETag", tag);
}

} // namespace

void setEnabled(bool enabled) {
    tagsOn = enabled;
}

bool enabled() {
    return tagsOn;
}

std::string tagOf(std::string_view bytes, bool gzip) {
    return tagOfDigest(digestOf(bytes), gzip);
}

bool isNamed(const httplib::Request& req, const std::string& tag) {
    const auto [first, last] = req.headers.equal_range("If-None-Match");
    for (auto it = first; it != last; ++it) {
        if (listNames(it->second, tag))
            return true;
    }
    return false;
}

void sendJson(const httplib::Request& req, httplib::Response& res, const QJsonObject& body) {
    if (!enabled()) {
        devsvc::sendJson(res, 200, body);
        return;
    }
    // Sent as the lists are, so that each encoding has its own tag: the HTTP library would
    // otherwise compress a plain JSON answer after its tag was made.
    JsonBody written;
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    written.identity.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    sendJsonBody(req, res, written);
}

void sendJsonBody(const httplib::Request& req, httplib::Response& res, const JsonBody& body) {
    if (!enabled()) {
        devsvc::sendJsonBody(req, res, 200, body);
        return;
    }
    // Once per list answer, which goes out again as it is until the next write.
    std::call_once(body.digestOnce, [&body] { body.digest = digestOf(body.identity); });
    const JsonForm form = jsonFormFor(req, body);
    const std::string tag = tagOfDigest(body.digest, form.gzip);
    if (isNamed(req, tag)) {
        // The answer itself is not copied for one that does not go out.
        sendNotModified(res, tag);
        return;
    }
    devsvc::sendJsonBody(req, res, 200, body);
    res.set_header("ETag", tag);
}

} // namespace devsvc::entitytags
