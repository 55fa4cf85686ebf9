// Decoding the service's answer to a conversation list: 1,000 and 10,000 records, as UTF-8
// JSON (the common case) and as Latin-1 text (the charset path). Prints MB/s.
#include "ConversationCorpus.h"
#include "api/Api.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tamsorel;

namespace {

constexpr int kRuns = 20;

void measure(const char* label, const HttpResponse& response) {
    std::vector<double> seconds;
    qsizetype records = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QJsonObject answer = Api::decode(response);
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        records = answer.value(QStringLiteral("conversations")).toArray().size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double megabytes = static_cast<double>(response.body.size()) / 1e6;
    std::printf("%-34s %6lld records %7.2f MB  %8.2f ms  %7.1f MB/s\n", label, static_cast<long long>(records),
                megabytes, median * 1e3, megabytes / median);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    for (const int count : {1000, 10000}) {
        const QByteArray body = bench::conversationListAnswer(count);
        measure(count == 1000 ? "decode utf-8, 1,000" : "decode utf-8, 10,000", {200, "application/json", body});
        measure(count == 1000 ? "decode latin-1 charset, 1,000" : "decode latin-1 charset, 10,000",
                {200, "application/json; charset=iso-8859-1", body});
    }
    return 0;
}
