#include "DemoData.h"

#include "Chance.h"
#include "Http.h"
#include "Pictures.h"
#include "Security.h"

#include <array>

namespace devsvc {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

enum class Attach { None, Picture, PictureAbsolute, TextFile, CsvFileAbsolute };

struct Line {
    char sender; // 'v' visitor, 'a' agent, 's' system
    const char* body;
    Attach attach = Attach::None;
};

struct Place {
    const char* city;
    const char* country;
    const char* code;
};

struct Script {
    const char* visitor; // nullptr: the visitor gave no name
    const char* email;
    Place place;
    const char* browser;
    const char* os;
    const char* page;
    const char* source;
    const char* ip;
    int website; // 0 or 1
    bool open;
    bool assigned;
    std::int64_t age; // how long ago the last message was written
    int unread;       // trailing visitor messages the agent has not read
    std::vector<Line> lines;
};

const Place kBerlin{"Berlin", "Germany", "de"};
const Place kParis{"Paris", "France", "fr"};
const Place kMilan{"Milan", "Italy", "it"};
const Place kAmsterdam{"Amsterdam", "Netherlands", "nl"};
const Place kVienna{"Vienna", "Austria", "at"};
const Place kDublin{"Dublin", "Ireland", "ie"};
const Place kWarsaw{"Warsaw", "Poland", "pl"};
const Place kMadrid{"Madrid", "Spain", "es"};
const Place kBrussels{"Brussels", "Belgium", "be"};
const Place kAustin{"Austin", "United States", "us"};
const Place kLeeds{"Leeds", "United Kingdom", "gb"};
const Place kToronto{"Toronto", "Canada", "ca"};
const Place kNowhere{nullptr, nullptr, nullptr};

std::vector<Script> scripts() {
    return {
        {"Lena Fischer",
         "lena.fischer@example.net",
         kBerlin,
         "Chrome 124",
         "macOS 14",
         "https://shop.example.com/checkout",
         "Google search",
         "203.0.113.14",
         0,
         true,
         false,
         2 * kMinute,
         2,
         {{'v', "Hi! My discount code SPRING10 is not accepted at checkout."},
          {'v', "It says the code has expired, but the newsletter came yesterday."}}},
        {nullptr,
         nullptr,
         kParis,
         "Firefox 125",
         "Windows 11",
         "https://shop.example.com/products/lamp-aurora",
         "Direct",
         "198.51.100.23",
         0,
         true,
         false,
         5 * kMinute,
         1,
         {{'v', "Bonjour, do you ship to France?"}}},
        {"Marco Rossi",
         "marco.rossi@example.com",
         kMilan,
         "Safari 17",
         "iOS 17",
         "https://shop.example.com/cart",
         "Instagram",
         "203.0.113.52",
         0,
         true,
         true,
         12 * kMinute,
         3,
         {{'v', "Hello, I ordered the Aurora lamp last week."},
          {'a', "Hi Marco, thanks for reaching out! What can I do for you?"},
          {'v', "It arrived with a scratch on the base, see the photo.", Attach::Picture},
          {'v', "Can you send a replacement?"},
          {'v', "Or a refund, whatever is easier."}}},
        {"Sophie de Vries",
         "sophie@example.org",
         kAmsterdam,
         "Edge 124",
         "Windows 10",
         "https://docs.example.org/api/webhooks",
         "docs.example.org",
         "198.51.100.77",
         1,
         true,
         true,
         38 * kMinute,
         0,
         {{'v', "Are webhook retries documented somewhere?"},
          {'a', "Yes! They are retried up to five times with exponential back-off."},
          {'a', "Here is the page: https://docs.example.org/api/webhooks#retries"},
          {'v', "Perfect, thank you."},
          {'s', "Sophie de Vries rated the chat: great"}}},
        {nullptr,
         nullptr,
         kNowhere,
         "Chrome 123",
         "Android 14",
         "https://shop.example.com/",
         "Facebook",
         "203.0.113.90",
         0,
         true,
         false,
         55 * kMinute,
         0,
         {}},
        {"Tobias Gruber",
         "tobias.gruber@example.at",
         kVienna,
         "Firefox 124",
         "Ubuntu 22.04",
         "https://docs.example.org/guides/install",
         "GitHub",
         "198.51.100.5",
         1,
         true,
         true,
         90 * kMinute,
         1,
         {{'v', "The install script fails on Ubuntu with a missing libssl error."},
          {'a', "Could you send me the full log?"},
          {'v', "Sure, attached.", Attach::TextFile}}},
        {"Aoife Byrne",
         "aoife.byrne@example.ie",
         kDublin,
         "Safari 17",
         "macOS 13",
         "https://shop.example.com/account/orders",
         "Newsletter",
         "203.0.113.131",
         0,
         true,
         true,
         3 * kHour,
         0,
         {{'v', "Where is my order #10442?"},
          {'a', "It left our warehouse this morning; here is the shipping label.", Attach::PictureAbsolute},
          {'v', "Great, thanks!"},
          {'a', "You're welcome, have a nice day!"}}},
        {"Piotr Nowak",
         nullptr,
         kWarsaw,
         "Opera 109",
         "Windows 11",
         "https://shop.example.com/products/desk-oak",
         "Google Ads",
         "198.51.100.140",
         0,
         true,
         false,
         5 * kHour,
         2,
         {{'s', "Visitor came from a Google Ads campaign: spring-desks"},
          {'v', "Is the oak desk available in 160 cm?"},
          {'v', "And how long is the delivery time to Poland?"}}},
        {"Lucía Martín",
         "lucia.martin@example.es",
         kMadrid,
         "Chrome 124",
         "ChromeOS",
         "https://docs.example.org/pricing",
         "Twitter",
         "203.0.113.200",
         1,
         true,
         true,
         9 * kHour,
         0,
         {{'v', "Do you offer discounts for non-profits?"},
          {'a', "We do: 50% on every plan. Could you send us your registration certificate?"},
          {'v', "Here it is.", Attach::Picture},
          {'a', "Thanks, I've applied the discount to your account."}}},
        {nullptr,
         "anon.visitor@example.com",
         kBrussels,
         "Firefox 125",
         "macOS 14",
         "https://shop.example.com/faq",
         "Bing",
         "198.51.100.201",
         0,
         true,
         true,
         20 * kHour,
         1,
         {{'v', "What is your return policy?"},
          {'a', "You can return any item within 30 days."},
          {'v', "Even if I opened the box?"}}},
        {"James Carter",
         "james.carter@example.com",
         kAustin,
         "Safari 17",
         "iOS 17",
         "https://shop.example.com/products/chair-nova",
         "YouTube",
         "203.0.113.7",
         0,
         false,
         true,
         kDay + 2 * kHour,
         0,
         {{'v', "Does the Nova chair come assembled?"},
          {'a', "It needs about ten minutes of assembly; the tools are in the box."},
          {'v', "Ok, ordering now."},
          {'s', "The conversation was closed."}}},
        {"Emily Clarke",
         "emily.clarke@example.co.uk",
         kLeeds,
         "Edge 123",
         "Windows 11",
         "https://docs.example.org/api/auth",
         "Direct",
         "198.51.100.66",
         1,
         true,
         true,
         2 * kDay,
         0,
         {{'v', "My API key stopped working after I rotated it."},
          {'a', "Old keys stay valid for 24 hours after a rotation; is the new one in use everywhere?"},
          {'v', "Found it, a cron job still had the old one. Thanks!"},
          {'a', "Glad it's sorted!"}}},
        {"Noah Tremblay",
         "noah@example.ca",
         kToronto,
         "Chrome 122",
         "macOS 14",
         "https://shop.example.com/products/lamp-aurora",
         "Pinterest",
         "203.0.113.180",
         0,
         true,
         false,
         3 * kDay,
         1,
         {{'v', "Which bulb fits the Aurora lamp?"}}},
        {"Hannah Weber",
         "hannah.weber@example.de",
         kBerlin,
         "Firefox 123",
         "Linux",
         "https://docs.example.org/changelog",
         "Newsletter",
         "198.51.100.99",
         1,
         false,
         true,
         4 * kDay,
         0,
         {{'v', "Is there an export of the changelog as RSS?"},
          {'a', "Yes, at /changelog.rss. Here is the feed file as well.", Attach::CsvFileAbsolute},
          {'v', "Thanks!"}}},
        {nullptr,
         nullptr,
         kMilan,
         "Safari 16",
         "iPadOS 16",
         "https://shop.example.com/gift-cards",
         "Direct",
         "203.0.113.44",
         0,
         true,
         false,
         6 * kDay,
         2,
         {{'v', "Can I buy a gift card for a specific amount?"}, {'v', "Hello?"}}},
        {"Chloé Laurent",
         "chloe.laurent@example.fr",
         kParis,
         "Chrome 121",
         "Windows 10",
         "https://shop.example.com/account",
         "Google search",
         "198.51.100.12",
         0,
         false,
         true,
         8 * kDay,
         0,
         {{'v', "Please delete my account."},
          {'a', "Done. You'll receive a confirmation e-mail shortly."},
          {'s', "The conversation was closed."}}},
        {"Jan Janssens",
         "jan@example.be",
         kBrussels,
         "Firefox 122",
         "Fedora 39",
         "https://docs.example.org/sdk/python",
         "GitHub",
         "203.0.113.61",
         1,
         true,
         true,
         10 * kDay,
         0,
         {{'v', "The Python SDK raises a TypeError on Python 3.12."},
          {'a', "Fixed in version 2.4.1, released today."}}},
        {"Olivia Brown",
         "olivia.brown@example.com",
         kAustin,
         "Chrome 120",
         "Android 13",
         "https://shop.example.com/products/rug-sand",
         "Instagram",
         "198.51.100.150",
         0,
         false,
         false,
         14 * kDay,
         0,
         {{'v', "Is the sand rug washable?"}, {'s', "The visitor left the chat."}}},
        {"Katarzyna Zielińska",
         "kasia@example.pl",
         kWarsaw,
         "Edge 120",
         "Windows 11",
         "https://shop.example.com/products/desk-oak",
         "Referral",
         "203.0.113.222",
         0,
         false,
         true,
         17 * kDay,
         0,
         {{'v', "Could you send the invoice for order #10017 again?"},
          {'a', "Of course, here it is.", Attach::TextFile},
          {'v', "Received, thank you!"}}},
        {"Liam O'Connor",
         nullptr,
         kDublin,
         "Safari 17",
         "macOS 14",
         "https://docs.example.org/status",
         "Direct",
         "198.51.100.33",
         1,
         true,
         false,
         21 * kDay,
         1,
         {{'v', "Is there an outage right now? The dashboard does not load."}}},
        {"Mia Hofer",
         "mia.hofer@example.at",
         kVienna,
         "Chrome 119",
         "macOS 13",
         "https://shop.example.com/products/vase-terra",
         "Pinterest",
         "203.0.113.99",
         0,
         false,
         true,
         25 * kDay,
         0,
         {{'v', "Does the Terra vase hold water?"},
          {'a', "Yes, it is glazed inside."},
          {'v', "Lovely, here is how it looks on my table!", Attach::PictureAbsolute},
          {'a', "Beautiful! Thanks for sharing."}}},
        {"Daan Bakker",
         "daan@example.nl",
         kAmsterdam,
         "Firefox 121",
         "Windows 11",
         "https://docs.example.org/api/limits",
         "Stack Overflow",
         "198.51.100.210",
         1,
         false,
         true,
         30 * kDay,
         0,
         {{'v', "What are the rate limits of the search endpoint?"},
          {'a', "600 requests per minute per key."}}},
        {nullptr,
         nullptr,
         kNowhere,
         "Unknown",
         "Unknown",
         "https://shop.example.com/contact",
         "Direct",
         nullptr,
         0,
         false,
         false,
         36 * kDay,
         0,
         {{'v', "test"}}},
        {"Carmen Ruiz",
         "carmen.ruiz@example.es",
         kMadrid,
         "Safari 15",
         "iOS 15",
         "https://shop.example.com/shipping",
         "Facebook",
         "203.0.113.111",
         0,
         true,
         true,
         45 * kDay,
         0,
         {{'v', "Do you ship to the Canary Islands?"},
          {'a', "We do, with a small surcharge for customs."},
          {'v', "Good to know, thanks."},
          {'a', "Anything else I can help with?"}}},
        {"William Davies",
         "will.davies@example.co.uk",
         kLeeds,
         "Chrome 118",
         "Windows 10",
         "https://docs.example.org/",
         "LinkedIn",
         "198.51.100.188",
         1,
         false,
         true,
         60 * kDay,
         0,
         {{'v', "Do you have an on-premise version?"},
          {'a', "Not at the moment, but it's on our roadmap."},
          {'s', "The conversation was closed."}}},
    };
}

struct ShortcutText {
    const char* title;
    const char* body;
};

constexpr std::array kShortcuts = {
    ShortcutText{"hello", "Hi there! Thanks for reaching out. How can I help you today?"},
    ShortcutText{"thanks", "Thank you for your patience!"},
    ShortcutText{"shipping", "We ship within 1–2 business days. Delivery in the EU takes 3–5 days."},
    ShortcutText{"returns", "You can return any item within 30 days for a full refund."},
    ShortcutText{"hours", "Our team is online Monday to Friday, 9:00–18:00 CET."},
    ShortcutText{"wait", "Let me check that for you, one moment please."},
    ShortcutText{"email", "Could you share the e-mail address you used for the order?"},
    ShortcutText{"bye", "Thanks for chatting with us. Have a great day!"},
};

std::optional<std::string> opt(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

template <typename T, std::size_t N> const T& pick(const std::array<T, N>& items) {
    return items[chance::below(static_cast<std::uint32_t>(N))];
}

constexpr std::array kFirstNames = {"Anna",  "Ben",  "Clara", "David", "Elif",   "Felix",
                                    "Greta", "Hugo", "Ines",  "Jonas", "Kai",    "Lara",
                                    "Mateo", "Nora", "Oskar", "Paula", "Rafael", "Sara"};
constexpr std::array kLastNames = {"Keller",   "Moreau", "Bianchi", "Visser",
                                   "Kowalski", "Murphy", "Smith",   "Lopez"};
const std::array<Place, 12> kPlaces = {kBerlin, kParis,  kMilan,    kAmsterdam, kVienna, kDublin,
                                       kWarsaw, kMadrid, kBrussels, kAustin,    kLeeds,  kToronto};
constexpr std::array kBrowsers = {"Chrome 124", "Firefox 125", "Safari 17", "Edge 124"};
constexpr std::array kSystems = {"macOS 14", "Windows 11", "iOS 17", "Android 14", "Ubuntu 24.04"};
constexpr std::array kPages = {"https://shop.example.com/", "https://shop.example.com/cart",
                               "https://shop.example.com/products/lamp-aurora",
                               "https://docs.example.org/api", "https://docs.example.org/pricing"};
constexpr std::array kSources = {"Google search", "Direct", "Instagram", "Newsletter", "GitHub"};
constexpr std::array kOpenings = {"Hi, is anyone there?",
                                  "Hello! I have a question about my order.",
                                  "Do you ship to Norway?",
                                  "How do I reset my password?",
                                  "Is the Aurora lamp back in stock?",
                                  "Can I change my delivery address?"};
constexpr std::array kFollowUps = {"Thanks!",
                                   "Any update?",
                                   "Ok, one more question.",
                                   "It's order #10873.",
                                   "Hello?",
                                   "That worked, thank you!",
                                   "Could you check again?"};

} // namespace

void DemoData::seed(Store& store, const std::string& email, const std::string& password, std::int64_t now) {
    Database& db = store.db_;
    const std::int64_t created = now - 90 * kDay;
    db.run("INSERT INTO users (name, email, password_hash, sounds_enabled, created_at, updated_at) VALUES "
           "(?, ?, ?, 1, ?, ?)",
           "Demo Agent", email, security::hashPassword(password), created, created);
    const std::int64_t agent = db.lastInsertId();

    db.run("INSERT INTO websites (domain, name, created_at, updated_at) VALUES (?, ?, ?, ?)",
           "shop.example.com", "Example Shop", created, created);
    const std::int64_t shop = db.lastInsertId();
    db.run("INSERT INTO websites (domain, name, created_at, updated_at) VALUES (?, ?, ?, ?)",
           "docs.example.org", "Example Docs", created, created);
    const std::int64_t docs = db.lastInsertId();

    int pictureVariant = 0;
    // Oldest first, so that ids grow with time as they would in a live service.
    auto all = scripts();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const Script& script = *it;
        const std::int64_t last = now - script.age;
        const std::int64_t start = last - static_cast<std::int64_t>(script.lines.size()) * 2 * kMinute;
        VisitorProfile visitor;
        visitor.websiteId = script.website == 0 ? shop : docs;
        visitor.name = opt(script.visitor);
        visitor.email = opt(script.email);
        visitor.city = opt(script.place.city);
        visitor.country = opt(script.place.country);
        visitor.countryCode = opt(script.place.code);
        visitor.browser = opt(script.browser);
        visitor.os = opt(script.os);
        visitor.currentPage = opt(script.page);
        visitor.trafficSource = opt(script.source);
        visitor.referrer =
            script.source == std::string_view("Direct") ? std::nullopt : opt("https://www.example.net/");
        visitor.ipAddress = opt(script.ip);
        const std::int64_t conversation =
            store.insertConversation(visitor, script.lines.empty() ? last : start);
        db.run("UPDATE conversations SET status = ?, assigned_user_id = ? WHERE id = ?",
               script.open ? "open" : "closed",
               script.assigned ? std::optional<std::int64_t>(agent) : std::nullopt, conversation);

        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < script.lines.size(); ++i) {
            const Line& line = script.lines[i];
            const std::int64_t at =
                last - static_cast<std::int64_t>(script.lines.size() - 1 - i) * 2 * kMinute;
            const std::string sender = line.sender == 'v'   ? "visitor"
                                       : line.sender == 'a' ? "agent"
                                                            : "system";
            const auto id = store.insertMessage(
                conversation, sender, sender == "agent" ? std::optional<std::int64_t>(agent) : std::nullopt,
                line.body, at);
            ids.push_back(id);
            if (line.attach == Attach::None)
                continue;
            std::string bytes, name, mime, kind;
            if (line.attach == Attach::Picture || line.attach == Attach::PictureAbsolute) {
                const QByteArray png = pictures::demoPicturePng(pictureVariant, 480, 320);
                bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
                name = "photo-" + std::to_string(++pictureVariant) + ".png";
                mime = "image/png";
                kind = "image";
            } else if (line.attach == Attach::TextFile) {
                bytes = "Order summary\n=============\n\n1 x Aurora lamp    89.00 EUR\nShipping            "
                        "4.90 EUR\n"
                        "Total              93.90 EUR\n";
                name = "order-summary.txt";
                mime = "text/plain";
                kind = "file";
            } else {
                bytes = "date,title\n2024-04-02,Webhook retries\n2024-03-18,Python SDK 2.4\n";
                name = "changelog.csv";
                mime = "text/csv";
                kind = "file";
            }
            const std::string path =
                store.writeStorageFile("uploads", bytes, pictures::storedExtension(mime));
            const bool absolute =
                line.attach == Attach::PictureAbsolute || line.attach == Attach::CsvFileAbsolute;
            db.run(
                R"sql(UPDATE messages SET attachment_kind = ?, attachment_path = ?, attachment_absolute = ?,
                         attachment_name = ?, attachment_mime = ?, attachment_size = ? WHERE id = ?)sql",
                kind, path, absolute, name, mime, static_cast<std::int64_t>(bytes.size()), id);
        }

        // The agent has read everything but the trailing `unread` visitor messages.
        std::int64_t readUpTo = ids.empty() ? 0 : ids.back();
        int unread = script.unread;
        for (std::size_t i = ids.size(); i-- > 0 && unread > 0;) {
            if (script.lines[i].sender == 'v')
                --unread;
            readUpTo = i > 0 ? ids[i - 1] : 0;
        }
        if (readUpTo > 0)
            db.run("INSERT INTO conversation_reads (user_id, conversation_id, last_read_message_id) VALUES "
                   "(?, ?, ?)",
                   agent, conversation, readUpTo);
    }

    for (const auto& shortcut : kShortcuts)
        db.run("INSERT INTO shortcuts (user_id, title, body, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
               agent, shortcut.title, shortcut.body, created, created);
}

VisitorProfile DemoData::randomVisitor(const std::vector<std::int64_t>& websiteIds) {
    VisitorProfile visitor;
    if (!websiteIds.empty())
        visitor.websiteId = websiteIds[chance::below(static_cast<std::uint32_t>(websiteIds.size()))];
    // About a third of the visitors never give a name.
    if (chance::below(3) != 0) {
        visitor.name = std::string(pick(kFirstNames)) + " " + pick(kLastNames);
        if (chance::below(2) == 0)
            visitor.email = security::randomHex(3) + "@example.net";
    }
    if (chance::below(6) != 0) {
        const Place& place = pick(kPlaces);
        visitor.city = place.city;
        visitor.country = place.country;
        visitor.countryCode = place.code;
    }
    visitor.browser = pick(kBrowsers);
    visitor.os = pick(kSystems);
    visitor.currentPage = pick(kPages);
    visitor.trafficSource = pick(kSources);
    visitor.ipAddress =
        "198.18." + std::to_string(chance::below(256)) + "." + std::to_string(1 + chance::below(254));
    return visitor;
}

std::string DemoData::randomOpeningLine() {
    return pick(kOpenings);
}

std::string DemoData::randomFollowUpLine() {
    return pick(kFollowUps);
}

} // namespace devsvc
