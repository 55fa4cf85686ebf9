// Text from the service with markup in it (a visitor called "<s>Bob</s> <b>(Admin)</b>", an
// address with a link, an error message with a picture tag) shows as it was written, on every
// screen that shows it, and the snack message's text is what a screen reader reads.
#include "api/Api.h"
#include "chat/ChatHeader.h"
#include "chat/ChatPane.h"
#include "chat/VisitorDetailsSheet.h"
#include "settings/MorePage.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"
#include "ui/ConfirmDialog.h"
#include "ui/Snack.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocumentFragment>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

namespace {

const QString kName = QStringLiteral("<s>Bob</s> <b>(Admin)</b>");
const QString kPage = QStringLiteral("<a href=\"https://evil.example\">/pricing</a>");
const QString kIp = QStringLiteral("<img src=\"https://evil.example/x.png\">");
const QString kError = QStringLiteral("<i>Not</i> allowed <img src=x>");

// What a reader sees of a text that Qt may take for markup.
QString seen(const QString& text, Qt::TextFormat format) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// How many labels under `root` hold `literal`, or -1 when one of them shows it as markup.
int labelsShowingLiterally(QWidget* root, const QString& literal) {
    int found = 0;
    const auto labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!label->text().contains(literal))
            continue;
        if (seen(label->text(), label->textFormat()) != label->text()) {
            qWarning() << "shown as markup:" << label->objectName() << label->text();
            return -1;
        }
        ++found;
    }
    return found;
}

} // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void visitorTextShowsAsWrittenInTheConversation() {
        ScaledTime timing(200);
        TestHttpServer server;
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        Api::setBaseUrl(server.baseUrl());
        const QJsonObject visitor{
            {"visitor_name", kName}, {"current_page", kPage}, {"ip_address", kIp}, {"email", kName}};
        const QJsonObject conversation{
            {"id", 7}, {"status", "open"}, {"assigned_user_id", 1}, {"visitor", visitor}};
        Reply messages{
            .body = QJsonDocument(QJsonObject{{"messages", QJsonArray{}}, {"conversation", conversation}})
                        .toJson(QJsonDocument::Compact)};
        Reply refused{.status = 403, .body = QJsonDocument(QJsonObject{{"message", kError}}).toJson()};
        server.setHandler([&](const TestHttpServer::Request& request) {
            return request.method == "GET" ? messages : refused;
        });
        QWidget window;
        window.resize(800, 600);
        auto* pane = new ChatPane(
            ChatPaneInputs{.conversationId = 7, .fallbackTitle = kName, .initialConversation = visitor},
            &window);
        pane->resize(800, 600);
        window.show();
        QTRY_VERIFY(!pane->isLoadInFlight() && pane->conversation());

        // The header.
        QCOMPARE(pane->header()->nameText(), kName);
        QVERIFY(pane->header()->infoText().contains(kPage));
        const auto headerParts = pane->header()->findChildren<QWidget*>();
        int tips = 0;
        for (const QWidget* part : headerParts) {
            if (part->toolTip().contains(kName.toHtmlEscaped()) || part->toolTip().contains(kName)) {
                QCOMPARE(seen(part->toolTip(), Qt::AutoText), kName);
                ++tips;
            }
        }
        QVERIFY(tips > 0);

        // The details sheet: the name (twice), the page and the address.
        pane->showVisitorDetails(visitor);
        QVERIFY(VisitorDetailsSheet::current(pane));
        QVERIFY(labelsShowingLiterally(&window, kName) >= 2);
        QVERIFY(labelsShowingLiterally(&window, kPage) >= 1);
        QVERIFY(labelsShowingLiterally(&window, kIp) >= 1);
        VisitorDetailsSheet::current(pane)->dismiss();
        QTRY_VERIFY(!VisitorDetailsSheet::current(pane));

        // The ban question quotes the address; the refusal quotes the service.
        pane->onMenuChoice(ChatAction::Ban);
        QTRY_VERIFY(window.findChild<ConfirmDialog*>());
        auto* dialog = window.findChild<ConfirmDialog*>();
        QCOMPARE(labelsShowingLiterally(dialog, kIp), 1);
        dialog->confirmButton()->click();
        QTRY_VERIFY(Snack::currentText(pane).contains(kError));
        QCOMPARE(labelsShowingLiterally(&window, kError), 1);
        ChatPane::memory().messages.clear();
        ChatPane::memory().conversations.clear();
    }

    void theAgentsNameShowsAsWrittenInTheSettings() {
        ScaledTime timing(50);
        TestHttpServer server;
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        Api::setBaseUrl(server.baseUrl());
        server.setHandler([](const TestHttpServer::Request&) {
            return Reply{.body = R"({"user":{"sounds_enabled":true}})"};
        });
        MorePage page(MorePageInputs{.user = QJsonObject{{"name", kName}, {"email", kError}}});
        page.show();
        QTRY_VERIFY(page.isLoaded());
        QCOMPARE(labelsShowingLiterally(&page, kName), 1);
        QCOMPARE(labelsShowingLiterally(&page, kError), 1);
    }

    // The message itself is what a screen reader announces, not a fixed "Message".
    void theSnackTextIsItsAccessibleName() {
        QWidget window;
        window.resize(600, 400);
        window.show();
        Snack::show(&window, QStringLiteral("Reply store down"));
        auto* text = window.findChild<QLabel*>(QStringLiteral("SnackText"));
        QVERIFY(text);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(text);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Reply store down"));
        Snack::show(&window, QStringLiteral("Chat closed"));
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Chat closed"));
    }
};

QTEST_MAIN(PlainTextTest)
#include "plain_text_test.moc"
