#include "shell/Shortcuts.h"

#include <algorithm>
#include <optional>

namespace tamsorel::shortcuts {
namespace {

// The program's own keys followed by the platform's standard ones for the same command, each
// once.
QList<QKeySequence> keys(std::initializer_list<QKeySequence> own,
                         std::optional<QKeySequence::StandardKey> standard = std::nullopt) {
    QList<QKeySequence> result(own);
    if (standard) {
        for (const QKeySequence& key : QKeySequence::keyBindings(*standard)) {
            if (!key.isEmpty() && !result.contains(key))
                result.append(key);
        }
    }
    return result;
}

QList<Entry> build() {
    using Key = QKeySequence;
    return {
        {Command::NextConversation, QStringLiteral("Next conversation"), keys({Key(Qt::ALT | Qt::Key_Down)})},
        {Command::PreviousConversation, QStringLiteral("Previous conversation"),
         keys({Key(Qt::ALT | Qt::Key_Up)})},
        {Command::FocusComposer, QStringLiteral("Write a reply (or just type in the list)"),
         keys({Key(Qt::CTRL | Qt::Key_L)})},
        {Command::FilterOpen, QStringLiteral("Show open chats"), keys({Key(Qt::CTRL | Qt::Key_1)})},
        {Command::FilterClosed, QStringLiteral("Show closed chats"), keys({Key(Qt::CTRL | Qt::Key_2)})},
        {Command::FilterAll, QStringLiteral("Show all chats"), keys({Key(Qt::CTRL | Qt::Key_3)})},
        {Command::Search, QStringLiteral("Search the inbox"), keys({Key(Qt::CTRL | Qt::Key_F)}, Key::Find)},
        {Command::Refresh, QStringLiteral("Refresh"),
         keys({Key(Qt::CTRL | Qt::Key_R), Key(Qt::Key_F5)}, Key::Refresh)},
        {Command::Join, QStringLiteral("Join the chat"), keys({Key(Qt::CTRL | Qt::Key_J)})},
        {Command::VisitorDetails, QStringLiteral("Visitor details"), keys({Key(Qt::CTRL | Qt::Key_I)})},
        {Command::CloseChat, QStringLiteral("Close the chat"), keys({Key(Qt::CTRL | Qt::Key_W)}, Key::Close)},
        {Command::Settings, QStringLiteral("Settings"),
         keys({Key(Qt::CTRL | Qt::Key_Comma)}, Key::Preferences)},
        {Command::Help, QStringLiteral("Keyboard shortcuts"),
         keys({Key(Qt::CTRL | Qt::Key_Slash), Key(Qt::Key_F1)}, Key::HelpContents)},
    };
}

} // namespace

const QList<Entry>& table() {
    static const QList<Entry> entries = build();
    return entries;
}

const QList<FieldKey>& replyFieldKeys() {
    static const QList<FieldKey> keys{
        {QStringLiteral("Send the reply"), QStringLiteral("Enter")},
        {QStringLiteral("Start a new line"), QStringLiteral("Shift+Enter")},
        {QStringLiteral("Saved replies (then Up, Down, and Enter or Tab)"), QStringLiteral("/")},
        {QStringLiteral("Paste a picture, a file or text"),
         QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)},
        {QStringLiteral("Close the saved replies or the emoji panel"),
         QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)},
    };
    return keys;
}

const Entry& entryOf(Command command) {
    const QList<Entry>& entries = table();
    return *std::find_if(entries.cbegin(), entries.cend(),
                         [command](const Entry& entry) { return entry.command == command; });
}

QString keysText(const Entry& entry) {
    QStringList texts;
    for (const QKeySequence& key : entry.keys)
        texts.append(key.toString(QKeySequence::NativeText));
    return texts.join(QStringLiteral(", "));
}

} // namespace tamsorel::shortcuts
