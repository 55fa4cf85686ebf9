#pragma once

#include "shell/ScreenInputs.h"

#include <QWidget>

class QListWidget;
class QPushButton;
class QStackedLayout;

namespace tamsorel {

// Stands where the inbox list goes: it takes the inbox's inputs and lists the conversations
// plainly, with the three status filters and a refresh button, so the shell can be used and
// tested before the real list is in.
class InboxPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit InboxPlaceholder(QWidget* parent = nullptr);

    void setInputs(InboxInputs inputs);
    const InboxInputs& currentInputs() const { return inputs; }

private:
    InboxInputs inputs;
    QList<QPushButton*> filterButtons;
    QStackedLayout* body = nullptr;
    QListWidget* list = nullptr;
};

} // namespace tamsorel
