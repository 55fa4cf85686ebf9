#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;

namespace tamsorel {

class AgentAvatar;
class ProgressRing;
class ToggleSwitch;

// The agent's avatar disc as a button, with a small accent badge at its lower right: a camera,
// or a turning arc while a new picture is on its way.
class AvatarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 32;

    explicit AvatarButton(QWidget* parent = nullptr);

    void setAgent(const QString& url, const QString& name);
    void setBusy(bool busy);
    bool isBusy() const { return busy; }
    AgentAvatar* avatar() const { return disc; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Badge;
    AgentAvatar* disc = nullptr;
    Badge* badge = nullptr;
    bool busy = false;
};

// A row with a title, a grey subtitle and a switch at its end. A click anywhere on the row
// toggles the switch, as the switch itself does.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return control; }
    void setSubtitle(const QString& text);
    QString subtitle() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* subtitleLabel = nullptr;
    ToggleSwitch* control = nullptr;
};

// A row with a title, a grey subtitle (none when empty) and a list of choices at its end.
class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    ChoiceRow(const QString& title, const QString& subtitle = {}, const QStringList& choices = {},
              QWidget* parent = nullptr);

    QComboBox* choices() const { return list; }

private:
    QComboBox* list = nullptr;
};

// A row that does something when pressed: an icon, a title, a grey subtitle, and at its end a
// play icon, or a spinner while the action runs.
class ActionRow : public QAbstractButton {
    Q_OBJECT
public:
    ActionRow(const QString& iconName, const QString& title, const QString& subtitle,
              QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString iconName;
    QLabel* trailingIcon = nullptr;
    ProgressRing* spinner = nullptr;
    bool busy = false;
};

} // namespace tamsorel
