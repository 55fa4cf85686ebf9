#include "alerts/AlertEngine.h"

#include "api/Records.h"
#include "platform/Timing.h"

#include <algorithm>
#include <charconv>

namespace tamsorel {

std::optional<AlertEngine::Item> AlertEngine::readItem(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject record = value.toObject();
    const std::optional<qint64> id = records::idOf(record);
    if (!id)
        return std::nullopt;
    Item item;
    item.id = *id;
    // A count the service sends as a decimal text counts too; anything else as none, so that one
    // odd record neither stops the alerts of the others nor freezes the inbox.
    item.count = records::integerOf(records::firstOf(record, QStringLiteral("message_count"),
                                                     QStringLiteral("messages_count")))
                     .value_or(0);
    item.lastAt = records::textOf(record.value(QStringLiteral("last_message_at")));
    item.vid = records::integerOf(records::firstOf(record, QStringLiteral("last_visitor_message_id"),
                                                   QStringLiteral("lastVisitorMessageId")))
                   .value_or(0);
    item.name = records::textOf(record.value(QStringLiteral("visitor_name")), QStringLiteral("Visitor"));
    item.lastFromVisitor =
        record.value(QStringLiteral("last_sender_type")) == QJsonValue(QStringLiteral("visitor"));
    item.hasVisitorText = item.vid >= 1 || (item.count > 0 && item.lastFromVisitor);
    return item;
}

bool AlertEngine::claimVoice(QSet<qint64>& claimed, bool ConvTone::*played, qint64 id) {
    if (id <= 0)
        return false;
    const auto tone = known.constFind(id);
    const bool done = claimed.contains(id) || (tone != known.cend() && (*tone).*played);
    // Recorded whether it wins or not: a later caller finds it taken either way.
    claimed.insert(id);
    return !done;
}

bool AlertEngine::claimNewVisitorVoice(qint64 id) {
    return claimVoice(newVisitorClaimed, &ConvTone::newPlayed, id);
}

bool AlertEngine::claimIncomingVoice(qint64 id) {
    return claimVoice(incomingVoiceClaimed, &ConvTone::incomingPlayed, id);
}

bool AlertEngine::claimBeep(qint64 messageId) {
    if (messageId <= 0 || beepedMsgIds.contains(messageId))
        return false;
    beepedMsgIds.insert(messageId);
    beepedOrder.push_back(messageId);
    if (beepedOrder.size() > static_cast<size_t>(kBeepIdsMax)) {
        while (beepedOrder.size() > static_cast<size_t>(kBeepIdsKept)) {
            beepedMsgIds.remove(beepedOrder.front());
            beepedOrder.pop_front();
        }
    }
    return true;
}

bool AlertEngine::claimFallbackBeep(qint64 conversationId) {
    if (!clock.isValid())
        clock.start();
    // A monotonic clock: a change of the wall clock neither silences nor repeats a beep.
    const qint64 now = clock.elapsed();
    const auto last = fallbackBeepAtMs.constFind(conversationId);
    spacedOut = last != fallbackBeepAtMs.cend() && now - *last < Timing::scaled(kFallbackBeepGap).count();
    if (spacedOut)
        return false;
    fallbackBeepAtMs.insert(conversationId, now);
    return true;
}

void AlertEngine::markIncomingVoiceDone(qint64 id) {
    if (id > 0)
        incomingVoiceClaimed.insert(id);
}

void AlertEngine::markNewVisitorDone(qint64 id) {
    if (id > 0)
        newVisitorClaimed.insert(id);
}

bool AlertEngine::coverCount(qint64 conversationId, qint64 count) {
    if (count <= 0)
        return false;
    qint64& covered = countCovered[conversationId];
    const bool before = count <= covered;
    covered = std::max(covered, count);
    return before;
}

bool AlertEngine::claimCountBeep(qint64 conversationId, qint64 count) {
    spacedOut = false;
    if (coverCount(conversationId, count))
        return false;
    return claimFallbackBeep(conversationId);
}

void AlertEngine::byCount(const Item& item, qint64 countBefore, Decision& decision) {
    if (item.vid >= 1 || !item.hasVisitorText)
        return;
    countedConversations.insert(item.id);
    decision.countAfter = countBefore;
    decision.countUpTo = item.count;
}

bool AlertEngine::claimBeepOf(const Item& item) {
    return item.vid >= 1 ? claimBeep(item.vid) : claimCountBeep(item.id, item.count);
}

bool AlertEngine::claimBeepForMessage(qint64 conversationId, qint64 messageId) {
    return messageId < 1 ? claimFallbackBeep(conversationId) : claimBeep(messageId);
}

void AlertEngine::store(qint64 id, const ConvTone& tone) {
    const auto existing = known.find(id);
    if (existing == known.end()) {
        known.insert(id, tone);
        knownOrder.append(id);
    } else if (!(*existing == tone)) {
        *existing = tone;
    } else {
        return;
    }
    if (!changedIds.contains(id)) {
        changedIds.insert(id);
        changedOrder.append(id);
    }
}

std::optional<ConvTone> AlertEngine::record(qint64 id) const {
    const auto tone = known.constFind(id);
    if (tone == known.cend())
        return std::nullopt;
    return *tone;
}

AlertEngine::Pass AlertEngine::takeListPass(const QJsonArray& conversations, bool suppressed) {
    Pass pass;
    lastList = conversations;
    listSeen = true;
    if (!baseline) {
        // What is there at start-up was announced by an earlier run, or is too old to announce.
        lastPass.update(conversations, [this](const QJsonValue& value) {
            const std::optional<Item> item = readItem(value);
            if (!item)
                return true;
            const std::optional<ConvTone> tone = record(item->id);
            ConvTone next;
            next.count = std::max(item->count, tone ? tone->count : 0);
            next.lastAt = item->lastAt;
            next.lastVisitorMsgId = std::max(item->vid, tone ? tone->lastVisitorMsgId : 0);
            next.newPlayed = true;
            next.incomingPlayed = (tone && tone->incomingPlayed) || item->hasVisitorText;
            store(item->id, next);
            markNewVisitorDone(item->id);
            if (item->hasVisitorText)
                markIncomingVoiceDone(item->id);
            if (item->vid >= 1)
                claimBeep(item->vid);
            else if (item->hasVisitorText)
                coverCount(item->id, item->count);
            Decision decision{.conversationId = item->id,
                              .after = tone ? tone->lastVisitorMsgId : 0,
                              .upTo = item->vid,
                              .silent = true};
            byCount(*item, tone ? tone->count : 0, decision);
            report(decision);
            return true;
        });
        baseline = true;
        return pass;
    }
    pass.soundPass = !suppressed;
    // A record the last pass looked at, which the request layer hands out again with the key it
    // had, has nothing new to say: that pass took it in, and nothing since has lowered what the
    // engine remembers of it.
    lastPass.update(conversations, [&](const QJsonValue& value) {
        const std::optional<Item> item = readItem(value);
        if (!item)
            return true;
        const std::optional<ConvTone> tone = record(item->id);
        if (tone)
            takeKnown(*item, tone, pass.soundPass, pass);
        else
            takeUnknown(*item, pass.soundPass, pass);
        return true;
    });
    return pass;
}

void AlertEngine::takeKnown(const Item& item, const std::optional<ConvTone>& tone, bool soundPass,
                            Pass& pass) {
    const bool newById = item.vid >= 1 && item.vid > tone->lastVisitorMsgId;
    // A count that grew speaks for a new message only where the service sends no ids. With ids,
    // a visitor message at or below the watermark has had its alert: the conversation view saw
    // it (and a newer one) while this list was on its way.
    const bool newByCount = item.vid < 1 && item.lastFromVisitor && item.count > tone->count && !newById;
    // The watermark never goes down: where ids exist and the conversation view has raised it to
    // a message id, a message count read from the list must not take it back below that id.
    const qint64 watermark = item.vid > tone->lastVisitorMsgId ? item.vid
                             : newByCount                      ? std::max(item.count, tone->lastVisitorMsgId)
                                                               : tone->lastVisitorMsgId;
    if (!newById && !newByCount) {
        store(item.id, tone->copyWith(item.count, item.lastAt, std::nullopt,
                                      std::max(item.vid, tone->lastVisitorMsgId)));
        return;
    }
    Decision decision{
        .conversationId = item.id, .after = tone->lastVisitorMsgId, .upTo = item.vid, .silent = !soundPass};
    // The messages the view has already claimed are not this pass's: its span starts above them.
    byCount(item, std::max(tone->count, countCovered.value(item.id)), decision);
    if (soundPass) {
        takeBeep(item, decision, pass);
        takeIncomingVoice(item, decision, pass);
    } else if (item.vid >= 1) {
        claimBeep(item.vid);
    } else {
        coverCount(item.id, item.count);
    }
    store(item.id, tone->copyWith(item.count, item.lastAt, true, watermark));
    markIncomingVoiceDone(item.id);
    report(decision);
}

void AlertEngine::takeBeep(const Item& item, Decision& decision, Pass& pass) {
    decision.beep = claimBeepOf(item);
    decision.spaced = !decision.beep && item.vid < 1 && spacedOut;
    if (decision.beep)
        ++pass.beeps;
}

void AlertEngine::takeIncomingVoice(const Item& item, Decision& decision, Pass& pass) {
    decision.incomingChat = claimIncomingVoice(item.id);
    if (!decision.incomingChat)
        return;
    AlertOutcome& outcome = pass.outcome;
    if (!outcome.body)
        outcome.body = QStringLiteral("New message from ") + item.name;
    if (!outcome.title) {
        outcome.title = item.name;
        outcome.conversationId = item.id;
    }
    outcome.playIncoming = true;
}

void AlertEngine::takeUnknown(const Item& item, bool soundPass, Pass& pass) {
    // A conversation whose last message is that old is not new, whether its record was forgotten
    // or it was never seen.
    if (soundPass && !item.lastAt.isEmpty() &&
        isOlderThanForget(item.lastAt, QDateTime::currentDateTimeUtc()))
        soundPass = false;
    AlertOutcome& outcome = pass.outcome;
    Decision decision{.conversationId = item.id, .upTo = item.vid, .silent = !soundPass};
    byCount(item, 0, decision);
    if (soundPass) {
        decision.newVisitor = claimNewVisitorVoice(item.id);
        if (decision.newVisitor) {
            if (!outcome.body)
                outcome.body = item.name + QStringLiteral(" started a conversation");
            if (!outcome.title) {
                outcome.title = QStringLiteral("New chat");
                outcome.conversationId = item.id;
            }
            outcome.playNew = true;
        }
        if (item.hasVisitorText) {
            takeIncomingVoice(item, decision, pass);
            takeBeep(item, decision, pass);
            markIncomingVoiceDone(item.id);
        }
    } else {
        markNewVisitorDone(item.id);
        if (item.hasVisitorText)
            markIncomingVoiceDone(item.id);
        if (item.vid >= 1)
            claimBeep(item.vid);
        else if (item.hasVisitorText)
            coverCount(item.id, item.count);
    }
    ConvTone next;
    next.count = item.count;
    next.lastAt = item.lastAt;
    next.lastVisitorMsgId = !item.hasVisitorText ? 0 : item.vid >= 1 ? item.vid : item.count;
    next.newPlayed = true;
    next.incomingPlayed = item.hasVisitorText;
    store(item.id, next);
    report(decision);
}

AlertEngine::ViewAlert AlertEngine::takeViewMessages(qint64 conversationId,
                                                     const QList<qint64>& visitorMessageIds,
                                                     qint64 messageCount) {
    qint64 maxId = 0;
    for (const qint64 id : visitorMessageIds)
        maxId = std::max(maxId, id);
    const std::optional<ConvTone> tone = record(conversationId);
    const qint64 watermark = tone ? tone->lastVisitorMsgId : 0;
    // Like a list pass, the report covers everything between the old watermark and its newest id.
    Decision decision{.source = Decision::Source::View,
                      .conversationId = conversationId,
                      .after = watermark,
                      .upTo = maxId};
    // A list without ids that already counted these messages had their alert; from now on, a list
    // pass counting up to here finds them taken.
    const qint64 coveredBefore = countCovered.value(conversationId, 0);
    const bool counted = countedConversations.contains(conversationId);
    const bool countedByList = coverCount(conversationId, messageCount) && counted;
    if (counted && messageCount > 0) {
        // The list speaks in counts here, and so does the report.
        decision.after = decision.upTo = 0;
        decision.countAfter = coveredBefore;
        decision.countUpTo = messageCount;
    }
    const bool firstText = (!tone || !tone->incomingPlayed) && !incomingVoiceClaimed.contains(conversationId);
    if (firstText && claimIncomingVoice(conversationId)) {
        store(
            conversationId,
            tone.value_or(ConvTone{}).copyWith(std::nullopt, std::nullopt, true, std::max(watermark, maxId)));
        // The first text is announced by "incoming chat"; its beep is used up here, before the
        // sound plays, so that a list pass running meanwhile cannot take it.
        claimBeepForMessage(conversationId, maxId);
        decision.incomingChat = true;
        report(decision);
        return ViewAlert::IncomingChat;
    }
    markIncomingVoiceDone(conversationId);
    if ((maxId >= 1 && maxId <= watermark) || countedByList) {
        // A list pass got there first: its one sound covered every message up to its watermark
        // (or its count), this one included, even when it claimed only the newest.
        claimBeep(maxId);
        if (watermark < maxId)
            bumpVisitorWatermark(conversationId, maxId);
        report(decision);
        return ViewAlert::None;
    }
    if (watermark < maxId)
        bumpVisitorWatermark(conversationId, maxId);
    decision.beep = claimBeepForMessage(conversationId, maxId);
    report(decision);
    return decision.beep ? ViewAlert::Beep : ViewAlert::None;
}

void AlertEngine::bumpVisitorWatermark(qint64 conversationId, qint64 messageId) {
    if (conversationId <= 0)
        return;
    const std::optional<ConvTone> tone = record(conversationId);
    markIncomingVoiceDone(conversationId);
    markNewVisitorDone(conversationId);
    ConvTone next;
    next.count = tone ? tone->count : 0;
    next.lastAt = tone ? tone->lastAt : QString();
    next.lastVisitorMsgId = std::max(tone ? tone->lastVisitorMsgId : 0, messageId);
    next.newPlayed = true;
    next.incomingPlayed = true;
    store(conversationId, next);
}

void AlertEngine::loadRecords(const QList<std::pair<qint64, ConvTone>>& stored) {
    for (const auto& [id, tone] : stored) {
        if (!known.contains(id))
            knownOrder.append(id);
        known.insert(id, tone);
        if (tone.newPlayed)
            markNewVisitorDone(id);
        if (tone.incomingPlayed)
            markIncomingVoiceDone(id);
    }
}

QByteArray AlertEngine::recordsJson() const {
    return recordsJson(known, knownOrder);
}

QByteArray AlertEngine::recordsJson(const QHash<qint64, ConvTone>& known, const QList<qint64>& knownOrder) {
    QByteArray out;
    out.reserve(knownOrder.size() * 128 + 2);
    out += '{';
    for (const qint64 id : knownOrder) {
        char key[32];
        char* at = key;
        if (out.size() > 1)
            *at++ = ',';
        *at++ = '"';
        at = std::to_chars(at, at + 24, id).ptr;
        *at++ = '"';
        *at++ = ':';
        out.append(key, at - key);
        known.constFind(id)->appendJson(out);
    }
    out += '}';
    return out;
}

QList<std::pair<qint64, ConvTone>> AlertEngine::takeChanged() {
    QList<std::pair<qint64, ConvTone>> records;
    records.reserve(changedOrder.size());
    for (const qint64 id : std::as_const(changedOrder)) {
        const auto tone = known.constFind(id);
        if (tone != known.cend())
            records.append({id, *tone});
    }
    changedOrder.clear();
    changedIds.clear();
    return records;
}

bool AlertEngine::isOlderThanForget(const QString& lastAt, const QDateTime& now) {
    const QDateTime at = QDateTime::fromString(lastAt, Qt::ISODateWithMs);
    return at.isValid() &&
           at.secsTo(now) > std::chrono::duration_cast<std::chrono::seconds>(kForgetAfter).count();
}

QList<std::pair<qint64, ConvTone>> AlertEngine::forgettable(const Snapshot& snapshot, const QDateTime& now) {
    QList<std::pair<qint64, ConvTone>> records;
    // Before any list there is nothing to tell what the service no longer lists.
    if (!snapshot.listSeen)
        return records;
    QSet<qint64> listed;
    listed.reserve(snapshot.lastList.size());
    for (const QJsonValue value : snapshot.lastList) {
        if (const std::optional<qint64> id = value.isObject() ? records::idOf(value) : std::nullopt)
            listed.insert(*id);
    }
    for (auto it = snapshot.known.cbegin(); it != snapshot.known.cend(); ++it) {
        if (!listed.contains(it.key()) && !it->lastAt.isEmpty() && isOlderThanForget(it->lastAt, now))
            records.append({it.key(), *it});
    }
    return records;
}

void AlertEngine::forget(const QList<std::pair<qint64, ConvTone>>& records) {
    QSet<qint64> gone;
    for (const auto& [id, tone] : records) {
        const auto current = known.constFind(id);
        if (current != known.cend() && *current == tone && !changedIds.contains(id)) {
            known.remove(id);
            gone.insert(id);
        }
    }
    if (!gone.isEmpty())
        knownOrder.removeIf([&gone](qint64 id) { return gone.contains(id); });
}

} // namespace tamsorel
