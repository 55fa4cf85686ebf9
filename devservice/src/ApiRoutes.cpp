#include "ApiRoutes.h"

#include "EntityTags.h"
#include "Http.h"
#include "Pictures.h"
#include "Store.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace devsvc {

namespace {

constexpr std::size_t kMaxBulkIds = 40;
constexpr std::size_t kMaxAvatarBytes = std::size_t{2} * 1024 * 1024;
constexpr qsizetype kMaxReplyChars = 20000;
constexpr qsizetype kMaxDeviceNameChars = 255;

User requireUser(Store& store, const httplib::Request& req) {
    const auto token = bearerToken(req);
    if (!token)
        throw HttpError(401, "Unauthenticated.");
    auto user = store.userForToken(*token);
    if (!user)
        throw HttpError(401, "Unauthenticated.");
    return *user;
}

// A required text field of a JSON body, with a validation message like a form would give.
QString requireText(const QJsonObject& body, const QString& key, const std::string& label) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        throw HttpError(422, "The " + label + " field is required.");
    if (!value.isString())
        throw HttpError(422, "The " + label + " field must be a string.");
    return value.toString();
}

void sendOk(httplib::Response& res, QJsonObject extra = {}) {
    extra.insert("ok", true);
    sendJson(res, 200, extra);
}

// The client's file name as shown to people: its last path segment, without control characters.
std::string displayName(const std::string& clientName, const std::string& fallback) {
    QString name = qs(clientName);
    name = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed().left(255);
    return name.isEmpty() ? fallback : str(name);
}

// Content-Disposition with a plain ASCII fallback and the exact UTF-8 name.
std::string contentDisposition(bool inlineShown, const std::string& name) {
    std::string ascii;
    for (const unsigned char c : name)
        ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    const QByteArray encoded = QUrl::toPercentEncoding(qs(name));
    return std::string(inlineShown ? "inline" : "attachment") + "; filename=\"" + ascii +
           "\"; filename*=UTF-8''" + encoded.toStdString();
}

std::vector<std::int64_t> bulkIds(const httplib::Request& req) {
    const QJsonObject body = jsonBody(req);
    const QJsonValue value = body.value("ids");
    if (value.isUndefined() || value.isNull())
        throw HttpError(422, "The ids field is required.");
    if (!value.isArray())
        throw HttpError(422, "The ids field must be a list of conversation ids.");
    const QJsonArray list = value.toArray();
    if (static_cast<std::size_t>(list.size()) > kMaxBulkIds)
        throw HttpError(422, "At most 40 conversations can be changed at once.");
    std::set<std::int64_t> ids;
    for (const auto& item : list)
        ids.insert(requireInteger(item, "Each id must be an integer."));
    return {ids.begin(), ids.end()};
}

void serveStoredFile(Store& store, const httplib::Request& req, httplib::Response& res) {
    // Only names this service generated are served; anything else, traversal included, is 404.
    static const std::regex safe(R"(^(uploads|avatars)/[0-9a-f]{32}\.[a-z0-9]{1,10}$)");
    const std::string relative = req.matches[1];
    if (!std::regex_match(relative, safe))
        throw HttpError(404, "File not found.");
    const auto file = store.storedFile(relative);
    if (!file)
        throw HttpError(404, "File not found.");
    std::ifstream in(file->path, std::ios::binary);
    if (!in)
        throw HttpError(404, "File not found.");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.status = 200;
    res.set_header("Content-Disposition", contentDisposition(file->inline_, file->name));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "private, max-age=3600");
    res.set_content(bytes, file->mime);
}

constexpr const char* kPasswordResetPage = R"html(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Reset your password</title>
<style>body{font-family:system-ui,sans-serif;max-width:32rem;margin:4rem auto;padding:0 1rem;color:#1f2937}
h1{color:#FF6A3D;font-size:1.5rem}code{background:#f3f4f6;padding:.1rem .3rem;border-radius:.2rem}</style></head>
<body>
<h1>Reset your password</h1>
<p>This is the local development service. It sends no e-mail.</p>
<p>The demo agent's password is set when the service starts:
<code>scripts/devservice --demo-password NEW-PASSWORD</code>.</p>
</body>
</html>
)html";

} // namespace

void Routes::add(const std::string& method, const std::string& pattern, httplib::Server::Handler handler) {
    patterns_.emplace_back(pattern);
    auto wrapped = guarded(std::move(handler));
    if (method == "GET")
        server_.Get(pattern, wrapped);
    else if (method == "POST")
        server_.Post(pattern, wrapped);
    else if (method == "DELETE")
        server_.Delete(pattern, wrapped);
    else
        throw std::logic_error("unsupported method " + method);
}

bool Routes::knowsPath(const std::string& path) const {
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [&](const std::regex& pattern) { return std::regex_match(path, pattern); });
}

void addApiRoutes(Routes& routes, Store& store) {
    using Req = httplib::Request;
    using Res = httplib::Response;
    const std::string conversationId = "/api/conversations/([^/]+)";

    routes.add("GET", "/", [&store](const Req&, Res& res) {
        sendJson(res, 200,
                 QJsonObject{{"name", "Tamsorel dev service"}, {"api", qs(store.baseUrl() + "/api")}});
    });

    routes.add("POST", "/api/login", [&store](const Req& req, Res& res) {
        const QJsonObject body = jsonBody(req);
        const QString email = requireText(body, "email", "email").trimmed();
        const QString password = requireText(body, "password", "password");
        const QString device = requireText(body, "device_name", "device name").trimmed();
        if (email.isEmpty())
            throw HttpError(422, "The email field is required.");
        if (password.isEmpty())
            throw HttpError(422, "The password field is required.");
        if (device.isEmpty())
            throw HttpError(422, "The device name field is required.");
        if (device.size() > kMaxDeviceNameChars)
            throw HttpError(422, "The device name may not be longer than 255 characters.");
        const auto user = store.authenticate(str(email), str(password));
        if (!user)
            throw HttpError(422, "These credentials do not match our records.");
        const std::string token = store.issueToken(user->id, str(device));
        sendJson(res, 200, QJsonObject{{"token", qs(token)}, {"user", store.userJson(*user)}});
    });

    routes.add("GET", "/api/me", [&store](const Req& req, Res& res) {
        sendJson(res, 200, QJsonObject{{"user", store.userJson(requireUser(store, req))}});
    });

    routes.add("POST", "/api/logout", [&store](const Req& req, Res& res) {
        requireUser(store, req);
        store.revokeToken(*bearerToken(req));
        sendOk(res);
    });

    routes.add("POST", "/api/me/settings", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        const QJsonValue value = jsonBody(req).value("sounds_enabled");
        if (value.isUndefined() || value.isNull())
            throw HttpError(422, "The sounds enabled field is required.");
        if (!value.isBool())
            throw HttpError(422, "The sounds enabled field must be true or false.");
        sendJson(res, 200,
                 QJsonObject{{"user", store.userJson(store.setSoundsEnabled(user.id, value.toBool()))}});
    });

    routes.add("POST", "/api/me/avatar", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        if (!req.is_multipart_form_data() || !req.has_file("avatar"))
            throw HttpError(422, "The avatar field is required.");
        const auto part = req.get_file_value("avatar");
        if (part.content.empty())
            throw HttpError(422, "The avatar field is required.");
        if (part.content.size() > kMaxAvatarBytes)
            throw HttpError(422, "The avatar may not be greater than 2 MB.");
        const std::string mime = pictures::detectMime(part.content, part.filename);
        if (!mime.starts_with("image/"))
            throw HttpError(422, "The avatar must be a picture (PNG, JPEG, GIF or WebP).");
        sendJson(res, 200,
                 QJsonObject{{"user", store.userJson(store.setAvatar(user.id, part.content, mime))}});
    });

    routes.add("GET", "/api/stats", [&store](const Req& req, Res& res) {
        requireUser(store, req);
        entitytags::sendJson(req, res, store.stats());
    });

    routes.add("GET", "/api/conversations", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        std::string status = req.has_param("status") ? req.get_param_value("status") : "all";
        if (status.empty())
            status = "all";
        if (status != "open" && status != "closed" && status != "all")
            throw HttpError(422, "The status must be open, closed or all.");
        entitytags::sendJsonBody(req, res, *store.conversationsBody(user.id, status));
    });

    routes.add("POST", "/api/conversations/bulk-close", [&store](const Req& req, Res& res) {
        requireUser(store, req);
        sendOk(res, {{"closed", store.bulkClose(bulkIds(req))}});
    });

    routes.add("POST", "/api/conversations/bulk-delete", [&store](const Req& req, Res& res) {
        requireUser(store, req);
        sendOk(res, {{"deleted", store.bulkDelete(bulkIds(req))}});
    });

    routes.add("GET", conversationId + "/messages", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        entitytags::sendJson(req, res, store.messagesAnswer(user.id, pathId(req.matches[1])));
    });

    routes.add("POST", conversationId + "/read", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        const auto id = pathId(req.matches[1]);
        const QJsonValue value = jsonBody(req).value("last_message_id");
        if (value.isUndefined() || value.isNull())
            throw HttpError(422, "The last message id field is required.");
        const auto last = requireInteger(value, "The last message id must be an integer.");
        if (last <= 0)
            throw HttpError(422, "The last message id must be at least 1.");
        sendOk(res, {{"unread_count", static_cast<qint64>(store.markRead(user.id, id, last))}});
    });

    routes.add("POST", conversationId + "/join", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        const auto id = pathId(req.matches[1]);
        jsonBody(req);
        store.join(user.id, id);
        sendOk(res, {{"assigned_user_id", static_cast<qint64>(user.id)}});
    });

    for (const char* action : {"close", "reopen"}) {
        const std::string status = std::string_view(action) == "close" ? "closed" : "open";
        routes.add("POST", conversationId + "/" + action, [&store, status](const Req& req, Res& res) {
            requireUser(store, req);
            const auto id = pathId(req.matches[1]);
            jsonBody(req);
            store.setStatus(id, status);
            sendOk(res, {{"status", qs(status)}});
        });
    }

    routes.add("POST", conversationId + "/ban", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        const auto id = pathId(req.matches[1]);
        jsonBody(req);
        store.ban(user.id, id);
        sendOk(res);
    });

    routes.add("DELETE", conversationId, [&store](const Req& req, Res& res) {
        requireUser(store, req);
        store.deleteConversation(pathId(req.matches[1]));
        sendOk(res);
    });

    routes.add("POST", conversationId + "/reply", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        const auto id = pathId(req.matches[1]);
        std::string text;
        std::optional<Upload> upload;
        if (req.is_multipart_form_data()) {
            if (req.has_file("body"))
                text = req.get_file_value("body").content;
            if (req.has_file("file")) {
                const auto part = req.get_file_value("file");
                if (part.content.empty())
                    throw HttpError(422, "The file is empty.");
                upload = Upload{displayName(part.filename, "upload.bin"), part.content};
            }
        } else {
            const QJsonValue value = jsonBody(req).value("body");
            if (!value.isUndefined() && !value.isNull() && !value.isString())
                throw HttpError(422, "The body field must be a string.");
            text = str(value.toString());
        }
        const QString body = qs(text);
        if (body.size() > kMaxReplyChars)
            throw HttpError(422, "The body may not be longer than 20000 characters.");
        if (body.trimmed().isEmpty() && !upload)
            throw HttpError(422, "A reply needs a text or a file.");
        sendJson(res, 201, QJsonObject{{"message", store.reply(user, id, text, upload)}});
    });

    routes.add("GET", "/api/shortcuts", [&store](const Req& req, Res& res) {
        const User user = requireUser(store, req);
        sendJson(res, 200, QJsonObject{{"shortcuts", store.shortcuts(user.id)}});
    });

    routes.add("GET", "/password/reset",
               [](const Req&, Res& res) { res.set_content(kPasswordResetPage, "text/html; charset=utf-8"); });

    routes.add("GET", R"(/flags/([A-Za-z]{2})\.png)", [](const Req& req, Res& res) {
        const QByteArray png = pictures::flagPng(std::string(req.matches[1]));
        if (png.isEmpty())
            throw HttpError(404, "Flag not found.");
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_content(png.toStdString(), "image/png");
    });

    routes.add("GET", R"(/storage/(.+))",
               [&store](const Req& req, Res& res) { serveStoredFile(store, req, res); });
}

} // namespace devsvc
