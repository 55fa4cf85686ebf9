// The real app against the local dev service: open a conversation, join it, close, reopen, ban
// and delete it from its menu, and read in the service's request log what the view sent: the
// read markers, and a 500 ms poll that never has two requests out at once.
//
// With TAMSOREL_SCREENSHOTS_DIR set, the conversation screens are saved there as PNG files as
// the checks pass them (scripts/screenshots does this for the README).
#include "api/Api.h"
#include "api/Records.h"
#include "chat/ChatHeader.h"
#include "chat/ChatPane.h"
#include "chat/VisitorDetailsSheet.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/ComposerRow.h"
#include "chat/composer/EmojiPanel.h"
#include "chat/composer/ShortcutPopup.h"
#include "chat/messages/Lightbox.h"
#include "chat/messages/MessageDelegate.h"
#include "chat/messages/MessageLayout.h"
#include "chat/messages/MessageList.h"
#include "inbox/InboxList.h"
#include "shell/ChatPage.h"
#include "shell/EmptyChat.h"
#include "shell/Gate.h"
#include "shell/HomeShell.h"
#include "shell/TamsorelApp.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/Screenshots.h"
#include "ui/ConfirmDialog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

QJsonObject findConversation(const QJsonArray& list, qint64 id) {
    for (const QJsonValue value : list) {
        if (records::idOf(value) == id)
            return value.toObject();
    }
    return {};
}

} // namespace

class ChatEndToEndTest : public QObject {
    Q_OBJECT
private:
    DevService service;
    QString baseUrl;

    // Answers the question on screen with its confirm button.
    static void confirm(ChatPane* pane) {
        QTRY_VERIFY(pane->findChild<ConfirmDialog*>());
        pane->findChild<ConfirmDialog*>()->confirmButton()->click();
    }

    // How many requests the service has answered with `method` on a path that starts with
    // `prefix` and ends with `suffix`.
    static int answered(const QString& method, const QString& prefix, const QString& suffix = {}) {
        const QJsonArray log =
            await(Api::get(QStringLiteral("/dev/requests"))).value(QStringLiteral("requests")).toArray();
        int count = 0;
        for (const QJsonValue value : log) {
            const QJsonObject entry = value.toObject();
            const QString path = entry.value("path").toString();
            if (entry.value("method").toString() == method && path.startsWith(prefix) &&
                path.endsWith(suffix))
                ++count;
        }
        return count;
    }

    // The demo agent's token in fresh preferences, so that the app starts signed in.
    void signIn() {
        installMemoryPlatform();
        Api::setBaseUrl(baseUrl);
        const QJsonObject login =
            await(Api::post(QStringLiteral("/api/login"), QJsonObject{{"email", "demo@tamsorel.test"},
                                                                      {"password", "tamsorel-demo"},
                                                                      {"device_name", "desktop"}}));
        await(Api::saveToken(login.value("token").toString()));
    }

    // Signs in, starts the app in `window` and opens the demo's busiest conversation that an
    // agent has taken (the one with a photo in it).
    void openTakenConversation(QMainWindow& window, HomeShell*& shell, QJsonObject& chosen) {
        signIn();
        await(runApp(window, baseUrl));
        auto* gate = qobject_cast<TamsorelApp*>(window.centralWidget())->gate();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(gate->screen()), 10000);
        shell = qobject_cast<HomeShell*>(gate->screen());
        QTRY_VERIFY_WITH_TIMEOUT(!shell->conversations().isEmpty(), 10000);
        for (const QJsonValue value : shell->conversations()) {
            const QJsonObject record = value.toObject();
            if (!records::isAbsent(record, QStringLiteral("assigned_user_id"))) {
                chosen = record;
                break;
            }
        }
        QVERIFY(!chosen.isEmpty());
        shell->openConversation(chosen);
        QTRY_VERIFY(shell->findChild<ChatPane*>());
    }

private slots:
    void initTestCase() {
        if (!DevService::isBuilt())
            QSKIP("tamsorel-devservice is not built in this build folder");
        QVERIFY(service.start());
        baseUrl = service.baseUrl();
    }

    void opensJoinsActsAndPollsOneRequestAtATime() {
        signIn();

        // A fresh visitor nobody has joined yet, with an address to ban.
        const QJsonObject started = await(
            Api::post(QStringLiteral("/dev/conversations"), QJsonObject{{"visitor_name", "Zoe Park"},
                                                                        {"ip_address", "203.0.113.7"},
                                                                        {"body", "Hi, is anyone there?"}}));
        const qint64 id = *records::idOf(started.value("conversation"));
        await(Api::post(QStringLiteral("/dev/conversations/%1/visitor-messages").arg(id),
                        QJsonObject{{"body", "I ordered the blue one, order #48213."}}));

        QMainWindow window;
        await(runApp(window, baseUrl));
        auto* gate = qobject_cast<TamsorelApp*>(window.centralWidget())->gate();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(gate->screen()), 10000);
        auto* shell = qobject_cast<HomeShell*>(gate->screen());
        QTRY_VERIFY_WITH_TIMEOUT(!findConversation(shell->conversations(), id).isEmpty(), 10000);
        await(Api::del(QStringLiteral("/dev/requests")));

        // Open: the JOIN bar until the agent joins, then the composer.
        shell->openConversation(findConversation(shell->conversations(), id));
        QTRY_VERIFY(shell->findChild<ChatPane*>());
        QPointer<ChatPane> pane = shell->findChild<ChatPane*>();
        QTRY_VERIFY_WITH_TIMEOUT(pane->messages().size() >= 2, 10000);
        QCOMPARE(pane->header()->nameText(), QStringLiteral("Zoe Park"));
        auto* join = pane->findChild<QPushButton*>(QStringLiteral("joinButton"));
        QVERIFY(join && join->isVisible());
        saveShot(window, QStringLiteral("chat-join.png"), 600);
        join->click();
        QTRY_VERIFY_WITH_TIMEOUT(pane->findChild<ComposerRow*>(), 5000);
        QVERIFY(!pane->findChild<QPushButton*>(QStringLiteral("joinButton")));
        const QString base = QStringLiteral("/api/conversations/%1").arg(id);

        // Close (asked first), then reopen (not asked); the status follows the service.
        pane->onMenuChoice(ChatAction::Close);
        confirm(pane);
        QTRY_COMPARE_WITH_TIMEOUT(pane->status(), QStringLiteral("closed"), 5000);
        pane->onMenuChoice(ChatAction::Reopen);
        QTRY_COMPARE_WITH_TIMEOUT(pane->status(), QStringLiteral("open"), 5000);

        // Let the poll run, with a visitor writing meanwhile, until the service has answered
        // enough loads to show whether two of them ever overlap.
        await(Api::post(QStringLiteral("/dev/conversations/%1/visitor-messages").arg(id),
                        QJsonObject{{"body", "Still here!"}}));
        QTRY_VERIFY_WITH_TIMEOUT(pane->messages().size() >= 3, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(answered("GET", base) >= 8, 10000);

        pane->header()->detailsButton()->click();
        QVERIFY(VisitorDetailsSheet::current(pane));
        saveShot(window, QStringLiteral("chat-details.png"), 600);
        VisitorDetailsSheet::current(pane)->dismiss();

        pane->onMenuChoice(ChatAction::Ban);
        QTRY_VERIFY(pane->findChild<ConfirmDialog*>());
        QCOMPARE(pane->findChild<ConfirmDialog*>()->bodyText(), QStringLiteral("203.0.113.7"));
        confirm(pane);

        // Delete once the ban has been answered: the selection goes, the list follows at the next
        // poll.
        QTRY_COMPARE_WITH_TIMEOUT(answered("POST", base, "/ban"), 1, 5000);
        pane->onMenuChoice(ChatAction::Delete);
        confirm(pane);
        QTRY_VERIFY_WITH_TIMEOUT(!shell->selectedId(), 5000);
        QTRY_VERIFY(!pane);
        QVERIFY(shell->findChild<EmptyChat*>());
        QTRY_VERIFY_WITH_TIMEOUT(findConversation(shell->conversations(), id).isEmpty(), 5000);

        const QJsonArray log =
            await(Api::get(QStringLiteral("/dev/requests"))).value(QStringLiteral("requests")).toArray();
        QStringList actions;
        int reads = 0;
        int gets = 0;
        qint64 previousAnswered = -1;
        for (const QJsonValue value : log) {
            const QJsonObject entry = value.toObject();
            const QString method = entry.value("method").toString();
            const QString path = entry.value("path").toString();
            if (!path.startsWith(base))
                continue;
            if (method == QLatin1String("GET")) {
                ++gets;
                // The next messages request leaves only after the previous answer has arrived.
                const qint64 received = entry.value("received_ms").toInteger();
                QVERIFY2(received >= previousAnswered, qPrintable(QString::number(gets)));
                previousAnswered = entry.value("answered_ms").toInteger();
            } else if (path.endsWith(QLatin1String("/read"))) {
                ++reads;
                const QJsonObject body =
                    QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
                QVERIFY(body.value("last_message_id").toInteger() > 0);
            } else {
                actions << method + QLatin1Char(' ') + path.mid(base.size());
            }
        }
        QCOMPARE(actions, QStringList({"POST /join", "POST /close", "POST /reopen", "POST /ban", "DELETE "}));
        // About two loads a second for the seconds the pane was open, each followed by a marker.
        QVERIFY2(gets >= 8, qPrintable(QString::number(gets)));
        QVERIFY2(reads >= gets - 2, qPrintable(QStringLiteral("%1 reads, %2 loads").arg(reads).arg(gets)));
    }

    void narrowOpensTheConversationAsAFullPage() {
        QMainWindow window;
        HomeShell* shell = nullptr;
        QJsonObject chosen;
        openTakenConversation(window, shell, chosen);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!shell->findChild<ChatPane*>()->messages().isEmpty(), 10000);
        saveShot(window, QStringLiteral("chat-wide.png"), 600);

        window.setMinimumSize(0, 0);
        window.resize(420, 820);
        QTRY_VERIFY(!shell->isWide());
        QTRY_VERIFY(shell->findChild<InboxList*>());
        shell->findChild<InboxList*>()->currentCallbacks().onOpen(chosen);
        QTRY_VERIFY(shell->findChild<ChatPage*>());
        ChatPane* page = shell->findChild<ChatPage*>()->pane();
        QVERIFY(page->header()->backButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->messages().isEmpty(), 10000);
        saveShot(window, QStringLiteral("chat-narrow.png"), 600);
        page->header()->backButton()->click();
        QTRY_VERIFY(!shell->findChild<ChatPage*>());
    }

    // The screens that only show on the way, inside a conversation: the composer's "/" popup,
    // emoji panel and chip, the picture viewer opened by a click on the photo, a refused reply
    // that comes back into the field and one still on its way. Saved as screenshots when asked.
    void composerPopupsViewerAndRefusedReply() {
        QMainWindow window;
        HomeShell* shell = nullptr;
        QJsonObject chosen;
        openTakenConversation(window, shell, chosen);
        if (QTest::currentTestFailed())
            return;
        QPointer<ChatPane> pane = shell->findChild<ChatPane*>();
        QTRY_VERIFY_WITH_TIMEOUT(!pane->messages().isEmpty(), 10000);
        auto* composer = pane->findChild<ChatComposer*>();
        QTRY_VERIFY_WITH_TIMEOUT(composer = pane->findChild<ChatComposer*>(), 5000);

        // The composer's own pieces, in place.
        composer->row()->field()->clear();
        composer->row()->field()->setFocus();
        QTest::keyClicks(composer->row()->field(), QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(composer->isShortcutsOpen() && !composer->shortcutList().isEmpty(), 5000);
        saveShot(window, QStringLiteral("shortcut-popup.png"), 600);
        QTest::keyClick(composer->row()->field(), Qt::Key_Escape);
        composer->row()->field()->clear();

        composer->setEmojiOpen(true);
        QTRY_VERIFY(composer->emojiPanel()->isVisible());
        composer->emojiPanel()->selectCategory(1);
        saveShot(window, QStringLiteral("emoji-panel.png"), 600);
        composer->setEmojiOpen(false);

        composer->setAttachedFile(PickedFile{
            QStringLiteral("paste-image.png"), 0, pngBytes(QColor(0x22, 0x88, 0xEE), {120, 80}), {}});
        composer->row()->field()->setText(QStringLiteral("Here is the label to print"));
        saveShot(window, QStringLiteral("composer-chip.png"), 600);
        composer->setAttachedFile(std::nullopt);
        composer->row()->field()->clear();

        // An answer of three lines, typed as an agent would.
        composer->focusField();
        QTest::keyClicks(composer->row()->field(), QStringLiteral("Thanks for waiting, Marco."));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(composer->row()->field(),
                         QStringLiteral("Your parcel left our warehouse this morning."));
        QTest::keyClick(composer->row()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(composer->row()->field(), QStringLiteral("Anything else I can do for you?"));
        QCOMPARE(composer->row()->field()->shownLines(), 3);
        saveShot(window, QStringLiteral("composer-lines.png"), 600);
        composer->row()->field()->clear();

        // The viewer opens from a click on the photo, as an agent would.
        auto* list = pane->findChild<MessageList*>();
        QVERIFY(list);
        const auto photoOnScreen = [list]() -> std::optional<QPoint> {
            for (int row = 0; row < list->messageModel()->rowCount(); ++row) {
                const QModelIndex index = list->messageModel()->index(row);
                const QRect item = list->visualRect(index);
                const QRect area = MessageDelegate::rowArea(
                    row, QRect(0, item.top(), list->viewport()->width(), item.height()));
                const auto geometry = message_layout::geometryOf(list->messageModel()->row(row), area);
                if (!geometry.attachment.isEmpty() &&
                    list->viewport()->rect().contains(geometry.attachment.toRect()))
                    return geometry.attachment.center().toPoint();
            }
            return std::nullopt;
        };
        std::optional<QPoint> photo;
        QTRY_VERIFY_WITH_TIMEOUT((photo = photoOnScreen()).has_value(), 5000);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, *photo);
        QTRY_VERIFY(window.findChild<Lightbox*>());
        saveShot(window, QStringLiteral("chat-lightbox.png"), 600);
        QTest::keyClick(window.findChild<Lightbox*>(), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<Lightbox*>());

        // A reply the service refused comes back into the field; the next one is still uploading.
        const auto faults = [](const QJsonObject& body) {
            await(Api::post(QStringLiteral("/dev/faults"), body));
        };
        faults({{"error_percent", 100}});
        composer->row()->field()->setText(QStringLiteral("Your replacement ships today."));
        composer->row()->sendButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(composer->text(), QStringLiteral("Your replacement ships today."), 5000);
        faults({{"slow_percent", 100}, {"slow_ms", 4000}});
        QTRY_VERIFY_WITH_TIMEOUT(!composer->isSending(), 5000);
        composer->row()->field()->setText(QStringLiteral("I've also added a discount code to your account."));
        composer->row()->sendButton()->click();
        QTRY_VERIFY(composer->text().isEmpty());
        QVERIFY(composer->isSending());
        saveShot(window, QStringLiteral("chat-failed-pending.png"), 600);
        faults({});
        QTRY_VERIFY_WITH_TIMEOUT(!composer->isSending(), 10000);
    }
};

QTEST_MAIN(ChatEndToEndTest)
#include "chat_e2e_test.moc"
