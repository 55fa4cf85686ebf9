#pragma once

#include <QWidget>

namespace tamsorel {

// The conversation area while no conversation is open: a hint to pick one from the list.
class EmptyChat : public QWidget {
    Q_OBJECT
public:
    explicit EmptyChat(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("Select a conversation");
    static inline const QString kHint = QStringLiteral("Pick a chat from the list to reply");

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tamsorel
