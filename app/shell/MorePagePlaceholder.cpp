/*
 * Shows the signed-in agent's name and e-mail, a log-out button and the service's base address.
 * The constructor builds the labels and then fills them through `setUser`, which can be called
 * again whenever the record changes. Logging out is left to the callback in `inputs`.
 */
#include "shell/MorePagePlaceholder.h"

#include "api/Api.h"
#include "api/Records.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamsorel {

MorePagePlaceholder::MorePagePlaceholder(MorePageInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("morePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Settings"), this);
    title->setFont(theme::font(22, QFont::Black));
    layout->addWidget(title);
    layout->addSpacing(8);
    name = new QLabel(this);
    name->setFont(theme::font(15, QFont::Bold));
    email = new QLabel(this);
    email->setStyleSheet(QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)));
    layout->addWidget(name);
    layout->addWidget(email);
    layout->addSpacing(16);

    auto* logout = new QPushButton(QStringLiteral("Log out"), this);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setCursor(Qt::PointingHandCursor);
    logout->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %2;"
                                         " border-radius: %3px; padding: 12px; font-weight: 600; }")
                              .arg(theme::hex(theme::danger), theme::hex(theme::errorBorder))
                              .arg(static_cast<int>(theme::buttonRadius)));
    layout->addWidget(logout);
    // The callback is optional: without one, a click does nothing.
    connect(logout, &QPushButton::clicked, this, [this] {
        if (this->inputs.onLogout)
            this->inputs.onLogout();
    });
    layout->addStretch(1);

    auto* footer = new QLabel(QStringLiteral("API: ") + Api::baseUrl(), this);
    footer->setAlignment(Qt::AlignHCenter);
    footer->setFont(theme::captionFont());
    footer->setStyleSheet(QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)));
    layout->addWidget(footer);

    // Must follow the creation of both labels, which `setUser` writes to. It reads the member
    // because the parameter has been moved from.
    setUser(this->inputs.user);
}

// No user is treated as an empty record, so the name falls back to "Agent" and the e-mail line
// disappears.
void MorePagePlaceholder::setUser(std::optional<QJsonObject> user) {
    inputs.user = std::move(user);
    const QJsonObject record = inputs.user.value_or(QJsonObject{});
    // Trimmed so that a name made only of spaces also gets the fallback.
    const QString shownName = records::textOf(record.value(QStringLiteral("name"))).trimmed();
    name->setText(shownName.isEmpty() ? QStringLiteral("Agent") : shownName);
    const QString address = records::textOf(record.value(QStringLiteral("email")));
    email->setText(address);
    // A hidden label takes no room in the layout, so a missing address leaves no blank line.
    email->setVisible(!address.isEmpty());
}

} // namespace tamsorel
