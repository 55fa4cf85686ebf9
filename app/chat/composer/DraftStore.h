#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

namespace tamsorel {

// Unsent composer text, one file per conversation in the app's data folder, so that neither
// switching conversations nor quitting loses what the agent typed. Writes replace the file in
// one step: a crash mid-write leaves the previous draft, never half of one.
//
// Drafts are kept per agent: the next agent who signs in on the same computer sees none of the
// previous agent's text. A draft of a conversation that is gone from the service's list is
// dropped once nobody has written it for `kKeepGone`.
class DraftStore {
public:
    // The preference with the signed-in agent's user id, kept across starts so that a start
    // whose look-up of the agent fails still finds the agent's drafts.
    static constexpr auto kAgentKey = "drafts_agent";
    // How long a draft of a conversation missing from the service's full list is kept: long
    // enough for a list that briefly leaves it out, short enough not to pile up.
    static constexpr std::chrono::hours kKeepGone{24 * 7};

    // Drafts under `folder`; by default the signed-in agent's folder under "drafts" in the app's
    // data location.
    explicit DraftStore(QString folder = defaultFolder());

    QString load(qint64 conversationId) const;
    // Saves `text`; an empty text removes the draft.
    bool save(qint64 conversationId, const QString& text) const;
    void remove(qint64 conversationId) const;
    // Removes the drafts of conversations not in `existing` (every conversation the service
    // lists) that were last written more than `kKeepGone` before `now`. Reads the folder: run
    // it off the UI thread.
    void prune(const QSet<qint64>& existing, const QDateTime& now) const;

    // `prune` of the default folder off the UI thread with the ids of `conversations` (the
    // service's full list), at most once per `kPruneEvery`.
    static void pruneInBackground(const QJsonArray& conversations);
    static constexpr std::chrono::minutes kPruneEvery{60};

    // The agent whose drafts the default folder holds; none at sign-out.
    static void setAgent(std::optional<qint64> userId);
    static QString defaultFolder();

private:
    QString pathFor(qint64 conversationId) const;

    QString folder;
};

} // namespace tamsorel
