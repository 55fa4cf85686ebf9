#pragma once

#include <QString>

namespace tamsorel {

// Unsent composer text, one file per conversation in the app's data folder, so that neither
// switching conversations nor quitting loses what the agent typed. Writes replace the file in
// one step: a crash mid-write leaves the previous draft, never half of one.
class DraftStore {
public:
    // Drafts under `folder`; by default the "drafts" folder of the app's data location.
    explicit DraftStore(QString folder = defaultFolder());

    QString load(qint64 conversationId) const;
    // Saves `text`; an empty text removes the draft.
    bool save(qint64 conversationId, const QString& text) const;
    void remove(qint64 conversationId) const;

    static QString defaultFolder();

private:
    QString pathFor(qint64 conversationId) const;

    QString folder;
};

} // namespace tamsorel
