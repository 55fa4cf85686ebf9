#pragma once

#include "Database.h"
#include "Http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devsvc {

class JsonWriter;

struct User {
    std::int64_t id = 0;
    std::string name;
    std::string email;
    std::optional<std::string> avatarPath;
    bool soundsEnabled = true;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// Where a visitor comes from; every field may be unknown.
struct VisitorProfile {
    std::int64_t websiteId = 0;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::optional<std::string> countryCode;
    std::optional<std::string> browser;
    std::optional<std::string> os;
    std::optional<std::string> currentPage;
    std::optional<std::string> trafficSource;
    std::optional<std::string> referrer;
    std::optional<std::string> ipAddress;
};

// A file sent with a message, as received.
struct Upload {
    std::string clientName;
    std::string bytes;
};

// A file that the service stores and serves under /storage/.
struct StoredFile {
    std::filesystem::path path;
    std::string name;
    std::string mime;
    bool inline_ = false;
};

// All state of the service: SQLite database plus the files under the data folder. Every public
// operation takes the one lock, so the HTTP threads and the simulator never interleave inside it.
class Store {
public:
    explicit Store(const std::filesystem::path& dataDir);

    // The service's own address, used to build absolute URLs (flags, avatars, some attachments).
    void setBaseUrl(const std::string& baseUrl);
    [[nodiscard]] std::string baseUrl() const;
    // Whether conversation records carry `last_visitor_message_id`; set before serving.
    void setVisitorMessageIds(bool on) { visitorMessageIds_ = on; }

    // First start: fills an empty database with the demo data. Later starts: makes sure the demo
    // agent signs in with the given password. Returns true when demo data was created.
    bool prepareDemo(const std::string& demoEmail, const std::string& demoPassword);

    // --- agents and tokens
    std::optional<User> authenticate(const std::string& email, const std::string& password);
    std::string issueToken(std::int64_t userId, const std::string& deviceName);
    std::optional<User> userForToken(const std::string& token);
    bool isTokenValid(const std::string& token);
    void revokeToken(const std::string& token);
    QJsonObject userJson(const User& user) const;
    User setSoundsEnabled(std::int64_t userId, bool enabled);
    User setAvatar(std::int64_t userId, const std::string& bytes, const std::string& mime);

    // --- conversations, for the signed-in agent
    QJsonObject stats();
    // The whole list answer, {"conversations": [...]}, newest activity first.
    std::shared_ptr<const JsonBody> conversationsBody(std::int64_t userId, const std::string& statusFilter);
    QJsonObject conversation(std::int64_t userId, std::int64_t id);
    QJsonObject messagesAnswer(std::int64_t userId, std::int64_t conversationId);
    // Returns the unread count after the move.
    std::int64_t markRead(std::int64_t userId, std::int64_t conversationId, std::int64_t lastMessageId);
    void join(std::int64_t userId, std::int64_t conversationId);
    void setStatus(std::int64_t conversationId, const std::string& status);
    void ban(std::int64_t userId, std::int64_t conversationId);
    void deleteConversation(std::int64_t conversationId);
    int bulkClose(const std::vector<std::int64_t>& ids);
    int bulkDelete(const std::vector<std::int64_t>& ids);
    QJsonObject reply(const User& agent, std::int64_t conversationId, const std::string& body,
                      const std::optional<Upload>& file);
    QJsonArray shortcuts(std::int64_t userId);

    // --- the visitor's side (simulator and dev control)
    std::vector<std::int64_t> websiteIds();
    std::int64_t startConversation(const VisitorProfile& visitor,
                                   const std::optional<std::string>& firstMessage);
    QJsonObject addVisitorMessage(std::int64_t conversationId, const std::string& body);
    // Open conversations whose visitor is not banned, newest activity first.
    std::vector<std::int64_t> openConversationIds();
    QJsonObject conversationForVisitorSide(std::int64_t conversationId);
    // Every visitor message ever stored, oldest first: id, conversation_id, created_at.
    QJsonArray visitorMessages();

    // --- files
    std::optional<StoredFile> storedFile(const std::string& relativePath);

private:
    friend class DemoData;

    void createSchema();
    void writeConversation(JsonWriter& json, const Statement& row) const;
    [[nodiscard]] QJsonObject conversationRow(const Statement& row) const;
    [[nodiscard]] QJsonObject messageRow(const Statement& row) const;
    QJsonObject loadMessage(std::int64_t messageId);
    [[nodiscard]] std::string storageUrl(const std::string& relativePath) const;
    std::optional<User> loadUser(std::int64_t id);
    void requireConversation(std::int64_t id);
    std::int64_t insertMessage(std::int64_t conversationId, const std::string& senderType,
                               std::optional<std::int64_t> userId, const std::string& body, std::int64_t at);
    // Writes bytes under storage/<folder>/ with a random name; returns the relative path.
    std::string writeStorageFile(const std::string& folder, const std::string& bytes,
                                 const std::string& extension);
    void removeStorageFile(const std::optional<std::string>& relativePath);
    std::vector<std::string> attachmentPaths(std::int64_t conversationId);
    std::int64_t insertConversation(const VisitorProfile& visitor, std::int64_t at);
    // Drops the list memo of conversations that no longer exist.
    void forgetRows(const std::vector<std::int64_t>& ids);

    std::filesystem::path dataDir_;
    std::filesystem::path storageDir_;
    mutable std::mutex mutex_;
    Database db_;
    std::string baseUrl_;
    bool visitorMessageIds_ = true;
    // The last list answer per agent and filter, with the database change count it was written at.
    std::map<std::pair<std::int64_t, std::string>, std::pair<std::int64_t, std::shared_ptr<const JsonBody>>>
        listCache_;
    // Each listed conversation's JSON per agent, with the raw column values it was written from.
    // A record is written again when one of these moved: the row's revision, or what depends on
    // the agent or on other tables.
    struct RowStamp {
        std::int64_t revision = -1;
        std::int64_t unread = 0;
        bool banned = false;
        bool operator==(const RowStamp&) const = default;
    };
    struct RowMemo {
        RowStamp stamp;
        std::string json;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, RowMemo> rowMemo_;
};

} // namespace devsvc
