// The conversation and message side of Store: records as the app reads them, the agent's
// actions and the visitor's side used by the simulator and the dev control endpoints.
#include "Http.h"
#include "JsonWriter.h"
#include "Pictures.h"
#include "Store.h"

#include <QJsonDocument>
#include <set>

namespace devsvc {

namespace {

QJsonValue textOrNull(const std::optional<std::string>& text) {
    return text ? QJsonValue(qs(*text)) : QJsonValue(QJsonValue::Null);
}

QJsonValue intOrNull(const std::optional<std::int64_t>& value) {
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

// The flag of a two-letter country code as its pair of regional indicator symbols, in UTF-8.
std::optional<std::string> flagEmoji(const std::optional<std::string>& countryCode) {
    if (!countryCode || countryCode->size() != 2)
        return std::nullopt;
    std::string emoji;
    for (const char c : *countryCode) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper < 'A' || upper > 'Z')
            return std::nullopt;
        // U+1F1E6 + letter: F0 9F 87 A6 … F0 9F 87 BF in UTF-8.
        emoji += "\xF0\x9F\x87";
        emoji += static_cast<char>(0xA6 + (upper - 'A'));
    }
    return emoji;
}

// The conversation record with its counters. Parameter 1 is the agent whose read marker counts;
// callers append their WHERE and ORDER BY clauses. The unread count only counts messages when the
// marker lies before the newest visitor message.
constexpr std::string_view kConversationSelect = R"sql(
SELECT c.id, c.status, c.assigned_user_id, c.visitor_name, c.visitor_email, c.city, c.country,
       c.country_code, c.browser, c.os, c.current_page, c.traffic_source, c.referrer, c.ip_address,
       c.created_at, c.updated_at, w.id, w.domain, w.name,
       c.message_count, c.last_visitor_message_id, c.last_sender_type, c.last_message_at,
       CASE WHEN r.last_read_message_id IS NULL THEN c.visitor_message_count
            WHEN r.last_read_message_id >= COALESCE(c.last_visitor_message_id, 0) THEN 0
            ELSE (SELECT COUNT(*) FROM messages m WHERE m.conversation_id = c.id AND m.sender_type = 'visitor'
                      AND m.id > r.last_read_message_id) END,
       EXISTS (SELECT 1 FROM bans b WHERE b.ip_address = c.ip_address), c.revision
FROM conversations c JOIN websites w ON w.id = c.website_id
     LEFT JOIN conversation_reads r ON r.conversation_id = c.id AND r.user_id = ?1
)sql";

// Column of kConversationSelect that holds the row's revision.
constexpr int kRevisionColumn = 25;

// Per listed record: the values that tell whether it changed (see RowStamp); same parameters and
// row order as kConversationSelect.
constexpr std::string_view kConversationChanges = R"sql(
SELECT c.id, c.revision,
       CASE WHEN r.last_read_message_id IS NULL THEN c.visitor_message_count
            WHEN r.last_read_message_id >= COALESCE(c.last_visitor_message_id, 0) THEN 0
            ELSE (SELECT COUNT(*) FROM messages m WHERE m.conversation_id = c.id AND m.sender_type = 'visitor'
                      AND m.id > r.last_read_message_id) END,
       EXISTS (SELECT 1 FROM bans b WHERE b.ip_address = c.ip_address)
FROM conversations c LEFT JOIN conversation_reads r ON r.conversation_id = c.id AND r.user_id = ?1
)sql";

constexpr std::string_view kNewestFirst = " ORDER BY c.activity_at DESC, c.id DESC";

constexpr std::string_view kMessageSelect = R"sql(
SELECT m.id, m.conversation_id, m.sender_type, m.user_id, m.body, m.attachment_kind, m.attachment_path,
       m.attachment_absolute, m.attachment_name, m.attachment_mime, m.attachment_size, m.created_at,
       u.name, u.avatar_path
FROM messages m LEFT JOIN users u ON u.id = m.user_id
)sql";

} // namespace

void Store::writeConversation(JsonWriter& json, const Statement& row) const {
    const auto countryCode = row.optText(7);
    std::optional<std::string> flagUrl;
    if (countryCode && pictures::hasFlag(*countryCode))
        flagUrl = baseUrl_ + "/flags/" + *countryCode + ".png";
    const auto lastMessageAt = row.optInteger(22);
    json.beginObject();
    json.key("id");
    json.number(row.integer(0));
    json.key("status");
    json.text(row.text(1));
    json.key("assigned_user_id");
    json.optNumber(row.optInteger(2));
    json.key("visitor_name");
    json.optText(row.optText(3));
    json.key("email");
    json.optText(row.optText(4));
    json.key("city");
    json.optText(row.optText(5));
    json.key("country");
    json.optText(row.optText(6));
    json.key("country_code");
    json.optText(countryCode);
    json.key("flag_url");
    json.optText(flagUrl);
    json.key("flag_emoji");
    json.optText(flagEmoji(countryCode));
    json.key("browser");
    json.optText(row.optText(8));
    json.key("os");
    json.optText(row.optText(9));
    json.key("current_page");
    json.optText(row.optText(10));
    json.key("traffic_source");
    json.optText(row.optText(11));
    json.key("referrer");
    json.optText(row.optText(12));
    json.key("ip_address");
    json.optText(row.optText(13));
    json.key("created_at");
    json.text(isoTimeUtf8(row.integer(14)));
    json.key("updated_at");
    json.text(isoTimeUtf8(row.integer(15)));
    json.key("website_id");
    json.number(row.integer(16));
    json.key("domain");
    json.text(row.text(17));
    json.key("website_name");
    json.text(row.text(18));
    json.key("message_count");
    json.number(row.integer(19));
    if (visitorMessageIds_) {
        json.key("last_visitor_message_id");
        json.optNumber(row.optInteger(20));
    }
    json.key("last_sender_type");
    json.optText(row.optText(21));
    json.key("last_message_at"), lastMessageAt ? json.text(isoTimeUtf8(*lastMessageAt)) : json.null();
    json.key("unread_count");
    json.number(row.integer(23));
    json.key("visitor_banned");
    json.boolean(row.integer(24) != 0);
    json.endObject();
}

QJsonObject Store::conversationRow(const Statement& row) const {
    std::string bytes;
    JsonWriter json(bytes);
    writeConversation(json, row);
    return QJsonDocument::fromJson(
               QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
        .object();
}

QJsonObject Store::messageRow(const Statement& row) const {
    const std::string sender = row.text(2);
    QJsonObject message{
        {"id", static_cast<qint64>(row.integer(0))},
        {"conversation_id", static_cast<qint64>(row.integer(1))},
        {"sender_type", qs(sender)},
        {"user_id", intOrNull(row.optInteger(3))},
        {"body", qs(row.text(4))},
        {"created_at", isoTime(row.integer(11))},
        {"updated_at", isoTime(row.integer(11))},
    };
    if (sender == "agent") {
        message.insert("user_name", textOrNull(row.optText(12)));
        const auto avatar = row.optText(13);
        message.insert("user_avatar",
                       avatar ? QJsonValue(qs(storageUrl(*avatar))) : QJsonValue(QJsonValue::Null));
    }
    if (row.isNull(5)) {
        message.insert("attachment", QJsonValue::Null);
    } else {
        const std::string path = row.text(6);
        message.insert("attachment", QJsonObject{
                                         {"kind", qs(row.text(5))},
                                         {"url", qs(row.integer(7) != 0 ? storageUrl(path) : path)},
                                         {"name", qs(row.text(8))},
                                         {"mime", qs(row.text(9))},
                                         {"size", intOrNull(row.optInteger(10))},
                                     });
    }
    return message;
}

void Store::requireConversation(std::int64_t id) {
    if (!db_.scalar("SELECT 1 FROM conversations WHERE id = ?", id))
        throw HttpError(404, "Conversation not found.");
}

QJsonObject Store::stats() {
    std::lock_guard lock(mutex_);
    const auto open = db_.scalar("SELECT COUNT(*) FROM conversations WHERE status = 'open'").value_or(0);
    const auto closed = db_.scalar("SELECT COUNT(*) FROM conversations WHERE status = 'closed'").value_or(0);
    return QJsonObject{{"open", static_cast<qint64>(open)},
                       {"closed", static_cast<qint64>(closed)},
                       {"total", static_cast<qint64>(open + closed)}};
}

std::shared_ptr<const JsonBody> Store::conversationsBody(std::int64_t userId,
                                                         const std::string& statusFilter) {
    std::lock_guard lock(mutex_);
    // Every write to the database moves the change counter, so an answer written at the same
    // count is still the truth and goes out again as it is (with its compressed form).
    const std::int64_t version = db_.totalChanges();
    const auto key = std::make_pair(userId, statusFilter);
    auto& cached = listCache_[key];
    if (cached.second && cached.first == version)
        return cached.second;

    // First only what tells whether a record changed: its revision (moved by every update of the
    // row), this agent's unread count and the ban. Records that changed are read whole by id.
    auto rows = db_.prepare(std::string(kConversationChanges) +
                            (statusFilter == "all" ? std::string() : std::string(" WHERE c.status = ?2")) +
                            std::string(kNewestFirst));
    rows.bind(1, userId);
    if (statusFilter != "all")
        rows.bind(2, statusFilter);
    std::optional<Statement> whole;
    auto body = std::make_shared<JsonBody>();
    body->identity.reserve(cached.second ? cached.second->identity.size() + 4096 : 1 << 16);
    JsonWriter json(body->identity);
    json.beginObject();
    json.key("conversations");
    json.beginArray();
    while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        const RowStamp stamp{rows.integer(1), rows.integer(2), rows.integer(3) != 0};
        RowMemo& memo = rowMemo_[{userId, id}];
        if (memo.json.empty() || !(memo.stamp == stamp)) {
            if (!whole)
                whole.emplace(db_.prepare(std::string(kConversationSelect) + " WHERE c.id = ?2"));
            whole->reset();
            whole->bind(1, userId).bind(2, id);
            if (!whole->step())
                continue;
            memo.json.clear();
            JsonWriter row(memo.json);
            writeConversation(row, *whole);
            // What was read whole is what the stamp of this answer stands for.
            memo.stamp = {whole->integer(kRevisionColumn), whole->integer(23), whole->integer(24) != 0};
        }
        json.raw(memo.json);
    }
    json.endArray();
    json.endObject();
    cached = {version, body};
    return body;
}

QJsonObject Store::conversation(std::int64_t userId, std::int64_t id) {
    std::lock_guard lock(mutex_);
    auto row = db_.prepare(std::string(kConversationSelect) + " WHERE c.id = ?2");
    row.bind(1, userId).bind(2, id);
    if (!row.step())
        throw HttpError(404, "Conversation not found.");
    return conversationRow(row);
}

QJsonObject Store::conversationForVisitorSide(std::int64_t conversationId) {
    // Seen by nobody in particular: the unread count is the one of an agent who never read it.
    return conversation(0, conversationId);
}

QJsonObject Store::messagesAnswer(std::int64_t userId, std::int64_t conversationId) {
    QJsonObject detail = conversation(userId, conversationId);
    std::lock_guard lock(mutex_);
    auto rows = db_.prepare(std::string(kMessageSelect) + " WHERE m.conversation_id = ? ORDER BY m.id");
    rows.bind(1, conversationId);
    QJsonArray messages;
    while (rows.step())
        messages.append(messageRow(rows));

    detail.insert("visitor", QJsonObject{
                                 {"name", detail.value("visitor_name")},
                                 // No made-up name for anonymous visitors: the app has its own.
                                 {"display_name", detail.value("visitor_name")},
                                 {"email", detail.value("email")},
                                 {"current_page", detail.value("current_page")},
                                 {"traffic_source", detail.value("traffic_source")},
                                 {"referrer", detail.value("referrer")},
                                 {"city", detail.value("city")},
                                 {"country", detail.value("country")},
                                 {"country_code", detail.value("country_code")},
                                 {"flag_url", detail.value("flag_url")},
                                 {"flag_emoji", detail.value("flag_emoji")},
                                 {"browser", detail.value("browser")},
                                 {"os", detail.value("os")},
                                 {"ip_address", detail.value("ip_address")},
                             });
    detail.insert("website", QJsonObject{{"id", detail.value("website_id")},
                                         {"domain", detail.value("domain")},
                                         {"name", detail.value("website_name")}});
    return QJsonObject{{"messages", messages}, {"conversation", detail}};
}

std::int64_t Store::markRead(std::int64_t userId, std::int64_t conversationId, std::int64_t lastMessageId) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    // A marker beyond the newest message would silently swallow messages that have not been
    // written yet, so it stops at the newest message that exists.
    const auto newest =
        db_.scalar("SELECT MAX(id) FROM messages WHERE conversation_id = ?", conversationId).value_or(0);
    const std::int64_t marker = std::min(lastMessageId, newest);
    db_.run(R"sql(
        INSERT INTO conversation_reads (user_id, conversation_id, last_read_message_id) VALUES (?1, ?2, ?3)
        ON CONFLICT (user_id, conversation_id)
        DO UPDATE SET last_read_message_id = MAX(last_read_message_id, excluded.last_read_message_id))sql",
            userId, conversationId, marker);
    return db_
        .scalar(R"sql(SELECT COUNT(*) FROM messages WHERE conversation_id = ?1 AND sender_type = 'visitor'
                      AND id > (SELECT last_read_message_id FROM conversation_reads WHERE user_id = ?2 AND conversation_id = ?1))sql",
                conversationId, userId)
        .value_or(0);
}

void Store::join(std::int64_t userId, std::int64_t conversationId) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    db_.run("UPDATE conversations SET assigned_user_id = ?, updated_at = ? WHERE id = ?", userId, nowMs(),
            conversationId);
}

void Store::setStatus(std::int64_t conversationId, const std::string& status) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    db_.run("UPDATE conversations SET status = ?, updated_at = ? WHERE id = ? AND status <> ?", status,
            nowMs(), conversationId, status);
}

void Store::ban(std::int64_t userId, std::int64_t conversationId) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    auto row = db_.prepare("SELECT ip_address FROM conversations WHERE id = ?");
    row.bind(1, conversationId);
    const auto address = row.step() ? row.optText(0) : std::nullopt;
    if (!address || address->empty())
        throw HttpError(422, "This visitor has no known IP address to ban.");
    db_.run(
        "INSERT OR IGNORE INTO bans (ip_address, banned_by, conversation_id, created_at) VALUES (?, ?, ?, ?)",
        *address, userId, conversationId, nowMs());
}

void Store::deleteConversation(std::int64_t conversationId) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    const auto files = attachmentPaths(conversationId);
    db_.run("DELETE FROM conversations WHERE id = ?", conversationId);
    forgetRows({conversationId});
    for (const auto& file : files)
        removeStorageFile(file);
}

void Store::forgetRows(const std::vector<std::int64_t>& ids) {
    const std::set<std::int64_t> gone(ids.begin(), ids.end());
    std::erase_if(rowMemo_, [&gone](const auto& entry) { return gone.contains(entry.first.second); });
}

int Store::bulkClose(const std::vector<std::int64_t>& ids) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    int changed = 0;
    const auto now = nowMs();
    for (const auto id : ids) {
        db_.run(
            "UPDATE conversations SET status = 'closed', updated_at = ? WHERE id = ? AND status <> 'closed'",
            now, id);
        changed += db_.changes();
    }
    transaction.commit();
    return changed;
}

int Store::bulkDelete(const std::vector<std::int64_t>& ids) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> files;
    Transaction transaction(db_);
    int deleted = 0;
    for (const auto id : ids) {
        for (auto& file : attachmentPaths(id))
            files.push_back(std::move(file));
        db_.run("DELETE FROM conversations WHERE id = ?", id);
        deleted += db_.changes();
    }
    transaction.commit();
    forgetRows(ids);
    for (const auto& file : files)
        removeStorageFile(file);
    return deleted;
}

std::int64_t Store::insertMessage(std::int64_t conversationId, const std::string& senderType,
                                  std::optional<std::int64_t> userId, const std::string& body,
                                  std::int64_t at) {
    db_.run("INSERT INTO messages (conversation_id, sender_type, user_id, body, created_at) VALUES (?, ?, ?, "
            "?, ?)",
            conversationId, senderType, userId, body, at);
    const auto id = db_.lastInsertId();
    db_.run(
        R"sql(UPDATE conversations SET updated_at = MAX(updated_at, ?1), message_count = message_count + 1,
                      visitor_message_count = visitor_message_count + (?2 = 'visitor'),
                      last_visitor_message_id = CASE WHEN ?2 = 'visitor' THEN ?3 ELSE last_visitor_message_id END,
                      last_sender_type = ?2, last_message_at = ?1, activity_at = ?1
                  WHERE id = ?4)sql",
        at, senderType, id, conversationId);
    return id;
}

QJsonObject Store::loadMessage(std::int64_t messageId) {
    auto row = db_.prepare(std::string(kMessageSelect) + " WHERE m.id = ?");
    row.bind(1, messageId);
    if (!row.step())
        throw HttpError(404, "Message not found.");
    return messageRow(row);
}

QJsonObject Store::reply(const User& agent, std::int64_t conversationId, const std::string& body,
                         const std::optional<Upload>& file) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    std::optional<std::string> storedPath;
    Transaction transaction(db_);
    const auto id = insertMessage(conversationId, "agent", agent.id, body, nowMs());
    if (file) {
        const std::string mime = pictures::detectMime(file->bytes, file->clientName);
        storedPath = writeStorageFile("uploads", file->bytes, pictures::storedExtension(mime));
        db_.run(R"sql(UPDATE messages SET attachment_kind = ?, attachment_path = ?, attachment_name = ?,
                      attachment_mime = ?, attachment_size = ? WHERE id = ?)sql",
                mime.starts_with("image/") ? "image" : "file", *storedPath, file->clientName, mime,
                static_cast<std::int64_t>(file->bytes.size()), id);
    }
    try {
        transaction.commit();
    } catch (...) {
        removeStorageFile(storedPath);
        throw;
    }
    return loadMessage(id);
}

QJsonArray Store::shortcuts(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    auto rows = db_.prepare("SELECT id, title, body, created_at, updated_at FROM shortcuts WHERE user_id IS "
                            "NULL OR user_id = ? ORDER BY title, id");
    rows.bind(1, userId);
    QJsonArray list;
    while (rows.step()) {
        list.append(QJsonObject{{"id", static_cast<qint64>(rows.integer(0))},
                                {"title", qs(rows.text(1))},
                                {"body", qs(rows.text(2))},
                                {"created_at", isoTime(rows.integer(3))},
                                {"updated_at", isoTime(rows.integer(4))}});
    }
    return list;
}

// ---------------------------------------------------------------- the visitor's side

std::vector<std::int64_t> Store::websiteIds() {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    auto rows = db_.prepare("SELECT id FROM websites ORDER BY id");
    while (rows.step())
        ids.push_back(rows.integer(0));
    return ids;
}

std::int64_t Store::insertConversation(const VisitorProfile& visitor, std::int64_t at) {
    db_.run(
        R"sql(INSERT INTO conversations (website_id, visitor_name, visitor_email, city, country, country_code,
                      browser, os, current_page, traffic_source, referrer, ip_address, created_at, updated_at,
                      activity_at)
                  VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
        visitor.websiteId, visitor.name, visitor.email, visitor.city, visitor.country, visitor.countryCode,
        visitor.browser, visitor.os, visitor.currentPage, visitor.trafficSource, visitor.referrer,
        visitor.ipAddress, at, at, at);
    return db_.lastInsertId();
}

std::int64_t Store::startConversation(const VisitorProfile& visitor,
                                      const std::optional<std::string>& firstMessage) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    const auto now = nowMs();
    VisitorProfile profile = visitor;
    if (!db_.scalar("SELECT 1 FROM websites WHERE id = ?", profile.websiteId))
        profile.websiteId = db_.scalar("SELECT MIN(id) FROM websites").value_or(0);
    if (profile.websiteId == 0)
        throw HttpError(409, "There is no website to start a conversation on.");
    const auto id = insertConversation(profile, now);
    if (firstMessage)
        insertMessage(id, "visitor", std::nullopt, *firstMessage, now);
    transaction.commit();
    return id;
}

QJsonObject Store::addVisitorMessage(std::int64_t conversationId, const std::string& body) {
    std::lock_guard lock(mutex_);
    requireConversation(conversationId);
    Transaction transaction(db_);
    const auto id = insertMessage(conversationId, "visitor", std::nullopt, body, nowMs());
    transaction.commit();
    return loadMessage(id);
}

std::vector<std::int64_t> Store::openConversationIds() {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    auto rows = db_.prepare("SELECT c.id FROM conversations c WHERE c.status = 'open' AND NOT EXISTS "
                            "(SELECT 1 FROM bans b WHERE b.ip_address = c.ip_address)" +
                            std::string(kNewestFirst));
    while (rows.step())
        ids.push_back(rows.integer(0));
    return ids;
}

QJsonArray Store::visitorMessages() {
    std::lock_guard lock(mutex_);
    QJsonArray messages;
    auto rows =
        db_.prepare("SELECT id, conversation_id, created_at FROM messages WHERE sender_type = 'visitor' "
                    "ORDER BY id");
    while (rows.step())
        messages.append(QJsonObject{{"id", static_cast<qint64>(rows.integer(0))},
                                    {"conversation_id", static_cast<qint64>(rows.integer(1))},
                                    {"created_at", static_cast<qint64>(rows.integer(2))}});
    return messages;
}

} // namespace devsvc
