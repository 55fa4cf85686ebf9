#pragma once

#include <QString>

namespace tamsorel {

// Opens a web address from a conversation in the system browser. Only http and https addresses
// are opened: a link or attachment address comes from a visitor, and handing a file or custom
// scheme address to the system opener would let a visitor start programs or open local files
// on the agent's machine. Returns whether the address was handed to the browser.
bool openExternal(const QString& url);

} // namespace tamsorel
