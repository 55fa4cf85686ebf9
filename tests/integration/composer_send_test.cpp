// The composer against a scripted service: the optimistic send with its local record, the
// 120 ms lock, overlapping uploads, failures that give the text and file back, shortcuts,
// pastes, picked files and drafts across a restart.
#include "api/Api.h"
#include "chat/ChatImages.h"
#include "chat/ChatTestSeam.h"
#include "chat/composer/AttachmentChip.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/ComposerRow.h"
#include "chat/composer/EmojiPanel.h"
#include "chat/composer/Outbox.h"
#include "chat/composer/PasteRouting.h"
#include "chat/composer/ShortcutPopup.h"
#include "platform/FilePicker.h"
#include "platform/Platform.h"
#include "support/Fixtures.h"
#include "support/ScriptedPicker.h"
#include "support/TestHttpServer.h"
#include "ui/Snack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

namespace {

// Stands in for the conversation view: shows the conversation's outbox and counts what it was
// asked.
class FakeConversation final : public QObject, public ComposerHost {
public:
    static constexpr qint64 kId = 42;
    QJsonArray list;
    // Counts requests for the stored messages; nothing is loaded, so a test sees only the outbox's
    // own records.
    int reloads = 0;
    int scrolls = 0;
    bool newestInView = false;
    bool replyInFlight = false;
    QList<bool> replyInFlightChanges;

    // Follows the outbox by its signal. `replyInFlight` flips only when the uploading state really
    // differs, so overlapping uploads give one true at the start and one false after the last,
    // however many signals come in between.
    FakeConversation() {
        connect(&Outbox::instance(), &Outbox::changed, this, [this](qint64 id) {
            if (id != kId)
                return;
            // A snapshot as of the last signal; message() reads this copy and not the outbox
            // itself.
            list = Outbox::instance().locals(kId);
            if (Outbox::instance().isUploading(kId) != replyInFlight) {
                replyInFlight = !replyInFlight;
                replyInFlightChanges << replyInFlight;
            }
        });
    }
    // The outbox is one shared instance and every test uses chat 42, so records of failed sends
    // would otherwise turn up in the next test.
    ~FakeConversation() override { Outbox::instance().forget(kId); }

    qint64 conversationId() const override { return kId; }
    QString agentAvatar() const override { return QStringLiteral("https://cdn.example/me.png"); }
    void scrollToBottom() override { ++scrolls; }
    bool showsNewest() const override { return newestInView; }
    void reloadSilently() override { ++reloads; }

    // An index past the end gives an empty object and not a crash, so a waiting check may look at
    // a record that is not there yet.
    QJsonObject message(int i) const { return list.at(i).toObject(); }
};

class ScriptedClipboard final : public ClipboardSource {
public:
    QByteArray picture;
    QString plain;
    // Finishes without waiting for anything, but callers still have to await it as they would a
    // real clipboard.
    QCoro::Task<QByteArray> pictureBytes() override { co_return QByteArray(picture); }
    // No copied files here: what a paste does depends on `picture` and `plain` alone.
    QStringList filePaths() override { return {}; }
    QString text() override { return plain; }
};

QJsonObject replyAnswer() {
    return QJsonObject{{"message", QJsonObject{{"id", 900}}}};
}

} // namespace

class ComposerSendTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;
    // Lives as long as the test object, so drafts outlast a single composer; cleanup() empties the
    // drafts folder between tests.
    QTemporaryDir dir;
    std::unique_ptr<QWidget> view;
    // The composer is handed a reference to this, so the view has to go before the conversation is
    // replaced.
    std::unique_ptr<FakeConversation> conversation;
    // Goes away with `view`; after view.reset() it must not be used until makeComposer() sets it
    // again.
    ChatComposer* composer = nullptr;

    // Builds the view and composer anew over the same drafts folder, so a second call within a
    // test acts as a restart of the program.
    ChatComposer* makeComposer() {
        view = std::make_unique<QWidget>();
        view->resize(640, 480);
        composer =
            new ChatComposer(*conversation, view.get(), view.get(), DraftStore(dir.filePath("drafts")));
        // Leaves 300 pixels free above the composer, the side on which the shortcut list is
        // expected to open.
        composer->setGeometry(0, 300, 640, 180);
        // A child widget counts as visible only when its window is shown, and the popup and chip
        // checks rely on that.
        view->show();
        return composer;
    }
    // Sends one key event per character straight to the field, so the composer reacts to each step
    // as it would to real typing.
    void type(const QString& text) { QTest::keyClicks(composer->row()->field(), text); }

private slots:
    void init() {
        server = startScriptedService(QStringLiteral("tok"));
        // The new object is built first and then the old one destroyed, so the old one's forget()
        // clears chat 42 before the next composer exists.
        conversation = std::make_unique<FakeConversation>();
        makeComposer();
    }
    void cleanup() {
        // The view goes first: closing the composer writes its pending draft, which the last line
        // then removes. In the other order the draft would leak into the next test.
        view.reset();
        server.reset();
        ChatTestSeam::reset();
        // Takes back the scripted picker that one of the tests installs.
        Platform::installFilePicker(std::make_unique<DialogFilePicker>());
        QDir(dir.filePath("drafts")).removeRecursively();
    }

    void sendShowsTheMessageAtOnceAndDropsItWhenStored() {
        Reply slow;
        // Well past the 120 ms lock, so the test can look at the time when the composer is free
        // but the upload is not done.
        slow.delayBeforeHeadMs = 300;
        slow.body = QJsonDocument(replyAnswer()).toJson();
        server->enqueue(slow);
        // Eight signature bytes, seven of "picture" and the literal's closing zero make 16. The
        // length must be given, as the bytes are not plain text.
        const QByteArray png("\x89PNG\r\n\x1a\npicture", 16);
        composer->setAttachedFile(
            PickedFile{QStringLiteral("paste-image.png"), png.size(), png, std::nullopt});
        // The outer spaces are there to be trimmed, both in the local record and in the request.
        type(QStringLiteral("  Hello there  "));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);

        // At once: the local record, an empty composer, the lock and the poll paused.
        QCOMPARE(conversation->list.size(), 1);
        const QJsonObject local = conversation->message(0);
        QVERIFY(local.value("id").toString().startsWith("local_"));
        // mid(6) cuts off "local_". The bound lies in the year 2020 when read as microseconds; a
        // stamp in milliseconds, about 1.7 million million, would fall far below it.
        QVERIFY(local.value("id").toString().mid(6).toLongLong() > 1'600'000'000'000'000LL); // microseconds
        QCOMPARE(local.value("_local").toBool(), true);
        QCOMPARE(local.value("_pending").toBool(), true);
        QCOMPARE(local.value("sender_type").toString(), QStringLiteral("agent"));
        QCOMPARE(local.value("body").toString(), QStringLiteral("Hello there"));
        QCOMPARE(local.value("user_avatar").toString(), conversation->agentAvatar());
        // A closing Z would mark the time as UTC; the local record must not claim that.
        QVERIFY(!local.value("created_at").toString().endsWith('Z'));
        const QJsonObject attachment = local.value("attachment").toObject();
        QCOMPARE(attachment.value("kind").toString(), QStringLiteral("image"));
        QCOMPARE(attachment.value("mime").toString(), QStringLiteral("image/png"));
        // There is no address before the file is stored, so the picture has to come from the bytes
        // held locally.
        QCOMPARE(attachment.value("url").toString(), QString());
        // The check after this one compares addresses, not contents: a second copy with the same
        // bytes would pass here but fail there.
        QCOMPARE(chat_images::localBytesOf(attachment.value("_local_bytes")), std::optional<QByteArray>(png));
        // One copy of the bytes, shared by the record and the upload; never turned into text.
        QCOMPARE(chat_images::localBytesOf(attachment.value("_local_bytes"))->constData(), png.constData());
        QCOMPARE(composer->text(), QString());
        QVERIFY(!composer->attachedFile());
        QVERIFY(composer->isSending());
        // The button shows the lock as well, so a click cannot start a second send either.
        QVERIFY(!composer->row()->sendButton()->isEnabled());
        QVERIFY(conversation->replyInFlight);
        QCOMPARE(conversation->scrolls, 1);

        // The lock lifts after 120 ms, before the upload ends.
        QTRY_VERIFY(!composer->isSending());
        QVERIFY(conversation->replyInFlight);

        QTRY_VERIFY(!conversation->replyInFlight);
        QVERIFY(conversation->list.isEmpty());
        // The local record is dropped without a replacement; the reload is what brings in the
        // stored message.
        QCOMPARE(conversation->reloads, 1);
        // `attachment` is a copy and still holds its value, so that value can only be a key to
        // bytes kept elsewhere, not the bytes themselves.
        QVERIFY(!chat_images::localBytesOf(attachment.value("_local_bytes"))); // let go with the record

        QCOMPARE(server->requests().size(), 1);
        const auto& request = server->requests().first();
        QCOMPARE(request.path, QByteArray("/api/conversations/42/reply"));
        const auto parts = TestHttpServer::parseMultipart(request);
        // Exactly two parts, the text before the file; the handler in the overlapping uploads test
        // relies on that order too.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, QByteArray("body"));
        QCOMPARE(parts[0].data, QByteArray("Hello there"));
        QCOMPARE(parts[1].name, QByteArray("file"));
        QCOMPARE(parts[1].fileName, QByteArray("paste-image.png"));
        QCOMPARE(parts[1].data, png);
    }

    void nothingToSend_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("only spaces") << "   ";
    }
    void nothingToSend() {
        QFETCH(QString, typed);
        type(typed);
        // Awaited directly, so the checks run after the attempt is over and not just before a
        // request might go out.
        await(composer->send());
        QVERIFY(conversation->list.isEmpty());
        QVERIFY(server->requests().isEmpty());
        // Refused text stays as typed, spaces included; trimming decides only whether there is
        // something to send.
        QCOMPARE(composer->text(), typed);
    }

    void aFileAloneIsSentWithoutText() {
        Reply slow;
        slow.delayBeforeHeadMs = 100;
        server->enqueue(slow);
        // Trims down to nothing, so the request must leave out the text part altogether instead of
        // sending an empty one.
        type(QStringLiteral("  "));
        composer->setAttachedFile(PickedFile{QStringLiteral("notes.pdf"), 3, "pdf", std::nullopt});
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        QCOMPARE(conversation->list.size(), 1);
        const QJsonObject attachment = conversation->message(0).value("attachment").toObject();
        QCOMPARE(attachment.value("kind").toString(), QStringLiteral("file"));
        // isNull() is false for a missing key, so the record must carry "mime" with an explicit
        // null when the type is not set.
        QVERIFY(attachment.value("mime").isNull());
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_VERIFY(!conversation->replyInFlight);
        const auto parts = TestHttpServer::parseMultipart(server->requests().first());
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].name, QByteArray("file"));
    }

    void failedSendGivesTextAndFileBack() {
        Reply refused;
        refused.status = 422;
        refused.body = R"({"message":"Conversation is closed"})";
        // Longer than the 120 ms lock, which leaves time to type into the freed composer before
        // the refusal arrives.
        refused.delayBeforeHeadMs = 200;
        server->enqueue(refused);
        composer->setAttachedFile(PickedFile{QStringLiteral("a.txt"), 1, "a", std::nullopt});
        type(QStringLiteral("  Sorry about that  "));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        QCOMPARE(conversation->list.size(), 1);
        // Typed during the upload: the failed text replaces it.
        QTRY_VERIFY(!composer->isSending());
        type(QStringLiteral("typed meanwhile"));

        QTRY_VERIFY(!conversation->replyInFlight);
        const QJsonObject failed = conversation->message(0);
        QCOMPARE(failed.value("_pending").toBool(), false);
        // The failed record stays in the conversation, marked as such, while its text and file
        // return to the composer.
        QCOMPARE(failed.value("_failed").toBool(), true);
        QCOMPARE(composer->text(), QStringLiteral("Sorry about that"));
        // "Sorry about that" has 16 characters without the outer spaces, so the caret stands at
        // the end, ready for another try.
        QCOMPARE(composer->row()->field()->cursorPosition(), 16);
        QVERIFY(composer->attachedFile());
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("a.txt"));
        // The service's own message is shown, not a general one.
        QCOMPARE(Snack::currentText(composer), QStringLiteral("Conversation is closed"));
        // Nothing was stored, so there is nothing to fetch.
        QCOMPARE(conversation->reloads, 0);
        QCOMPARE(conversation->replyInFlightChanges, (QList<bool>{true, false}));
    }

    void lockHoldsOnly120msAndOverlappingUploadsKeepTheirRecords() {
        Reply failsLate;
        failsLate.status = 500;
        failsLate.body = R"({"message":"Upload failed"})";
        // With 600 ms against 50, the second upload starts once the lock lifts, at about 120 ms,
        // and ends near 170, long before the first fails.
        failsLate.delayBeforeHeadMs = 600;
        Reply quick;
        quick.delayBeforeHeadMs = 50;
        // The first upload ends last and fails; the second succeeds while the first runs.
        server->setHandler([failsLate, quick](const TestHttpServer::Request& request) {
            // Picks the answer by the text sent and not by order of arrival, so the outcome does
            // not depend on which request gets through first.
            return TestHttpServer::parseMultipart(request).first().data == "first" ? failsLate : quick;
        });
        composer->setAttachedFile(PickedFile{QStringLiteral("one.png"), 1, "1", std::nullopt});
        type(QStringLiteral("first"));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);

        // Within the lock a second send does nothing and keeps its text.
        type(QStringLiteral("second"));
        // This key comes at once after the first send, inside the lock; it must neither send nor
        // clear the field.
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        QCOMPARE(conversation->list.size(), 1);
        QCOMPARE(composer->text(), QStringLiteral("second"));

        // The lock lifts while the first upload is still on its way.
        QTRY_VERIFY(!composer->isSending());
        QVERIFY(conversation->replyInFlight);
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        QCOMPARE(conversation->list.size(), 2);
        const QString firstId = conversation->message(0).value("id").toString();
        const QString secondId = conversation->message(1).value("id").toString();
        // Both records must be told apart by id, or the success of one could remove the other.
        QVERIFY(firstId != secondId);

        // The second's success removes only its own record; the first stays pending.
        QTRY_COMPARE(conversation->list.size(), 1);
        QCOMPARE(conversation->message(0).value("id").toString(), firstId);
        QCOMPARE(conversation->message(0).value("_pending").toBool(), true);
        // Only the second send has succeeded, so there is one reload, although the first is still
        // on its way.
        QCOMPARE(conversation->reloads, 1);

        QTRY_COMPARE(conversation->message(0).value("_failed").toBool(), true);
        // By now the second text has been sent and the field is empty; the late failure still
        // brings back its own text and file.
        QCOMPARE(composer->text(), QStringLiteral("first"));
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("one.png"));
        QCOMPARE(server->requests().size(), 2);
        // False only now that both uploads have ended.
        QVERIFY(!conversation->replyInFlight);
    }

    void uploadOutlivesItsComposer() {
        Reply slow;
        // Leaves time to destroy the view before the answer comes.
        slow.delayBeforeHeadMs = 200;
        server->enqueue(slow);
        type(QStringLiteral("bye"));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        view.reset();
        // The answer arrives after the composer is gone: the outbox lets the record go, as it
        // does when the composer is there to ask for the reload (see the first test), and
        // nothing else is touched.
        QTRY_VERIFY(!conversation->replyInFlight);
        QVERIFY(conversation->list.isEmpty());
        QCOMPARE(server->requests().size(), 1);
        // The reload is the composer's part, and with the composer gone nobody asks for it.
        QCOMPARE(conversation->reloads, 0);
    }

    void shortcutsFromTheServiceFillThePopupAndEnterAppliesOne() {
        server->enqueue(Reply{200, R"({"shortcuts":[{"title":"greet","body":"Hello! How can I help?"},
                                                   {"title":"bye","body":"Have a nice day"}]})"});
        await(composer->loadShortcuts());
        QCOMPARE(server->requests().first().path, QByteArray("/api/shortcuts"));
        type(QStringLiteral("Hi /GR"));
        QVERIFY(composer->isShortcutsOpen());
        // The query keeps the typed case, while the match with "greet" ignores it.
        QCOMPARE(composer->shortcutQuery(), QStringLiteral("GR"));
        QCOMPARE(composer->filteredShortcuts().size(), 1);
        QVERIFY(composer->shortcutPopup()->isVisible());
        QVERIFY(composer->shortcutPopup()->geometry().bottom() < composer->geometry().top());

        // Enter applies the highlighted shortcut instead of sending.
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        // Only "/GR" gives way to the shortcut's text; the "Hi " before it stays.
        QCOMPARE(composer->text(), QStringLiteral("Hi Hello! How can I help?"));
        QCOMPARE(composer->row()->field()->cursorPosition(), composer->text().size());
        QVERIFY(!composer->isShortcutsOpen());
        QVERIFY(!composer->shortcutPopup()->isVisible());
        QVERIFY(conversation->list.isEmpty());

        // Escape closes the popup until the text changes; the emoji panel closes it too.
        type(QStringLiteral(" /"));
        QVERIFY(composer->isShortcutsOpen());
        QTest::keyClick(composer->row()->field(), Qt::Key_Escape);
        QVERIFY(!composer->isShortcutsOpen());
        // Left and End move the caret but leave the text alone, so the list that Escape closed
        // must stay closed.
        QTest::keyClick(composer->row()->field(), Qt::Key_Left);
        QTest::keyClick(composer->row()->field(), Qt::Key_End);
        QVERIFY(!composer->isShortcutsOpen());
        // The text changes, which lifts the effect of Escape.
        type(QStringLiteral("b"));
        QVERIFY(composer->isShortcutsOpen());
        // The emoji panel and the list exclude each other: opening the panel closes the list, and
        // typing on with a slash word brings the list back and closes the panel.
        composer->setEmojiOpen(true);
        QVERIFY(!composer->isShortcutsOpen());
        type(QStringLiteral("y"));
        QVERIFY(composer->isShortcutsOpen());
        QVERIFY(!composer->isEmojiOpen());
    }

    // The arrows move the highlight and it stays where they put it: the open list is placed
    // once, not on every layout pass it causes itself.
    void theShortcutListFollowsTheArrowsAndSettles() {
        server->enqueue(Reply{200, R"({"shortcuts":[{"title":"greet","body":"Hello! How can I help?"},
                                                   {"title":"bye","body":"Have a nice day"},
                                                   {"title":"wait","body":"One moment please"}]})"});
        await(composer->loadShortcuts());
        type(QStringLiteral("/"));
        QVERIFY(composer->shortcutPopup()->isVisible());
        QCOMPARE(composer->shortcutPopup()->highlightedRow(), 0);

        // Counts the layout passes asked of the view. The filter returns false, so each event
        // still reaches the view and the layout works as usual.
        struct LayoutCounter : QObject {
            int passes = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::LayoutRequest)
                    ++passes;
                return false;
            }
        } counter;
        // Installed only now, so that the passes caused by opening the list do not count.
        view->installEventFilter(&counter);
        QTest::keyClick(composer->row()->field(), Qt::Key_Down);
        QTest::keyClick(composer->row()->field(), Qt::Key_Down);
        // An open list that placed itself on every layout pass would ask for the next pass each
        // time: a pass in every round of the pending events, without end. Each round takes only
        // the events posted before it.
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        // Two arrow keys may cause up to one pass each; a list that kept placing itself would
        // reach about 20 in these rounds.
        QVERIFY2(counter.passes <= 2, qPrintable(QString::number(counter.passes)));
        QCOMPARE(composer->shortcutPopup()->highlightedRow(), 2);
        QTest::keyClick(composer->row()->field(), Qt::Key_Up);
        QCOMPARE(composer->shortcutPopup()->highlightedRow(), 1);

        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        // Row 1 is "bye", the second shortcut: two steps down from 0 and one back up.
        QCOMPARE(composer->text(), QStringLiteral("Have a nice day"));
        QVERIFY(conversation->list.isEmpty());
    }

    // "/word" that no shortcut matches is part of the message: Enter sends it; Tab stays put.
    void enterSendsATextEndingInAnUnmatchedSlashWord() {
        // Answers are used up in the order they are queued: this one for the shortcuts, the next
        // for the reply.
        server->enqueue(Reply{200, R"({"shortcuts":[{"title":"greet","body":"Hello!"}]})"});
        server->enqueue(Reply{200, QJsonDocument(replyAnswer()).toJson()});
        await(composer->loadShortcuts());
        view->activateWindow();
        // A field has focus only in an active window, so the check after Tab would fail without
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        composer->focusField();
        type(QStringLiteral("Please open /pricing"));
        // Open but empty: this is the state in which Enter has to send instead of applying a
        // shortcut.
        QVERIFY(composer->isShortcutsOpen());
        QVERIFY(composer->filteredShortcuts().isEmpty());
        QTest::keyClick(composer->row()->field(), Qt::Key_Tab);
        QVERIFY(composer->row()->field()->hasFocus());
        QTest::keyClick(composer->row()->field(), Qt::Key_Return);
        QCOMPARE(conversation->list.size(), 1);
        QCOMPARE(conversation->message(0).value("body").toString(), QStringLiteral("Please open /pricing"));
        QCOMPARE(composer->text(), QString());
        QVERIFY(!composer->shortcutPopup()->isVisible());
        // The shortcuts request is the first and the reply the second.
        QTRY_COMPARE(server->requests().size(), 2);
        QCOMPARE(TestHttpServer::parseMultipart(server->requests().last()).first().data,
                 QByteArray("Please open /pricing"));
    }

    void failedShortcutLoadLeavesTheEmptyText() {
        server->enqueue(Reply{500, R"({"message":"down"})"});
        await(composer->loadShortcuts());
        type(QStringLiteral("/"));
        // The list still opens, without entries, and the failure raises no snack: shortcuts are a
        // help, not something to interrupt an agent for.
        QVERIFY(composer->isShortcutsOpen());
        QVERIFY(composer->filteredShortcuts().isEmpty());
        QCOMPARE(Snack::currentText(composer), QString());
    }

    void pasteKeysRouteTheClipboard() {
        auto clipboard = std::make_shared<ScriptedClipboard>();
        // The seam hands out the same shared object each time, so the test can change its contents
        // between pastes.
        ChatTestSeam::clipboard = [clipboard] { return clipboard; };
        clipboard->plain = QStringLiteral("pasted");
        type(QStringLiteral("ab"));
        // Selects the "a", which the paste must replace: "ab" becomes "pastedb", with the caret
        // after the six pasted letters.
        composer->row()->field()->setSelection(0, 1);
        QTest::keyClick(composer->row()->field(), Qt::Key_V, Qt::MetaModifier);
        // Reading the clipboard is a task of its own, so the text may arrive after the key event
        // has returned.
        QTRY_COMPARE(composer->text(), QStringLiteral("pastedb"));
        QCOMPARE(composer->row()->field()->cursorPosition(), 6);

        // The clipboard now holds both a picture and text. The picture wins, and the text in the
        // field stays as it was.
        clipboard->picture = "PNG";
        QTest::keyClick(composer->row()->field(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(composer->attachedFile());
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("paste-image.png"));
        QCOMPARE(composer->text(), QStringLiteral("pastedb"));
        QVERIFY(composer->chip()->isVisible());
    }

    // Pasted text keeps its lines, whichever way they were ended, and the field grows for them.
    void pastedTextKeepsItsLineBreaks_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("line feeds") << "Dear Anna,\nyour order ships today.\nBest";
        QTest::newRow("carriage returns and line feeds") << "Dear Anna,\r\nyour order ships today.\r\nBest";
        QTest::newRow("carriage returns") << "Dear Anna,\ryour order ships today.\rBest";
    }
    void pastedTextKeepsItsLineBreaks() {
        QFETCH(QString, pasted);
        auto clipboard = std::make_shared<ScriptedClipboard>();
        ChatTestSeam::clipboard = [clipboard] { return clipboard; };
        clipboard->plain = pasted;
        QTest::keyClick(composer->row()->field(), Qt::Key_V, Qt::ControlModifier);
        // All three kinds of line ending come out as a single line feed; a pair turned into two
        // would show five lines instead of three.
        QTRY_COMPARE(composer->text(), QStringLiteral("Dear Anna,\nyour order ships today.\nBest"));
        QCOMPARE(composer->row()->field()->shownLines(), 3);
        QVERIFY(composer->row()->field()->height() > ComposerField::kHeight);
        QCOMPARE(composer->row()->field()->cursorPosition(), composer->text().size());
    }

    // An emoji goes in at the caret, even on an earlier line, and the caret goes after it.
    void anEmojiGoesInAtTheCaret() {
        type(QStringLiteral("Hi"));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return, Qt::ShiftModifier);
        type(QStringLiteral("there"));
        // Right after "Hi", on the first of two lines.
        composer->row()->field()->setCursorPosition(2);
        emit composer->emojiPanel()->emojiChosen(QString::fromUtf8("😀"));
        QCOMPARE(composer->text(), QString::fromUtf8("Hi😀\nthere"));
        // The emoji takes two UTF-16 units, so the caret moves from 2 to 4; a step of one would
        // leave it inside the character.
        QCOMPARE(composer->row()->field()->cursorPosition(), 4);
    }

    // The field grows over the conversation: an agent who was reading the newest message keeps
    // it in view, one who had scrolled back is left where they were.
    void aGrowingFieldKeepsTheNewestMessageInView() {
        type(QStringLiteral("Hello"));
        // The field grows here too, but the agent is not at the newest message, so nothing
        // scrolls.
        QTest::keyClick(composer->row()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(conversation->scrolls, 0);
        conversation->newestInView = true;
        QTest::keyClick(composer->row()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(conversation->scrolls, 1);
        // Typing within a line leaves the height alone, so the count stays at 1.
        type(QStringLiteral("same line"));
        QCOMPARE(conversation->scrolls, 1);
    }

    void pickedFilesAreReadOrRefusedWithASnack() {
        const QString empty = writeFile(dir.path(), QStringLiteral("empty.txt"), {});
        const QString report = writeFile(dir.path(), QStringLiteral("report.pdf"), "%PDF-1.4");

        // The dialog first opens in the pictures folder (or home), then where the last file was.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Must come before the first pick: the function is static, and the folder it gives changes
        // once a file has been chosen.
        QCOMPARE(ChatComposer::attachStartFolder(),
                 QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
        ScriptedPicker& picker = ScriptedPicker::install();
        picker.answers = {report};
        await(composer->pickFile());
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("report.pdf"));
        QCOMPARE(ChatComposer::attachStartFolder(), QFileInfo(report).absolutePath());
        QCOMPARE(composer->attachedFile()->bytes, QByteArray("%PDF-1.4"));

        picker.answers = {empty};
        await(composer->pickFile());
        QCOMPARE(Snack::currentText(composer), QStringLiteral("Empty file."));
        // A refused file leaves the earlier attachment in place.
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("report.pdf"));

        // Too large to send: refused before a byte of it is read.
        const QString huge = dir.filePath(QStringLiteral("huge.mov"));
        {
            // The inner block closes the file before the picker offers it.
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte over the limit, the smallest size that has to be refused.
            QVERIFY(file.resize(Api::kMaxReplyFileBytes + 1)); // sparse: costs no disk
        }
        picker.answers = {huge};
        await(composer->pickFile());
        QCOMPARE(Snack::currentText(composer),
                 QStringLiteral("This file is larger than 100 MB, the most a reply can carry."));
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("report.pdf"));

        picker.answers = {std::nullopt}; // cancelled
        await(composer->pickFile());
        QCOMPARE(composer->attachedFile()->name, QStringLiteral("report.pdf"));
    }

    void draftsSurviveARestartAndGoWhenSent() {
        type(QStringLiteral("half"));
        // Shift+Enter breaks the line instead of sending, so the draft has to keep a line feed.
        QTest::keyClick(composer->row()->field(), Qt::Key_Return, Qt::ShiftModifier);
        type(QStringLiteral("an answer"));
        view.reset(); // quitting writes what is pending
        makeComposer();
        QCOMPARE(composer->text(), QStringLiteral("half\nan answer"));
        QCOMPARE(composer->row()->field()->shownLines(), 2);

        server->enqueue(Reply{200, QJsonDocument(replyAnswer()).toJson()});
        // Sending must also remove the stored draft, which the third composer below checks by
        // starting empty.
        await(composer->send());
        QTRY_VERIFY(!conversation->replyInFlight);
        // Looked for among the requests rather than taken as the last one: on a loaded machine a
        // reply of an earlier test, tried again after its pause, may reach this test's server.
        qsizetype sent = 0;
        for (const auto& request : server->requests()) {
            const auto parts = TestHttpServer::parseMultipart(request);
            if (!parts.isEmpty() && parts.first().data == QByteArray("half\nan answer"))
                ++sent;
        }
        QCOMPARE(sent, 1);
        view.reset();
        makeComposer();
        QCOMPARE(composer->text(), QString());
    }
};

// Widgets need a full GUI application, so this test cannot use the variant without one.
QTEST_MAIN(ComposerSendTest)
#include "composer_send_test.moc"
