// Decoding the service's answer to a conversation list: 1,000 and 10,000 records, as UTF-8
// JSON (the common case), as Latin-1 text (the charset path), and the same answer again (what
// most polls bring). Prints ms and MB/s.
#include "ConversationCorpus.h"
#include "api/Api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tamsorel;

namespace {

constexpr int kRuns = 15;

void measure(const char* label, const std::function<HttpResponse(int run)>& answerOfRun) {
    std::vector<double> seconds;
    qsizetype records = 0;
    qsizetype bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        const HttpResponse response = answerOfRun(run);
        bytes = response.body.size();
        QElapsedTimer clock;
        clock.start();
        const QJsonObject answer = Api::decode(response);
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        records = answer.value(QStringLiteral("conversations")).toArray().size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("%-26s %6lld records %6.2f MB %8.2f ms %8.1f MB/s\n", label, static_cast<long long>(records),
                megabytes, median * 1e3, megabytes / median);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    for (const int count : {1000, 10000}) {
        std::vector<QByteArray> bodies;
        for (int run = 0; run < kRuns; ++run)
            bodies.push_back(bench::conversationListAnswer(count, run)); // each run a new answer
        std::printf("%d conversations\n", count);
        measure("  new answer, utf-8", [&](int run) {
            return HttpResponse{200, "application/json", bodies[run]};
        });
        measure("  new answer, latin-1", [&](int run) {
            QByteArray body = bodies[run];
            body.replace("Example", "Exemple"); // not a body the run before decoded
            return HttpResponse{200, "application/json; charset=iso-8859-1", body};
        });
        measure("  same answer again", [&](int) {
            // As from the network: the same bytes in a buffer of their own.
            return HttpResponse{200, "application/json", QByteArray(bodies[0].constData(), bodies[0].size())};
        });
    }
    return 0;
}
