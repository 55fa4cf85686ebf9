#include "Store.h"

#include "DemoData.h"
#include "Http.h"
#include "Pictures.h"
#include "Security.h"

#include <fstream>
#include <set>
#include <system_error>

namespace devsvc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    avatar_path TEXT,
    avatar_mime TEXT,
    sounds_enabled INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash TEXT NOT NULL UNIQUE,
    device_name TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    last_used_at INTEGER,
    revoked_at INTEGER
);
CREATE TABLE IF NOT EXISTS websites (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    domain TEXT NOT NULL,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS conversations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    website_id INTEGER NOT NULL REFERENCES websites(id) ON DELETE CASCADE,
    status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'closed')),
    assigned_user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
    visitor_name TEXT,
    visitor_email TEXT,
    city TEXT,
    country TEXT,
    country_code TEXT,
    browser TEXT,
    os TEXT,
    current_page TEXT,
    traffic_source TEXT,
    referrer TEXT,
    ip_address TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    message_count INTEGER NOT NULL DEFAULT 0,
    visitor_message_count INTEGER NOT NULL DEFAULT 0,
    last_visitor_message_id INTEGER,
    last_sender_type TEXT,
    last_message_at INTEGER,
    activity_at INTEGER NOT NULL DEFAULT 0,
    revision INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
    sender_type TEXT NOT NULL CHECK (sender_type IN ('visitor', 'agent', 'system')),
    user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
    body TEXT NOT NULL DEFAULT '',
    attachment_kind TEXT,
    attachment_path TEXT,
    attachment_absolute INTEGER NOT NULL DEFAULT 0,
    attachment_name TEXT,
    attachment_mime TEXT,
    attachment_size INTEGER,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages(conversation_id, sender_type, id);
CREATE INDEX IF NOT EXISTS messages_by_attachment ON messages(attachment_path);
CREATE TABLE IF NOT EXISTS conversation_reads (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
    last_read_message_id INTEGER NOT NULL,
    PRIMARY KEY (user_id, conversation_id)
);
CREATE TABLE IF NOT EXISTS bans (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ip_address TEXT NOT NULL UNIQUE,
    banned_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
    conversation_id INTEGER,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS shortcuts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
)sql";

User readUser(const Statement& row) {
    User user;
    user.id = row.integer(0);
    user.name = row.text(1);
    user.email = row.text(2);
    user.avatarPath = row.optText(3);
    user.soundsEnabled = row.integer(4) != 0;
    user.createdAt = row.integer(5);
    user.updatedAt = row.integer(6);
    return user;
}

// Counters and the time of the last activity live on the conversation row, kept by the one place
// that adds messages, so that listing 10,000 conversations does not count messages again on
// every poll. A database from before these columns gets them filled in once at start.
constexpr std::string_view kCounterColumns[] = {
    "message_count INTEGER NOT NULL DEFAULT 0",
    "visitor_message_count INTEGER NOT NULL DEFAULT 0",
    "last_visitor_message_id INTEGER",
    "last_sender_type TEXT",
    "last_message_at INTEGER",
    "activity_at INTEGER NOT NULL DEFAULT 0",
    "revision INTEGER NOT NULL DEFAULT 0",
};

constexpr std::string_view kFillCounters = R"sql(
UPDATE conversations SET
    message_count = (SELECT COUNT(*) FROM messages m WHERE m.conversation_id = conversations.id),
    visitor_message_count = (SELECT COUNT(*) FROM messages m WHERE m.conversation_id = conversations.id
                                 AND m.sender_type = 'visitor'),
    last_visitor_message_id = (SELECT MAX(m.id) FROM messages m WHERE m.conversation_id = conversations.id
                                   AND m.sender_type = 'visitor'),
    last_sender_type = (SELECT m.sender_type FROM messages m WHERE m.conversation_id = conversations.id
                            ORDER BY m.id DESC LIMIT 1),
    last_message_at = (SELECT m.created_at FROM messages m WHERE m.conversation_id = conversations.id
                           ORDER BY m.id DESC LIMIT 1);
UPDATE conversations SET activity_at = COALESCE(last_message_at, created_at);
)sql";

constexpr std::string_view kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS conversations_by_activity ON conversations(activity_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS conversations_by_status ON conversations(status, activity_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS conversations_by_ip ON conversations(ip_address);
-- Any change to a conversation row moves its revision, which tells the list which records to
-- write again. (Triggers do not fire themselves again: recursive triggers are off.)
CREATE TRIGGER IF NOT EXISTS conversations_revision AFTER UPDATE ON conversations
BEGIN
    UPDATE conversations SET revision = revision + 1 WHERE id = NEW.id;
END;
)sql";

constexpr std::string_view kUserSelect =
    "SELECT id, name, email, avatar_path, sounds_enabled, created_at, updated_at FROM users ";

} // namespace

Store::Store(const fs::path& dataDir)
    : dataDir_(dataDir)
    , storageDir_(dataDir / "storage")
    , db_((fs::create_directories(dataDir), (dataDir / "tamsorel-dev.sqlite").string())) {
    fs::create_directories(storageDir_ / "uploads");
    fs::create_directories(storageDir_ / "avatars");
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA foreign_keys = ON");
    db_.exec("PRAGMA synchronous = NORMAL");
    createSchema();
}

void Store::createSchema() {
    db_.exec(kSchema);
    std::set<std::string> columns;
    {
        auto info = db_.prepare("PRAGMA table_info(conversations)");
        while (info.step())
            columns.insert(info.text(1));
    }
    Transaction transaction(db_);
    bool added = false;
    for (const auto column : kCounterColumns) {
        const std::string name(column.substr(0, column.find(' ')));
        if (!columns.contains(name)) {
            db_.exec("ALTER TABLE conversations ADD COLUMN " + std::string(column));
            added = true;
        }
    }
    if (added)
        db_.exec(kFillCounters);
    transaction.commit();
    db_.exec(kIndexes);
}

void Store::setBaseUrl(const std::string& baseUrl) {
    std::lock_guard lock(mutex_);
    baseUrl_ = baseUrl;
}

std::string Store::baseUrl() const {
    std::lock_guard lock(mutex_);
    return baseUrl_;
}

std::string Store::storageUrl(const std::string& relativePath) const {
    return baseUrl_ + "/storage/" + relativePath;
}

bool Store::prepareDemo(const std::string& demoEmail, const std::string& demoPassword) {
    std::lock_guard lock(mutex_);
    auto existing = db_.prepare("SELECT id, password_hash FROM users WHERE email = ?");
    existing.bind(1, demoEmail);
    if (existing.step()) {
        const std::int64_t id = existing.integer(0);
        const std::string hash = existing.text(1);
        if (!security::verifyPassword(hash, demoPassword) || security::needsRehash(hash))
            db_.run("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?",
                    security::hashPassword(demoPassword), nowMs(), id);
        return false;
    }
    if (db_.scalar("SELECT COUNT(*) FROM users").value_or(0) > 0)
        return false;
    Transaction transaction(db_);
    DemoData::seed(*this, demoEmail, demoPassword, nowMs());
    transaction.commit();
    return true;
}

// ---------------------------------------------------------------- agents and tokens

std::optional<User> Store::authenticate(const std::string& email, const std::string& password) {
    std::optional<std::int64_t> id;
    std::string hash;
    {
        std::lock_guard lock(mutex_);
        auto row = db_.prepare("SELECT id, password_hash FROM users WHERE email = ?");
        row.bind(1, email);
        if (row.step()) {
            id = row.integer(0);
            hash = row.text(1);
        }
    }
    // The slow hash runs outside the lock. An unknown address still pays for one hash, so the
    // answer time does not tell which addresses exist.
    static const std::string dummy = security::hashPassword("not the password of anyone");
    const bool ok = security::verifyPassword(id ? hash : dummy, password);
    if (!id || !ok)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return loadUser(*id);
}

std::string Store::issueToken(std::int64_t userId, const std::string& deviceName) {
    std::string token = security::newToken();
    std::lock_guard lock(mutex_);
    db_.run("INSERT INTO tokens (user_id, token_hash, device_name, created_at) VALUES (?, ?, ?, ?)", userId,
            security::tokenDigest(token), deviceName, nowMs());
    return token;
}

std::optional<User> Store::userForToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    const std::string digest = security::tokenDigest(token);
    const auto userId =
        db_.scalar("SELECT user_id FROM tokens WHERE token_hash = ? AND revoked_at IS NULL", digest);
    if (!userId)
        return std::nullopt;
    // At most once a minute: a write on every poll would also make every cached answer stale.
    const auto now = nowMs();
    db_.run("UPDATE tokens SET last_used_at = ?1 WHERE token_hash = ?2 AND (last_used_at IS NULL OR "
            "last_used_at < ?1 - 60000)",
            now, digest);
    return loadUser(*userId);
}

bool Store::isTokenValid(const std::string& token) {
    std::lock_guard lock(mutex_);
    return db_
        .scalar("SELECT 1 FROM tokens WHERE token_hash = ? AND revoked_at IS NULL",
                security::tokenDigest(token))
        .has_value();
}

void Store::revokeToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    db_.run("UPDATE tokens SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL", nowMs(),
            security::tokenDigest(token));
}

std::optional<User> Store::loadUser(std::int64_t id) {
    auto row = db_.prepare(std::string(kUserSelect) + "WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

QJsonObject Store::userJson(const User& user) const {
    std::lock_guard lock(mutex_);
    return QJsonObject{
        {"id", static_cast<qint64>(user.id)},
        {"name", qs(user.name)},
        {"email", qs(user.email)},
        {"avatar_url",
         user.avatarPath ? QJsonValue(qs(storageUrl(*user.avatarPath))) : QJsonValue(QJsonValue::Null)},
        {"sounds_enabled", user.soundsEnabled},
        {"created_at", isoTime(user.createdAt)},
        {"updated_at", isoTime(user.updatedAt)},
    };
}

User Store::setSoundsEnabled(std::int64_t userId, bool enabled) {
    std::lock_guard lock(mutex_);
    db_.run("UPDATE users SET sounds_enabled = ?, updated_at = ? WHERE id = ?", enabled, nowMs(), userId);
    return loadUser(userId).value();
}

User Store::setAvatar(std::int64_t userId, const std::string& bytes, const std::string& mime) {
    std::lock_guard lock(mutex_);
    const std::string path = writeStorageFile("avatars", bytes, pictures::storedExtension(mime));
    const auto previous = loadUser(userId).value().avatarPath;
    db_.run("UPDATE users SET avatar_path = ?, avatar_mime = ?, updated_at = ? WHERE id = ?", path, mime,
            nowMs(), userId);
    removeStorageFile(previous);
    return loadUser(userId).value();
}

// ---------------------------------------------------------------- files

std::string Store::writeStorageFile(const std::string& folder, const std::string& bytes,
                                    const std::string& extension) {
    std::string relative = folder + "/" + security::randomHex(16) + "." + extension;
    const fs::path target = storageDir_ / relative;
    const fs::path partial = target.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    fs::rename(partial, target);
    return relative;
}

void Store::removeStorageFile(const std::optional<std::string>& relativePath) {
    if (!relativePath)
        return;
    std::error_code ignored;
    fs::remove(storageDir_ / *relativePath, ignored);
}

std::optional<StoredFile> Store::storedFile(const std::string& relativePath) {
    std::lock_guard lock(mutex_);
    StoredFile file;
    auto message = db_.prepare("SELECT attachment_name, attachment_mime, attachment_kind FROM messages WHERE "
                               "attachment_path = ? LIMIT 1");
    message.bind(1, relativePath);
    if (message.step()) {
        file.name = message.text(0);
        file.mime = message.text(1);
        file.inline_ = message.text(2) == "image";
    } else {
        auto avatar = db_.prepare("SELECT avatar_mime FROM users WHERE avatar_path = ? LIMIT 1");
        avatar.bind(1, relativePath);
        if (!avatar.step())
            return std::nullopt;
        file.mime = avatar.text(0);
        file.name = fs::path(relativePath).filename().string();
        file.inline_ = true;
    }
    file.path = storageDir_ / relativePath;
    if (!fs::is_regular_file(file.path))
        return std::nullopt;
    return file;
}

std::vector<std::string> Store::attachmentPaths(std::int64_t conversationId) {
    std::vector<std::string> paths;
    auto rows = db_.prepare(
        "SELECT attachment_path FROM messages WHERE conversation_id = ? AND attachment_path IS NOT NULL");
    rows.bind(1, conversationId);
    while (rows.step())
        paths.push_back(rows.text(0));
    return paths;
}

} // namespace devsvc
