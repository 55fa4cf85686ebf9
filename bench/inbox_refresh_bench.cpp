// One refresh of the inbox: decoding the service's answer and updating the row model, for
// 1,000 and 10,000 conversations; first load, an unchanged repeat (what most polls bring) and
// a repeat with one conversation changed. Prints milliseconds per refresh (median of runs).
#include "api/Api.h"
#include "api/Records.h"
#include "inbox/InboxModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tamsorel;

namespace {

constexpr int kRuns = 15;

// A conversation as the service lists it, with the keys the inbox, the alerts and the
// conversation view read.
QJsonObject conversation(int i, const QDateTime& now) {
    static const char* names[] = {"Lena Fischer", "Marco Rossi", "Sophie de Vries", "Liam O'Brien", "Aleksandra Nowak", ""};
    static const char* countries[] = {"Germany", "Italy", "Netherlands", "Ireland", "Poland", "Spain"};
    static const char* codes[] = {"de", "it", "nl", "ie", "pl", "es"};
    const QString time = now.addSecs(-37 * i).toString(Qt::ISODateWithMs);
    QJsonObject record{
        {"id", 100000 + i},
        {"status", i % 4 == 0 ? "closed" : "open"},
        {"visitor_name", QString::fromLatin1(names[i % 6]) + (i % 6 == 5 ? QString() : QStringLiteral(" %1").arg(i))},
        {"unread_count", i % 7 == 0 ? 3 : 0},
        {"last_sender_type", i % 3 == 0 ? "visitor" : "agent"},
        {"last_message_at", time},
        {"updated_at", time},
        {"created_at", now.addSecs(-37 * i - 3600).toString(Qt::ISODateWithMs)},
        {"message_count", 4 + i % 30},
        {"last_visitor_message_id", 500000 + 3 * i},
        {"flag_url", QStringLiteral("https://chat.example.com/flags/%1.png").arg(QLatin1String(codes[i % 6]))},
        {"domain", i % 2 ? "shop.example.com" : "docs.example.org"},
        {"website_name", i % 2 ? "Example Shop" : "Example Docs"},
        {"website_id", 1 + i % 2},
        {"country", countries[i % 6]},
        {"city", "Berlin"},
        {"visitor_id", QStringLiteral("v_%1f3a9c").arg(i)},
        {"email", QStringLiteral("visitor%1@example.net").arg(i)},
    };
    if (i % 5 != 0)
        record.insert(QStringLiteral("assigned_user_id"), 7);
    else
        record.insert(QStringLiteral("assigned_user_id"), QJsonValue::Null);
    return record;
}

QByteArray answer(int count, int changedIndex = -1) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-12T12:00:00.000Z"), Qt::ISODateWithMs);
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonObject record = conversation(i, now);
        if (i == changedIndex)
            record.insert(QStringLiteral("unread_count"), 9);
        list.append(record);
    }
    return QJsonDocument(QJsonObject{{"conversations", list}}).toJson(QJsonDocument::Compact);
}

QJsonArray decode(const QByteArray& body) {
    return records::arrayOf(Api::decode(HttpResponse{200, "application/json", body}), QStringLiteral("conversations"));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double decodeMs = 0;
    double modelMs = 0;
    int signalCount = 0;
};

// Times `runs` refreshes: `prepare` sets the model up outside the clock, then the answer is
// decoded and handed to the model.
template <typename Prepare>
Figures measure(const QByteArray& body, Prepare prepare) {
    std::vector<double> decodeTimes, modelTimes;
    int signalCount = 0;
    for (int run = 0; run < kRuns; ++run) {
        InboxModel model;
        prepare(model);
        int emitted = 0;
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++emitted; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++emitted; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++emitted; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++emitted; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++emitted; });
        QElapsedTimer clock;
        clock.start();
        const QJsonArray list = decode(body);
        const qint64 decoded = clock.nsecsElapsed();
        model.setConversations(list, QStringLiteral("all"));
        const qint64 updated = clock.nsecsElapsed();
        decodeTimes.push_back(static_cast<double>(decoded) / 1e6);
        modelTimes.push_back(static_cast<double>(updated - decoded) / 1e6);
        signalCount = emitted;
    }
    return {median(decodeTimes), median(modelTimes), signalCount};
}

void report(const char* what, int count, const Figures& figures) {
    std::printf("%-28s %6d conversations: %7.2f ms per refresh (decode %6.2f ms + model %6.2f ms), %d model signals\n",
                what, count, figures.decodeMs + figures.modelMs, figures.decodeMs, figures.modelMs, figures.signalCount);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    for (const int count : {1000, 10000}) {
        const QByteArray body = answer(count);
        const QByteArray oneChanged = answer(count, count / 2);
        std::printf("answer of %d conversations: %.1f MB\n", count, static_cast<double>(body.size()) / 1e6);
        report("first load", count, measure(body, [](InboxModel&) {}));
        report("unchanged repeat", count, measure(body, [&](InboxModel& model) {
                   model.setConversations(decode(body), QStringLiteral("all"));
               }));
        report("repeat, one changed", count, measure(oneChanged, [&](InboxModel& model) {
                   model.setConversations(decode(body), QStringLiteral("all"));
               }));
    }
    return 0;
}
