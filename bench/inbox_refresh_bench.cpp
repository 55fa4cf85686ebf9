// One refresh of the inbox: decoding the service's answer (done off the UI thread in the
// program) and updating the row model (on the UI thread), for 1,000 and 10,000 conversations;
// a first load of records never seen, an unchanged repeat (what most polls bring) and a poll
// with one conversation changed, in place or moved to the top as the service sorts by activity.
// Prints milliseconds per refresh (median of runs).
#include "ConversationCorpus.h"
#include "api/Api.h"
#include "api/Records.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxSearch.h"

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

QJsonArray decode(const QByteArray& body) {
    return records::arrayOf(Api::decode(HttpResponse{200, "application/json", body}),
                            QStringLiteral("conversations"));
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
// `bodyOf(run)` is the answer of each run, in a buffer of its own as from the network.
template <typename BodyOf, typename Prepare> Figures measure(BodyOf bodyOf, Prepare prepare) {
    std::vector<double> decodeTimes, modelTimes;
    int signalCount = 0;
    for (int run = 0; run < kRuns; ++run) {
        InboxModel model;
        prepare(model);
        const QByteArray body = bodyOf(run);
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
    std::printf("%-32s %6d conversations: %7.2f ms per refresh (decode %6.2f ms + model %6.2f ms), %d model "
                "signals\n",
                what, count, figures.decodeMs + figures.modelMs, figures.decodeMs, figures.modelMs,
                figures.signalCount);
}

// The inbox search: working out the searched texts of the loaded list (when the search opens,
// and for the records a poll changed), then a keystroke: the list filtered through those texts
// and the filtered list handed to the model that showed the whole list. The frame's budget is
// 16 ms.
void reportSearch(int count, const QByteArray& body, const QByteArray& oneChanged) {
    const QJsonArray list = decode(body);
    const QJsonArray changed = decode(oneChanged);
    std::vector<double> prepareTimes, pollTimes;
    for (int run = 0; run < kRuns; ++run) {
        inbox::SearchIndex index;
        QElapsedTimer clock;
        clock.start();
        index.prepare(list);
        const qint64 prepared = clock.nsecsElapsed();
        index.prepare(changed);
        const qint64 polled = clock.nsecsElapsed();
        prepareTimes.push_back(static_cast<double>(prepared) / 1e6);
        pollTimes.push_back(static_cast<double>(polled - prepared) / 1e6);
    }
    std::printf("search texts %15d conversations: %7.2f ms when the search opens, %6.2f ms after a poll with "
                "one changed\n",
                count, median(prepareTimes), median(pollTimes));
    inbox::SearchIndex index;
    index.prepare(list);
    for (const char* typed : {"a", "rossi 1", "NOWAK 99", "bérlin", "nobody"}) {
        const inbox::SearchQuery query{QString::fromUtf8(typed)};
        std::vector<double> filterTimes, modelTimes;
        qsizetype found = 0;
        for (int run = 0; run < kRuns; ++run) {
            InboxModel model;
            model.setConversations(list, QStringLiteral("all"));
            QElapsedTimer clock;
            clock.start();
            const QJsonArray matches = index.filter(list, query);
            const qint64 filtered = clock.nsecsElapsed();
            model.setConversations(matches, QStringLiteral("all"));
            const qint64 shown = clock.nsecsElapsed();
            filterTimes.push_back(static_cast<double>(filtered) / 1e6);
            modelTimes.push_back(static_cast<double>(shown - filtered) / 1e6);
            found = matches.size();
        }
        std::printf(
            "search %-12s %6d conversations: %7.2f ms per keystroke (filter %6.2f ms + model %6.2f ms), "
            "%lld matches\n",
            (QByteArray("\"") + typed + '"').constData(), count, median(filterTimes) + median(modelTimes),
            median(filterTimes), median(modelTimes), static_cast<long long>(found));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    for (const int count : {1000, 10000}) {
        const QByteArray reference = bench::conversationListAnswer(count);
        const bench::PollAnswers polls = bench::pollAnswers(count, kRuns);
        const auto& fresh = polls.fresh;
        const auto& changed = polls.changed;
        const auto& moved = polls.moved;
        // The model shows the reference list, as the poll before left it.
        const auto showingReference = [&](InboxModel& model) {
            model.setConversations(decode(bench::asReceived(reference)), QStringLiteral("all"));
        };
        std::printf("answer of %d conversations: %.1f MB\n", count,
                    static_cast<double>(reference.size()) / 1e6);
        report("first load, every record new", count,
               measure([&](int run) { return bench::asReceived(fresh[run]); },
                       [&](InboxModel&) { decode(bench::asReceived(reference)); }));
        report("unchanged repeat", count,
               measure([&](int) { return bench::asReceived(reference); }, showingReference));
        report("one changed in place", count,
               measure([&](int run) { return bench::asReceived(changed[run]); }, showingReference));
        report("one changed, moved to the top", count,
               measure([&](int run) { return bench::asReceived(moved[run]); }, showingReference));
        reportSearch(count, reference, changed.front());
    }
    return 0;
}
