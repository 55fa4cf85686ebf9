#include "alerts/SoundChain.h"

#include "alerts/AgentSounds.h"
#include "alerts/SettingsStore.h"
#include "platform/MethodChannel.h"
#include "platform/QtAudioPlayer.h"
#include "platform/SoundChannel.h"
#include "platform/Timing.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <exception>

namespace tamsorel {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Sounds asked for while the home screen is still settling wait this long after it opened.
constexpr milliseconds kHoldBack = 2s;
// A hold-back longer than this means the clock moved, not that the screen just opened.
constexpr milliseconds kLongestHoldBack = 5s;
// A player that has not said how far it got gets this much more time.
constexpr milliseconds kUnknownTail = 200ms;
// Slack for the last buffer of a sound that the player reports as still running.
constexpr milliseconds kTailSlack = 120ms;
// A command-line player or the native channel gets the sound's budget plus this much before
// the chain gives up on it: enough to start a process or a pipeline and play out.
constexpr milliseconds kPlayerGrace = 1s;
constexpr milliseconds kStartLimit = 2s;

const QString kCopiesFolderName = QStringLiteral("/tamsorel_sounds");

const QStringList kStandardSounds{QStringLiteral("sounds/newvisitor.wav"),
                                  QStringLiteral("sounds/incomingchat.wav"),
                                  QStringLiteral("sounds/message-beep.mp3")};

QUrl assetUrl(const QString& name) {
    return QUrl(QStringLiteral("qrc:/") + name);
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PlaybackError& playback) {
        return playback.text();
    } catch (const std::exception& other) {
        return QString::fromStdString(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

SoundChain::Parts SoundChain::systemParts() {
    return Parts{systemCommandLinePlayer(), [] { return std::make_unique<QtAudioPlayer>(); }};
}

QString SoundChain::systemCommandLinePlayer() {
#ifdef Q_OS_MACOS
    return QStringLiteral("/usr/bin/afplay");
#else
    // The sound server's own player, so that an alert goes where every other sound goes.
    for (const QString& program : {QStringLiteral("pw-play"), QStringLiteral("paplay")}) {
        QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return found;
    }
    return {};
#endif
}

SoundChain::SoundChain(Parts chainParts)
    : parts(std::move(chainParts)) {
    if (!parts.newPlayer)
        parts.newPlayer = [] { return std::make_unique<QtAudioPlayer>(); };
}

SoundChain::~SoundChain() = default;

QCoro::Task<void> SoundChain::init() {
    if (initStarted)
        co_return;
    initStarted = true;
    if (!AgentSounds::readyAt().isValid())
        AgentSounds::setReadyAt(QDateTime::currentDateTime().addMSecs(Timing::scaled(kHoldBack).count()));
    // Only the sounds' bytes: the shared player is the chain's last resort, and making one
    // loads the multimedia framework, which keeps this thread busy for tens of milliseconds
    // (hundreds in a fresh home folder). It is made when a sound first gets that far.
    try {
        for (const QString& name : kStandardSounds)
            loadBytes(name);
    } catch (...) {
        // Without preloading the first alert is a little slower; nothing else changes.
    }
}

QCoro::Task<void> SoundChain::playCandidates(QStringList names, bool ignoreReadyAt) {
    co_await init();
    if (!ignoreReadyAt && AgentSounds::readyAt().isValid()) {
        const milliseconds delay{QDateTime::currentDateTime().msecsTo(AgentSounds::readyAt())};
        if (delay > 0ms && delay < Timing::scaled(kLongestHoldBack))
            co_await QCoro::sleepFor(delay);
    }
    std::exception_ptr lastError;
    for (const QString& name : names) {
        try {
            co_await playOne(name);
            co_return;
        } catch (...) {
            lastError = std::current_exception();
        }
    }
    if (lastError)
        std::rethrow_exception(lastError);
}

QCoro::Task<QString> SoundChain::playTestSound() {
    co_await init();
    AgentSounds::setReadyAt(QDateTime::currentDateTime());
    // The test plays whatever the switch says, and tells the agent when alerts stay silent.
    const bool beepOff = !SettingsStore::instance().beepEnabled();
    std::exception_ptr failure;
    try {
        co_await playCandidates({QStringLiteral("sounds/message-beep.mp3"),
                                 QStringLiteral("sounds/incomingchat.wav"),
                                 QStringLiteral("sounds/newvisitor.wav")},
                                true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return QStringLiteral("Playback failed: ") + errorText(failure);
    if (beepOff)
        co_return QStringLiteral(
            "Played OK — but Message beep is OFF, so visitor alerts stay silent. Turn it ON.");
    co_return QStringLiteral("Played OK");
}

milliseconds SoundChain::waitBudgetFor(const QString& name) {
    if (name.contains(QLatin1String("incomingchat")))
        return 2200ms;
    if (name.contains(QLatin1String("newvisitor")))
        return 2000ms;
    if (name.contains(QLatin1String("message-beep")))
        return 1800ms;
    return 2500ms;
}

milliseconds SoundChain::tailWait(std::optional<milliseconds> position, std::optional<milliseconds> duration,
                                  milliseconds budget) {
    const milliseconds played = position.value_or(0ms);
    if (!duration || played >= *duration)
        return kUnknownTail;
    const milliseconds remaining = *duration - played + kTailSlack;
    const milliseconds cap = played < budget ? budget - played : 0ms;
    return std::max(std::min(remaining, cap), 0ms);
}

QString SoundChain::copiesFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + kCopiesFolderName;
}

std::optional<QByteArray> SoundChain::loadBytes(const QString& name) {
    const auto cached = bytesCache.constFind(name);
    if (cached != bytesCache.constEnd())
        return cached.value();
    QFile asset(QStringLiteral(":/") + name);
    if (!asset.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = asset.readAll();
    bytesCache.insert(name, bytes);
    return bytes;
}

QString SoundChain::cachedSoundFile(const QString& name, const QByteArray& bytes) {
    const QString folder = copiesFolder();
    if (!QDir().mkpath(folder))
        throw PlaybackError(QStringLiteral("Cannot create %1").arg(folder));
    QString path = folder + QLatin1Char('/') + QString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QFileInfo existing(path);
    if (existing.isFile() && existing.size() == bytes.size())
        return path;
    // Written aside and renamed into place, so that a player started by an overlapping alert
    // never reads half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlaybackError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return path;
}

QCoro::Task<bool> SoundChain::playViaCommandLine(QString path, milliseconds budget) {
    if (parts.commandLinePlayer.isEmpty() || !QFileInfo(parts.commandLinePlayer).isExecutable())
        co_return false;
    // No shell: the path reaches the player as one argument whatever it contains.
    QProcess process;
    process.setProgram(parts.commandLinePlayer);
    process.setArguments({path});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!co_await qCoro(process).waitForStarted(Timing::scaled(kStartLimit)))
        co_return false;
    if (!co_await qCoro(process).waitForFinished(Timing::scaled(budget + kPlayerGrace))) {
        process.kill();
        co_await qCoro(process).waitForFinished(Timing::scaled(kStartLimit));
        co_return false;
    }
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

QCoro::Task<bool> SoundChain::playViaChannel(QString path, milliseconds budget) {
    const MethodReply reply = co_await MethodChannel::invoke(soundchannel::kName, soundchannel::kPlayFile,
                                                             path, Timing::scaled(budget + kPlayerGrace));
    co_return reply.isTrue();
}

QCoro::Task<void> SoundChain::playOne(QString name) {
    const std::optional<QByteArray> bytes = loadBytes(name);
    QString path;
    if (bytes && !bytes->isEmpty()) {
        try {
            path = cachedSoundFile(name, *bytes);
        } catch (...) {
            // Without a file copy only the asset itself can still be played.
        }
    }
    if (!path.isEmpty()) {
        const milliseconds budget = waitBudgetFor(name);
        if (co_await playViaCommandLine(path, budget))
            co_return;
        if (co_await playViaChannel(path, budget))
            co_return;
        bool played = false;
        try {
            co_await playOnFreshPlayer(name, path);
            played = true;
        } catch (...) {
            // The copy would not open in a player of our own: the asset itself gets a last try.
        }
        if (played)
            co_return;
    }
    AudioPlayer& player = sharedPlayer();
    player.stop();
    co_await player.play(assetUrl(name));
    co_await awaitPlayback(&player, name);
}

QCoro::Task<void> SoundChain::playOnFreshPlayer(QString name, QString path) {
    // Used for this one sound and released after it.
    std::unique_ptr<AudioPlayer> player = parts.newPlayer();
    player->setVolume(1.0);
    co_await player->play(QUrl::fromLocalFile(path));
    co_await awaitPlayback(player.get(), name);
}

QCoro::Task<void> SoundChain::awaitPlayback(AudioPlayer* player, QString name) {
    const milliseconds budget = waitBudgetFor(name);
    if (player->reachedEnd())
        co_return;
    const std::optional<bool> ended = co_await qCoro(player, &AudioPlayer::finished, Timing::scaled(budget));
    if (ended && *ended)
        co_return;
    // No end report in time (or an error): give the sound what it still needs, within budget.
    const milliseconds wait = tailWait(player->position(), player->duration(), budget);
    if (wait > 0ms)
        co_await QCoro::sleepFor(Timing::scaled(wait));
}

AudioPlayer& SoundChain::sharedPlayer() {
    if (!shared) {
        shared = parts.newPlayer();
        shared->setVolume(1.0);
    }
    return *shared;
}

} // namespace tamsorel
