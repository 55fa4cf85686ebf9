/*
 * Shows an empty conversation area under a title bar, either as a pane or as a full page with a
 * back button. The page builds its own bar and marks the inputs as full screen, which makes the
 * pane inside leave its bar out.
 */
#include "shell/ChatPanePlaceholder.h"

#include "shell/EmptyChat.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

// Passing null for back gives a bar without a button; otherwise the new button, owned by the bar,
// is stored there for the caller to connect.
QWidget* topBar(const QString& title, QWidget* parent, QToolButton** back) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The selector names the bar itself, so the border is not inherited by the label and button
    // inside.
    bar->setStyleSheet(QStringLiteral("#topBar { background: white; border-bottom: 1px solid %1; }")
                           .arg(theme::hex(theme::divider)));
    bar->setFixedHeight(56);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 16, 0);
    if (back) {
        *back = new QToolButton(bar);
        (*back)->setIcon(icons::icon(QStringLiteral("arrow_back"), theme::textPrimary));
        (*back)->setToolTip(QStringLiteral("Back"));
        (*back)->setAccessibleName(QStringLiteral("Back"));
        (*back)->setAutoRaise(true);
        layout->addWidget(*back);
    }
    auto* label = new QLabel(title, bar);
    label->setFont(theme::font(16, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)));
    layout->addWidget(label, 1);
    return bar;
}

} // namespace

ChatPanePlaceholder::ChatPanePlaceholder(ChatPaneInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("chatPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The parameter was moved from above, so the member is read through this.
    if (!this->inputs.fullScreen)
        layout->addWidget(topBar(this->inputs.fallbackTitle, this, nullptr));
    layout->addWidget(new EmptyChat(this), 1);
}

ChatPage::ChatPage(ChatPaneInputs inputs, std::function<void()> onClosed, QWidget* parent)
    : QWidget(parent)
    , onClosed(std::move(onClosed)) {
    setObjectName(QStringLiteral("chatPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton* back = nullptr;
    // The title must be read before the inputs are moved into the pane below.
    layout->addWidget(topBar(inputs.fallbackTitle, this, &back));
    inputs.fullScreen = true;
    inputs.onRead = nullptr;
    layout->addWidget(new ChatPanePlaceholder(std::move(inputs), this), 1);
    connect(back, &QToolButton::clicked, this, &ChatPage::close);
}

void ChatPage::close() {
    // The callback is taken out first, so it runs at most once however often close() is called.
    if (auto done = std::exchange(onClosed, nullptr))
        done();
}

} // namespace tamsorel
