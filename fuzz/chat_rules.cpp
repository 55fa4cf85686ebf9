// The conversation view's rules on arbitrary message lists, checked against what the list was
// made from: the merge with the messages still on their way, whether the list grew, the new
// visitor message ids and the read marker, ids read to the last digit.
#include "FuzzInput.h"
#include "api/Records.h"
#include "chat/ChatRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

using namespace tamsorel;

namespace {

// How a generated message carries its id.
enum class IdForm { Number, Text, Fraction, Huge, Missing, Odd };

struct Message {
    qint64 id = 0;
    IdForm form = IdForm::Number;
    bool visitor = false;
    bool local = false;
    bool pending = false;
};

QByteArray textOf(const Message& message) {
    QByteArray text = "{";
    switch (message.form) {
    case IdForm::Number:
        text += "\"id\":" + QByteArray::number(message.id) + ",";
        break;
    case IdForm::Text:
        text += "\"id\":\"" + QByteArray::number(message.id) + "\",";
        break;
    case IdForm::Fraction:
        text += "\"id\":" + QByteArray::number(message.id) + ".75,";
        break;
    case IdForm::Huge:
        text += "\"id\":1" + QByteArray::number(std::numeric_limits<qint64>::max()) + ",";
        break;
    case IdForm::Odd:
        text += "\"id\":[1],";
        break;
    case IdForm::Missing:
        break;
    }
    text += message.visitor ? "\"sender_type\":\"visitor\"" : "\"sender_type\":\"agent\"";
    if (message.local)
        text += ",\"_local\":true";
    if (message.pending)
        text += ",\"_pending\":true";
    return text + ",\"body\":\"x\"}";
}

Message messageOf(fuzz::Input& in) {
    Message message;
    message.id = in.integer();
    const std::uint8_t shape = in.byte();
    message.form = static_cast<IdForm>(shape % 6);
    message.visitor = shape & 0x08;
    message.local = (shape & 0x30) == 0x30;
    message.pending = message.local && (shape & 0x40);
    // Written as "<id>.75": exact as a double, so that it truncates back to the id.
    if (message.form == IdForm::Fraction)
        message.id %= qint64(1) << 40;
    return message;
}

// The id as the rules read it: a JSON number, exact, a fraction truncated; a decimal text too
// where `textCounts`; anything else none.
std::optional<qint64> idOf(const Message& message, bool textCounts) {
    switch (message.form) {
    case IdForm::Number:
    case IdForm::Fraction:
        return message.id;
    case IdForm::Text:
        return textCounts ? std::optional<qint64>(message.id) : std::nullopt;
    default:
        return std::nullopt;
    }
}

QJsonArray listOf(const QList<Message>& messages) {
    QByteArray text = "{\"messages\":[";
    for (qsizetype i = 0; i < messages.size(); ++i)
        text += (i > 0 ? "," : "") + textOf(messages.at(i));
    text += "]}";
    return chat::serverMessagesOf(QJsonDocument::fromJson(text).object());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    QList<Message> before;
    QList<Message> after;
    const int beforeCount = in.below(10);
    for (int i = 0; i < beforeCount; ++i)
        before.append(messageOf(in));
    for (Message& message : before)
        message.local = message.pending = false;
    // The next load: the same messages, perhaps some more.
    after = before;
    const int more = in.below(6);
    for (int i = 0; i < more; ++i) {
        Message message = messageOf(in);
        message.local = message.pending = false;
        after.append(message);
    }
    QList<Message> locals;
    const int localCount = in.below(4);
    for (int i = 0; i < localCount; ++i) {
        Message message = messageOf(in);
        message.local = true;
        message.pending = in.flag();
        locals.append(message);
    }

    const QJsonArray shownServer = listOf(before);
    const QJsonArray localList = listOf(locals);
    const QJsonArray shown = chat::merged(shownServer, chat::pendingLocals(localList));
    qsizetype pendingCount = 0;
    for (const Message& message : locals)
        pendingCount += message.pending ? 1 : 0;
    FUZZ_CHECK(shown.size() == shownServer.size() + pendingCount);
    for (qsizetype i = 0; i < shownServer.size(); ++i)
        FUZZ_CHECK(shown.at(i) == shownServer.at(i));
    FUZZ_CHECK(chat::shownServiceCount(shown) == before.size());

    // The reload: the service's list merged with what is still on its way.
    const QJsonArray server = listOf(after);
    const QJsonArray reloaded = chat::merged(server, chat::pendingLocals(shown));
    FUZZ_CHECK(chat::pendingLocals(reloaded) == chat::pendingLocals(shown));
    FUZZ_CHECK(chat::shownServiceCount(reloaded) == after.size());
    const qsizetype shownCount = chat::shownServiceCount(shown);
    const bool grew = server.size() > shownCount;
    FUZZ_CHECK(grew == (more > 0));

    QList<qint64> expectedIds;
    for (qsizetype i = shownCount; i < after.size(); ++i) {
        const Message& message = after.at(i);
        const std::optional<qint64> id = idOf(message, true);
        if (message.visitor && id && *id > 0)
            expectedIds.append(*id);
    }
    FUZZ_CHECK(chat::newVisitorMessageIds(server, shownCount) == expectedIds);

    // The read marker: the highest number id of the whole list, truncated; ids as text do not
    // count.
    qint64 marker = 0;
    QList<Message> all = after;
    for (const Message& message : locals) {
        if (message.pending)
            all.append(message);
    }
    for (const Message& message : all) {
        if (const std::optional<qint64> id = idOf(message, false))
            marker = std::max(marker, *id);
    }
    FUZZ_CHECK(chat::readMarkerOf(reloaded) == marker);
    return 0;
}
