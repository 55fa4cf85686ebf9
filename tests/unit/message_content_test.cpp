// What a message shows: text, picture, file line and state, decided from its record.
#include "api/Api.h"
#include "chat/ChatImages.h"
#include "chat/messages/MessageContent.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;

namespace {

QJsonObject recordOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

Q_DECLARE_METATYPE(AttachmentContent::Kind)
Q_DECLARE_METATYPE(MessageContent::Sender)

class MessageContentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Api::setBaseUrl(QStringLiteral("https://chat.example.com")); }

    void bubbleContent_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<MessageContent::Sender>("sender");
        QTest::addColumn<QString>("text");
        // "-" for no attachment, else the kind and the address shown.
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("pending");
        using S = MessageContent::Sender;
        QTest::newRow("plain visitor text")
            << R"({"sender_type":"visitor","body":"Order 4411?"})" << S::Visitor << "Order 4411?"
            << "-" << false << false;
        QTest::newRow("unknown sender is a visitor")
            << R"({"sender_type":"bot","body":"hi"})" << S::Visitor << "hi"
            << "-" << false << false;
        QTest::newRow("system") << R"({"sender_type":"system","body":"Agent joined","_failed":true})"
                                << S::System << "Agent joined"
                                << "-" << false << false;
        QTest::newRow("image link alone is the picture")
            << R"({"sender_type":"visitor","body":" https://cdn.test/a.PNG?x=1 "})" << S::Visitor << ""
            << "url https://cdn.test/a.PNG?x=1" << false << false;
        QTest::newRow("image link with an attachment stays text")
            << R"({"sender_type":"visitor","body":"https://cdn.test/a.PNG?x=1",)"
               R"("attachment":{"kind":"file","name":"a.pdf","url":"/storage/a.pdf"}})"
            << S::Visitor << "https://cdn.test/a.PNG?x=1"
            << "file https://chat.example.com/storage/a.pdf" << false << false;
        QTest::newRow("heic link is text") << R"({"sender_type":"visitor","body":"https://cdn.test/p.heic"})"
                                           << S::Visitor << "https://cdn.test/p.heic"
                                           << "-" << false << false;
        QTest::newRow("heic attachment is a picture")
            << R"({"sender_type":"visitor","body":"","attachment":{"name":"IMG.heic","url":"uploads/IMG.heic"}})"
            << S::Visitor << ""
            << "url https://chat.example.com/storage/uploads/IMG.heic" << false << false;
        QTest::newRow("pdf without address is plain")
            << R"({"sender_type":"agent","body":"here","attachment":{"kind":"file","name":"terms.pdf","url":""}})"
            << S::Agent << "here"
            << "plain " << false << false;
        QTest::newRow("picture without bytes or address is a file line")
            << R"({"sender_type":"agent","attachment":{"kind":"image","name":null}})" << S::Agent << ""
            << "plain " << false << false;
        QTest::newRow("attachment that is not a record is ignored")
            << R"({"sender_type":"agent","body":"x","attachment":"a.png"})" << S::Agent << "x"
            << "-" << false << false;
        QTest::newRow("failed") << R"({"sender_type":"agent","body":"x","_pending":false,"_failed":true})"
                                << S::Agent << "x"
                                << "-" << true << false;
        QTest::newRow("pending") << R"({"sender_type":"agent","body":"x","_pending":true})" << S::Agent << "x"
                                 << "-" << false << true;
        QTest::newRow("flags only when exactly true")
            << R"({"sender_type":"agent","body":"x","_pending":"true","_failed":1})" << S::Agent << "x"
            << "-" << false << false;
        QTest::newRow("body that is not text")
            << R"({"sender_type":"visitor","body":17})" << S::Visitor << "17"
            << "-" << false << false;
        QTest::newRow("no body") << R"({"sender_type":"visitor","body":null})" << S::Visitor << ""
                                 << "-" << false << false;
    }
    void bubbleContent() {
        QFETCH(QString, message);
        const MessageContent content = MessageContent::of(recordOf(message));
        QTEST(content.sender, "sender");
        QTEST(content.text, "text");
        QString attachment = QStringLiteral("-");
        if (content.attachment) {
            switch (content.attachment->kind) {
            case AttachmentContent::Kind::UrlPicture:
                attachment = QStringLiteral("url ") + content.attachment->url;
                break;
            case AttachmentContent::Kind::LocalPicture:
                attachment = QStringLiteral("local");
                break;
            case AttachmentContent::Kind::File:
                attachment =
                    (content.attachment->fileIsLink() ? QStringLiteral("file ") : QStringLiteral("plain ")) +
                    content.attachment->url;
                break;
            }
        }
        QTEST(attachment, "attachment");
        QTEST(content.failed, "failed");
        QTEST(content.pending, "pending");
    }

    // A picture being sent shows from its bytes before the service has an address for it; a
    // file being sent is a plain line.
    void localAttachment() {
        QJsonObject attachment{{"kind", "image"},
                               {"name", "shot.png"},
                               {"url", ""},
                               {"mime", "image/png"},
                               {"_local_bytes", chat_images::localBytesValue(QByteArray("\x89PNG", 4))}};
        const AttachmentContent picture = AttachmentContent::of(attachment);
        QCOMPARE(picture.kind, AttachmentContent::Kind::LocalPicture);
        QCOMPARE(picture.localBytes, QByteArray("\x89PNG", 4));
        attachment["kind"] = "file";
        attachment["name"] = "terms.pdf";
        attachment["mime"] = QJsonValue::Null;
        const AttachmentContent file = AttachmentContent::of(attachment);
        QCOMPARE(file.kind, AttachmentContent::Kind::File);
        QVERIFY(!file.fileIsLink());
        QCOMPARE(file.name, QStringLiteral("terms.pdf"));
    }

    void avatarOfAgentMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("avatar");
        QTest::newRow("own picture") << R"({"sender_type":"agent","user_avatar":"https://a.test/me.png"})"
                                     << "https://a.test/me.png";
        QTest::newRow("absent: the signed-in agent's") << R"({"sender_type":"agent"})"
                                                       << "https://a.test/agent.png";
        QTest::newRow("null: the signed-in agent's") << R"({"sender_type":"agent","user_avatar":null})"
                                                     << "https://a.test/agent.png";
        QTest::newRow("empty stays empty") << R"({"sender_type":"agent","user_avatar":""})"
                                           << "";
    }
    void avatarOfAgentMessage() {
        QFETCH(QString, message);
        QTEST(
            MessageContent::of(recordOf(message)).agentAvatarUrl(QStringLiteral("https://a.test/agent.png")),
            "avatar");
    }
};

QTEST_MAIN(MessageContentTest)
#include "message_content_test.moc"
