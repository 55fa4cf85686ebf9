// The exactly-once soak: the real alert engine behind the real home-shell poll and a
// conversation-view poll of an open chat, against the dev service with its visitor simulator
// at a high rate and injected faults (500s, cut-off answers, slow answers), with two restarts of
// the program: a quit (SIGTERM) a third of the way, and a SIGKILL right after an alert two thirds
// of the way. The program runs in a child process (this binary with --child), which reports each
// decision of the engine and each sound on its standard output at the moment the sound starts;
// the soak kills it as soon as it reads that line. At the end the recording is compared with the
// service's own list of visitor messages. It runs twice: once against a service whose list
// carries `last_visitor_message_id`, once against one that leaves it out, where the list's claims
// go by message count and the view's by message id.
//
//   alert_soak [--minutes N] [--ids with|without|both] [--seed N] [--service PATH]
//                                            (default 10 minutes per run, both runs)
//
// Prints one line per kind of fault and a last line "N passed, M failed" per run; exits 1 on a
// failure.
#include "alerts/AgentSounds.h"
#include "alerts/AlertEngine.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Records.h"
#include "platform/Async.h"
#include "shell/HomeShell.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/RecordingNotificationService.h"
#include "support/RecordingSoundOutput.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

using Decision = AlertEngine::Decision;
using namespace std::chrono_literals;

// Sounds take this long, as short alert sounds do; a pass waits for them.
constexpr auto kSoundLength = 250ms;
// A visitor event about every this many seconds.
constexpr const char* kSimulatorMeanSeconds = "0.3";
// The conversation view moves to the most active conversation this often.
constexpr auto kViewSwitchPeriod = 15s;
constexpr auto kViewPollPeriod = 500ms;
// How the child process gets its token.
constexpr const char* kTokenVariable = "TAMSOREL_SOAK_TOKEN";
// After the faults stop, the program gets this long to see what the service holds.
constexpr auto kDrain = 8s;

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds length) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(length);
    co_await timer;
}

// A decision as the soak saw it: in which run of the program, and with which sound.
struct Seen {
    Decision decision;
    int run = 1;
    // Index of the recorded sound that carried it; -1 when none did.
    int sound = -1;
};

// Hears the engine's decisions and the sounds; ties each sound to the decisions with a won
// claim that came right before it (a pass or a view report decides, then plays, in one step).
class Recorder {
public:
    void decided(const Decision& decision) {
        seen.push_back({decision, run, -1});
        if (decision.newVisitor || decision.incomingChat || decision.beep)
            waiting.push_back(seen.size() - 1);
    }

    void played(const QString& kind) {
        sounds << kind;
        for (const size_t index : waiting)
            seen[index].sound = static_cast<int>(sounds.size() - 1);
        waiting.clear();
    }

    std::vector<Seen> seen;
    QStringList sounds;
    std::vector<size_t> waiting;
    int run = 1;
};

// The child's sound output: tells the soak at the moment a sound starts, then "plays" for a
// short while.
class ReportingSoundOutput final : public SoundOutput {
public:
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> playCandidates(QStringList names, bool) override {
        say(QStringLiteral("played ") + RecordingSoundOutput::kindOf(names.value(0)));
        co_await sleepFor(kSoundLength);
    }
    QCoro::Task<QString> playTestSound() override { co_return QStringLiteral("Played OK"); }
};

// A decision as one line of the child's output, and back.
QString lineOf(const Decision& d) {
    return QStringLiteral("decided %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
        .arg(d.source == Decision::Source::View ? 1 : 0)
        .arg(d.conversationId)
        .arg(d.after)
        .arg(d.upTo)
        .arg(int(d.silent))
        .arg(int(d.newVisitor))
        .arg(int(d.incomingChat))
        .arg(int(d.beep))
        .arg(d.countAfter)
        .arg(d.countUpTo)
        .arg(int(d.spaced));
}

std::optional<Decision> decisionOf(const QByteArray& line) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != 12)
        return std::nullopt;
    Decision d;
    d.source = f[1] == "1" ? Decision::Source::View : Decision::Source::List;
    d.conversationId = f[2].toLongLong();
    d.after = f[3].toLongLong();
    d.upTo = f[4].toLongLong();
    d.silent = f[5] == "1";
    d.newVisitor = f[6] == "1";
    d.incomingChat = f[7] == "1";
    d.beep = f[8] == "1";
    d.countAfter = f[9].toLongLong();
    d.countUpTo = f[10].toLongLong();
    d.spaced = f[11] == "1";
    return d;
}

// The open conversation's own poll, as the conversation view runs it: the first load shows
// what is there, every later load reports the visitor messages beyond what was shown.
class ViewPoller : public QObject {
public:
    explicit ViewPoller(qint64 conversationId)
        : conversationId(conversationId) {
        timer.setInterval(Timing::scaled(kViewPollPeriod));
        connect(&timer, &QTimer::timeout, this, [this] { startDetached(load()); });
        timer.start();
        startDetached(load());
    }

    const qint64 conversationId;

private:
    QCoro::Task<void> load() {
        if (inFlight)
            co_return;
        inFlight = true;
        QPointer<ViewPoller> self(this);
        try {
            const QJsonObject answer = co_await Api::get(endpoints::messages(conversationId));
            if (!self)
                co_return;
            const QJsonArray messages = records::arrayOf(answer, QStringLiteral("messages"));
            if (loaded && shown < messages.size()) {
                QList<qint64> ids;
                for (qsizetype i = shown; i < messages.size(); ++i) {
                    const QJsonObject message = messages.at(i).toObject();
                    if (message.value(QStringLiteral("sender_type")) != QJsonValue(QStringLiteral("visitor")))
                        continue;
                    const qint64 id = records::integerOf(message.value(QStringLiteral("id"))).value_or(0);
                    if (id > 0)
                        ids << id;
                }
                if (!ids.isEmpty()) {
                    say(QStringLiteral("report"));
                    const QJsonObject conversation = answer.value(QStringLiteral("conversation")).toObject();
                    co_await AgentSounds::playIncomingMessage(
                        conversationId, ids,
                        records::integerOf(conversation.value(QStringLiteral("message_count")))
                            .value_or(messages.size()));
                    if (!self)
                        co_return;
                }
            }
            shown = messages.size();
            loaded = true;
        } catch (...) {
            // Like the view: the next poll tries again.
        }
        if (self)
            inFlight = false;
    }

    QTimer timer;
    qsizetype shown = 0;
    bool loaded = false;
    bool inFlight = false;
};

// The program as the soak runs it, in the child process: the home shell and one open
// conversation.
class Program {
public:
    Program() {
        shell = std::make_unique<HomeShell>(HomeShell::Inputs{});
        shell->resize(1280, 820);
        shell->show();
        switcher.setInterval(Timing::scaled(kViewSwitchPeriod));
        QObject::connect(&switcher, &QTimer::timeout, [this] { openMostActive(); });
        switcher.start();
    }

    // The conversation at the top of the list (the newest activity) gets the view.
    void openMostActive() {
        const QJsonArray list = shell->conversations();
        if (list.isEmpty())
            return;
        const std::optional<qint64> id = records::idOf(list.first());
        if (!id || (view && view->conversationId == *id))
            return;
        view = std::make_unique<ViewPoller>(*id);
        say(QStringLiteral("opened"));
    }

    std::unique_ptr<HomeShell> shell;
    std::unique_ptr<ViewPoller> view;
    QTimer switcher;
};

int quitPipe[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

// The child: the program signed in against `baseUrl`, its alert records in `records`, until a
// SIGTERM quits it through the event loop (as the program quits) or a SIGKILL ends it.
int runChild(const QString& baseUrl, const QString& token, const QString& records) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe) != 0)
        return 2;
    QSocketNotifier notifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onTerminate);

    installMemoryPlatform();
    Api::setBaseUrl(baseUrl);
    await(Api::saveToken(token));
    ReportingSoundOutput sounds;
    AgentSounds::setDecisionObserver([](const Decision& decision) { say(lineOf(decision)); });
    // Where this "installation" keeps its records; the engine is new, as in a new process.
    AgentSounds::restartForTests(records);
    AgentSounds::setSoundOutput(&sounds);
    AppNotifications::installService(std::make_unique<RecordingNotificationService>());
    int result = 0;
    {
        Program program;
        say(QStringLiteral("started"));
        result = QApplication::exec();
    }
    AgentSounds::setSoundOutput(nullptr);
    return result;
}

// The program in its child process, as the soak sees it: the lines it writes.
class Child {
public:
    Child(Recorder& recorder, const QString& baseUrl, const QString& token, const QString& records)
        : recorder(recorder) {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Its own warnings (the offscreen platform's) are nobody's business here.
        process.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        // The token goes by the environment, which only this user can read, not the command line.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kTokenVariable), token);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), baseUrl, records});
    }

    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30'000);
        }
    }

    // The polite end: SIGTERM, and the program quits through its event loop.
    bool quit() {
        process.terminate();
        const bool ended = process.waitForFinished(30'000);
        readLines();
        return ended && process.exitStatus() == QProcess::NormalExit;
    }

    // SIGKILL as soon as the next sound starts; false when none did before `deadline`.
    QCoro::Task<bool> killAfterNextAlert(QDeadlineTimer deadline) {
        killOnSound = true;
        while (!killedOnSound && process.state() == QProcess::Running && !deadline.hasExpired())
            co_await sleepFor(5ms);
        const bool afterAnAlert = killedOnSound;
        killOnSound = false;
        if (!afterAnAlert)
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(30'000);
        readLines();
        co_return afterAnAlert;
    }

    bool started() const { return hasStarted; }
    int opened = 0;
    int viewReports = 0;

private:
    void readLines() {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line == "started") {
                hasStarted = true;
            } else if (line == "opened") {
                ++opened;
            } else if (line == "report") {
                ++viewReports;
            } else if (line.startsWith("played ")) {
                recorder.played(QString::fromUtf8(line.mid(7)));
                if (killOnSound) {
                    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                    killOnSound = false;
                    killedOnSound = true;
                }
            } else if (line.startsWith("decided ")) {
                if (const std::optional<Decision> decision = decisionOf(line))
                    recorder.decided(*decision);
            }
        }
    }

    Recorder& recorder;
    QProcess process;
    bool killOnSound = false;
    bool killedOnSound = false;
    bool hasStarted = false;
};

struct Options {
    double minutes = 10;
    QString service;
    // The runs: with the list's visitor message ids, without them.
    QList<bool> withIds{true, false};
    QString seed; // of the service's simulated visitors and faults; empty: a fresh one
};

// One visitor message of the service's list.
struct Message {
    qint64 id = 0;
    qint64 conversation = 0;
    // Its place in the conversation's messages, from 1: what a list without ids counts by.
    qint64 position = 0;
};

class Soak {
public:
    Soak(Options options, bool withIds)
        : options(std::move(options))
        , withIds(withIds) {}

    QCoro::Task<int> run() {
        if (!startService())
            co_return 2;
        installMemoryPlatform();
        Api::setBaseUrl(baseUrl);

        const QJsonObject signIn = co_await Api::post(
            endpoints::login(),
            {{"email", "demo@tamsorel.test"}, {"password", "tamsorel-demo"}, {"device_name", "soak"}});
        const QString token = signIn.value(QStringLiteral("token")).toString();
        co_await Api::saveToken(token);
        co_await setFaults(8, 4, 8, 1500);
        for (const Message& message : co_await visitorMessages())
            lastBeforeStart = std::max(lastBeforeStart, message.id);

        const auto total = std::chrono::milliseconds(static_cast<qint64>(options.minutes * 60'000));
        const auto third = total / 3;
        say(QStringLiteral("soak: %1 min against %2 (%5), simulator every %3 s, faults on, SIGTERM at %4 s, "
                           "SIGKILL right after the next alert from %6 s")
                .arg(options.minutes)
                .arg(baseUrl, QString::fromLatin1(kSimulatorMeanSeconds))
                .arg(third.count() / 1000)
                .arg(withIds ? QStringLiteral("list with visitor message ids")
                             : QStringLiteral("list without visitor message ids"))
                .arg(2 * third.count() / 1000));

        const QString records = data.filePath(QStringLiteral("records/agent_sound_announced_v5.json"));
        QElapsedTimer clock;
        clock.start();
        int opened = 0, viewReports = 0, failedStarts = 0;
        const auto ended = [&](const Child& child) {
            opened += child.opened;
            viewReports += child.viewReports;
            failedStarts += child.started() ? 0 : 1;
        };
        auto program = std::make_unique<Child>(recorder, baseUrl, token, records);
        co_await sleepFor(third);
        // The quit: the program ends as it does when the session ends.
        if (!program->quit())
            say(QStringLiteral("soak: the program did not quit on SIGTERM"));
        ended(*program);
        recorder.run = 2;
        program = std::make_unique<Child>(recorder, baseUrl, token, records);
        co_await sleepFor(third);

        // The kill, right after the next sound starts.
        const qint64 killBy = (total - kDrain).count() - clock.elapsed();
        if (co_await program->killAfterNextAlert(QDeadlineTimer(std::max<qint64>(killBy, 0))))
            say(QStringLiteral("soak: killed right after an alert at %1 s").arg(clock.elapsed() / 1000));
        else
            say(QStringLiteral("soak: no alert to kill after; killed at %1 s").arg(clock.elapsed() / 1000));
        ended(*program);
        recorder.run = 3;
        program = std::make_unique<Child>(recorder, baseUrl, token, records);
        co_await sleepFor(std::max(std::chrono::milliseconds(0),
                                   std::chrono::milliseconds((total - kDrain).count() - clock.elapsed())));

        co_await setFaults(0, 0, 0, 0);
        std::vector<Message> messages = co_await visitorMessages();
        co_await readPositions(messages);
        co_await sleepFor(kDrain);
        program->quit();
        ended(*program);
        program.reset();
        stopService();

        say(QStringLiteral("soak: %1 visitor messages in %2 conversations; %3 sounds, "
                           "%4 conversations opened in the view, %5 view reports")
                .arg(messages.size())
                .arg(conversationsOf(messages))
                .arg(recorder.sounds.size())
                .arg(opened)
                .arg(viewReports));
        co_return judge(messages, failedStarts);
    }

private:
    bool startService() {
        if (!data.isValid())
            return false;
        QStringList arguments{QStringLiteral("--simulate"), QString::fromLatin1(kSimulatorMeanSeconds),
                              QStringLiteral("--dev-control")};
        if (!withIds)
            arguments << QStringLiteral("--without-visitor-message-ids");
        if (!options.seed.isEmpty())
            arguments << QStringLiteral("--seed") << options.seed;
        if (!service.startWith(data.filePath(QStringLiteral("service")), arguments)) {
            say(QStringLiteral("soak: the dev service (%1) did not start:\n").arg(options.service) +
                service.output());
            return false;
        }
        baseUrl = service.baseUrl();
        static const QRegularExpression seedLine(QStringLiteral("Seed: (\\d+)"));
        say(QStringLiteral("soak: seed %1 (scripts/soak --seed %1 replays its visitors and faults)")
                .arg(seedLine.match(service.output()).captured(1)));
        // Its simulator talks a lot; nobody needs to read it.
        service.dropOutput();
        return true;
    }

    void stopService() { service.stop(); }

    QCoro::Task<void> setFaults(int error, int drop, int slow, int slowMs) {
        // The control endpoints are never faulty; one retry covers a busy machine.
        co_await Api::post(
            QStringLiteral("/dev/faults"),
            {{"error_percent", error}, {"drop_percent", drop}, {"slow_percent", slow}, {"slow_ms", slowMs}});
    }

    QCoro::Task<std::vector<Message>> visitorMessages() {
        const QJsonObject answer = co_await Api::get(QStringLiteral("/dev/visitor-messages"));
        std::vector<Message> messages;
        for (const QJsonValue value : answer.value(QStringLiteral("messages")).toArray()) {
            const QJsonObject message = value.toObject();
            messages.push_back(
                {records::integerOf(message.value(QStringLiteral("id"))).value_or(0),
                 records::integerOf(message.value(QStringLiteral("conversation_id"))).value_or(0)});
        }
        co_return messages;
    }

    QCoro::Task<void> readPositions(std::vector<Message>& messages) {
        QHash<qint64, qint64> positions;
        QSet<qint64> conversations;
        for (const Message& message : messages)
            conversations.insert(message.conversation);
        for (const qint64 conversation : std::as_const(conversations)) {
            const QJsonObject answer = co_await Api::get(endpoints::messages(conversation));
            const QJsonArray list = answer.value(QStringLiteral("messages")).toArray();
            for (qsizetype i = 0; i < list.size(); ++i)
                positions.insert(
                    records::integerOf(list.at(i).toObject().value(QStringLiteral("id"))).value_or(0), i + 1);
        }
        for (Message& message : messages)
            message.position = positions.value(message.id, 0);
    }

    static int conversationsOf(const std::vector<Message>& messages) {
        QSet<qint64> ids;
        for (const Message& message : messages)
            ids.insert(message.conversation);
        return static_cast<int>(ids.size());
    }

    int judge(const std::vector<Message>& messages, int failedStarts) {
        // The decisions that a recorded sound carried, by conversation.
        QHash<qint64, std::vector<const Seen*>> heard;
        QHash<qint64, std::vector<const Seen*>> silent;
        // Without ids: no beep only because the conversation had beeped a moment before.
        QHash<qint64, std::vector<const Seen*>> spaced;
        std::map<int, int> decisionsPerSound;
        for (const Seen& seen : recorder.seen) {
            if (seen.sound >= 0) {
                heard[seen.decision.conversationId].push_back(&seen);
                ++decisionsPerSound[seen.sound];
            } else if (seen.decision.silent) {
                silent[seen.decision.conversationId].push_back(&seen);
            } else if (seen.decision.spaced) {
                spaced[seen.decision.conversationId].push_back(&seen);
            }
        }

        // An alert in a later run of the program for what an earlier run announced.
        const auto replayOf = [](int& firstRun, int run) {
            const bool again = firstRun > 0 && run > firstRun;
            if (firstRun == 0)
                firstRun = run;
            return again ? 1 : 0;
        };
        int announcedTwice = 0, firstTextTwice = 0, replayed = 0;
        for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
            int newCount = 0, incomingCount = 0;
            int newRun = 0, incomingRun = 0;
            for (const Seen* seen : it.value()) {
                if (seen->decision.newVisitor) {
                    ++newCount;
                    replayed += replayOf(newRun, seen->run);
                }
                if (seen->decision.incomingChat) {
                    ++incomingCount;
                    replayed += replayOf(incomingRun, seen->run);
                }
            }
            announcedTwice += newCount > 1;
            firstTextTwice += incomingCount > 1;
        }

        int beepedTwice = 0, missed = 0, shared = 0, startUp = 0, before = 0, spacedOut = 0;
        QHash<qint64, qint64> conversationOf;
        QStringList missedIds, twiceIds;
        for (const Message& message : messages) {
            conversationOf.insert(message.id, message.conversation);
            if (message.id <= lastBeforeStart) {
                ++before;
                continue;
            }
            // A decision covers its span, and always the id it claimed, even below its watermark; a
            // decision by count covers the messages at the places it counted.
            const auto covers = [&message](const Seen* seen) {
                const Decision& d = seen->decision;
                if (d.countUpTo > 0)
                    return d.countAfter < message.position && message.position <= d.countUpTo;
                return std::min(d.after, d.upTo - 1) < message.id && message.id <= d.upTo;
            };
            int alerts = 0, firstRun = 0;
            bool again = false, wasShared = false;
            for (const Seen* seen : heard.value(message.conversation)) {
                if (!covers(seen))
                    continue;
                ++alerts;
                again = replayOf(firstRun, seen->run) > 0 || again;
                wasShared =
                    wasShared || seen->decision.upTo != message.id || decisionsPerSound[seen->sound] > 1;
            }
            if (alerts > 1) {
                ++beepedTwice;
                twiceIds << QString::number(message.id);
            }
            replayed += again;
            if (alerts == 1 && wasShared)
                ++shared;
            if (alerts > 0)
                continue;
            bool recordedSilently = false;
            for (const Seen* seen : silent.value(message.conversation))
                recordedSilently = recordedSilently || covers(seen);
            bool withinTheGap = false;
            for (const Seen* seen : spaced.value(message.conversation))
                withinTheGap = withinTheGap || covers(seen);
            if (recordedSilently) {
                ++startUp;
            } else if (withinTheGap) {
                ++spacedOut;
            } else {
                ++missed;
                missedIds << QStringLiteral("%1/%2").arg(message.conversation).arg(message.id);
            }
        }

        // What the engine decided in the first few conversations with a fault, for the reader.
        QSet<qint64> shownConversations;
        for (const QString& id : missedIds + twiceIds) {
            const qint64 conversation = conversationOf.value(id.section(u'/', -1).toLongLong());
            if (shownConversations.size() >= 3 || shownConversations.contains(conversation))
                continue;
            shownConversations.insert(conversation);
            say(QStringLiteral("  conversation %1:").arg(conversation));
            for (const Seen& seen : recorder.seen) {
                const Decision& d = seen.decision;
                if (d.conversationId != conversation)
                    continue;
                say(QStringLiteral("    run %1 %2 (%3, %4]%5%6%7%8 sound %9")
                        .arg(seen.run)
                        .arg(d.source == Decision::Source::List ? "list" : "view")
                        .arg(d.countUpTo > 0 ? d.countAfter : d.after)
                        .arg(d.countUpTo > 0 ? QStringLiteral("%1 by count").arg(d.countUpTo)
                                             : QString::number(d.upTo))
                        .arg(d.silent ? " silent" : "", d.newVisitor ? " new" : "",
                             d.incomingChat ? " incoming" : "", d.beep ? " beep" : "")
                        .arg(seen.sound));
            }
        }

        int passed = 0, failed = 0;
        const auto row = [&](const QString& text, int count, const QString& detail = {}) {
            (count == 0 ? passed : failed) += 1;
            say(QStringLiteral("%1: %2%3")
                    .arg(text)
                    .arg(count)
                    .arg(detail.isEmpty() ? QString() : QStringLiteral(" ") + detail));
        };
        row(QStringLiteral("conversations announced twice"), announcedTwice);
        row(QStringLiteral("first texts announced twice"), firstTextTwice);
        row(QStringLiteral("visitor messages beeped twice"), beepedTwice,
            twiceIds.isEmpty() ? QStringLiteral("(of %1 with ids)").arg(messages.size())
                               : QStringLiteral("(ids %1)").arg(twiceIds.mid(0, 20).join(u' ')));
        row(QStringLiteral("visitor messages with no alert while unmuted"), missed,
            QStringLiteral("(%1 covered by one beep per pass: they arrived together with others and shared "
                           "that pass's one sound; %2 recorded silently by the first pass after a start; %3 "
                           "there before the program started; %5 without ids within 1.2 s of their "
                           "conversation's last beep)%4")
                .arg(shared)
                .arg(startUp)
                .arg(before)
                .arg(missedIds.isEmpty() ? QString()
                                         : QStringLiteral(" missed: ") + missedIds.mid(0, 20).join(u' '))
                .arg(spacedOut));
        row(QStringLiteral("alerts replayed after a restart (a quit, a kill right after an alert)"),
            replayed);
        // A soak in which nothing happened proves nothing.
        const int idle = messages.size() < 20 || recorder.sounds.isEmpty() ? 1 : 0;
        row(QStringLiteral("runs without enough traffic to judge"), idle);
        row(QStringLiteral("program starts that did not come up"), failedStarts);
        say(QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed));
        return failed == 0 ? 0 : 1;
    }

    Options options;
    bool withIds = true;
    QTemporaryDir data;
    DevService service{options.service};
    QString baseUrl;
    Recorder recorder;
    qint64 lastBeforeStart = 0;
};

Options parse(const QStringList& arguments) {
    Options options;
    options.service = QStringLiteral(TAMSOREL_DEVSERVICE_BINARY);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--minutes" && i + 1 < arguments.size()) {
            bool ok = false;
            options.minutes = arguments.at(++i).toDouble(&ok);
            if (!ok || options.minutes < 0.5) {
                say(QStringLiteral("alert_soak: --minutes needs a number of at least 0.5"));
                std::exit(2);
            }
        } else if (argument == u"--seed" && i + 1 < arguments.size()) {
            options.seed = arguments.at(++i);
        } else if (argument == u"--ids" && i + 1 < arguments.size()) {
            const QString& which = arguments.at(++i);
            if (which == u"with")
                options.withIds = {true};
            else if (which == u"without")
                options.withIds = {false};
            else if (which != u"both") {
                say(QStringLiteral("alert_soak: --ids takes with, without or both"));
                std::exit(2);
            }
        } else if (argument == u"--service" && i + 1 < arguments.size()) {
            options.service = arguments.at(++i);
        } else {
            say(QStringLiteral(
                "usage: alert_soak [--minutes N] [--ids with|without|both] [--seed N] [--service PATH]"));
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QApplication::setQuitOnLastWindowClosed(false);
        return runChild(QString::fromLocal8Bit(argv[2]), qEnvironmentVariable(kTokenVariable),
                        QString::fromLocal8Bit(argv[3]));
    }
    // The program's window goes at every restart and between the runs; the soak goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    const Options options = parse(QCoreApplication::arguments());
    int result = 1;
    startDetached([](Options options, int& code) -> QCoro::Task<void> {
        code = 0;
        for (const bool withIds : options.withIds) {
            Soak soak(options, withIds);
            try {
                code = std::max(code, co_await soak.run());
            } catch (const std::exception& error) {
                say(QStringLiteral("soak: stopped by an error: %1").arg(QString::fromUtf8(error.what())));
                code = 1;
            }
        }
        QCoreApplication::exit(code);
    }(options, result));
    app.exec();
    return result;
}
