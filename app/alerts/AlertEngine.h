#pragma once

#include "alerts/AlertOutcome.h"
#include "alerts/ConvTone.h"
#include "api/SameRecords.h"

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

    // What the open conversation's new visitor messages call for.
    enum class ViewAlert { None, IncomingChat, Beep };
    ViewAlert takeViewMessages(qint64 conversationId, const QList<qint64>& visitorMessageIds);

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
    // True when a record changed since the last call; clears the mark.
    bool takeChanged();
    // Puts the mark back after a write that failed, so the next chance writes again.
    void markChanged() { changed = true; }
    bool hasChanges() const { return changed; }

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
    bool claimVoice(QSet<qint64>& claimed, bool ConvTone::*played, qint64 id);
    void takeKnown(const Item& item, const std::optional<ConvTone>& tone, bool soundPass, Pass& pass);
    void takeUnknown(const Item& item, bool soundPass, Pass& pass);

    QHash<qint64, ConvTone> known;
    QList<qint64> knownOrder;
    QSet<qint64> newVisitorClaimed;
    QSet<qint64> incomingVoiceClaimed;
    QSet<qint64> beepedMsgIds;
    std::deque<qint64> beepedOrder;
    QHash<qint64, qint64> fallbackBeepAtMs;
    QElapsedTimer clock;
    // The records of the last list pass, as objects.
    records::PerRecord<bool> lastPass;
    bool baseline = false;
    bool changed = false;
};

} // namespace tamsorel
