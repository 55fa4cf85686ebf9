#pragma once

#include "platform/LauncherBadge.h"

#include <QString>
#include <optional>

namespace tamsorel {

// The launcher entry of the program's desktop file (`com.canonical.Unity.LauncherEntry`): an
// `Update` signal on the session bus with `count` and `count-visible`, which docks and task
// bars show on the program's icon. They keep the last one they heard, so the destructor takes
// the number away again and waits until the bus has it.
class DBusLauncherBadge final : public LauncherBadge {
public:
    static inline const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
    static inline const QString kPath = QStringLiteral("/com/tamsorel/Tamsorel/LauncherEntry");

    // `desktopFileId` without ".desktop"; empty takes the application's desktop file name.
    explicit DBusLauncherBadge(QString desktopFileId = {});
    ~DBusLauncherBadge() override;

    void setCount(qint64 count) override;
    // "application://com.tamsorel.Tamsorel.desktop".
    QString appUri() const { return uri; }

private:
    bool send(qint64 count);

    QString uri;
    std::optional<qint64> sent;
    bool everShown = false;
};

} // namespace tamsorel
