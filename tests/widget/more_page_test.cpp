// The settings screen against a scripted service: what it shows, the two switches, the speaker
// test, and a new profile picture from the file dialog to the rail.
#include "alerts/AgentSounds.h"
#include "alerts/SettingsStore.h"
#include "alerts/SoundOutput.h"
#include "api/Api.h"
#include "platform/Async.h"
#include "platform/FilePicker.h"
#include "platform/Platform.h"
#include "platform/SpellChecker.h"
#include "platform/SpellService.h"
#include "settings/MorePage.h"
#include "settings/SettingsRows.h"
#include "shell/Gate.h"
#include "shell/HomeShell.h"
#include "shell/IconRail.h"
#include "support/Fixtures.h"
#include "support/ScriptedPicker.h"
#include "support/TestHttpServer.h"
#include "ui/AppearanceChoice.h"
#include "ui/Snack.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoroTimer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

using Reply = TestHttpServer::Reply;

// The speaker check answers after a short wait with the text it is given.
class ScriptedSound final : public SoundOutput {
public:
    QString text;
    int tests = 0;

    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> playCandidates(QStringList, bool) override { co_return; }
    QCoro::Task<QString> playTestSound() override {
        ++tests;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(150);
        co_await pause;
        co_return text;
    }
};

// With TAMSOREL_SCREENSHOTS_DIR set, the states passed on the way are saved there for review.
void saveShot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TAMSOREL_SCREENSHOTS_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        widget.window()->grab().save(folder + QLatin1Char('/') + name);
}

QString label(const QWidget& page, const char* name) {
    const auto* found = page.findChild<QLabel*>(QString::fromLatin1(name));
    return found && found->isVisibleTo(&page) ? found->text() : QStringLiteral("<hidden>");
}

// A picture file of `size` bytes (padded past its end, where readers do not look).
QString pictureFile(const QDir& folder, const QString& name, qsizetype size) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xCC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    bytes.append(QByteArray(std::max<qsizetype>(0, size - bytes.size()), '\0'));
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// A page on its own, with the service scripted by path.
struct PageFixture {
    ScaledTime timing{50};
    TestHttpServer server;
    Reply me{.body = R"({"user":{"sounds_enabled":true}})"};
    Reply settings{.body = R"({"user":{"sounds_enabled":true}})"};
    int changed = 0;
    std::unique_ptr<MorePage> page;

    explicit PageFixture(std::optional<QJsonObject> user = std::nullopt) {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        server.setHandler([this](const TestHttpServer::Request& request) {
            return request.path == "/api/me/settings" ? settings : me;
        });
        Api::setBaseUrl(server.baseUrl());
        page = std::make_unique<MorePage>(MorePageInputs{.onLogout = {},
                                                         .onChanged = [this] { ++changed; },
                                                         .user = std::move(user),
                                                         .onUserChanged = {}});
        page->resize(700, 900);
        page->show();
        QTRY_VERIFY(page->isLoaded());
    }
    SwitchRow* row(const char* name) const { return page->findChild<SwitchRow*>(QString::fromLatin1(name)); }
};

} // namespace

class MorePageTest : public QObject {
    Q_OBJECT
private slots:
    // The picture dialog runs no event loop of its own: the screen may go while it is open.
    void theScreenCanGoWhileThePictureDialogIsOpen() {
        PageFixture f;
        Platform::installFilePicker(std::make_unique<DialogFilePicker>());
        bool ended = false;
        startDetached([](QCoro::Task<void> pick, bool* done) -> QCoro::Task<void> {
            co_await std::move(pick);
            *done = true;
        }(f.page->pickAvatar(), &ended));
        QTRY_VERIFY(f.page->findChild<QFileDialog*>() && f.page->findChild<QFileDialog*>()->isVisible());
        f.page.reset();
        QTRY_VERIFY(ended);
    }

    void profileCard_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("name and email")
            << QJsonObject{{"name", " Dana Reyes "}, {"email", "dana@x.test"}} << "Dana Reyes"
            << "dana@x.test";
        QTest::newRow("blank name, no email") << QJsonObject{{"name", "   "}} << "Agent"
                                              << "<hidden>";
        QTest::newRow("no user record") << QJsonObject{} << "Agent"
                                        << "<hidden>";
    }

    void profileCard() {
        QFETCH(QJsonObject, user);
        QFETCH(QString, name);
        QFETCH(QString, email);
        PageFixture f(user.isEmpty() ? std::nullopt : std::optional<QJsonObject>(user));
        QCOMPARE(label(*f.page, "profileName"), name);
        QCOMPARE(label(*f.page, "profileEmail"), email);
        QCOMPARE(label(*f.page, "profileStatus"), QStringLiteral("Tap photo to change"));
        QCOMPARE(label(*f.page, "apiFooter"), QStringLiteral("API: ") + f.server.baseUrl());
        QVERIFY(label(*f.page, "policyText")
                    .startsWith(QStringLiteral("Desktop: new visitor plays once on join;")));
        QCOMPARE(f.row("beepRow")->toggle()->accessibleName(), QStringLiteral("Beep / notification sound"));
        QCOMPARE(f.row("pushRow")->toggle()->accessibleName(), QStringLiteral("Push notifications"));
        QCOMPARE(f.row("pushRow")->subtitle(), QStringLiteral("Alert when a visitor messages you"));
    }

    // "Appearance" by keyboard: Dark at once on this screen, kept on this machine, and back.
    void appearanceSwitchesLiveAndIsKept() {
        PageFixture f;
        auto* choices = f.page->findChild<ChoiceRow*>(QStringLiteral("appearanceRow"))->choices();
        QCOMPARE(choices->currentText(), QStringLiteral("Light"));
        const QString darkTitle = theme::hex(theme::palette(theme::Appearance::Dark).textPrimary);
        auto* name = f.page->findChild<QLabel*>(QStringLiteral("profileName"));
        QVERIFY(!name->styleSheet().contains(darkTitle));

        choices->setFocus();
        QTest::keyClick(choices, Qt::Key_Down);
        QCOMPARE(choices->currentText(), QStringLiteral("Dark"));
        QCOMPARE(theme::appearance(), theme::Appearance::Dark);
        QVERIFY(name->styleSheet().contains(darkTitle));
        QCOMPARE(Platform::preferences().text(appearance::kPreferenceKey), QStringLiteral("dark"));

        QTest::keyClick(choices, Qt::Key_Up);
        QCOMPARE(theme::appearance(), theme::Appearance::Light);
        QVERIFY(!name->styleSheet().contains(darkTitle));
    }

    // Opening the screen reads the account's switch; turning it off by keyboard while the
    // service refuses keeps it off here and says so.
    void soundSwitchOffWhileTheServiceRefuses() {
        PageFixture f;
        f.me = Reply{.body = R"({"user":{"sounds_enabled":false}})"};
        f.settings = Reply{.status = 503, .body = R"({"message":"down"})"};
        MorePage second(MorePageInputs{});
        QTRY_VERIFY(second.isLoaded());
        QVERIFY(!SettingsStore::instance().beepEnabled());
        QVERIFY(!second.findChild<SwitchRow*>(QStringLiteral("beepRow"))->toggle()->isChecked());

        // This page still shows ON from its own load; Space on the focused switch turns it off.
        ToggleSwitch* beep = f.row("beepRow")->toggle();
        await(SettingsStore::instance().setPush(true));
        f.page->activateWindow();
        beep->setFocus();
        QTest::keyClick(beep, Qt::Key_Space);
        QTRY_COMPARE(Snack::currentText(f.page.get()),
                     QStringLiteral("Saved locally; server sync failed. Sound is OFF on this device."));
        QVERIFY(!beep->isChecked());
        saveShot(*f.page, QStringLiteral("settings-sound-off.png"));
        QCOMPARE(f.row("beepRow")->subtitle(),
                 QStringLiteral("OFF — all agent sounds muted (synced with web)"));
        QVERIFY(f.changed >= 1);

        // Push stays on this device: no request, the switch follows.
        f.server.clearRequests();
        f.row("pushRow")->toggle()->click();
        QTRY_VERIFY(!SettingsStore::instance().pushEnabled());
        QVERIFY(!f.row("pushRow")->toggle()->isChecked());
        QVERIFY(f.server.requests().isEmpty());
    }

    void testSoundShowsWhatThePlaybackSays_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("played") << "Played OK";
        QTest::newRow("played, beep off")
            << "Played OK — but Message beep is OFF, so visitor alerts stay silent. Turn it ON.";
        QTest::newRow("failed") << "Playback failed: no audio device";
    }

    // The spinner runs while the beep plays, a second tap meanwhile does nothing, and the
    // outcome is shown as it comes.
    void testSoundShowsWhatThePlaybackSays() {
        QFETCH(QString, text);
        PageFixture f;
        ScriptedSound sound;
        sound.text = text;
        AgentSounds::setSoundOutput(&sound);
        auto* row = f.page->findChild<ActionRow*>(QStringLiteral("testSoundRow"));
        QCOMPARE(row->accessibleName(), QStringLiteral("Test sound"));
        row->click();
        QVERIFY(f.page->isTesting() && row->isBusy());
        row->click();
        QTRY_VERIFY(!f.page->isTesting());
        AgentSounds::setSoundOutput(nullptr);
        QCOMPARE(sound.tests, 1);
        QCOMPARE(Snack::currentText(f.page.get()), text);
        QVERIFY(!row->isBusy());
    }

    void cancellingTheDialogChangesNothing() {
        PageFixture f;
        ScriptedPicker& picker = ScriptedPicker::install();
        picker.answers = {std::nullopt};
        f.server.clearRequests();
        auto* avatar = f.page->findChild<AvatarButton*>();
        avatar->click();
        QTRY_COMPARE(picker.calls, 1);
        // The page opens a new dialog only when no pick and no upload is under way: a second
        // dialog shows that the cancelled pick has ended without starting an upload. (Each try
        // clicks again; the later dialogs are cancelled too.)
        QTRY_VERIFY((avatar->click(), picker.calls >= 2));
        QVERIFY(!f.page->isUploading());
        QCOMPARE(label(*f.page, "profileStatus"), QStringLiteral("Tap photo to change"));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(Snack::currentText(f.page.get()).isEmpty());
    }

    // From the avatar on the settings screen, through the gate, to the rail: the new picture
    // shows at once, the spinner runs meanwhile, and no temporary file stays behind.
    void newPictureReachesTheRail_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("snack");
        QTest::newRow("accepted")
            << 200
            << QByteArray("{\"user\":{\"name\":\"Dana\",\"avatar_url\":\"http://127.0.0.1:1/new.png\"}}")
            << "Profile picture updated";
        QTest::newRow("refused") << 422
                                 << QByteArray(R"({"message":"The avatar may not be greater than 2 MB."})")
                                 << "The avatar may not be greater than 2 MB.";
    }

    void newPictureReachesTheRail() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, snack);
        const bool accepted = status == 200;

        QTemporaryDir temp;
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QTemporaryDir home;
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        const ScaledTime timing(50);
        ScriptedPicker& picker = ScriptedPicker::install();
        // Over the limit, so that it is re-encoded into the temporary folder first.
        picker.answers = {pictureFile(QDir(home.path()), QStringLiteral("me.png"), 700'000)};

        TestHttpServer server;
        server.setHandler([&](const TestHttpServer::Request& request) {
            if (request.path == "/api/me")
                return Reply{
                    .body = "{\"user\":{\"name\":\"Dana\",\"avatar_url\":\"http://127.0.0.1:1/old.png\"}}"};
            if (request.path == "/api/me/avatar")
                return Reply{.status = status, .body = answer, .delayBeforeHeadMs = 300};
            if (request.path.startsWith("/api/conversations"))
                return Reply{.body = R"({"conversations":[]})"};
            return Reply{};
        });
        Api::setBaseUrl(server.baseUrl());

        Gate gate;
        gate.resize(1280, 820);
        gate.show();
        // The home screen is on show at once; the agent's record follows.
        QTRY_VERIFY(gate.user());
        auto* shell = qobject_cast<HomeShell*>(gate.screen());
        QVERIFY(shell);
        shell->setTab(1);
        // The inbox's widgets go once the event loop has had its turn.
        QTRY_COMPARE(shell->findChildren<IconRail*>().size(), 1);
        auto* rail = shell->findChild<IconRail*>();
        auto* page = shell->findChild<MorePage*>();
        QVERIFY(rail && page);
        QCOMPARE(rail->agentAvatarUrl(), QStringLiteral("http://127.0.0.1:1/old.png"));

        auto* avatar = page->findChild<AvatarButton*>();
        avatar->click();
        // A tap asks for the picture at once.
        QCOMPARE(picker.calls, 1);
        QTRY_VERIFY(page->isUploading());
        QCOMPARE(label(*page, "profileStatus"), QStringLiteral("Uploading…"));
        QVERIFY(avatar->isBusy());
        saveShot(*page, QStringLiteral("settings-uploading.png"));
        // A second tap during the upload does nothing.
        avatar->click();
        QCOMPARE(picker.calls, 1);

        QTRY_VERIFY_WITH_TIMEOUT(!page->isUploading(), 10000);
        QCOMPARE(Snack::currentText(page), snack);
        QCOMPARE(label(*page, "profileStatus"), QStringLiteral("Tap photo to change"));
        QVERIFY(!avatar->isBusy());
        const QString expectedUrl = accepted ? QStringLiteral("http://127.0.0.1:1/new.png")
                                             : QStringLiteral("http://127.0.0.1:1/old.png");
        QCOMPARE(rail->agentAvatarUrl(), expectedUrl);
        QCOMPARE(gate.user()->value(QStringLiteral("avatar_url")).toString(), expectedUrl);
        QVERIFY2(QDir(temp.path()).entryList(QDir::Files).isEmpty(),
                 qPrintable(QDir(temp.path()).entryList(QDir::Files).join(QLatin1Char(' '))));

        // What went out: one re-encoded JPEG under the limit, named after its attempt file.
        QList<TestHttpServer::Request> uploads;
        for (const auto& request : server.requests())
            if (request.path == "/api/me/avatar")
                uploads.append(request);
        QCOMPARE(uploads.size(), 1);
        const QList<TestHttpServer::Part> parts = TestHttpServer::parseMultipart(uploads.first());
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().name, QByteArray("avatar"));
        QVERIFY(parts.first().fileName.startsWith("av_out_") && parts.first().fileName.endsWith("_0.jpg"));
        QVERIFY(parts.first().data.size() <= 512'000);
        QVERIFY(QImage::fromData(parts.first().data, "jpeg").size() == QSize(320, 240));
        QCOMPARE(uploads.first().header("authorization"), QByteArray("Bearer tok"));
        qunsetenv("TMPDIR");
    }

    // Spell checking: off and disabled without a dictionary, a language choice with several.
    void spellCheckingSwitchFollowsTheInstalledDictionaries() {
        QTemporaryDir none;
        QTemporaryDir two;
        const QString ours = QStringLiteral(TAMSOREL_SOURCE_DIR "/tests/data/spelling/en_TEST");
        for (const QString& code : {QStringLiteral("en_TEST"), QStringLiteral("fr_TEST")}) {
            QVERIFY(QFile::copy(ours + QStringLiteral(".aff"), two.filePath(code + QStringLiteral(".aff"))));
            QVERIFY(QFile::copy(ours + QStringLiteral(".dic"), two.filePath(code + QStringLiteral(".dic"))));
        }
        SpellChecker::personalWordsPathForTests = none.filePath(QStringLiteral("personal-words.txt"));
        SpellService& spelling = SpellService::instance();

        SpellChecker::dictionaryFoldersForTests = {none.path()};
        {
            PageFixture f;
            SwitchRow* row = f.row("spellRow");
            QTRY_COMPARE(row->subtitle(), QStringLiteral("No dictionary installed"));
            QVERIFY(!row->toggle()->isEnabled());
            QVERIFY(!row->toggle()->isChecked());
            QVERIFY(
                !f.page->findChild<QWidget*>(QStringLiteral("spellLanguageRow"))->isVisibleTo(f.page.get()));
            QVERIFY(!spelling.isActive());
        }

        SpellChecker::dictionaryFoldersForTests = {two.path()};
        PageFixture f;
        SwitchRow* row = f.row("spellRow");
        auto* languages =
            f.page->findChild<QWidget*>(QStringLiteral("spellLanguageRow"))->findChild<QComboBox*>();
        QTRY_VERIFY(row->toggle()->isEnabled());
        QVERIFY(row->toggle()->isChecked());
        QTRY_VERIFY(languages->isVisibleTo(f.page.get()));
        QCOMPARE(languages->count(), 2);
        QTRY_VERIFY(spelling.isActive());
        languages->setCurrentIndex(languages->findData(QStringLiteral("fr_TEST")));
        emit languages->activated(languages->currentIndex());
        QTRY_COMPARE(spelling.language(), QStringLiteral("fr_TEST"));
        QCOMPARE(Platform::preferences().text(QString::fromLatin1(SpellService::kLanguageKey)),
                 std::optional<QString>(QStringLiteral("fr_TEST")));

        row->toggle()->click();
        QCOMPARE(Platform::preferences().boolean(QString::fromLatin1(SpellService::kEnabledKey)),
                 std::optional<bool>(false));
        QVERIFY(!spelling.isActive());
        QVERIFY(!languages->isVisibleTo(f.page.get()));
        row->toggle()->click();
        QTRY_VERIFY(spelling.isActive());
        SpellChecker::dictionaryFoldersForTests.clear();
    }
};

QTEST_MAIN(MorePageTest)
#include "more_page_test.moc"
