#pragma once

#include "shell/ScreenInputs.h"

#include <QWidget>

class QLabel;

namespace tamsorel {

// Stands where the settings screen goes: it takes the screen's inputs and shows who is signed
// in, the "Log out" button and the service's address.
class MorePagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit MorePagePlaceholder(MorePageInputs inputs, QWidget* parent = nullptr);

    void setUser(std::optional<QJsonObject> user);

private:
    MorePageInputs inputs;
    QLabel* name = nullptr;
    QLabel* email = nullptr;
};

} // namespace tamsorel
