// The dev service at the size of a large team's account: how long creating a conversation, listing
// 10,000 of them and being polled like the program polls take, and the CPU the service spends
// meanwhile. Starts its own service on a free loopback port with an empty data folder.
//
//   devservice_bench [CONVERSATIONS] [POLLS]     (defaults: 10000 and 30)
#include "ServiceClient.h"
#include "support/DevService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty()
               ? 0
               : values[std::min(values.size() - 1,
                                 static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int conversations = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int polls = argc > 2 ? std::atoi(argv[2]) : 30;

    QTemporaryDir data;
    tamsorel::test::DevService service{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    if (!service.startWith(data.path(), {"--dev-control"})) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.output()));
        return 1;
    }
    httplib::Client client = clientFor(service.port());
    client.set_decompress(false);
    client.set_read_timeout(120, 0);

    const Answer login = toAnswer(client.Post(
        "/api/login", R"({"email":"demo@tamsorel.test","password":"tamsorel-demo","device_name":"bench"})",
        "application/json"));
    const std::string token = login.json.value("token").toString().toStdString();
    if (token.empty()) {
        std::fprintf(stderr, "sign-in failed (%d)\n", login.status);
        return 1;
    }
    httplib::Headers auth = bearer(token);

    // Creating the conversations, each with a first text.
    std::vector<double> creates;
    creates.reserve(static_cast<std::size_t>(conversations));
    for (int i = 0; i < conversations; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto result =
            client.Post("/dev/conversations", R"({"visitor_name":"Bench visitor","body":"Hello there"})",
                        "application/json");
        creates.push_back(msSince(timer));
        if (!result || result->status != 201) {
            std::fprintf(stderr, "creating conversation %d failed\n", i);
            return 1;
        }
    }
    std::printf("POST /dev/conversations: median %.2f ms, p95 %.2f ms (%d created)\n", median(creates),
                percentile(creates, 0.95), conversations);

    // The first list after the conversations were made: every record is written afresh.
    {
        QElapsedTimer timer;
        const double cpuBefore = cpuSeconds(service.pid());
        timer.start();
        const auto result = client.Get("/api/conversations?status=all", auth);
        std::printf("GET /api/conversations, first after start: %.1f ms, service CPU %.0f ms\n",
                    msSince(timer), 1000 * (cpuSeconds(service.pid()) - cpuBefore));
        if (!result || result->status != 200)
            return 1;
    }

    // Listing them, for each encoding a client may ask for.
    for (const char* encoding : {"identity", "gzip, deflate", "br", "gzip, deflate, br"}) {
        std::vector<double> times;
        std::vector<double> cpuTimes;
        std::size_t bytes = 0;
        std::string sent = "identity";
        for (int i = 0; i < 7; ++i) {
            httplib::Headers headers = auth;
            headers.emplace("Accept-Encoding", encoding);
            QElapsedTimer timer;
            const double cpuBefore = cpuSeconds(service.pid());
            timer.start();
            const auto result = client.Get("/api/conversations?status=all", headers);
            times.push_back(msSince(timer));
            cpuTimes.push_back(1000 * (cpuSeconds(service.pid()) - cpuBefore));
            if (!result || result->status != 200) {
                std::fprintf(stderr, "listing failed\n");
                return 1;
            }
            bytes = result->body.size();
            sent = result->get_header_value("Content-Encoding");
            // Every other round the list changes, so both a fresh and a repeated answer count.
            if (i % 2 == 0)
                client.Post("/dev/conversations/1/visitor-messages", R"({"body":"again"})",
                            "application/json");
        }
        // The service's CPU time per answer tells its own cost also on a machine that is busy
        // with other work, where the wall time includes waiting for a core (clock ticks: 10 ms).
        std::printf("GET /api/conversations (Accept-Encoding: %s): median %.1f ms, max %.1f ms, service CPU "
                    "%.0f ms for %zu answers, %zu bytes sent as %s\n",
                    encoding, median(times), *std::max_element(times.begin(), times.end()),
                    std::accumulate(cpuTimes.begin(), cpuTimes.end(), 0.0), cpuTimes.size(), bytes,
                    sent.empty() ? "identity" : sent.c_str());
    }

    // Polled like the program polls it: stats and the list every 900 ms, once with nothing
    // changing and once with one conversation changing before every poll.
    for (const bool changing : {false, true}) {
        const double cpuBefore = cpuSeconds(service.pid());
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < polls; ++i) {
            QElapsedTimer round;
            round.start();
            if (changing)
                client.Post(
                    ("/dev/conversations/" + std::to_string(1 + i % conversations) + "/visitor-messages")
                        .c_str(),
                    R"({"body":"still there?"})", "application/json");
            httplib::Headers headers = auth;
            headers.emplace("Accept-Encoding", "gzip, deflate");
            client.Get("/api/stats", headers);
            client.Get("/api/conversations?status=open", headers);
            const qint64 rest = 900 - round.elapsed();
            if (rest > 0)
                QThread::msleep(static_cast<unsigned long>(rest));
        }
        const double cpu = cpuSeconds(service.pid()) - cpuBefore;
        std::printf("service CPU while polled every 900 ms, %s: %.1f %% of a core over %d polls\n",
                    changing ? "one conversation changing per poll" : "nothing changing",
                    100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0), polls);
    }
    return 0;
}
