#pragma once

#include <QString>

namespace tamsorel::appearance {

// What the agent picked under "Appearance"; kept on this machine only.
enum class Choice { Light, Dark, System };

// The preference key and its stored words ("light", "dark", "system"); anything else is Light.
inline const QString kPreferenceKey = QStringLiteral("appearance");
QString word(Choice choice);
Choice fromWord(const QString& word);

Choice stored();
// Stores the choice and applies it at once.
void choose(Choice choice);
// Applies the stored choice and, from then on, follows the system's changes while the choice
// is "Same as the system". Safe to call again (after the platform's services were replaced).
void start();

} // namespace tamsorel::appearance
