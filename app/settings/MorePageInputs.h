#pragma once

#include <QJsonObject>
#include <functional>
#include <optional>

namespace tamsorel {

// What the home shell hands to the settings screen. The shell owns the signed-in user; the
// screen calls back into it.
struct MorePageInputs {
    std::function<void()> onLogout;
    std::function<void()> onChanged;
    std::optional<QJsonObject> user;
    std::function<void(std::optional<QJsonObject>)> onUserChanged;
};

} // namespace tamsorel
