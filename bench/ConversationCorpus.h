#pragma once

// Reference input of the benchmarks: the service's answer to a conversation list, with
// realistic records (every key the inbox, the alerts and the conversation view read).

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

namespace tamsorel::bench {

inline QJsonObject conversationRecord(int i, const QDateTime& now) {
    static const char* names[] = {"Lena Fischer", "Marco Rossi",      "Sophie de Vries",
                                  "Liam O'Brien", "Aleksandra Nowak", ""};
    static const char* countries[] = {"Germany", "Italy", "Netherlands", "Ireland", "Poland", "Spain"};
    static const char* codes[] = {"de", "it", "nl", "ie", "pl", "es"};
    const QString time = now.addSecs(-37LL * i).toString(Qt::ISODateWithMs);
    QJsonObject record{
        {"id", 100000 + i},
        {"status", i % 4 == 0 ? "closed" : "open"},
        {"visitor_name",
         QString::fromLatin1(names[i % 6]) + (i % 6 == 5 ? QString() : QStringLiteral(" %1").arg(i))},
        {"unread_count", i % 7 == 0 ? 3 : 0},
        {"last_sender_type", i % 3 == 0 ? "visitor" : "agent"},
        {"last_message_at", time},
        {"updated_at", time},
        {"created_at", now.addSecs(-37 * i - 3600).toString(Qt::ISODateWithMs)},
        {"message_count", 4 + i % 30},
        {"last_visitor_message_id", 500000 + 3 * i},
        {"flag_url",
         QStringLiteral("https://chat.example.com/flags/%1.png").arg(QLatin1String(codes[i % 6]))},
        {"flag_emoji", "🇩🇪"},
        {"domain", i % 2 ? "shop.example.com" : "docs.example.org"},
        {"website_name", i % 2 ? "Example Shop" : "Example Docs"},
        {"country", countries[i % 6]},
        {"city", "Berlin"},
        {"browser", "Firefox 133"},
        {"os", "macOS 15"},
        {"current_page", QStringLiteral("https://shop.example.com/products/%1").arg(i % 97)},
        {"traffic_source", "Organic search"},
        {"ip_address", QStringLiteral("198.51.100.%1").arg(i % 250)},
        {"email", QStringLiteral("visitor%1@example.net").arg(i)},
    };
    record.insert(QStringLiteral("assigned_user_id"),
                  i % 5 != 0 ? QJsonValue(7) : QJsonValue(QJsonValue::Null));
    return record;
}

// How a list answer differs from the reference one.
struct ListChange {
    // The record at this place has a new unread count...
    int changedIndex = -1;
    // ...and, as the service sorts by the latest activity, comes first.
    bool changedMovesToTop = false;
    // Every record's times move by this much, so that no record is one seen before.
    int secondsLater = 0;
};

// `{"conversations": [...]}` as compact JSON.
inline QByteArray conversationListAnswer(int count, ListChange change = {}) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-12T12:00:00.000Z"), Qt::ISODateWithMs)
                              .addSecs(change.secondsLater);
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonObject record = conversationRecord(i, now);
        if (i == change.changedIndex) {
            record.insert(QStringLiteral("unread_count"), 9);
            if (change.changedMovesToTop) {
                list.prepend(record);
                continue;
            }
        }
        list.append(record);
    }
    return QJsonDocument(QJsonObject{{"conversations", list}}).toJson(QJsonDocument::Compact);
}

// The answers of `runs` polls that follow the reference list: every record new (a first load),
// one record changed in place, and one changed and moved to the top. Each run changes another
// record, so that no answer repeats the one before.
struct PollAnswers {
    std::vector<QByteArray> fresh, changed, moved;
};
inline PollAnswers pollAnswers(int count, int runs) {
    PollAnswers answers;
    for (int run = 0; run < runs; ++run) {
        answers.fresh.push_back(conversationListAnswer(count, {.secondsLater = 1000 * (run + 1)}));
        answers.changed.push_back(conversationListAnswer(count, {.changedIndex = count / 2 + run}));
        answers.moved.push_back(
            conversationListAnswer(count, {.changedIndex = count / 2 + run, .changedMovesToTop = true}));
    }
    return answers;
}

// A list answer as it comes from the network: in a buffer of its own, with the room after the
// end that the request layer leaves.
inline QByteArray asReceived(const QByteArray& body) {
    QByteArray copy;
    copy.reserve(body.size() + 128);
    copy.append(body);
    return copy;
}

} // namespace tamsorel::bench
