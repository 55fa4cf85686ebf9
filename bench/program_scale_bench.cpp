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
//
// With --idle, only the idle program, finer: for each number of open conversations and with
// the service's entity tags on and off, the program's CPU as it counts it itself (in
// microseconds, over all its threads, ended ones included) and by thread, its context switches,
// the events its window thread handled by type, the requests it made by kind, and the CPU each
// request costs. With --open, a conversation is open beside the list and polls too. The
// program's process id is printed, for strace or perf to attach to. The window thread's events
// are counted with --events only: the counting costs the program a little CPU of its own. With
// --tags-only, the phase with the entity tags off is left out.
//
// With --tls, the program reaches the service over TLS through a front in this process, as it
// reaches every real service (plain HTTP is for the loopback dev service only, and Qt reads a
// plain answer's head one byte per system call, which it never does over TLS).
//
// With --remote (TLS too), the front listens on this machine's own network address, which Qt
// does not take for a loopback one, so that the program asks the system for a proxy as it does
// for a real service.
//
//   program_scale_bench --idle [--open] [--tls] [--remote] [--events] [--tags-only] [SECONDS]
//                              [CONVERSATIONS...]
//   (defaults: 60; 40 10000)
//
// With --per-request, the request layer alone in this process, polling the counters and the list
// one after the other as fast as they come back: the CPU each request costs.
//
//   program_scale_bench --per-request [--no-tags] [--bare] [ROUNDS]   (default: 1000)
//
// With --bare, each request is Qt's client alone (same headers, body read at the end).
//
// Any mode takes --shared-client: the polls go through Qt's client as every other request does,
// instead of over the request layer's own kept connections, for a comparison in one build.
//
// TAMSOREL_BENCH_WRAPPER puts a command in front of the program, a profiler for instance:
//   TAMSOREL_BENCH_WRAPPER="valgrind --tool=callgrind --instr-atstart=no" program_scale_bench --idle
#include "ServiceClient.h"
#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/PollChannel.h"
#include "platform/Async.h"
#include "shell/HomeShell.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/RecordingNotificationService.h"
#include "support/RecordingSoundOutput.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <map>
#include <optional>
#include <sys/resource.h>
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

// CPU time by thread name, in nanoseconds from the scheduler's own count, for the threads that
// are running now.
std::map<QString, double> threadCpuOf(qint64 pid) {
    std::map<QString, double> byName;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (comm.open(QIODevice::ReadOnly) && schedstat.open(QIODevice::ReadOnly))
            byName[QString::fromUtf8(comm.readAll().trimmed())] +=
                schedstat.readAll().split(' ').value(0).toDouble();
    }
    return byName;
}

// The program's own account of itself, asked for over its standard input: its CPU time and
// context switches over all its threads (ended ones included), and the events its window
// thread handled, by type.
struct SelfReport {
    double cpuUs = 0;
    qint64 switches = 0;
    std::map<QString, qint64> events;
};

class EventCounter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        ++counts[event->type()];
        return QObject::eventFilter(watched, event);
    }
    std::map<int, qint64> counts;
};

QByteArray selfReport(const EventCounter& counter) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& time) {
        return static_cast<qint64>(time.tv_sec) * 1'000'000 + time.tv_usec;
    };
    QByteArray line =
        QByteArray::number(us(usage.ru_utime) + us(usage.ru_stime)) + ' ' +
        QByteArray::number(static_cast<qint64>(usage.ru_nvcsw) + static_cast<qint64>(usage.ru_nivcsw));
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    for (const auto& [type, count] : counter.counts) {
        const char* name = types.valueToKey(type);
        line += ' ' + (name ? QByteArray(name) : QByteArray::number(type)) + ':' + QByteArray::number(count);
    }
    return line + '\n';
}

SelfReport askProgram(QProcess& program) {
    SelfReport report;
    program.write("report\n");
    QByteArray line;
    while (!line.endsWith('\n') && program.waitForReadyRead(10'000))
        line += program.readAll();
    const QList<QByteArray> fields = line.trimmed().split(' ');
    report.cpuUs = fields.value(0).toDouble();
    report.switches = fields.value(1).toLongLong();
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const qsizetype colon = fields[i].lastIndexOf(':');
        report.events[QString::fromUtf8(fields[i].left(colon))] = fields[i].mid(colon + 1).toLongLong();
    }
    return report;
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

// A TLS front for the dev service on the loopback address, with a certificate made for the run,
// on a thread of its own (the driver sleeps through its phases). Its work is not the program's.
class TlsFront final : public QObject {
public:
    TlsFront(int servicePort, const QSslConfiguration& configuration)
        : servicePort(servicePort)
        , server(new QSslServer(this)) {
        server->setSslConfiguration(configuration);
        connect(server, &QSslServer::pendingConnectionAvailable, this, &TlsFront::take);
    }

    // The port it listens on, 0 when it could not.
    int listen(const QHostAddress& address) { return server->listen(address, 0) ? server->serverPort() : 0; }

private:
    void take() {
        while (QTcpSocket* client = server->nextPendingConnection()) {
            auto* upstream = new QTcpSocket(client);
            upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(servicePort));
            connect(client, &QTcpSocket::readyRead, upstream,
                    [client, upstream] { upstream->write(client->readAll()); });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    int servicePort;
    QSslServer* server;
};

// A self-signed certificate for the address `host` in `folder` (cert.pem, key.pem); false
// without openssl.
bool makeCertificate(const QString& folder, const QString& host) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-days", "2", "-subj", "/CN=" + host, "-addext", "subjectAltName=IP:" + host, "-keyout",
                   folder + "/key.pem", "-out", folder + "/cert.pem"});
    return openssl.waitForFinished(30'000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// Starts a TLS front for `servicePort` on `thread`, listening on `host`; its port, or 0.
int startTlsFront(int servicePort, const QString& folder, QThread& thread, const QString& host) {
    QFile keyFile(folder + "/key.pem");
    if (!keyFile.open(QIODevice::ReadOnly))
        return 0;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(QSslCertificate::fromPath(folder + "/cert.pem"));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    auto* front = new TlsFront(servicePort, configuration);
    front->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, front, &QObject::deleteLater);
    thread.start();
    int port = 0;
    QMetaObject::invokeMethod(
        front, [front, &port, host] { port = front->listen(QHostAddress(host)); },
        Qt::BlockingQueuedConnection);
    return port;
}

// The program side: the real home shell with its poll, the real request layer and alert
// engine; sounds and desktop notifications go to recorders (there is no audio or desktop here).
int runProgram(QApplication& app, const QString& baseUrl, bool openOne, const QString& trusted) {
    if (!trusted.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(trusted);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    QTemporaryDir records;
    test::installMemoryPlatform();
    Api::setBaseUrl(baseUrl);
    AgentSounds::restartForTests(records.filePath(QStringLiteral("announced.json")));
    test::RecordingSoundOutput sounds;
    AgentSounds::setSoundOutput(&sounds);
    AppNotifications::installService(std::make_unique<test::RecordingNotificationService>());

    // The driver asks for the program's own figures with a line on the standard input.
    EventCounter counter;
    if (qEnvironmentVariableIsSet("TAMSOREL_BENCH_EVENTS"))
        app.installEventFilter(&counter);
    QSocketNotifier asked(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&asked, &QSocketNotifier::activated, [&counter, &asked] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            asked.setEnabled(false);
            return;
        }
        const QByteArray report = selfReport(counter);
        std::fwrite(report.constData(), 1, static_cast<std::size_t>(report.size()), stdout);
        std::fflush(stdout);
    });

    std::unique_ptr<HomeShell> shell;
    startDetached(signInAndShow(&shell));
    // The driver starts measuring once the whole list is on screen.
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (shell && shell->conversations().size() > 0) {
            if (openOne)
                shell->openConversation(shell->conversations().first().toObject());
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

// With `trusted` (a certificate file), the program reaches `port` of `host` over TLS and trusts it.
bool startProgram(QProcess& program, int port, bool openOne = false, const QString& trusted = {},
                  const QString& host = QStringLiteral("127.0.0.1")) {
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{
        QStringLiteral("--program"),
        QStringLiteral("%1://%2:%3").arg(trusted.isEmpty() ? "http" : "https", host).arg(port)};
    arguments.append(openOne ? QStringLiteral("--open") : QStringLiteral("--list"));
    if (!trusted.isEmpty())
        arguments.append(trusted);
    // A profiler in front of the program, for instance "valgrind --tool=callgrind".
    QStringList wrapper =
        QString::fromLocal8Bit(qgetenv("TAMSOREL_BENCH_WRAPPER")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wrapper.isEmpty()) {
        program.start(QCoreApplication::applicationFilePath(), arguments);
    } else {
        arguments.prepend(QCoreApplication::applicationFilePath());
        arguments = wrapper.mid(1) + arguments;
        program.start(wrapper.constFirst(), arguments);
    }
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
// A dev service on a data folder of its own, filled with open conversations, and a client for it.
struct FilledService {
    QTemporaryDir data;
    tamsorel::test::DevService service{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    std::optional<httplib::Client> client;
    std::vector<qint64> ids;

    // False, after saying why, when the service did not start or could not be filled.
    bool start(int conversations) {
        if (!service.startWith(data.path(), {"--dev-control"})) {
            std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.output()));
            return false;
        }
        client.emplace(clientFor(service.port()));
        ids = fill(*client, conversations);
        if (ids.empty()) {
            std::fprintf(stderr, "filling the service failed\n");
            return false;
        }
        return true;
    }
};

int compareConditional(int polls, const QList<int>& sizes) {
    constexpr int kSettleRounds = 3;
    std::printf("per phase %d polls of %d ms; CPU as a share of one core, bytes worked out per hour\n", polls,
                kRoundMs);
    for (const int conversations : sizes) {
        FilledService filled;
        if (!filled.start(conversations))
            return 1;
        tamsorel::test::DevService& service = filled.service;
        httplib::Client& client = *filled.client;
        const std::vector<qint64>& ids = filled.ids;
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

// The requests in the service's log, by kind and status.
std::map<std::string, int> requestsByKind(httplib::Client& client) {
    std::map<std::string, int> kinds;
    const auto result = client.Get("/dev/requests");
    if (!result)
        return kinds;
    const QJsonDocument log = QJsonDocument::fromJson(QByteArray::fromStdString(result->body));
    const QJsonArray entries =
        log.isArray() ? log.array() : log.object().value(QStringLiteral("requests")).toArray();
    for (const QJsonValue entry : entries) {
        const QString path = entry.toObject().value(QStringLiteral("path")).toString();
        const int status = entry.toObject().value(QStringLiteral("status")).toInt();
        std::string kind = path.startsWith(QStringLiteral("/api/stats"))            ? "stats"
                           : path.startsWith(QStringLiteral("/api/conversations?")) ? "list"
                           : path.endsWith(QStringLiteral("/messages"))             ? "messages"
                                                                                    : path.toStdString();
        kind += status == 304 ? " 304" : " " + std::to_string(status);
        ++kinds[kind];
    }
    return kinds;
}

// The idle program, finely: CPU in nanoseconds, wake-ups, requests by kind.
// This machine's first address that is not a loopback one, or none.
QString ownAddress() {
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return {};
}

struct IdleOptions {
    bool openOne = false;
    bool tls = false;
    bool remote = false;
    bool events = false;
    bool tagsOnly = false;
};

int compareIdle(int seconds, const QList<int>& sizes, const IdleOptions& options) {
    const bool openOne = options.openOne;
    const bool tls = options.tls || options.remote;
    const bool remote = options.remote;
    const QString host = remote ? ownAddress() : QStringLiteral("127.0.0.1");
    if (host.isEmpty()) {
        std::fprintf(stderr, "this machine has no address but the loopback one\n");
        return 1;
    }
    constexpr int kSettleRounds = 4;
    std::printf("idle phases of %d s%s%s, %s; CPU as a share of one core\n", seconds,
                openOne ? ", a conversation open" : "", tls ? ", over TLS" : ", plain HTTP",
                PollChannel::isEnabled() ? "polls over kept connections of our own"
                                         : "polls through Qt's client");
    QTemporaryDir certificate;
    if (remote)
        std::printf("the program reaches the service at %s, which Qt does not take for a loopback "
                    "address, so it asks the system for a proxy\n",
                    qPrintable(host));
    if (tls && !makeCertificate(certificate.path(), host)) {
        std::fprintf(stderr, "openssl could not make a certificate\n");
        return 1;
    }
    for (const int conversations : sizes) {
        FilledService filled;
        if (!filled.start(conversations))
            return 1;
        tamsorel::test::DevService& service = filled.service;
        httplib::Client& client = *filled.client;
        const std::vector<qint64>& ids = filled.ids;
        QThread frontThread;
        const int port =
            tls ? startTlsFront(service.port(), certificate.path(), frontThread, host) : service.port();
        if (port == 0) {
            std::fprintf(stderr, "the TLS front did not start\n");
            return 1;
        }
        QProcess program;
        if (options.events) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TAMSOREL_BENCH_EVENTS"), QStringLiteral("1"));
            program.setProcessEnvironment(environment);
        }
        if (!startProgram(program, port, openOne, tls ? certificate.filePath("cert.pem") : QString(), host)) {
            std::fprintf(stderr, "the program did not list the conversations\n");
            return 1;
        }
        const qint64 pid = program.processId();
        std::printf("%zu open conversations, program pid %lld\n", ids.size(), static_cast<long long>(pid));
        std::fflush(stdout);
        for (const bool tags : {true, false}) {
            if (!tags && options.tagsOnly)
                break;
            client.Post("/dev/entity-tags", tags ? R"({"enabled":true})" : R"({"enabled":false})",
                        "application/json");
            QThread::msleep(static_cast<unsigned long>(kSettleRounds) * kRoundMs);
            client.Delete("/dev/requests");
            const SelfReport before = askProgram(program);
            const std::map<QString, double> threadsBefore = threadCpuOf(pid);
            const double ticksBefore = cpuSeconds(pid);
            QElapsedTimer wall;
            wall.start();
            QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
            const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
            const double ticks = cpuSeconds(pid) - ticksBefore;
            const std::map<QString, double> threadsAfter = threadCpuOf(pid);
            const SelfReport after = askProgram(program);
            const std::map<std::string, int> kinds = requestsByKind(client);
            int requests = 0;
            std::string listed;
            for (const auto& [kind, count] : kinds) {
                requests += count;
                listed += "  " + kind + ": " + QString::number(count / elapsed, 'f', 2).toStdString() + "/s";
            }
            const double cpuUs = after.cpuUs - before.cpuUs;
            std::printf("  tags %s: program %6.3f %% of a core (ticks %6.3f %%), %6.1f switches/s | %5.2f "
                        "requests/s, %5.0f us CPU each |%s\n",
                        tags ? "on " : "off", 100.0 * cpuUs / 1e6 / elapsed, 100.0 * ticks / elapsed,
                        static_cast<double>(after.switches - before.switches) / elapsed, requests / elapsed,
                        requests > 0 ? cpuUs / requests : 0.0, listed.c_str());
            std::string threads;
            for (const auto& [name, ns] : threadsAfter) {
                const auto was = threadsBefore.find(name);
                const double used = ns - (was == threadsBefore.end() ? 0.0 : was->second);
                if (used > 0)
                    threads += "  " + name.toStdString() + " " +
                               QString::number(100.0 * used / 1e9 / elapsed, 'f', 3).toStdString() + " %";
            }
            std::printf("      by thread:%s\n", threads.c_str());
            std::string events;
            for (const auto& [type, count] : after.events) {
                const qint64 more = count - (before.events.contains(type) ? before.events.at(type) : 0);
                if (more > 0)
                    events += "  " + type.toStdString() + " " +
                              QString::number(static_cast<double>(more) / elapsed, 'f', 2).toStdString();
            }
            if (options.events)
                std::printf("      window thread events/s:%s\n", events.c_str());
            std::fflush(stdout);
        }
        program.terminate();
        if (!program.waitForFinished(15'000))
            program.kill();
        frontThread.quit();
        frontThread.wait();
    }
    return 0;
}

// The request layer alone, in this process: `rounds` polls of the counters and the list one
// after the other, as fast as they come back, and the CPU each request costs (all threads).
// With `bare`, each request is a plain QNetworkAccessManager GET with the same headers, read
// when it finishes: the floor that Qt's client sets, without the request layer.
QCoro::Task<void> pollInTurn(int rounds, bool bare, int* failures) {
    const QJsonObject signIn = co_await Api::post(
        endpoints::login(),
        {{"email", "demo@tamsorel.test"}, {"password", "tamsorel-demo"}, {"device_name", "bench"}});
    co_await Api::saveToken(signIn.value(QStringLiteral("token")).toString());
    const Api::Headers headers = co_await Api::headers(true, false);
    const auto poll = [failures, bare, headers](QString path) -> QCoro::Task<void> {
        try {
            if (bare) {
                QNetworkRequest request(Api::url(path));
                for (const auto& [name, value] : headers)
                    request.setRawHeader(name, value);
                request.setRawHeader("Accept-Encoding", "gzip");
                std::unique_ptr<QNetworkReply> reply(Api::client().get(request));
                co_await qCoro(reply.get()).waitForFinished();
                if (reply->readAll().isEmpty() || reply->error() != QNetworkReply::NoError)
                    ++*failures;
            } else {
                co_await Api::get(path);
            }
        } catch (...) {
            ++*failures;
        }
    };
    for (int i = 0; i < 10; ++i) {
        co_await poll(endpoints::stats());
        co_await poll(endpoints::conversations(QStringLiteral("open")));
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < rounds; ++i) {
        co_await poll(endpoints::stats());
        co_await poll(endpoints::conversations(QStringLiteral("open")));
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto us = [](const rusage& usage) {
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const double requests = 2.0 * rounds;
    std::printf(
        "%s: %.0f requests in %.2f s: %.0f us CPU each (user %.0f, system %.0f), %.1f context switches "
        "each, %d failed\n",
        bare ? "Qt's client alone"
             : (PollChannel::isEnabled() ? "request layer, own connections" : "request layer, Qt's client"),
        requests, static_cast<double>(wall.elapsed()) / 1000.0, (us(after) - us(before)) / requests,
        (static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1e6 +
         static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec)) /
            requests,
        (static_cast<double>(after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(after.ru_stime.tv_usec - before.ru_stime.tv_usec)) /
            requests,
        static_cast<double>(after.ru_nvcsw + after.ru_nivcsw - before.ru_nvcsw - before.ru_nivcsw) / requests,
        *failures);
    std::fflush(stdout);
}

int perRequest(int rounds, bool tags, bool bare) {
    QTemporaryDir data;
    tamsorel::test::DevService service{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    QStringList options{"--dev-control"};
    if (!tags)
        options.append("--no-entity-tags");
    if (!service.startWith(data.path(), options)) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.output()));
        return 1;
    }
    test::installMemoryPlatform();
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
    int failures = 0;
    bool done = false;
    startDetached([](int rounds, bool bare, int* failures, bool* done) -> QCoro::Task<void> {
        co_await pollInTurn(rounds, bare, failures);
        *done = true;
        QCoreApplication::quit();
    }(rounds, bare, &failures, &done));
    if (!done)
        QCoreApplication::exec();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Taken out wherever it stands; the programs this one starts inherit it.
    constexpr const char* kSharedClient = "TAMSOREL_BENCH_SHARED_CLIENT";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shared-client") == 0) {
            qputenv(kSharedClient, "1");
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (qEnvironmentVariableIsSet(kSharedClient))
        PollChannel::setEnabled(false);
    if (argc > 2 && std::strcmp(argv[1], "--program") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runProgram(app, QString::fromUtf8(argv[2]), argc > 3 && std::strcmp(argv[3], "--open") == 0,
                          argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString());
    }
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--conditional") == 0) {
        const int polls = argc > 2 ? std::atoi(argv[2]) : 30;
        QList<int> sizes;
        for (int i = 3; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return compareConditional(polls, sizes.isEmpty() ? QList<int>{40, 1'000, 10'000} : sizes);
    }
    if (argc > 1 && std::strcmp(argv[1], "--per-request") == 0) {
        int first = 2;
        bool untagged = false;
        bool bare = false;
        for (; argc > first && std::strncmp(argv[first], "--", 2) == 0; ++first) {
            untagged = untagged || std::strcmp(argv[first], "--no-tags") == 0;
            bare = bare || std::strcmp(argv[first], "--bare") == 0;
        }
        return perRequest(argc > first ? std::atoi(argv[first]) : 1000, !untagged, bare);
    }
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        int first = 2;
        IdleOptions options;
        for (; argc > first && std::strncmp(argv[first], "--", 2) == 0; ++first) {
            options.openOne = options.openOne || std::strcmp(argv[first], "--open") == 0;
            options.tls = options.tls || std::strcmp(argv[first], "--tls") == 0;
            options.remote = options.remote || std::strcmp(argv[first], "--remote") == 0;
            options.events = options.events || std::strcmp(argv[first], "--events") == 0;
            options.tagsOnly = options.tagsOnly || std::strcmp(argv[first], "--tags-only") == 0;
        }
        const int seconds = argc > first ? std::atoi(argv[first]) : 60;
        QList<int> sizes;
        for (int i = first + 1; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return compareIdle(seconds, sizes.isEmpty() ? QList<int>{40, 10'000} : sizes, options);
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
