// Decoding the service's answer to a conversation list, 1,000 and 10,000 records: a list where
// every record is new (the first load), a poll where one record changed (in place, or moved to
// the top as the service sorts by activity), the same answer again (what most polls bring),
// one changed record in Latin-1 text (the charset path), and the gzip-packed answers as the
// service sends them (unpacked in the decode; the same packed bytes again). Each decode follows
// the decode of the list before it, as polls follow each other. Prints ms and effective MB/s
// (answer bytes as they came, packed or not, per second of decoding).
#include "ConversationCorpus.h"
#include "api/Api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libdeflate.h>
#include <vector>

using namespace tamsorel;

namespace {

constexpr int kRuns = 15;

struct Poll {
    HttpResponse before; // decoded outside the clock
    HttpResponse now;    // timed
};

void measure(const char* label, const std::function<Poll(int run)>& pollOfRun) {
    std::vector<double> seconds;
    qsizetype records = 0;
    qsizetype bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Poll poll = pollOfRun(run);
        Api::decode(poll.before);
        bytes = poll.now.body.size();
        QElapsedTimer clock;
        clock.start();
        const QJsonObject answer = Api::decode(poll.now);
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        records = answer.value(QStringLiteral("conversations")).toArray().size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("%-40s %6lld records %6.2f MB %8.2f ms %8.1f MB/s\n", label, static_cast<long long>(records),
                megabytes, median * 1e3, megabytes / median);
}

HttpResponse received(const QByteArray& body, const QByteArray& type = "application/json") {
    return HttpResponse{200, type, bench::asReceived(body)};
}

// Packed as the dev service packs it (gzip at libdeflate's fastest level).
HttpResponse packed(const QByteArray& body) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    QByteArray out(
        static_cast<qsizetype>(libdeflate_gzip_compress_bound(compressor, static_cast<size_t>(body.size()))),
        Qt::Uninitialized);
    out.resize(static_cast<qsizetype>(libdeflate_gzip_compress(compressor, body.constData(),
                                                               static_cast<size_t>(body.size()), out.data(),
                                                               static_cast<size_t>(out.size()))));
    libdeflate_free_compressor(compressor);
    return HttpResponse{200, "application/json", out, "gzip"};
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
        std::printf("%d conversations\n", count);
        measure("  new list, every record new", [&](int run) {
            return Poll{received(reference), received(fresh[run])};
        });
        measure("  one record changed in place", [&](int run) {
            return Poll{received(reference), received(changed[run])};
        });
        measure("  one record changed, moved to the top", [&](int run) {
            return Poll{received(reference), received(moved[run])};
        });
        measure("  same answer again", [&](int) { return Poll{received(reference), received(reference)}; });
        measure("  one record changed, gzip", [&](int run) {
            return Poll{packed(reference), packed(changed[run])};
        });
        measure("  same answer again, gzip", [&](int) { return Poll{packed(reference), packed(reference)}; });
        measure("  one record changed, latin-1", [&](int run) {
            // Not text the run before decoded.
            const QByteArray type = "application/json; charset=iso-8859-1";
            return Poll{received(QByteArray(reference).replace("Example", "Exemple"), type),
                        received(QByteArray(changed[run]).replace("Example", "Exemple"), type)};
        });
    }
    return 0;
}
