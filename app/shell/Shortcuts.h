#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// The keyboard commands of the home shell, in one table: the shell binds its keys from it and
// the help overlay lists it, so that the two never disagree. Keys follow the platform: Ctrl
// here is Cmd on macOS, and a command with a standard key of the platform gets that key too.
namespace tamsorel::shortcuts {

enum class Command {
    NextConversation,
    PreviousConversation,
    FocusComposer,
    FilterOpen,
    FilterClosed,
    FilterAll,
    Search,
    Refresh,
    Join,
    VisitorDetails,
    CloseChat,
    Settings,
    Help,
};

struct Entry {
    Command command;
    // What the help overlay calls it.
    QString label;
    // The first is the one shown first; every one of them works.
    QList<QKeySequence> keys;
};

// Every command, in the order the help overlay lists them.
const QList<Entry>& table();
const Entry& entryOf(Command command);
// A key of the reply field. The field handles these itself, so they are listed, not bound.
struct FieldKey {
    QString label;
    // As the platform writes them.
    QString keys;
};

// The reply field's keys, in the order the help overlay lists them after the table.
const QList<FieldKey>& replyFieldKeys();

// The keys of an entry as the platform writes them ("Ctrl+R, F5"; "⌘R" on macOS).
QString keysText(const Entry& entry);

} // namespace tamsorel::shortcuts
