#include "alerts/BackgroundInbox.h"

#include "alerts/AppNotifications.h"
#include "alerts/NotificationService.h"
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Records.h"
#include "platform/Platform.h"
#include "platform/Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>

namespace tamsorel {
namespace {

// The poller's record of one conversation, in its stored member order.
QJsonObject memberOf(qint64 count, const QString& lastAt, qint64 watermark) {
    QJsonObject member;
    member.insert(QStringLiteral("count"), count);
    member.insert(QStringLiteral("lastAt"), lastAt);
    member.insert(QStringLiteral("lastVisitorMsgId"), watermark);
    member.insert(QStringLiteral("newPlayed"), true);
    return member;
}

QJsonObject storedMemory() {
    const std::optional<QString> text =
        Platform::preferences().text(AppNotifications::kKnownConversationsKey);
    if (!text || text->isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    return document.isObject() ? document.object() : QJsonObject{};
}

// The open conversations, or absent when the service cannot be asked or its answer is no use.
QCoro::Task<std::optional<QJsonArray>> openConversations(QString token) {
    QNetworkRequest request =
        Api::request(endpoints::conversations(QStringLiteral("open")),
                     {{"Accept", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}});
    // The token goes to the service's own address only, never on to where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(Timing::scaled(BackgroundInbox::kRequestLimit).count()));
    QNetworkReply* reply = Api::client().get(request);
    reply->setParent(nullptr);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > BackgroundInbox::kMaxAnswerBytes)
            reply->abort();
    });
    const HttpResponse answer = co_await Api::exchange(reply);
    if (answer.status > 399 || answer.body.size() > BackgroundInbox::kMaxAnswerBytes)
        co_return std::nullopt;
    const QJsonDocument document =
        QJsonDocument::fromJson(answer.body.trimmed().isEmpty() ? "{}" : answer.body);
    if (!document.isObject())
        co_return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("conversations"));
    if (!list.isArray())
        co_return std::nullopt;
    co_return list.toArray();
}

} // namespace

QCoro::Task<void> BackgroundInbox::pollAndNotify(bool notify) {
    try {
        const std::optional<QString> token = co_await Api::token();
        if (!token || token->isEmpty())
            co_return;
        Preferences& preferences = Platform::preferences();
        if (preferences.contains(SettingsStore::kPushKey) &&
            preferences.boolean(SettingsStore::kPushKey) != true)
            co_return;
        const bool sound = preferences.boolean(SettingsStore::kBeepKey).value_or(true);

        const std::optional<QJsonArray> conversations = co_await openConversations(*token);
        if (!conversations)
            co_return;

        const QJsonObject old = storedMemory();
        const bool hadKnown = !old.isEmpty();
        QJsonObject known;
        std::optional<QString> title;
        std::optional<QString> body;
        bool newChat = false;
        bool visitorText = false;
        for (const QJsonValue value : *conversations) {
            if (!value.isObject())
                continue;
            const QJsonObject item = value.toObject();
            const QJsonValue idValue = item.value(QStringLiteral("id"));
            if (!idValue.isDouble())
                continue;
            const QString key = records::textForm(idValue);
            const qint64 count = records::numberOf(item.value(QStringLiteral("message_count"))).value_or(0);
            const QString lastAt = records::textOf(item.value(QStringLiteral("last_message_at")));
            const QString name =
                records::textOf(item.value(QStringLiteral("visitor_name")), QStringLiteral("Visitor"));
            const bool lastFromVisitor =
                item.value(QStringLiteral("last_sender_type")) == QJsonValue(QStringLiteral("visitor"));
            const qint64 vid =
                records::integerOf(item.value(QStringLiteral("last_visitor_message_id"))).value_or(0);

            const QJsonValue previous = old.value(key);
            if (!hadKnown) {
                known.insert(key, memberOf(count, lastAt, vid));
                continue;
            }
            if (!previous.isObject()) {
                if (!body)
                    body = name + QStringLiteral(" started a conversation");
                visitorText = visitorText || (lastFromVisitor && (count > 0 || vid > 0));
                known.insert(key, memberOf(count, lastAt, vid >= 1 ? vid : count));
                if (!title)
                    title = QStringLiteral("New chat");
                newChat = true;
                continue;
            }
            const QJsonObject before = previous.toObject();
            const qint64 oldCount =
                records::clampedNumberOf(before.value(QStringLiteral("count"))).value_or(0);
            const qint64 oldVid =
                records::clampedNumberOf(before.value(QStringLiteral("lastVisitorMsgId"))).value_or(0);
            const bool newById = vid >= 1 && vid > oldVid;
            const bool newByCount = lastFromVisitor && count > oldCount && !newById;
            if (newById || newByCount) {
                if (!body)
                    body = QStringLiteral("New message from ") + name;
                visitorText = true;
                if (!title)
                    title = name;
            }
            known.insert(key, memberOf(count, lastAt, newById ? vid : newByCount ? count : oldVid));
        }
        preferences.setText(AppNotifications::kKnownConversationsKey,
                            QString::fromUtf8(QJsonDocument(known).toJson(QJsonDocument::Compact)));

        if (!hadKnown || !notify || !title || !body || !(newChat || visitorText))
            co_return;
        co_await showHeadsUp(*title, *body, sound);
    } catch (...) {
        // A poll that fails leaves the memory as it was; the next one tries again.
    }
}

QCoro::Task<void> BackgroundInbox::showHeadsUp(QString title, QString body, bool sound) {
    try {
        NotificationService& service = AppNotifications::service();
        if (!co_await service.initialise(true))
            co_return;
        Preferences& preferences = Platform::preferences();
        const int id =
            static_cast<int>(preferences.integer(kNotificationIdKey).value_or(kFirstNotificationIdBase) + 1);
        preferences.setInteger(kNotificationIdKey, id);
        co_await service.show(id, title, body, sound);
    } catch (...) {
    }
}

QCoro::Task<void> BackgroundInbox::clearKnown() {
    try {
        Platform::preferences().remove(AppNotifications::kKnownConversationsKey);
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> TamsorelTaskHandler::onStart() {
    co_await BackgroundInbox::pollAndNotify(false);
}

QCoro::Task<void> TamsorelTaskHandler::onRepeatEvent(QDateTime time) {
    if (busy)
        co_return;
    busy = true;
    struct ClearBusy {
        bool& flag;
        ~ClearBusy() { flag = false; }
    } clear{busy};
    co_await BackgroundInbox::pollAndNotify(true);
    if (sendToMain)
        sendToMain(QJsonObject{{QStringLiteral("tick"), time.toMSecsSinceEpoch()}});
}

std::function<QCoro::Task<bool>()> tamsorelBackgroundCallback() {
    return []() -> QCoro::Task<bool> {
        co_await BackgroundInbox::pollAndNotify(true);
        co_return true;
    };
}

std::unique_ptr<TamsorelTaskHandler> tamsorelForegroundCallback() {
    return std::make_unique<TamsorelTaskHandler>();
}

} // namespace tamsorel
