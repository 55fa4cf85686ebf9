// The program at the size of a large team's account: its resident memory and CPU while the home
// shell polls a dev service that holds many open conversations, first with nothing changing,
// then with one conversation changing before every poll, then with nothing changing again. The
// program runs as a child process of this one (the same binary with --program), so that the
// figures are its own and not those of the driver that fills the service and changes a
// conversation every round.
//
//   program_scale_bench [CONVERSATIONS] [POLLS]     (defaults: 10000 and 100 per phase)
//
// With --conditional, the cost of polling at both ends, with the service's entity tags on and
// off: for each number of open conversations, the program's CPU, the service's CPU and the
// bytes the service sent, with nothing changing and with one conversation changing before
// every poll, each worked out per hour from a short phase.
//
//   program_scale_bench --conditional [POLLS] [CONVERSATIONS...]   (defaults: 30; 40 1000 10000)
#include "ServiceClient.h"
#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "platform/Async.h"
#include "shell/HomeShell.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/RecordingNotificationService.h"
#include "support/RecordingSoundOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace tamsorel;

namespace {

constexpr int kRoundMs = 900; // the home shell's poll period
constexpr int kWarmUpRounds = 8;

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

// A "Vm...:" line of /proc/PID/status, in MB.
double statusMb(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .value(0)
                       .toDouble() /
                   1024.0;
    }
    return 0;
}

QCoro::Task<void> signInAndShow(std::unique_ptr<HomeShell>* shell) {
    const QJsonObject signIn = co_await Api::post(
        endpoints::login(),
        {{"email", "demo@tamsorel.test"}, {"password", "tamsorel-demo"}, {"device_name", "bench"}});
    co_await Api::saveToken(signIn.value(QStringLiteral("token")).toString());
    *shell = std::make_unique<HomeShell>(HomeShell::Inputs{});
    (*shell)->resize(1280, 820);
    (*shell)->show();
}

// The program side: the real home shell with its poll, the real request layer and alert
// engine; sounds and desktop notifications go to recorders (there is no audio or desktop here).
int runProgram(QApplication& app, const QString& baseUrl) {
    QTemporaryDir records;
    test::installMemoryPlatform();
    Api::setBaseUrl(baseUrl);
    AgentSounds::restartForTests(records.filePath(QStringLiteral("announced.json")));
    test::RecordingSoundOutput sounds;
    AgentSounds::setSoundOutput(&sounds);
    AppNotifications::installService(std::make_unique<test::RecordingNotificationService>());

    std::unique_ptr<HomeShell> shell;
    startDetached(signInAndShow(&shell));
    // The driver starts measuring once the whole list is on screen.
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (shell && shell->conversations().size() > 0) {
            std::printf("listed %lld\n", static_cast<long long>(shell->conversations().size()));
            std::fflush(stdout);
            ready.stop();
        }
    });
    ready.start(100);
    return app.exec();
}

// One poll period: a visitor writes into `changed` first, if given, then the period runs out.
void oneRound(httplib::Client& client, std::optional<qint64> changed) {
    QElapsedTimer round;
    round.start();
    if (changed) {
        const std::string path = "/dev/conversations/" + std::to_string(*changed) + "/visitor-messages";
        client.Post(path.c_str(), R"({"body":"still there?"})", "application/json");
    }
    const qint64 rest = kRoundMs - round.elapsed();
    if (rest > 0)
        QThread::msleep(static_cast<unsigned long>(rest));
}

// Runs `rounds` poll periods; with `changing`, one conversation gets a visitor message at the
// start of each. Prints the program's CPU share and resident size.
void phase(const char* label, httplib::Client& client, qint64 program, int rounds, int conversations,
           bool changing, int& next) {
    const double cpuBefore = cpuSeconds(program);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < rounds; ++i)
        oneRound(client, changing ? std::optional<qint64>(1 + next++ % conversations) : std::nullopt);
    const double cpu = cpuSeconds(program) - cpuBefore;
    std::printf("%-36s program CPU %5.2f %% of a core over %d polls, RSS %6.1f MB (peak so far %6.1f MB)\n",
                label, 100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0), rounds,
                statusMb(program, "VmRSS:"), statusMb(program, "VmHWM:"));
    std::fflush(stdout);
}

QJsonObject jsonOf(const httplib::Result& result) {
    return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object() : QJsonObject();
}

// What the service says it sent.
struct Traffic {
    qint64 answers = 0;
    qint64 notModified = 0;
    qint64 bytes = 0;
};

Traffic trafficOf(httplib::Client& client) {
    const QJsonObject traffic = jsonOf(client.Get("/dev/traffic"));
    return {traffic.value("answers").toInteger(), traffic.value("not_modified").toInteger(),
            traffic.value("bytes_sent").toInteger()};
}

// Fills the service up to `conversations` open ones and returns the ids of the open ones.
std::vector<qint64> fill(httplib::Client& client, int conversations) {
    const QJsonObject signIn = jsonOf(client.Post(
        "/api/login", R"({"email":"demo@tamsorel.test","password":"tamsorel-demo","device_name":"driver"})",
        "application/json"));
    const httplib::Headers auth{
        {"Authorization", "Bearer " + signIn.value("token").toString().toStdString()}};
    const auto openIds = [&] {
        std::vector<qint64> ids;
        const QJsonObject list = jsonOf(client.Get("/api/conversations?status=open", auth));
        for (const QJsonValue record : list.value("conversations").toArray())
            ids.push_back(record.toObject().value("id").toInteger());
        return ids;
    };
    for (auto i = static_cast<int>(openIds().size()); i < conversations; ++i) {
        const auto result =
            client.Post("/dev/conversations", R"({"visitor_name":"Bench visitor","body":"Hello there"})",
                        "application/json");
        if (!result || result->status != 201)
            return {};
    }
    return openIds();
}

bool startProgram(QProcess& program, int port) {
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--program"), QStringLiteral("http://127.0.0.1:%1").arg(port)});
    if (!program.waitForStarted(30'000) || !program.waitForReadyRead(300'000))
        return false;
    program.readAll();
    return true;
}

// Runs `rounds` poll periods, with one visitor message into one of `ids` at the start of each
// when `changing`, and prints the cost at both ends worked out per hour.
void measure(const char* label, httplib::Client& client, qint64 program, qint64 service, int rounds,
             const std::vector<qint64>& ids, bool changing, std::size_t& next) {
    const double programBefore = cpuSeconds(program);
    const double serviceBefore = cpuSeconds(service);
    const Traffic before = trafficOf(client);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < rounds; ++i)
        oneRound(client, changing ? std::optional<qint64>(ids[next++ % ids.size()]) : std::nullopt);
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const Traffic after = trafficOf(client);
    const double perHour = 3600.0 / seconds;
    std::printf("%-28s program %6.3f %% of a core | service %6.3f %% of a core | sent %9.2f MB/h "
                "(%lld answers, %lld of them 304)\n",
                label, 100.0 * (cpuSeconds(program) - programBefore) / seconds,
                100.0 * (cpuSeconds(service) - serviceBefore) / seconds,
                static_cast<double>(after.bytes - before.bytes) * perHour / 1e6,
                static_cast<long long>(after.answers - before.answers),
                static_cast<long long>(after.notModified - before.notModified));
    std::fflush(stdout);
}

// Both ends, with entity tags on and off, for each number of conversations.
int compareConditional(int polls, const QList<int>& sizes) {
    constexpr int kSettleRounds = 3;
    std::printf("per phase %d polls of %d ms; CPU as a share of one core, bytes worked out per hour\n", polls,
                kRoundMs);
    for (const int conversations : sizes) {
        QTemporaryDir data;
        tamsorel::test::DevService service{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
        if (!service.startWith(data.path(), {"--dev-control"})) {
            std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.output()));
            return 1;
        }
        httplib::Client client = clientFor(service.port());
        const std::vector<qint64> ids = fill(client, conversations);
        if (ids.empty()) {
            std::fprintf(stderr, "filling the service failed\n");
            return 1;
        }
        QProcess program;
        if (!startProgram(program, service.port())) {
            std::fprintf(stderr, "the program did not list the conversations\n");
            return 1;
        }
        std::printf("%zu open conversations\n", ids.size());
        std::size_t next = 0;
        for (const bool tags : {true, false}) {
            client.Post("/dev/entity-tags", tags ? R"({"enabled":true})" : R"({"enabled":false})",
                        "application/json");
            // The first polls after the switch take up (or drop) the tags.
            QThread::msleep(static_cast<unsigned long>(kSettleRounds) * kRoundMs);
            const std::string mode = tags ? "  tags on,  " : "  tags off, ";
            measure((mode + "idle:").c_str(), client, program.processId(), service.pid(), polls, ids, false,
                    next);
            measure((mode + "one change/poll:").c_str(), client, program.processId(), service.pid(), polls,
                    ids, true, next);
        }
        program.terminate();
        if (!program.waitForFinished(15'000))
            program.kill();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--program") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runProgram(app, QString::fromUtf8(argv[2]));
    }
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--conditional") == 0) {
        const int polls = argc > 2 ? std::atoi(argv[2]) : 30;
        QList<int> sizes;
        for (int i = 3; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return compareConditional(polls, sizes.isEmpty() ? QList<int>{40, 1'000, 10'000} : sizes);
    }
    const int conversations = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int polls = argc > 2 ? std::atoi(argv[2]) : 100;

    QTemporaryDir data;
    tamsorel::test::DevService service{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    if (!service.startWith(data.path(), {"--dev-control"})) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.output()));
        return 1;
    }
    httplib::Client client = clientFor(service.port());
    for (int i = 0; i < conversations; ++i) {
        const auto result =
            client.Post("/dev/conversations", R"({"visitor_name":"Bench visitor","body":"Hello there"})",
                        "application/json");
        if (!result || result->status != 201) {
            std::fprintf(stderr, "creating conversation %d failed\n", i);
            return 1;
        }
    }
    std::printf("%d conversations created\n", conversations);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--program"), QStringLiteral("http://127.0.0.1:%1").arg(service.port())});
    if (!program.waitForStarted(30'000) || !program.waitForReadyRead(300'000)) {
        std::fprintf(stderr, "the program did not list the conversations\n");
        return 1;
    }
    std::printf("program: %s", program.readAll().constData());
    const qint64 pid = program.processId();
    int next = 0;
    phase("warming up:", client, pid, kWarmUpRounds, conversations, false, next);
    phase("nothing changing:", client, pid, polls, conversations, false, next);
    phase("one conversation changing per poll:", client, pid, polls, conversations, true, next);
    // What the program keeps once the changes stop: the memory that the changes took should go.
    phase("nothing changing after changes:", client, pid, polls, conversations, false, next);
    program.terminate();
    if (!program.waitForFinished(15'000))
        program.kill();
    return 0;
}
