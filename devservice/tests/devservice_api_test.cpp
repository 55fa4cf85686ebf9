// End-to-end tests of tamsorel-devservice: a real child process on a free port, spoken to over
// HTTP as the app would.
#include "ServiceClient.h"
#include "support/DevService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

constexpr const char* kEmail = "demo@tamsorel.test";
constexpr const char* kPassword = "tamsorel-demo";
constexpr const char* kBadCredentials = "These credentials do not match our records.";

QJsonObject loginBody(const QString& email, const QJsonValue& password) {
    return QJsonObject{{"email", email}, {"password", password}, {"device_name", "desktop"}};
}

// The keys of a conversation record that the app reads, plus the two timestamps.
const QStringList kConversationKeys = {"id",
                                       "status",
                                       "visitor_name",
                                       "unread_count",
                                       "assigned_user_id",
                                       "last_sender_type",
                                       "last_message_at",
                                       "updated_at",
                                       "created_at",
                                       "message_count",
                                       "last_visitor_message_id",
                                       "flag_url",
                                       "flag_emoji",
                                       "domain",
                                       "website_name",
                                       "country",
                                       "city",
                                       "current_page",
                                       "email",
                                       "browser",
                                       "os",
                                       "traffic_source",
                                       "ip_address"};

} // namespace

class DevServiceApiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signIn_data();
    void signIn();
    void unauthenticatedRequests();
    void logoutRevokesOnlyItsToken();

    void demoDataCoversTheInbox();
    void listFiltersAndStatsAgree();
    void countersFollowVisitorAndAgent();
    void listAnswerIsFreshInEveryEncoding();
    void conditionalReads_data();
    void conditionalReads();
    void entityTagsCanBeTurnedOff();
    void actionsChangeTheConversation();

    void replyWithFileRoundTripsThroughStorage_data();
    void replyWithFileRoundTripsThroughStorage();
    void replyNeedsTextOrFile();
    void bulkActions();

    void avatarAndSettings();
    void malformedRequests_data();
    void malformedRequests();
    void bodyLimits();
    void requestLogHidesTokens();

    void restartPortInUseAndSimulator();

private:
    Answer get(const std::string& path, const std::string& token);
    Answer post(const std::string& path, const QJsonObject& body, const std::string& token);
    std::string freshToken(const QString& password = kPassword);
    QJsonObject findConversation(std::int64_t id, const QString& status = "all");
    std::int64_t newConversation(const QString& firstMessage);
    std::int64_t visitorWrites(std::int64_t id, const QString& text);

    QTemporaryDir dataDir_;
    tamsorel::test::DevService service_{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    std::string token_;
    std::int64_t userId_ = 0;
};

Answer DevServiceApiTest::get(const std::string& path, const std::string& token) {
    auto client = clientFor(service_.port());
    return toAnswer(client.Get(path, bearer(token)));
}

Answer DevServiceApiTest::post(const std::string& path, const QJsonObject& body, const std::string& token) {
    auto client = clientFor(service_.port());
    return toAnswer(client.Post(path, bearer(token), toJson(body), "application/json"));
}

std::string DevServiceApiTest::freshToken(const QString& password) {
    const Answer answer = post("/api/login", loginBody(kEmail, password), "");
    return answer.json.value("token").toString().toStdString();
}

QJsonObject DevServiceApiTest::findConversation(std::int64_t id, const QString& status) {
    const Answer answer = get("/api/conversations?status=" + status.toStdString(), token_);
    for (const auto& item : answer.json.value("conversations").toArray()) {
        if (item.toObject().value("id").toInteger() == id)
            return item.toObject();
    }
    return {};
}

std::int64_t DevServiceApiTest::newConversation(const QString& firstMessage) {
    QJsonObject body{{"visitor_name", "Test Visitor"}};
    if (!firstMessage.isEmpty())
        body.insert("body", firstMessage);
    return post("/dev/conversations", body, "").json.value("conversation").toObject().value("id").toInteger();
}

std::int64_t DevServiceApiTest::visitorWrites(std::int64_t id, const QString& text) {
    const Answer answer = post("/dev/conversations/" + std::to_string(id) + "/visitor-messages",
                               QJsonObject{{"body", text}}, "");
    return answer.json.value("message").toObject().value("id").toInteger();
}

void DevServiceApiTest::initTestCase() {
    // A request whose connection the service ends early must fail as a request, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    QVERIFY(dataDir_.isValid());
    QVERIFY2(service_.startWith(dataDir_.path(), {"--dev-control"}), qPrintable(service_.output()));
    const Answer answer = post("/api/login", loginBody(kEmail, kPassword), "");
    QCOMPARE(answer.status, 200);
    token_ = answer.json.value("token").toString().toStdString();
    userId_ = answer.json.value("user").toObject().value("id").toInteger();
    QVERIFY(!token_.empty());
}

void DevServiceApiTest::cleanupTestCase() {
    // SIGTERM must end the service cleanly, not by the signal's default action.
    QCOMPARE(service_.stop(), 0);
}

void DevServiceApiTest::signIn_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("right password") << loginBody(kEmail, kPassword) << 200 << QString();
    QTest::newRow("address in other case, padded")
        << loginBody(" Demo@Tamsorel.TEST ", kPassword) << 200 << QString();
    QTest::newRow("wrong password") << loginBody(kEmail, "tamsorel-demo!") << 422 << kBadCredentials;
    QTest::newRow("unknown address") << loginBody("nobody@tamsorel.test", kPassword) << 422
                                     << kBadCredentials;
    QTest::newRow("password of wrong type")
        << loginBody(kEmail, 12345) << 422 << "The password field must be a string.";
    QTest::newRow("no device name") << QJsonObject{{"email", kEmail}, {"password", kPassword}} << 422
                                    << "The device name field is required.";
}

void DevServiceApiTest::signIn() {
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, message);

    const Answer answer = post("/api/login", body, "");
    QCOMPARE(answer.status, status);
    QVERIFY(answer.isJson);
    if (status == 200) {
        const QString token = answer.json.value("token").toString();
        QVERIFY(token.size() >= 64);
        const QJsonObject user = answer.json.value("user").toObject();
        QCOMPARE(user.value("name").toString(), QString("Demo Agent"));
        QCOMPARE(user.value("email").toString(), QString(kEmail));
        QVERIFY(user.value("sounds_enabled").isBool());
        QVERIFY(user.contains("avatar_url"));
        QCOMPARE(get("/api/me", token.toStdString()).json.value("user").toObject().value("id"),
                 user.value("id"));
    } else {
        QCOMPARE(answer.json.value("message").toString(), message);
        QVERIFY(!answer.json.contains("token"));
    }
}

void DevServiceApiTest::unauthenticatedRequests() {
    auto client = clientFor(service_.port());
    const std::vector<std::pair<std::string, httplib::Headers>> cases = {
        {"no header", {}},
        {"unknown token", bearer(std::string(64, 'a'))},
        {"not a bearer token", {{"Authorization", "Basic ZGVtbzpkZW1v"}}},
    };
    for (const auto& [label, headers] : cases) {
        for (const std::string path :
             {"/api/me", "/api/stats", "/api/conversations?status=all", "/api/shortcuts"}) {
            const Answer answer = toAnswer(client.Get(path, headers));
            std::string where = label;
            where.append(" ").append(path);
            QVERIFY2(answer.status == 401, where.c_str());
            QCOMPARE(answer.json.value("message").toString(), QString("Unauthenticated."));
        }
    }
    const Answer action = toAnswer(client.Post("/api/conversations/1/close", "{}", "application/json"));
    QCOMPARE(action.status, 401);
}

void DevServiceApiTest::logoutRevokesOnlyItsToken() {
    const std::string first = freshToken();
    const std::string second = freshToken();
    QVERIFY(first != second);
    QCOMPARE(post("/api/logout", {}, first).status, 200);

    const Answer revoked = get("/api/me", first);
    QCOMPARE(revoked.status, 401);
    QCOMPARE(revoked.json.value("message").toString(), QString("Unauthenticated."));
    QCOMPARE(post("/api/logout", {}, first).status, 401);
    QCOMPARE(get("/api/me", second).status, 200);
}

void DevServiceApiTest::demoDataCoversTheInbox() {
    const Answer answer = get("/api/conversations?status=all", token_);
    QCOMPARE(answer.status, 200);
    const QJsonArray list = answer.json.value("conversations").toArray();
    QVERIFY(list.size() >= 20);

    QSet<QString> seen;
    QString previous;
    for (const auto& item : list) {
        const QJsonObject c = item.toObject();
        for (const QString& key : kConversationKeys)
            QVERIFY2(c.contains(key), qPrintable(key));
        // Newest activity first.
        const QString at = c.value("last_message_at").isNull() ? c.value("created_at").toString()
                                                               : c.value("last_message_at").toString();
        QVERIFY2(previous.isEmpty() || at <= previous, qPrintable(at + " after " + previous));
        previous = at;
        QVERIFY(at.endsWith('Z'));
        seen << c.value("status").toString();
        seen << (c.value("visitor_name").isNull() ? "anonymous" : "named");
        seen << (c.value("assigned_user_id").isNull() ? "unassigned" : "assigned");
        seen << (c.value("unread_count").toInt() > 0 ? "unread" : "read");
        seen << (c.value("message_count").toInt() == 0 ? "no messages" : "messages");
        if (c.value("flag_url").toString().startsWith("http"))
            seen << "flag";
    }
    for (const char* expected : {"open", "closed", "anonymous", "named", "unassigned", "assigned", "unread",
                                 "read", "no messages", "messages", "flag"})
        QVERIFY2(seen.contains(expected), expected);

    // The flags are pictures served by the service itself.
    const QString flagUrl = [&] {
        for (const auto& item : list) {
            if (item.toObject().value("flag_url").isString())
                return item.toObject().value("flag_url").toString();
        }
        return QString();
    }();
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/").arg(service_.port());
    QVERIFY2(flagUrl.startsWith(prefix), qPrintable(flagUrl));
    const Answer flag = get(flagUrl.mid(prefix.size() - 1).toStdString(), "");
    QCOMPARE(flag.status, 200);
    QCOMPARE(flag.contentType, std::string("image/png"));
    QVERIFY(flag.body.starts_with("\x89PNG"));

    // Messages of all three senders, attachments of both kinds under both URL forms.
    QSet<QString> messageKinds;
    for (const auto& item : list) {
        const auto id = item.toObject().value("id").toInteger();
        const Answer messages = get("/api/conversations/" + std::to_string(id) + "/messages", token_);
        QCOMPARE(messages.status, 200);
        const QJsonObject detail = messages.json.value("conversation").toObject();
        QCOMPARE(detail.value("id").toInteger(), id);
        QVERIFY(detail.value("visitor").isObject());
        QVERIFY(detail.value("website").toObject().value("domain").isString());
        for (const auto& m : messages.json.value("messages").toArray()) {
            const QJsonObject message = m.toObject();
            messageKinds << message.value("sender_type").toString();
            const QJsonObject attachment = message.value("attachment").toObject();
            if (attachment.isEmpty())
                continue;
            const QString url = attachment.value("url").toString();
            messageKinds << attachment.value("kind").toString() +
                                (url.startsWith("http") ? " absolute" : " path");
            const std::string path = url.startsWith("http") ? url.mid(prefix.size() - 1).toStdString()
                                                            : "/storage/" + url.toStdString();
            const Answer file = get(path, "");
            QVERIFY2(file.status == 200, path.c_str());
            QCOMPARE(QString::fromStdString(file.contentType), attachment.value("mime").toString());
        }
    }
    for (const char* expected :
         {"visitor", "agent", "system", "image path", "image absolute", "file path", "file absolute"})
        QVERIFY2(messageKinds.contains(expected), expected);

    const QJsonArray shortcuts = get("/api/shortcuts", token_).json.value("shortcuts").toArray();
    QVERIFY(shortcuts.size() >= 6);
    QVERIFY(!shortcuts.first().toObject().value("title").toString().isEmpty());
    QVERIFY(!shortcuts.first().toObject().value("body").toString().isEmpty());
}

void DevServiceApiTest::listFiltersAndStatsAgree() {
    const QJsonObject stats = get("/api/stats", token_).json;
    const auto countOf = [&](const std::string& status) {
        const Answer answer = get("/api/conversations?status=" + status, token_);
        int matching = 0;
        for (const auto& item : answer.json.value("conversations").toArray())
            matching += status == "all" || item.toObject().value("status").toString().toStdString() == status;
        const int size = static_cast<int>(answer.json.value("conversations").toArray().size());
        return matching == size ? size : -1;
    };
    QCOMPARE(stats.value("open").toInt(), countOf("open"));
    QCOMPARE(stats.value("closed").toInt(), countOf("closed"));
    QCOMPARE(stats.value("total").toInt(), countOf("all"));
    QCOMPARE(stats.value("total").toInt(), stats.value("open").toInt() + stats.value("closed").toInt());
}

void DevServiceApiTest::listAnswerIsFreshInEveryEncoding() {
    // The list is kept between requests; what changes it must show in the very next answer, in
    // whatever encoding the client takes.
    auto listed = [this](const char* encoding) {
        auto client = clientFor(service_.port());
        httplib::Headers headers = bearer(token_);
        headers.emplace("Accept-Encoding", encoding);
        return toAnswer(client.Get("/api/conversations?status=all", headers));
    };
    const auto one =
        post("/dev/conversations", {{"visitor_name", "Same place"}, {"ip_address", "203.0.113.77"}}, "")
            .json.value("conversation")
            .toObject()
            .value("id")
            .toInteger();
    const auto two =
        post("/dev/conversations", {{"visitor_name", "Same place"}, {"ip_address", "203.0.113.77"}}, "")
            .json.value("conversation")
            .toObject()
            .value("id")
            .toInteger();
    const Answer plain = listed("identity");
    QCOMPARE(plain.status, 200);
    QCOMPARE(listed("identity").body, plain.body);
    QCOMPARE(listed("gzip, deflate, br").body, plain.body);
    QCOMPARE(listed("br").body, plain.body);

    // Banning through one conversation marks the other one too, although its row is untouched.
    QCOMPARE(post("/api/conversations/" + std::to_string(one) + "/ban", {}, token_).status, 200);
    for (const char* encoding : {"gzip", "identity"}) {
        const Answer after = listed(encoding);
        bool seen = false;
        for (const auto& item : after.json.value("conversations").toArray()) {
            if (item.toObject().value("id").toInteger() == two) {
                seen = true;
                QVERIFY(item.toObject().value("visitor_banned").toBool());
            }
        }
        QVERIFY2(seen, encoding);
    }
}

void DevServiceApiTest::conditionalReads_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("counters") << QStringLiteral("/api/stats");
    QTest::newRow("list") << QStringLiteral("/api/conversations?status=all");
    QTest::newRow("messages") << QStringLiteral("/api/conversations/{id}/messages");
}

void DevServiceApiTest::conditionalReads() {
    QFETCH(QString, path);
    const auto id = newConversation("Hello");
    const std::string target = path.replace("{id}", QString::number(id)).toStdString();
    auto ask = [this, &target](const char* encoding, const std::string& ifNoneMatch = {}) {
        auto client = clientFor(service_.port());
        client.set_decompress(false);
        httplib::Headers headers = bearer(token_);
        headers.emplace("Accept-Encoding", encoding);
        if (!ifNoneMatch.empty())
            headers.emplace("If-None-Match", ifNoneMatch);
        return client.Get(target, headers);
    };
    const auto first = ask("identity");
    QVERIFY(first);
    QCOMPARE(first->status, 200);
    const std::string tag = first->get_header_value("ETag");
    // Strong, and the gzip form has a tag of its own.
    QVERIFY2(tag.size() > 2 && tag.front() == '"' && tag.back() == '"', tag.c_str());
    const auto packed = ask("gzip");
    QVERIFY(packed);
    QCOMPARE(packed->get_header_value("Content-Encoding"), std::string("gzip"));
    const std::string packedTag = packed->get_header_value("ETag");
    QVERIFY(!packedTag.empty() && packedTag != tag);

    // Named as it is, weakly, in a list or as "*": no body, the same tag.
    for (const std::string& named : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
        const auto again = ask("identity", named);
        QVERIFY(again);
        QCOMPARE(again->status, 304);
        QVERIFY(again->body.empty());
        QCOMPARE(again->get_header_value("ETag"), tag);
    }
    QCOMPARE(ask("gzip", packedTag)->status, 304);
    // Another tag, the other encoding's or a malformed one: the whole answer.
    for (const std::string& named : {std::string("\"other\""), packedTag, std::string("other")}) {
        const auto whole = ask("identity", named);
        QVERIFY(whole);
        QCOMPARE(whole->status, 200);
        QCOMPARE(whole->body, first->body);
    }

    // A visitor's message and a new conversation change every one of these answers.
    visitorWrites(id, "Still there?");
    newConversation("Another one");
    const auto changed = ask("identity", tag);
    QCOMPARE(changed->status, 200);
    QVERIFY(changed->get_header_value("ETag") != tag);
}

void DevServiceApiTest::entityTagsCanBeTurnedOff() {
    auto client = clientFor(service_.port());
    httplib::Headers headers = bearer(token_);
    const auto tagged = client.Get("/api/conversations?status=all", headers);
    const std::string tag = tagged->get_header_value("ETag");
    QVERIFY(!tag.empty());
    headers.emplace("If-None-Match", tag);
    QCOMPARE(client.Get("/api/conversations?status=all", headers)->status, 304);

    QCOMPARE(post("/dev/entity-tags", {{"enabled", false}}, "").json.value("entity_tags"), QJsonValue(false));
    const auto untagged = client.Get("/api/conversations?status=all", headers);
    QCOMPARE(untagged->status, 200);
    QVERIFY(!untagged->has_header("ETag"));
    QCOMPARE(untagged->body, tagged->body);
    QCOMPARE(post("/dev/entity-tags", {{"enabled", true}}, "").json.value("entity_tags"), QJsonValue(true));
    QCOMPARE(client.Get("/api/conversations?status=all", headers)->status, 304);
    QCOMPARE(post("/dev/entity-tags", {{"enabled", "no"}}, "").status, 422);

    // The service counts what it sent, the 304s among it.
    const QJsonObject traffic = toAnswer(client.Get("/dev/traffic")).json;
    QVERIFY(traffic.value("not_modified").toInteger() >= 2);
    QVERIFY(traffic.value("bytes_sent").toInteger() > static_cast<qint64>(tagged->body.size()));
}

void DevServiceApiTest::countersFollowVisitorAndAgent() {
    // A visitor who opened the chat without writing yet.
    const auto id = newConversation({});
    QVERIFY(id > 0);
    QJsonObject c = findConversation(id);
    QCOMPARE(c.value("message_count").toInt(), 0);
    QVERIFY(c.value("last_visitor_message_id").isNull());
    QVERIFY(c.value("assigned_user_id").isNull());
    QCOMPARE(c.value("unread_count").toInt(), 0);

    const auto first = visitorWrites(id, "Hello?");
    const auto second = visitorWrites(id, "Anyone there?");
    QVERIFY(second > first);
    c = findConversation(id, "open");
    QCOMPARE(c.value("message_count").toInt(), 2);
    QCOMPARE(c.value("last_visitor_message_id").toInteger(), second);
    QCOMPARE(c.value("last_sender_type").toString(), QString("visitor"));
    QCOMPARE(c.value("unread_count").toInt(), 2);
    QVERIFY(!c.value("last_message_at").isNull());
    // The newest activity comes first.
    QCOMPARE(get("/api/conversations?status=open", token_)
                 .json.value("conversations")
                 .toArray()
                 .first()
                 .toObject()
                 .value("id")
                 .toInteger(),
             id);

    const std::string base = "/api/conversations/" + std::to_string(id);
    QCOMPARE(post(base + "/read", {{"last_message_id", qint64(second)}}, token_).status, 200);
    QCOMPARE(findConversation(id).value("unread_count").toInt(), 0);
    // The marker never moves back.
    QCOMPARE(post(base + "/read", {{"last_message_id", qint64(first)}}, token_).status, 200);
    QCOMPARE(findConversation(id).value("unread_count").toInt(), 0);
    const auto third = visitorWrites(id, "Hello again");
    QCOMPARE(findConversation(id).value("unread_count").toInt(), 1);
    // A marker far beyond the newest message does not swallow messages still to come.
    QCOMPARE(post(base + "/read", {{"last_message_id", qint64(third + 1000)}}, token_).status, 200);
    visitorWrites(id, "Still there?");
    QCOMPARE(findConversation(id).value("unread_count").toInt(), 1);

    QCOMPARE(post(base + "/join", {}, token_).status, 200);
    c = findConversation(id);
    QCOMPARE(c.value("assigned_user_id").toInteger(), userId_);

    auto client = clientFor(service_.port());
    httplib::MultipartFormDataItems form = {{"body", "Hi, how can I help?", "", ""}};
    const Answer reply = toAnswer(client.Post(base + "/reply", bearer(token_), form));
    QVERIFY2(reply.status < 300, reply.body.c_str());
    const QJsonObject message = reply.json.value("message").toObject();
    QCOMPARE(message.value("sender_type").toString(), QString("agent"));
    QVERIFY(message.value("attachment").isNull());
    c = findConversation(id);
    QCOMPARE(c.value("last_sender_type").toString(), QString("agent"));
    QCOMPARE(c.value("message_count").toInt(), 5);
    QVERIFY(message.value("id").toInteger() > c.value("last_visitor_message_id").toInteger());
}

void DevServiceApiTest::actionsChangeTheConversation() {
    const auto id = newConversation("I need help");
    const std::string base = "/api/conversations/" + std::to_string(id);

    QCOMPARE(post(base + "/close", {}, token_).status, 200);
    QCOMPARE(findConversation(id, "closed").value("status").toString(), QString("closed"));
    QVERIFY(findConversation(id, "open").isEmpty());
    QCOMPARE(post(base + "/reopen", {}, token_).status, 200);
    QCOMPARE(findConversation(id, "open").value("status").toString(), QString("open"));

    QCOMPARE(post(base + "/ban", {}, token_).status, 200);
    QCOMPARE(findConversation(id).value("visitor_banned").toBool(), true);

    auto client = clientFor(service_.port());
    QCOMPARE(toAnswer(client.Delete(base, bearer(token_))).status, 200);
    QVERIFY(findConversation(id).isEmpty());
    QCOMPARE(get(base + "/messages", token_).status, 404);
    QCOMPARE(post(base + "/close", {}, token_).status, 404);
}

void DevServiceApiTest::replyWithFileRoundTripsThroughStorage_data() {
    QTest::addColumn<QString>("clientName");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("disposition");

    QTest::newRow("picture") << "my_flag.png" << true << "image"
                             << "image/png"
                             << "inline";
    QTest::newRow("text file") << "notes.txt" << false << "file"
                               << "text/plain"
                               << "attachment";
    QTest::newRow("file named like a picture") << "fake.png" << false << "file"
                                               << "application/octet-stream"
                                               << "attachment";
    QTest::newRow("path in the name") << "../../etc/passwd" << false << "file"
                                      << "application/octet-stream"
                                      << "attachment";
}

void DevServiceApiTest::replyWithFileRoundTripsThroughStorage() {
    QFETCH(QString, clientName);
    QFETCH(bool, picture);
    QFETCH(QString, kind);
    QFETCH(QString, mime);
    QFETCH(QString, disposition);

    const std::string bytes =
        picture ? get("/flags/fr.png", "").body : std::string("plain bytes\n\x01\x02", 14);
    QVERIFY(!bytes.empty());
    const auto id = newConversation("Can I send you a file?");
    auto client = clientFor(service_.port());
    httplib::MultipartFormDataItems form = {
        {"file", bytes, clientName.toStdString(), "application/octet-stream"}};
    const Answer reply =
        toAnswer(client.Post("/api/conversations/" + std::to_string(id) + "/reply", bearer(token_), form));
    QVERIFY2(reply.status < 300, reply.body.c_str());

    const QJsonObject attachment = reply.json.value("message").toObject().value("attachment").toObject();
    QCOMPARE(attachment.value("kind").toString(), kind);
    QCOMPARE(attachment.value("mime").toString(), mime);
    QCOMPARE(attachment.value("name").toString(), clientName.section('/', -1));
    const QString url = attachment.value("url").toString();
    QVERIFY2(url.startsWith("uploads/") && !url.contains(".."), qPrintable(url));

    auto fetched = client.Get("/storage/" + url.toStdString());
    QVERIFY(fetched);
    QCOMPARE(fetched->status, 200);
    QVERIFY(fetched->body == bytes);
    QCOMPARE(QString::fromStdString(fetched->get_header_value("Content-Type")), mime);
    QVERIFY(QString::fromStdString(fetched->get_header_value("Content-Disposition")).startsWith(disposition));

    // The same message comes back with the conversation, and the agent wrote last.
    const Answer messages = get("/api/conversations/" + std::to_string(id) + "/messages", token_);
    const QJsonObject last = messages.json.value("messages").toArray().last().toObject();
    QCOMPARE(last.value("attachment").toObject().value("url").toString(), url);
    QVERIFY(last.contains("user_avatar"));
    QCOMPARE(messages.json.value("conversation").toObject().value("last_sender_type").toString(),
             QString("agent"));
}

void DevServiceApiTest::replyNeedsTextOrFile() {
    const auto id = newConversation("Hi");
    const std::string path = "/api/conversations/" + std::to_string(id) + "/reply";
    auto client = clientFor(service_.port());
    const std::vector<httplib::MultipartFormDataItems> forms = {
        {{"note", "no body, no file", "", ""}},
        {{"body", "   ", "", ""}},
        {{"file", "", "empty.txt", "application/octet-stream"}},
    };
    for (const auto& form : forms) {
        const Answer answer = toAnswer(client.Post(path, bearer(token_), form));
        QCOMPARE(answer.status, 422);
        QVERIFY(!answer.json.value("message").toString().isEmpty());
    }
    QCOMPARE(findConversation(id).value("message_count").toInt(), 1);
    // Stored files are only served under the names the service gave them.
    for (const std::string bad :
         {"/storage/../tamsorel-dev.sqlite", "/storage/uploads/../../tamsorel-dev.sqlite",
          "/storage/uploads/%2e%2e/tamsorel-dev.sqlite", "/storage/tamsorel-dev.sqlite"})
        QVERIFY2(get(bad, "").status == 404, bad.c_str());
}

void DevServiceApiTest::bulkActions() {
    QJsonArray tooMany;
    for (int i = 1; i <= 41; ++i)
        tooMany.append(i);
    for (const std::string action : {"bulk-close", "bulk-delete"}) {
        const Answer answer = post("/api/conversations/" + action, {{"ids", tooMany}}, token_);
        QCOMPARE(answer.status, 422);
        QVERIFY(!answer.json.value("message").toString().isEmpty());
    }
    const int totalBefore = get("/api/stats", token_).json.value("total").toInt();

    const auto a = newConversation("one");
    const auto b = newConversation("two");
    const auto c = newConversation("three");
    QJsonArray closeIds{qint64(a), qint64(b)};
    for (int unknown = 0; closeIds.size() < 40; ++unknown)
        closeIds.append(900000 + unknown);
    QCOMPARE(post("/api/conversations/bulk-close", {{"ids", closeIds}}, token_).status, 200);
    QCOMPARE(findConversation(a).value("status").toString(), QString("closed"));
    QCOMPARE(findConversation(b).value("status").toString(), QString("closed"));
    QCOMPARE(findConversation(c).value("status").toString(), QString("open"));

    QCOMPARE(
        post("/api/conversations/bulk-delete", {{"ids", QJsonArray{qint64(a), qint64(c), 987654}}}, token_)
            .status,
        200);
    QVERIFY(findConversation(a).isEmpty());
    QVERIFY(findConversation(c).isEmpty());
    QCOMPARE(findConversation(b).value("id").toInteger(), b);
    QCOMPARE(get("/api/stats", token_).json.value("total").toInt(), totalBefore + 1);
}

void DevServiceApiTest::avatarAndSettings() {
    auto client = clientFor(service_.port());
    const std::string png = get("/flags/it.png", "").body;
    const Answer uploaded = toAnswer(
        client.Post("/api/me/avatar", bearer(token_),
                    httplib::MultipartFormDataItems{{"avatar", png, "me.png", "application/octet-stream"}}));
    QCOMPARE(uploaded.status, 200);
    const QString avatarUrl = uploaded.json.value("user").toObject().value("avatar_url").toString();
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/").arg(service_.port());
    QVERIFY2(avatarUrl.startsWith(prefix), qPrintable(avatarUrl));
    QVERIFY(get(avatarUrl.mid(prefix.size() - 1).toStdString(), "").body == png);
    QCOMPARE(get("/api/me", token_).json.value("user").toObject().value("avatar_url").toString(), avatarUrl);

    const std::vector<std::pair<std::string, std::string>> rejected = {
        {"not a picture", "just text"},
        {"over 2 MB", png + std::string(std::size_t{2} * 1024 * 1024, '\0')},
    };
    for (const auto& [label, bytes] : rejected) {
        const Answer answer = toAnswer(client.Post(
            "/api/me/avatar", bearer(token_),
            httplib::MultipartFormDataItems{{"avatar", bytes, "a.png", "application/octet-stream"}}));
        QVERIFY2(answer.status == 422, label.c_str());
        QVERIFY(!answer.json.value("message").toString().isEmpty());
    }

    for (const bool enabled : {false, true}) {
        const Answer answer = post("/api/me/settings", {{"sounds_enabled", enabled}}, token_);
        QCOMPARE(answer.json.value("user").toObject().value("sounds_enabled"), QJsonValue(enabled));
        QCOMPARE(get("/api/me", token_).json.value("user").toObject().value("sounds_enabled"),
                 QJsonValue(enabled));
    }
}

void DevServiceApiTest::malformedRequests_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("body not JSON") << "POST"
                                   << "/api/conversations/1/read" << QByteArray("{last_message_id: 1") << 400;
    QTest::newRow("body a JSON array") << "POST"
                                       << "/api/me/settings" << QByteArray("[true]") << 400;
    QTest::newRow("login body not JSON") << "POST"
                                         << "/api/login" << QByteArray("email=a&password=b") << 400;
    QTest::newRow("marker as text") << "POST"
                                    << "/api/conversations/1/read" << QByteArray(R"({"last_message_id":"5"})")
                                    << 422;
    QTest::newRow("marker fractional")
        << "POST"
        << "/api/conversations/1/read" << QByteArray(R"({"last_message_id":1.5})") << 422;
    QTest::newRow("sounds as text") << "POST"
                                    << "/api/me/settings" << QByteArray(R"({"sounds_enabled":"no"})") << 422;
    QTest::newRow("ids not a list") << "POST"
                                    << "/api/conversations/bulk-close" << QByteArray(R"({"ids":"1,2"})")
                                    << 422;
    QTest::newRow("ids with text") << "POST"
                                   << "/api/conversations/bulk-delete" << QByteArray(R"({"ids":[1,"2"]})")
                                   << 422;
    QTest::newRow("id not an integer") << "GET"
                                       << "/api/conversations/abc/messages" << QByteArray() << 400;
    QTest::newRow("id negative") << "POST"
                                 << "/api/conversations/-3/close" << QByteArray("{}") << 400;
    QTest::newRow("id too large") << "GET"
                                  << "/api/conversations/99999999999999999999999/messages" << QByteArray()
                                  << 404;
    QTest::newRow("unknown conversation") << "POST"
                                          << "/api/conversations/987654321/join" << QByteArray("{}") << 404;
    QTest::newRow("unknown status filter") << "GET"
                                           << "/api/conversations?status=pending" << QByteArray() << 422;
    QTest::newRow("unknown path") << "GET"
                                  << "/api/nothing-here" << QByteArray() << 404;
    QTest::newRow("unknown action") << "POST"
                                    << "/api/conversations/1/archive" << QByteArray("{}") << 404;
    QTest::newRow("wrong method") << "GET"
                                  << "/api/login" << QByteArray() << 405;
    QTest::newRow("unknown flag") << "GET"
                                  << "/flags/zz.png" << QByteArray() << 404;
}

void DevServiceApiTest::malformedRequests() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    auto client = clientFor(service_.port());
    const Answer answer = toAnswer(method == "GET" ? client.Get(path.toStdString(), bearer(token_))
                                                   : client.Post(path.toStdString(), bearer(token_),
                                                                 body.toStdString(), "application/json"));
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.isJson, answer.body.c_str());
    QCOMPARE(answer.contentType, std::string("application/json"));
    QVERIFY(!answer.json.value("message").toString().isEmpty());
    // The service is still answering.
    QCOMPARE(get("/api/stats", token_).status, 200);
}

void DevServiceApiTest::bodyLimits() {
    // A chunked body has no length to check up front, so it is refused rather than read whole.
    const std::string chunked =
        rawExchange(service_.port(), "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                     "Content-Type: application/json\r\n"
                                     "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    QVERIFY2(chunked.starts_with("HTTP/1.1 411"), chunked.c_str());
    QVERIFY2(chunked.find("{\"message\":") != std::string::npos, chunked.c_str());

    auto client = clientFor(service_.port());

    const std::string body = R"({"body":")" + std::string(std::size_t{111} * 1024 * 1024, 'x') + R"("})";
    for (const std::string path : {"/api/conversations/1/reply", "/api/nothing-here"}) {
        const Answer answer = toAnswer(client.Post(path, bearer(token_), body, "application/json"));
        QCOMPARE(answer.status, 413);
        QVERIFY2(answer.isJson, answer.body.c_str());
        QVERIFY(!answer.json.value("message").toString().isEmpty());
    }
    QCOMPARE(get("/api/stats", token_).status, 200);
}

void DevServiceApiTest::requestLogHidesTokens() {
    auto client = clientFor(service_.port());
    QCOMPARE(toAnswer(client.Delete("/dev/requests")).status, 200);
    get("/api/conversations?status=open", token_);
    get("/api/stats", "");
    get("/api/me", std::string(64, 'f'));
    const std::string revoked = freshToken();
    post("/api/logout", {}, revoked);
    const Answer log = get("/dev/requests", "");
    QCOMPARE(log.status, 200);
    QVERIFY(log.body.find(token_) == std::string::npos);
    QVERIFY(log.body.find(revoked) == std::string::npos);

    const QJsonArray requests = log.json.value("requests").toArray();
    QCOMPARE(requests.size(), 5);
    const QJsonObject list = requests[0].toObject();
    QCOMPARE(list.value("method").toString(), QString("GET"));
    QCOMPARE(list.value("path").toString(), QString("/api/conversations?status=open"));
    QCOMPARE(list.value("headers").toObject().value("accept").toString(), QString("application/json"));
    QCOMPARE(requests[3].toObject().value("body").toString(),
             QString::fromStdString(toJson(loginBody(kEmail, kPassword))));

    struct Expected {
        const char* authorization;
        QJsonValue valid;
    };
    const Expected expected[] = {
        {"present", true},  {"absent", QJsonValue::Undefined},
        {"present", false}, {"absent", QJsonValue::Undefined},
        {"present", true}, // the sign-out's token was valid when it arrived
    };
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QJsonObject headers = requests[i].toObject().value("headers").toObject();
        QCOMPARE(headers.value("authorization").toString(), QString(expected[i].authorization));
        QCOMPARE(headers.value("authorization_valid"), expected[i].valid);
    }
}

void DevServiceApiTest::restartPortInUseAndSimulator() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::int64_t kept = 0;
    {
        tamsorel::test::DevService first{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
        QVERIFY2(first.startWith(dir.path(), {"--dev-control"}), qPrintable(first.output()));
        QVERIFY(first.output().contains("demo@tamsorel.test"));
        auto client = clientFor(first.port());
        const Answer created =
            toAnswer(client.Post("/dev/conversations", R"({"body":"still here?"})", "application/json"));
        kept = created.json.value("conversation").toObject().value("id").toInteger();
        QVERIFY(kept > 0);
        QCOMPARE(first.stop(), 0);
    }
    tamsorel::test::DevService second{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    QVERIFY2(second.startWith(dir.path(), {"--simulate", "0.05", "--demo-password", "another-secret"}),
             qPrintable(second.output()));
    // A port in use is an error, not a port shared with the running service.
    QProcess third;
    third.start(QStringLiteral(TAMSOREL_DEVSERVICE_BINARY),
                {"--port", QString::number(second.port()), "--data", dir.path() + "/other"});
    QVERIFY(third.waitForFinished(60'000));
    QCOMPARE(third.exitCode(), 1);

    auto client = clientFor(second.port());
    QCOMPARE(
        toAnswer(client.Post("/api/login", toJson(loginBody(kEmail, kPassword)), "application/json")).status,
        422);
    const Answer login =
        toAnswer(client.Post("/api/login", toJson(loginBody(kEmail, "another-secret")), "application/json"));
    QCOMPARE(login.status, 200);
    const std::string token = login.json.value("token").toString().toStdString();
    // Without --dev-control the control endpoints do not exist.
    QCOMPARE(toAnswer(client.Get("/dev/requests")).status, 404);

    const auto newestMessageId = [&] {
        std::int64_t newest = 0;
        bool keptFound = false;
        const Answer answer = toAnswer(client.Get("/api/conversations?status=all", bearer(token)));
        for (const auto& item : answer.json.value("conversations").toArray()) {
            newest =
                std::max<std::int64_t>(newest, item.toObject().value("last_visitor_message_id").toInteger());
            keptFound = keptFound || item.toObject().value("id").toInteger() == kept;
        }
        return keptFound ? newest : -1;
    };
    const std::int64_t before = newestMessageId();
    QVERIFY(before > 0);
    QTRY_VERIFY_WITH_TIMEOUT(newestMessageId() > before, 30'000);
}

QTEST_GUILESS_MAIN(DevServiceApiTest)
#include "devservice_api_test.moc"
