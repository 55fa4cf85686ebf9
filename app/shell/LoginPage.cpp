/*
 * Lets the agent sign in and reports the outcome to the callback given at construction. The
 * screen's state is `errorText`, `busy` and `obscure`; methods change these and then call `apply`,
 * which carries them to the widgets. `login` is a coroutine that posts the fields, stores the
 * token, loads the settings, finds the user record and only then calls the callback. The page may
 * be destroyed while it waits, so it touches members after a wait only once a guarded pointer
 * shows that the page still exists. An event filter handles the two pieces of geometry that the
 * layouts do not: the eye button and the spacer that balances the error box.
 */
#include "shell/LoginPage.h"

#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/Records.h"
#include "platform/Async.h"
#include "ui/Brand.h"
#include "ui/Icons.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr int kEyeSize = 36;

// The label keeps the address of `color`, not a copy, so the caller must pass a colour that
// outlives the label. A temporary would leave the pointer dangling.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // `color` is one of the palette's own: the label reads it again after a change of appearance.
    theme::followStyleSheet(label,
                            [tint = &color] { return QStringLiteral("color: %1;").arg(theme::hex(*tint)); });
    return label;
}

} // namespace

// Only the host is shown; scheme, port and path of the base address are dropped.
QString LoginPage::caption() {
    return QStringLiteral("Same account as ") + QUrl(Api::baseUrl()).host();
}

LoginPage::LoginPage(LoggedIn onLoggedIn, QWidget* parent)
    : QWidget(parent)
    , onLoggedIn(std::move(onLoggedIn)) {
    setObjectName(QStringLiteral("loginPage"));
    // Makes the widget fill itself with its palette's Window colour, which the block below sets
    // from the theme.
    setAutoFillBackground(true);
    theme::follow(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme::pageBackground);
        setPalette(palette);
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centringColumn = new QVBoxLayout(page);
    centringColumn->setContentsMargins(24, 24, 24, 24);
    centringColumn->setSpacing(0);
    // As tall as the error box while it is shown: the column is centred as if the box were not
    // there, so the form stays put when it appears.
    balance = new QWidget(page);
    balance->setFixedHeight(0);
    auto* centring = new QHBoxLayout();
    auto* columnWidget = new QWidget(page);
    // At most 400 wide, narrower only when the window is.
    columnWidget->setMaximumWidth(kColumnWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    // The column takes ten of twelve parts of the width until it reaches its maximum; beyond that
    // the two side stretches share what is left and keep it centred.
    centring->addWidget(columnWidget, 10);
    centring->addStretch(1);
    centringColumn->addStretch(1);
    centringColumn->addWidget(balance);
    centringColumn->addLayout(centring);
    centringColumn->addStretch(1);
    scroll->setWidget(page);

    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* logo = new QLabel(columnWidget);
    // The mark is stored at the size drawn here, twice over for sharp screens.
    const QPixmap mark = brand::logoMark();
    // That is 144 x 144 pixels for a 72 x 72 label. `setScaledContents` below fits the larger
    // pixmap into the fixed size, and a mark already at 144 is used without resampling.
    const QSize drawn = QSize(kLogoSize, kLogoSize) * 2;
    logo->setPixmap(mark.size() == drawn ? mark
                                         : mark.scaled(drawn, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setScaledContents(true);
    logo->setFixedSize(kLogoSize, kLogoSize);
    logo->setAccessibleName(QStringLiteral("Tamsorel"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = textLabel(QStringLiteral("Tamsorel"), theme::titleFont(), theme::textPrimary, columnWidget);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(textLabel(QStringLiteral("Sign in to your agent account"), theme::font(15),
                                theme::textSecondary, columnWidget),
                      0, Qt::AlignHCenter);
    column->addSpacing(28);

    column->addWidget(
        textLabel(QStringLiteral("Email"), theme::labelFont(), theme::textPrimary, columnWidget));
    column->addSpacing(6);
    email = new TextField(columnWidget);
    email->setObjectName(QStringLiteral("email"));
    email->setPlaceholderText(QStringLiteral("enter your email"));
    email->setAccessibleName(QStringLiteral("Email"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(email);
    column->addSpacing(16);

    column->addWidget(
        textLabel(QStringLiteral("Password"), theme::labelFont(), theme::textPrimary, columnWidget));
    column->addSpacing(6);
    password = new TextField(columnWidget);
    password->setObjectName(QStringLiteral("password"));
    password->setPlaceholderText(QStringLiteral("Your password"));
    password->setAccessibleName(QStringLiteral("Password"));
    // Keeps typed text from running under the eye: the button is 32 wide and `placeEye` leaves 4
    // beside it, 36 together.
    password->setTextMargins(0, 0, kEyeSize, 0);
    column->addWidget(password);
    // The eye sits inside the field's right end but is a button of its own, reachable by Tab.
    eye = new QToolButton(password);
    eye->setObjectName(QStringLiteral("eye"));
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setFocusPolicy(Qt::StrongFocus);
    eye->setFixedSize(kEyeSize - 4, kEyeSize - 4);
    eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The eye is in no layout, so the filter moves it whenever the field changes size.
    password->installEventFilter(this);
    column->addSpacing(4);

    auto* forgot = new QPushButton(QStringLiteral("Forgot password?"), columnWidget);
    forgot->setObjectName(QStringLiteral("forgot"));
    forgot->setProperty("textButton", true);
    forgot->setCursor(Qt::PointingHandCursor);
    column->addWidget(forgot, 0, Qt::AlignRight);
    column->addSpacing(8);

    errorBox = new QLabel(columnWidget);
    errorBox->setObjectName(QStringLiteral("errorBox"));
    errorBox->setWordWrap(true);
    // Messages are shown literally, so markup characters in one are not interpreted.
    errorBox->setTextFormat(Qt::PlainText);
    errorBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::followStyleSheet(errorBox, [] {
        return QStringLiteral("#errorBox { background: %1; border: 1px solid %2; border-radius: %3px;"
                              " color: %4; padding: 10px 12px; font-size: 13px; }")
            .arg(theme::hex(theme::errorFill), theme::hex(theme::errorBorder))
            .arg(static_cast<int>(theme::boxRadius))
            .arg(theme::hex(theme::errorText));
    });
    errorBox->installEventFilter(this);
    column->addWidget(errorBox);
    column->addSpacing(12);

    loginButton = new QPushButton(columnWidget);
    loginButton->setObjectName(QStringLiteral("login"));
    loginButton->setProperty("filled", true);
    loginButton->setCursor(Qt::PointingHandCursor);
    column->addWidget(loginButton);
    column->addSpacing(16);

    auto* captionLabel = textLabel(caption(), theme::captionFont(), theme::textSecondary, columnWidget);
    captionLabel->setObjectName(QStringLiteral("caption"));
    column->addWidget(captionLabel, 0, Qt::AlignHCenter);

    setTabOrder(email, password);
    setTabOrder(password, eye);
    setTabOrder(eye, forgot);
    setTabOrder(forgot, loginButton);
    // Giving focus to the page puts the cursor in the e-mail field.
    setFocusProxy(email);

    // Enter submits from the password field only; in the e-mail field it does nothing.
    connect(password, &QLineEdit::returnPressed, this, &LoginPage::submitFromPassword);
    connect(eye, &QToolButton::clicked, this, &LoginPage::toggleObscure);
    connect(loginButton, &QPushButton::clicked, this, [this] { startDetached(login()); });
    connect(forgot, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(Api::url(endpoints::passwordReset())); });

    // The eye's icon is drawn in the palette's grey.
    theme::follow(this, [this] { apply(); });
}

// Clears the last error and locks the button at once, then runs the exchange. Any exception on the
// way, apart from a failed fetch of the user record, ends as text in the error box, with the
// fields left as they are for another try.
QCoro::Task<void> LoginPage::login() {
    QPointer<LoginPage> self(this);
    busy = true;
    errorText.reset();
    apply();

    // Both fields are read before the first wait, because afterwards the page and its fields may
    // be gone.
    const QString address = email->text().trimmed();
    const QString secret = password->text();
    // The gate's callback outlives this screen, which it replaces.
    const LoggedIn done = onLoggedIn;
    QJsonObject body;
    body.insert(QStringLiteral("email"), address);
    body.insert(QStringLiteral("password"), secret);
    body.insert(QStringLiteral("device_name"), QStringLiteral("desktop"));
    try {
        const QJsonObject answer = co_await Api::post(endpoints::login(), body);
        const QJsonValue token = answer.value(QStringLiteral("token"));
        // `toString` would turn a missing token into an empty string and save that; throwing sends
        // this case to the error box instead.
        if (!token.isString())
            throw ParseError(QStringLiteral("The sign-in answer carries no token"));
        // The order matters: token and settings are both in place before the gate is told. An
        // exception from either step skips the callback.
        co_await Api::saveToken(token.toString());
        co_await SettingsStore::instance().load();

        std::optional<QJsonObject> user = records::objectOf(answer.value(QStringLiteral("user")));
        // Asked for only when the sign-in answer held no user object. The inner `catch` keeps a
        // failure here from reaching the outer one, which would show an error for a sign-in that
        // worked; the gate then gets an empty optional.
        if (!user) {
            try {
                const QJsonObject me = co_await Api::get(endpoints::me());
                user = records::objectOf(me.value(QStringLiteral("user")));
            } catch (...) {
                // The record is a nicety; the sign-in has succeeded without it.
            }
        }
        // The callback may remove this page, which is why `self` is tested again below.
        if (done)
            done(std::move(user));
    } catch (...) {
        if (self)
            self->errorText = displayText(std::current_exception());
    }
    // Runs after success and failure alike, so a page that is still there gets its button back.
    if (self) {
        busy = false;
        apply();
    }
}

// Only observes: the events go on to the base class and are not swallowed here.
bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == password && event->type() == QEvent::Resize)
        placeEye();
    // The spacer above the form copies the height of the box inside it, which holds the form's top
    // still. With 800 of height and a form of 500 the top stretch is 150; a box of 40 makes the
    // total 580, the stretch 110, and 110 + 40 is 150 again. `isHidden` asks about the box itself,
    // whereas `isVisible` would also be false while the page is off screen.
    if (watched == errorBox &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        balance->setFixedHeight(errorBox->isHidden() ? 0 : errorBox->height());
    return QWidget::eventFilter(watched, event);
}

// In a field 400 wide and 44 high, the eye of 32 lands at x = 364 and y = 6.
void LoginPage::placeEye() {
    eye->move(password->width() - eye->width() - 4, (password->height() - eye->height()) / 2);
}

// The notice shares `errorText` with sign-in errors, so the next `login` clears it.
void LoginPage::showNotice(const QString& text) {
    errorText = text;
    apply();
}

// The disabled button stops a second click, but Enter in the field still arrives while a sign-in
// runs, so `busy` is checked here.
void LoginPage::submitFromPassword() {
    if (!busy)
        startDetached(login());
}

void LoginPage::toggleObscure() {
    obscure = !obscure;
    apply();
}

// The one place where a state change reaches the screen.
void LoginPage::apply() {
    // Everything is set from state and nothing is toggled, so calling this repeatedly or after a
    // change of appearance does no harm.
    password->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    const QString eyeLabel = obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password");
    // The icon shows how things are now, crossed out while the password is hidden, whereas the
    // label names what a click will do.
    eye->setIcon(icons::icon(obscure ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                             theme::textSecondary, 20));
    eye->setToolTip(eyeLabel);
    eye->setAccessibleName(eyeLabel);
    placeEye();

    errorBox->setVisible(errorText.has_value());
    errorBox->setText(errorText.value_or(QString()));
    loginButton->setText(busy ? QStringLiteral("Signing in…") : QStringLiteral("Login"));
    loginButton->setEnabled(!busy);
}

} // namespace tamsorel
