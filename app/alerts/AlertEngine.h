#pragma once

#include "alerts/AlertOutcome.h"
#include "alerts/ConvTone.h"
#include "api/SameRecords.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace tamsorel {

// The alert engine's memory and decisions, without sounds, storage or waits. Every operation
// here runs to its end in one step on the UI loop; that is what makes each claim atomic: the
// inbox poll and the open conversation interleave only at their waits, never inside a claim
// or between a claim and the record update that follows it.
class AlertEngine {
public:
    // Beeps of one conversation whose messages carry no ids are at least this far apart.
    static constexpr std::chrono::milliseconds kFallbackBeepGap{1200};
    // The beep claims kept: trimmed back to the newest `kBeepIdsKept` once above `kBeepIdsMax`.
    static constexpr int kBeepIdsMax = 400;
    static constexpr int kBeepIdsKept = 200;
    // A conversation whose last message is older than this is no news when it first shows (or
    // shows again), and its record may go once the list no longer carries it: by then it can no
    // longer be announced as new, so forgetting it cannot make it announced twice.
    static constexpr std::chrono::hours kForgetAfter{24 * 30};

    // One conversation of the inbox list, read leniently.
    struct Item {
        qint64 id = 0;
        qint64 count = 0;
        QString lastAt;
        // The last visitor message id; below 1 when the service sent none.
        qint64 vid = 0;
        QString name;
        bool lastFromVisitor = false;
        bool hasVisitorText = false;
    };
    // Absent for a value that is not an object or has no usable id.
    static std::optional<Item> readItem(const QJsonValue& value);

    // What one look at one conversation decided, for whoever checks the engine from outside
    // (the exactly-once soak): the visitor messages it covered and the claims it won.
    struct Decision {
        enum class Source { List, View };
        Source source = Source::List;
        qint64 conversationId = 0;
        // Visitor message ids above `after` up to `upTo`; none when `upTo` is not above `after`.
        qint64 after = 0;
        qint64 upTo = 0;
        // Recorded without sound: the first pass after start, or a pass after a filter change.
        bool silent = false;
        bool newVisitor = false;
        bool incomingChat = false;
        bool beep = false;
        // Where the list carries no visitor message ids: the visitor messages at positions above
        // `countAfter` up to `countUpTo` in the conversation (by message count) instead.
        qint64 countAfter = 0;
        qint64 countUpTo = 0;
        // No beep only because the conversation beeped less than `kFallbackBeepGap` ago.
        bool spaced = false;
    };
    std::function<void(const Decision&)> observer;

    // What a list pass decided; the caller plays the sounds.
    struct Pass {
        AlertOutcome outcome;
        int beeps = 0;
        bool soundPass = false;
    };
    // The next list pass: the first pass of the process records silently (the baseline), and
    // so does a pass with `suppressed`.
    Pass takeListPass(const QJsonArray& conversations, bool suppressed);

    // What the open conversation's new visitor messages call for. `messageCount` is the
    // conversation's message count as the view's answer gave it (0 when unknown): it ties the
    // view's claims by message id to the list's claims by count where the list carries no ids.
    enum class ViewAlert { None, IncomingChat, Beep };
    ViewAlert takeViewMessages(qint64 conversationId, const QList<qint64>& visitorMessageIds,
                               qint64 messageCount = 0);

    // Raises the conversation's watermark so that the next list pass does not treat the message
    // as new; the conversation counts as announced.
    void bumpVisitorWatermark(qint64 conversationId, qint64 messageId);
    // The beep claim of one message: by id, or by the conversation's time window without one.
    bool claimBeepForMessage(qint64 conversationId, qint64 messageId);

    bool claimNewVisitorVoice(qint64 id);
    bool claimIncomingVoice(qint64 id);
    bool claimBeep(qint64 messageId);
    bool claimFallbackBeep(qint64 conversationId);
    void markIncomingVoiceDone(qint64 id);
    void markNewVisitorDone(qint64 id);

    // Takes stored records (in their stored order) as the memory of earlier runs.
    void loadRecords(const QList<std::pair<qint64, ConvTone>>& stored);
    std::optional<ConvTone> record(qint64 id) const;
    // All records in the stored form: one object, members in first-seen order.
    QByteArray recordsJson() const;

    // The records as they are now, for a writer on another thread: copies that share their data
    // until the engine changes, so taking one costs nothing and the writer never sees a change.
    struct Snapshot {
        QHash<qint64, ConvTone> known;
        QList<qint64> order;
        // The last list a pass looked at, to tell the conversations the service still lists.
        QJsonArray lastList;
        bool listSeen = false;
    };
    Snapshot snapshot() const { return {known, knownOrder, lastList, listSeen}; }
    static QByteArray recordsJson(const QHash<qint64, ConvTone>& known, const QList<qint64>& order);
    // The records of `snapshot` that may go: their conversation is not in its last list, and their
    // last message is older than `kForgetAfter` at `now`.
    static QList<std::pair<qint64, ConvTone>> forgettable(const Snapshot& snapshot, const QDateTime& now);
    // Forgets the given records, each unless it changed since.
    void forget(const QList<std::pair<qint64, ConvTone>>& records);
    static bool isOlderThanForget(const QString& lastAt, const QDateTime& now);

    // The records that changed since the last call, each once, in the order of their first change.
    QList<std::pair<qint64, ConvTone>> takeChanged();
    bool hasChanges() const { return !changedIds.isEmpty(); }

    bool baselineDone() const { return baseline; }
    // The next list pass is a baseline again, as after start-up: a new session (a sign-in) sees
    // conversations that arrived while nobody was signed in, and they are not news.
    void startSession() {
        baseline = false;
        lastPass.clear();
    }

private:
    void store(qint64 id, const ConvTone& tone);
    void report(const Decision& decision) const {
        if (observer)
            observer(decision);
    }
    bool claimBeepOf(const Item& item);
    // Gives a decision on an item without a visitor message id the range of counts it covered.
    void byCount(const Item& item, qint64 countBefore, Decision& decision);
    // The beep of a list item without ids, by its count: lost when the conversation view (or an
    // earlier pass) already covered the messages up to that count.
    bool claimCountBeep(qint64 conversationId, qint64 count);
    // Returns whether the messages up to `count` were covered before, and covers them.
    bool coverCount(qint64 conversationId, qint64 count);
    bool claimVoice(QSet<qint64>& claimed, bool ConvTone::*played, qint64 id);
    void takeKnown(const Item& item, const std::optional<ConvTone>& tone, bool soundPass, Pass& pass);
    void takeUnknown(const Item& item, bool soundPass, Pass& pass);
    // In a pass that sounds: the beep of an item's visitor message, and the voice and
    // notification of a message in a conversation the agent knows.
    void takeBeep(const Item& item, Decision& decision, Pass& pass);
    void takeIncomingVoice(const Item& item, Decision& decision, Pass& pass);

    QHash<qint64, ConvTone> known;
    QList<qint64> knownOrder;
    QSet<qint64> newVisitorClaimed;
    QSet<qint64> incomingVoiceClaimed;
    QSet<qint64> beepedMsgIds;
    std::deque<qint64> beepedOrder;
    QHash<qint64, qint64> fallbackBeepAtMs;
    // The last claim by time window lost to the gap.
    bool spacedOut = false;
    // Per conversation, the message count up to which visitor messages have had their beep (or
    // were recorded silently), by a list pass claiming by count or by the conversation view
    // claiming by id: where the list carries no visitor message ids, this is what the two kinds
    // of claim have in common, so that one message never gets one beep of each kind.
    QHash<qint64, qint64> countCovered;
    // Conversations whose list items carry visitor text but no visitor message id.
    QSet<qint64> countedConversations;
    QElapsedTimer clock;
    // The records of the last list pass, as objects.
    records::PerRecord<bool> lastPass;
    QJsonArray lastList;
    bool listSeen = false;
    bool baseline = false;
    QList<qint64> changedOrder;
    QSet<qint64> changedIds;
};

} // namespace tamsorel
