// Start-up: the time from exec to the first frame on screen, measured the same way for an empty
// Qt main window and for Tamsorel (the program as the executable runs it, in a fresh home
// folder, showing the sign-in screen), and the time to the first painted inbox with a stored
// token against the dev service. Each figure is a child process of this one (the same binary
// with --child): the clock starts just before the exec and stops at the first paint of what
// the case waits for. Beside each wall-clock figure stands the child's own CPU time up to that
// frame (all its threads), which the load of a shared machine stretches far less. Each child
// then runs on until 3 s after exec and reports the UI thread's longest event dispatch in that
// time, in its own processor time and on the clock: what holds up the keys typed right after
// the window appears.
//
//   startup_bench [RUNS]     (default 7; prints min, median and max of each case)
//
// Run it on a display (Xvfb does): xvfb-run -a startup_bench. The inbox case needs a keychain
// to keep the token between processes; tests/support/with-keyring.sh provides one, and without
// it the case is left out.
#include "DispatchTimes.h"
#include "HostMain.h"
#include "ServiceClient.h"
#include "api/Api.h"
#include "inbox/InboxView.h"
#include "platform/Async.h"
#include "platform/KeychainSecretStore.h"
#include "platform/Platform.h"
#include "platform/SettingsPreferences.h"
#include "shell/LoginPage.h"
#include "support/DevService.h"

#include <QApplication>
#include <QCoroTask>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

using namespace tamsorel;

namespace {

constexpr int kChildLimitMs = 30'000;
// How long after exec each child's event dispatches are timed.
constexpr int kWatchMs = 3000;

using bench::TimedApplication;

// The system-wide monotonic clock, the same in this process and its children.
qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// This process's CPU time, all threads.
qint64 processCpuNs() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<qint64>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

// Prints the time of the first paint that `wanted` accepts, then ends the process.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(std::function<bool(QObject*)> wanted)
        : wanted(std::move(wanted)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done && event->type() == QEvent::Paint && wanted(watched)) {
            done = true;
            std::printf("frame %lld %lld\n", static_cast<long long>(monotonicNs()),
                        static_cast<long long>(processCpuNs()));
            std::fflush(stdout);
        }
        return false;
    }

private:
    std::function<bool(QObject*)> wanted;
    bool done = false;
};

// Times the dispatches from now (just before exec) on; prints the longest and ends the
// process once the watch is over.
void watchDispatches() {
    TimedApplication::times = {};
    QTimer::singleShot(kWatchMs, qApp, [] {
        const bench::DispatchTimes& times = TimedApplication::times;
        std::printf("dispatch %.2f %.2f %d %s / %s\n", times.longest, times.longestWall, times.over16,
                    times.longestWhat.isEmpty() ? "-" : times.longestWhat.constData(),
                    times.longestWallWhat.isEmpty() ? "-" : times.longestWallWhat.constData());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

int runChild(int argc, char** argv) {
    const QByteArray mode = argv[2];
    if (mode == "empty") {
        TimedApplication app(argc, argv);
        QMainWindow window;
        window.resize(1280, 820);
        FirstFrame watcher([&window](QObject* watched) { return watched == &window; });
        window.installEventFilter(&watcher);
        window.show();
        watchDispatches();
        return QApplication::exec();
    }
    if (mode == "save-token" && argc > 3) {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tamsorel"));
        QApplication::setOrganizationName(QStringLiteral("Tamsorel"));
        auto store = std::make_unique<KeychainSecretStore>();
        const KeychainSecretStore* keychain = store.get();
        Platform::installPreferences(std::make_unique<SettingsPreferences>());
        Platform::installSecrets(std::move(store));
        QCoro::waitFor(Api::saveToken(QString::fromUtf8(argv[3])));
        std::printf("keychain %s\n", keychain->keychainAvailable() ? "yes" : "no");
        return 0;
    }
    if ((mode == "signin" || mode == "inbox") && argc > 3) {
        const QString baseUrl = QString::fromUtf8(argv[3]);
        const bool inbox = mode == "inbox";
        std::optional<FirstFrame> watcher;
        const auto timedApplication = [](int& count, char** values) -> std::unique_ptr<QApplication> {
            return std::make_unique<TimedApplication>(count, values);
        };
        return runHost(
            argc, argv, baseUrl,
            [&watcher, inbox](QApplication& app) {
                watcher.emplace([inbox](QObject* watched) {
                    if (!inbox) {
                        // The page itself may paint nothing; its fields do.
                        for (QObject* at = watched; at; at = at->parent()) {
                            if (qobject_cast<LoginPage*>(at))
                                return true;
                        }
                        return false;
                    }
                    auto* view = watched->parent() ? qobject_cast<InboxView*>(watched->parent()) : nullptr;
                    return view && watched == view->viewport() && view->body() == InboxView::Body::Rows &&
                           view->model() && view->model()->rowCount() > 0;
                });
                app.installEventFilter(&*watcher);
                watchDispatches();
            },
            timedApplication);
    }
    std::fprintf(stderr, "unknown child mode\n");
    return 2;
}

// A fresh home folder for one child: its own settings, data and caches.
QProcessEnvironment freshHome(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return environment;
}

// One child; its output, or nothing when it failed or timed out.
std::optional<QByteArray> runOnce(const QStringList& arguments, const QString& home, qint64* startedNs) {
    QProcess child;
    child.setProcessEnvironment(freshHome(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    *startedNs = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    QByteArray output;
    if (!child.waitForStarted(kChildLimitMs) || !child.waitForFinished(kChildLimitMs)) {
        child.kill();
        child.waitForFinished();
    }
    output += child.readAllStandardOutput();
    if (!output.contains('\n'))
        return std::nullopt;
    return output;
}

struct Figure {
    double wallMs = 0; // from exec to the first frame
    double cpuMs = 0;  // the child's CPU time by then
    // The UI thread's longest dispatch in the first seconds after exec, and what it was.
    double dispatchCpuMs = 0;
    double dispatchWallMs = 0;
    int dispatchesOver16 = 0;
    QByteArray longestWhat;
};

std::optional<Figure> measure(const QStringList& arguments, const QString& home) {
    qint64 started = 0;
    const std::optional<QByteArray> output = runOnce(arguments, home, &started);
    if (!output || !output->startsWith("frame "))
        return std::nullopt;
    const QList<QByteArray> lines = output->split('\n');
    const QList<QByteArray> fields = lines.first().mid(6).trimmed().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    Figure figure{static_cast<double>(fields.at(0).toLongLong() - started) / 1e6,
                  static_cast<double>(fields.at(1).toLongLong()) / 1e6};
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 5 && parts.first() == "dispatch") {
            figure.dispatchCpuMs = parts.at(1).toDouble();
            figure.dispatchWallMs = parts.at(2).toDouble();
            figure.dispatchesOver16 = parts.at(3).toInt();
            figure.longestWhat = parts.mid(4).join(' ');
        }
    }
    return figure;
}

double median(QList<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures.isEmpty() ? 0 : figures.at(figures.size() / 2);
}

void report(const char* label, const QList<Figure>& figures, int runs) {
    if (figures.isEmpty()) {
        std::printf("%-44s no figures\n", label);
        return;
    }
    QList<double> wall, cpu, dispatchCpu, dispatchWall;
    const Figure* longest = &figures.first();
    const Figure* longestWall = &figures.first();
    for (const Figure& figure : figures) {
        wall.append(figure.wallMs);
        cpu.append(figure.cpuMs);
        dispatchCpu.append(figure.dispatchCpuMs);
        dispatchWall.append(figure.dispatchWallMs);
        if (figure.dispatchCpuMs > longest->dispatchCpuMs)
            longest = &figure;
        if (figure.dispatchWallMs > longestWall->dispatchWallMs)
            longestWall = &figure;
    }
    std::sort(wall.begin(), wall.end());
    std::printf("%-44s min %6.0f ms  median %6.0f ms  max %6.0f ms  CPU median %5.0f ms  (%lld of %d runs)\n",
                label, wall.first(), median(wall), wall.last(), median(cpu),
                static_cast<long long>(figures.size()), runs);
    std::sort(dispatchCpu.begin(), dispatchCpu.end());
    std::sort(dispatchWall.begin(), dispatchWall.end());
    std::printf(
        "%-44s longest dispatch in %d s: CPU median %5.1f max %5.1f ms, wall median %5.1f max %5.1f ms"
        "\n%-44s longest CPU / wall: %s; in the run of the longest wall: %s\n",
        "", kWatchMs / 1000, median(dispatchCpu), dispatchCpu.last(), median(dispatchWall),
        dispatchWall.last(), "", longest->longestWhat.constData(), longestWall->longestWhat.constData());
}

// The ratio of the medians of one measure of two cases.
double ratio(const QList<Figure>& of, const QList<Figure>& to, double Figure::*measure) {
    QList<double> above, below;
    for (const Figure& figure : of)
        above.append(figure.*measure);
    for (const Figure& figure : to)
        below.append(figure.*measure);
    return median(above) / median(below);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QTemporaryDir data;
    tamsorel::test::DevService service{QStringLiteral(TAMSOREL_DEVSERVICE_BINARY)};
    if (!service.startWith(data.path(), {})) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.output()));
        return 1;
    }
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
    httplib::Client client = clientFor(service.port());
    const Answer login = toAnswer(client.Post(
        "/api/login", R"({"email":"demo@tamsorel.test","password":"tamsorel-demo","device_name":"bench"})",
        "application/json"));
    const QString token = login.json.value(QStringLiteral("token")).toString();

    // The two first-frame cases take turns, so that a change in the machine's load touches them
    // alike. The keychain holds no token yet, so the program shows the sign-in screen.
    QList<Figure> empty, signIn, inbox;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        if (const auto figure = measure({QStringLiteral("empty")}, home.path()))
            empty.append(*figure);
        QTemporaryDir freshHome;
        if (const auto figure = measure({QStringLiteral("signin"), baseUrl}, freshHome.path()))
            signIn.append(*figure);
    }

    bool inboxCase = false;
    if (token.isEmpty()) {
        std::fprintf(stderr, "the demo sign-in failed (status %d); the inbox case is left out\n",
                     login.status);
    } else {
        QTemporaryDir home;
        qint64 started = 0;
        const std::optional<QByteArray> saved =
            runOnce({QStringLiteral("save-token"), token}, home.path(), &started);
        inboxCase = saved && saved->startsWith("keychain yes");
        if (!inboxCase)
            std::fprintf(stderr, "no keychain to keep the token in; the inbox case is left out "
                                 "(run under tests/support/with-keyring.sh)\n");
    }
    for (int run = 0; inboxCase && run < runs; ++run) {
        // The program goes by the note in its preferences that a token is stored: each home
        // signs in first, outside the measure.
        QTemporaryDir inboxHome;
        qint64 started = 0;
        runOnce({QStringLiteral("save-token"), token}, inboxHome.path(), &started);
        if (const auto figure = measure({QStringLiteral("inbox"), baseUrl}, inboxHome.path()))
            inbox.append(*figure);
    }
    report("empty Qt main window, exec to first frame:", empty, runs);
    report("Tamsorel sign-in screen, exec to first frame:", signIn, runs);
    if (inboxCase)
        report("Tamsorel inbox with a stored token:", inbox, runs);
    if (!empty.isEmpty() && !signIn.isEmpty())
        std::printf("sign-in screen / empty window (medians): %.2f, CPU %.2f\n",
                    ratio(signIn, empty, &Figure::wallMs), ratio(signIn, empty, &Figure::cpuMs));
    return 0;
}
