// Memory of the conversation view: the resident size after opening many long conversations one
// after the other, as an agent does through a day. The class-wide caches keep the last message
// list of every conversation opened, so the growth is what those lists cost. Then the peak while
// the agent sends a file of the largest size a reply carries: attached from disk, shown as a
// bubble, refused by the network and given back to the field.
#include "api/Api.h"
#include "chat/ChatPane.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/ComposerRow.h"
#include "platform/Async.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace tamsorel;

namespace {

constexpr int kConversations = 50;
constexpr int kMessages = 5000;

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? static_cast<double>(fields[1].toLongLong() * sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// A conversation's messages answer: texts of mixed length, one message in ten a picture, one in
// fifty a system note.
QByteArray messagesAnswer(int conversation) {
    static const QString words = QStringLiteral(
        "Thanks for waiting, I checked your order and the parcel left our warehouse this morning. "
        "The tracking link is in the confirmation e-mail; it usually updates by the evening. ");
    QJsonArray messages;
    for (int i = 0; i < kMessages; ++i) {
        const int id = conversation * kMessages + i + 1;
        QJsonObject message{{"id", id}, {"created_at", "2026-03-12T12:00:00.000Z"}};
        if (i % 50 == 49) {
            message.insert("sender_type", "system");
            message.insert("body", "Agent joined the chat");
        } else {
            message.insert("sender_type", i % 2 ? "agent" : "visitor");
            message.insert("body", words.left(12 + (qsizetype{i} * 37) % words.size()));
            if (i % 10 == 3)
                message.insert("attachment",
                               QJsonObject{{"kind", "image"},
                                           {"mime", "image/png"},
                                           {"name", QStringLiteral("photo-%1.png").arg(id)},
                                           {"url", QStringLiteral("/storage/uploads/%1.png").arg(id)}});
        }
        messages.append(message);
    }
    const QJsonObject conversationRecord{{"id", conversation}, {"status", "open"}, {"assigned_user_id", 7}};
    return QJsonDocument(QJsonObject{{"messages", messages}, {"conversation", conversationRecord}})
        .toJson(QJsonDocument::Compact);
}

// The resident size's peak over its size before, while a file of the largest size a reply
// carries is attached, sent and given back. The network refuses the upload at once, so what is
// measured is the program's own copies of the bytes, not a server's.
void bigFilePeak(QWidget& window) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray chunk(1 << 20, 'x');
        for (qint64 written = 0; written < Api::kMaxReplyFileBytes; written += chunk.size())
            file.write(chunk);
    }
    // A closed port: the upload fails at once and the file comes back into the field.
    {
        test::TestHttpServer gone;
        Api::setBaseUrl(gone.baseUrl());
    }
    ChatPane::memory().messages.insert(
        1, QJsonArray{QJsonObject{{"id", 1}, {"sender_type", "visitor"}, {"body", "Hi"}}});
    ChatPane::memory().conversations.insert(
        1, QJsonObject{{"id", 1}, {"status", "open"}, {"assigned_user_id", 7}});
    auto pane = std::make_unique<ChatPane>(ChatPaneInputs{.conversationId = 1}, &window);
    pane->resize(window.size());
    pane->show();
    auto* composer = pane->findChild<ChatComposer*>();
    QCoreApplication::processEvents();

    const double before = residentMb();
    double peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, residentMb()); });
    sampler.start(5);
    startDetached(composer->attachPath(path));
    while (!composer->attachedFile())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double attached = residentMb() - before;
    composer->row()->field()->setText(QStringLiteral("Here is the file"));
    startDetached(composer->send());
    // Sent, refused and back in the field.
    while (!composer->attachedFile() || composer->text().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    sampler.stop();
    std::printf("sending a %lld MB file: RSS +%.1f MB once attached, peak +%.1f MB until it is back in "
                "the field\n",
                Api::kMaxReplyFileBytes / (1024LL * 1024), attached, peak - before);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the composer's drafts stay out of the real folder
    auto server = test::startScriptedService(QStringLiteral("bench-token"));
    std::vector<QByteArray> answers;
    for (int conversation = 1; conversation <= kConversations; ++conversation)
        answers.push_back(messagesAnswer(conversation));
    server->setHandler([&answers](const test::TestHttpServer::Request& request) {
        const QList<QByteArray> parts = request.path.split('/');
        // /api/conversations/{id}/messages
        if (request.method == "GET" && parts.size() == 5)
            return test::TestHttpServer::Reply{.body = answers.at(parts[3].toInt() - 1)};
        return test::TestHttpServer::Reply{};
    });
    // No poll during the run: each pane loads once.
    test::ScaledTime slowPoll(1000);

    QWidget window;
    window.resize(1280, 820);
    window.show();
    // "--big-file" measures only the file's peak.
    if (app.arguments().contains(QStringLiteral("--big-file"))) {
        bigFilePeak(window);
        return 0;
    }
    const double before = residentMb();
    std::printf("answer of %d messages: %.1f MB\n", kMessages,
                static_cast<double>(answers.front().size()) / 1e6);
    QElapsedTimer clock;
    clock.start();
    for (int conversation = 1; conversation <= kConversations; ++conversation) {
        auto pane = std::make_unique<ChatPane>(
            ChatPaneInputs{.conversationId = conversation, .fallbackTitle = QStringLiteral("Visitor")},
            &window);
        pane->resize(window.size());
        pane->show();
        while (pane->messages().size() != kMessages)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        while (pane->isLoadInFlight())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        pane.reset();
        QCoreApplication::processEvents();
        if (conversation == 1 || conversation % 10 == 0)
            std::printf("after %2d conversations: RSS %7.1f MB (+%6.1f MB)\n", conversation, residentMb(),
                        residentMb() - before);
    }
    const double growth = residentMb() - before;
    std::printf(
        "RSS growth after opening %d conversations of %d messages: %.1f MB (%.2f MB per conversation), "
        "%.1f s\n",
        kConversations, kMessages, growth, growth / kConversations,
        static_cast<double>(clock.elapsed()) / 1000);
    bigFilePeak(window);
    return 0;
}
