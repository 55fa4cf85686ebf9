#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The "/" shortcuts of the composer: canned answers kept on the service, picked by typing "/"
// and a few letters at the end of the message.
namespace tamsorel::shortcuts {

// The query after a "/" word that ends the text ("" for a lone "/"), or nothing when the
// text does not end in one. The caret plays no part.
std::optional<QString> trigger(const QString& text);

// The records of `shortcuts` whose title or body contains `query`, ignoring case; all records
// for an empty query. Entries that are not records are skipped.
QJsonArray filtered(const QJsonArray& shortcuts, const QString& query);

// The composer text after choosing `shortcut`: the "/" word at the end becomes its body, after
// the space or line break that came before it.
QString applied(const QString& text, const QJsonObject& shortcut);

} // namespace tamsorel::shortcuts
