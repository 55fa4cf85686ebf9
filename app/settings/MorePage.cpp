/*
 * Builds the settings screen once, from top to bottom, and from then on redraws it through a
 * single method, `apply()`. The widgets hold no state of their own that counts: `apply()` reads
 * the user record in `inputs`, `SettingsStore`, `SpellService` and the flags `uploading` and
 * `testing`, and writes what they say to the screen. A click on the beep or push switch, the sound
 * test or the photo starts a detached coroutine that awaits its work, then redraws. The page may
 * be deleted during such a wait, so a coroutine looks at its `QPointer` before it touches the page
 * again. The appearance row stands apart: it is set while building and `apply()` leaves it alone.
 */
#include "settings/MorePage.h"

#include "alerts/AgentSounds.h"
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "api/Errors.h"
#include "api/Records.h"
#include "platform/Async.h"
#include "platform/Platform.h"
#include "platform/SpellService.h"
#include "settings/AvatarCompressor.h"
#include "settings/SettingsRows.h"
#include "ui/AppearanceChoice.h"
#include "ui/Icons.h"
#include "ui/Snack.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

const QString kPolicy = QStringLiteral(
    "Desktop: new visitor plays once on join; incoming chat plays once on the visitor's first text; beep "
    "plays once per visitor message (not twice from inbox + chat). Master beep switch mutes all. Use Test "
    "sound to verify playback.");

QString beepSubtitle(bool on) {
    return on ? QStringLiteral("ON — synced with web panel")
              : QStringLiteral("OFF — all agent sounds muted (synced with web)");
}

// A white card with a thin border; its rows are stacked with hairline dividers between them.
QWidget* card(QWidget* parent, const QList<QWidget*>& rows) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("settingsCard"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule names the card by its id because a style sheet without a selector is also inherited
    // by child widgets, and each row would then get its own border and background.
    theme::followStyleSheet(box, [] {
        return QStringLiteral("#settingsCard { background: %1; border: 1px solid %2;"
                              " border-radius: 14px; }")
            .arg(theme::hex(theme::raised), theme::hex(theme::divider));
    });
    auto* column = new QVBoxLayout(box);
    // One pixel on each side, the width of the border, so that rows with a background of their own
    // do not paint over it.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // A divider goes before each row but the first: three rows get two lines, a single row gets
    // none.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* line = new QWidget(box);
            line->setFixedHeight(1);
            line->setAttribute(Qt::WA_StyledBackground);
            theme::followStyleSheet(
                line, [] { return QStringLiteral("background: %1;").arg(theme::hex(theme::divider)); });
            column->addWidget(line);
        }
        // Rows arrive without a parent; from here on the card owns them and deletes them with
        // itself.
        rows[i]->setParent(box);
        column->addWidget(rows[i]);
    }
    return box;
}

// "English (United States)" for "en_US"; a code the system does not know is shown as it is.
QString languageName(const QString& code) {
    const QLocale locale(code);
    // Two cases fall back to the bare code. QLocale turns a code it cannot parse into the C
    // locale, and it completes a partial one: "en" becomes a locale named "en_US", which differs
    // from the code, so "en" is shown rather than a territory nobody named.
    if (locale.language() == QLocale::C || locale.name() != code)
        return code;
    return QLocale::languageToString(locale.language()) + QStringLiteral(" (") +
           QLocale::territoryToString(locale.territory()) + QLatin1Char(')');
}

QLabel* greyText(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(pixelSize));
    theme::followStyleSheet(
        label, [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)); });
    return label;
}

} // namespace

// In the body `inputs` means the parameter, which has already been moved from; the other methods
// see the member. Code added here that needs the inputs must say `this->inputs`.
MorePage::MorePage(MorePageInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("morePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before the `follow` and `loadSettings` calls below. Both lead to `apply()`, which
    // uses the widgets made here without checking that they exist.
    scroll->setWidget(buildColumn());
    layout->addWidget(scroll);

    // The status line takes its colour from the palette.
    theme::follow(this, [this] { apply(); });
    // Not waited for: the page can be shown with what the store holds now, and is redrawn when the
    // load is done.
    startDetached(loadSettings());
}

// Creates the widgets and keeps pointers to those that `apply()` fills later, so most texts and
// switch positions are still unset on return. The result has no parent; the scroll area takes
// ownership of it in `setWidget`.
QWidget* MorePage::buildColumn() {
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 24, 24, 16);
    auto* columnBox = new QWidget(page);
    // In a wide window the layout centres the column at this width; in a narrow one the column
    // fills the space between the margins.
    columnBox->setMaximumWidth(kMaxColumnWidth);
    centring->addWidget(columnBox);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Settings"), columnBox);
    title->setFont(theme::font(26, QFont::Black));
    theme::followStyleSheet(title,
                            [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)); });
    title->setAccessibleName(QStringLiteral("Settings"));
    column->addWidget(title);
    column->addSpacing(18);

    // Profile.
    auto* profile = new QWidget;
    auto* profileRow = new QHBoxLayout(profile);
    profileRow->setContentsMargins(16, 16, 16, 16);
    profileRow->setSpacing(16);
    avatar = new AvatarButton(profile);
    profileRow->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    nameLabel = new QLabel(profile);
    nameLabel->setObjectName(QStringLiteral("profileName"));
    // By default QLabel guesses whether a text is rich text. The name comes from the user record,
    // so it is fixed as plain and a name containing tags shows as typed.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setFont(theme::font(17, QFont::Bold));
    theme::followStyleSheet(nameLabel,
                            [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)); });
    nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emailLabel = greyText(QString(), 13, profile);
    emailLabel->setObjectName(QStringLiteral("profileEmail"));
    emailLabel->setTextFormat(Qt::PlainText);
    emailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Gets neither text nor colour here, since both depend on whether an upload is running;
    // `apply()` sets them.
    statusLabel = new QLabel(profile);
    statusLabel->setObjectName(QStringLiteral("profileStatus"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setFont(theme::font(12, QFont::DemiBold));
    // This stretch and its twin below the status line keep the texts together, centred in height
    // beside the photo.
    who->addStretch(1);
    who->addWidget(nameLabel);
    who->addWidget(emailLabel);
    who->addSpacing(4);
    who->addWidget(statusLabel);
    who->addStretch(1);
    profileRow->addLayout(who, 1);
    column->addWidget(card(columnBox, {profile}));
    connect(avatar, &QAbstractButton::clicked, this, [this] { startDetached(pickAvatar()); });

    // Switches and the speaker test.
    column->addSpacing(24);
    auto* section = new QLabel(QStringLiteral("Notifications"), columnBox);
    section->setFont(theme::font(13, QFont::Bold));
    theme::followStyleSheet(
        section, [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)); });
    column->addWidget(section);
    column->addSpacing(8);

    beepRow = new SwitchRow(QStringLiteral("Beep / notification sound"));
    beepRow->setObjectName(QStringLiteral("beepRow"));
    testRow = new ActionRow(QStringLiteral("volume_up"), QStringLiteral("Test sound"),
                            QStringLiteral("Play a beep now (checks speakers without a visitor)"));
    testRow->setObjectName(QStringLiteral("testSoundRow"));
    pushRow = new SwitchRow(QStringLiteral("Push notifications"));
    pushRow->setObjectName(QStringLiteral("pushRow"));
    pushRow->setSubtitle(QStringLiteral("Alert when a visitor messages you"));
    column->addWidget(card(columnBox, {beepRow, testRow, pushRow}));
    // `clicked` is the agent's own change (mouse or Space); a redraw that sets the switch is not.
    connect(beepRow->toggle(), &QAbstractButton::clicked, this,
            [this](bool value) { startDetached(changeBeep(value)); });
    connect(pushRow->toggle(), &QAbstractButton::clicked, this,
            [this](bool value) { startDetached(changePush(value)); });
    connect(testRow, &QAbstractButton::clicked, this, [this] { startDetached(runTestSound()); });

    // Spell checking in the reply field, kept on this computer only.
    column->addSpacing(24);
    auto* writing = new QLabel(QStringLiteral("Writing"), columnBox);
    writing->setFont(theme::font(13, QFont::Bold));
    theme::followStyleSheet(
        writing, [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)); });
    column->addWidget(writing);
    column->addSpacing(8);
    spellRow = new SwitchRow(QStringLiteral("Spell checking"));
    spellRow->setObjectName(QStringLiteral("spellRow"));
    languageRow = new ChoiceRow(QStringLiteral("Language"));
    languageRow->setObjectName(QStringLiteral("spellLanguageRow"));
    column->addWidget(card(columnBox, {spellRow}));
    // A card of its own, so that it goes away whole, with the gap above it, when there is
    // nothing to choose.
    languageCard = new QWidget(columnBox);
    auto* languageColumn = new QVBoxLayout(languageCard);
    // The 8 at the top is that gap. It belongs to the inner layout because spacing added to
    // `column` would stay behind when the card is hidden.
    languageColumn->setContentsMargins(0, 8, 0, 0);
    languageColumn->addWidget(card(languageCard, {languageRow}));
    column->addWidget(languageCard);
    SpellService& spelling = SpellService::instance();
    // Does not redraw by itself; the page follows the service through the `changed` connection
    // below.
    connect(spellRow->toggle(), &QAbstractButton::clicked, this,
            [](bool value) { SpellService::instance().setSwitchedOn(value); });
    // `activated` fires for the agent's own pick and not for index changes made in code, so
    // refilling the box in `apply()` does not write a language back to the service. The item's
    // data holds the code to store, its text the readable name.
    connect(languageRow->choices(), &QComboBox::activated, this, [this](int index) {
        SpellService::instance().setChosenLanguage(languageRow->choices()->itemData(index).toString());
    });
    // Connected before the rescan so that a change it reports is not missed. The widgets `apply()`
    // needs have been created by this point, which has to stay true if sections are moved.
    connect(&spelling, &SpellService::changed, this, &MorePage::apply);
    spelling.rescan();

    // Appearance: kept on this machine, applied at once.
    column->addSpacing(24);
    auto* looks = new QLabel(QStringLiteral("Appearance"), columnBox);
    looks->setFont(theme::font(13, QFont::Bold));
    theme::followStyleSheet(
        looks, [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)); });
    column->addWidget(looks);
    column->addSpacing(8);
    // The entries must stand in the order of `appearance::Choice`: the index is cast from that
    // enum when the row is set and back to it when the agent picks. Reordering one without the
    // other would apply the wrong choice.
    appearanceRow = new ChoiceRow(
        QStringLiteral("Appearance"), QStringLiteral("On this computer"),
        {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Same as the system")});
    appearanceRow->setObjectName(QStringLiteral("appearanceRow"));
    appearanceRow->choices()->setCurrentIndex(static_cast<int>(appearance::stored()));
    column->addWidget(card(columnBox, {appearanceRow}));
    // The agent's own pick (mouse or keys), not the index set above.
    connect(appearanceRow->choices(), &QComboBox::activated, this,
            [](int index) { appearance::choose(static_cast<appearance::Choice>(index)); });

    // The alert policy.
    column->addSpacing(16);
    auto* note = new QWidget(columnBox);
    note->setObjectName(QStringLiteral("policyNote"));
    note->setAttribute(Qt::WA_StyledBackground);
    // `HexArgb` keeps the alpha in the colour's name. The default form has no alpha, and the note
    // would get a solid accent background.
    theme::followStyleSheet(note, [] {
        return QStringLiteral("#policyNote { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(theme::withAlpha(theme::accent, 0.08).name(QColor::HexArgb),
                 theme::withAlpha(theme::accent, 0.25).name(QColor::HexArgb));
    });
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(14, 12, 14, 12);
    noteRow->setSpacing(10);
    auto* info = new QLabel(note);
    // A pixmap has its colour painted in, so a style sheet cannot recolour it; the icon is made
    // anew instead.
    theme::follow(info, [info] {
        info->setPixmap(icons::icon(QStringLiteral("info_outline"), theme::accentText, 18).pixmap(18, 18));
    });
    noteRow->addWidget(info, 0, Qt::AlignTop);
    auto* noteText = new QLabel(kPolicy, note);
    noteText->setObjectName(QStringLiteral("policyText"));
    noteText->setWordWrap(true);
    noteText->setFont(theme::font(12));
    theme::followStyleSheet(noteText, [] {
        return QStringLiteral("color: %1; background: transparent; border: none;")
            .arg(theme::hex(theme::noteText));
    });
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);

    // Sign-out.
    column->addSpacing(24);
    logoutButton = new QPushButton(QStringLiteral("Log out"), columnBox);
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    logoutButton->setCursor(Qt::PointingHandCursor);
    theme::follow(logoutButton, [this] {
        logoutButton->setIcon(icons::icon(QStringLiteral("logout"), theme::dangerText, 18));
    });
    // Each `arg` call fills the lowest numbers still open, so their order matters. The first takes
    // three strings for %1 to %3, including the second %1 in the focus rule, the next puts the
    // radius in %4, and the last puts the hover colour in %5.
    theme::followStyleSheet(logoutButton, [] {
        return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                              " border-radius: %4px; padding: 12px; font-size: 14px; font-weight: 600; }"
                              "QPushButton:hover { background: %5; }"
                              "QPushButton:focus { border: 2px solid %1; }")
            .arg(theme::hex(theme::dangerText), theme::hex(theme::raised), theme::hex(theme::logoutBorder))
            .arg(static_cast<int>(theme::buttonRadius))
            .arg(theme::hex(theme::dangerHover));
    });
    connect(logoutButton, &QPushButton::clicked, this, [this] {
        if (inputs.onLogout)
            inputs.onLogout();
    });
    column->addWidget(logoutButton);

    column->addSpacing(20);
    auto* footer = greyText(QStringLiteral("API: ") + Api::baseUrl(), 11, columnBox);
    footer->setObjectName(QStringLiteral("apiFooter"));
    footer->setAlignment(Qt::AlignHCenter);
    footer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(footer);
    // Takes up the spare height in a tall window, so the sections stay packed at the top.
    column->addStretch(1);
    return page;
}

// Compares the whole record by value, so a change in a field this page does not show also causes a
// redraw. No user at all is allowed and is drawn like an empty record.
void MorePage::setUser(std::optional<QJsonObject> user) {
    // The shell hands the user in on every poll; the same record changes nothing.
    if (user == inputs.user)
        return;
    inputs.user = std::move(user);
    apply();
}

// The one place where a state change reaches the screen.
void MorePage::apply() {
    const QJsonObject user = inputs.user.value_or(QJsonObject{});
    const QString name = records::textOf(user.value(QStringLiteral("name"))).trimmed();
    // A missing name and one made of spaces both end up empty after trimming and show as "Agent";
    // the avatar gets the same fallback.
    const QString shownName = name.isEmpty() ? QStringLiteral("Agent") : name;
    const QString email = records::textOf(user.value(QStringLiteral("email")));
    avatar->setAgent(records::textOf(user.value(QStringLiteral("avatar_url"))), shownName);
    avatar->setBusy(uploading);
    nameLabel->setText(shownName);
    emailLabel->setText(email);
    emailLabel->setVisible(!email.isEmpty());
    statusLabel->setText(uploading ? QStringLiteral("Uploading…") : QStringLiteral("Tap photo to change"));
    const QString statusStyle =
        QStringLiteral("color: %1;").arg(theme::hex(uploading ? theme::accentText : theme::textSecondary));
    // Setting a style sheet makes Qt work out the widget's style again even if the text is the
    // same, and `apply()` runs often, so an unchanged one is skipped.
    if (statusLabel->styleSheet() != statusStyle)
        statusLabel->setStyleSheet(statusStyle);

    const SettingsStore& store = SettingsStore::instance();
    // The store decides, not the switch. A click has already flipped the switch, and this puts it
    // back if the store holds another value.
    beepRow->toggle()->setChecked(store.beepEnabled());
    beepRow->setSubtitle(beepSubtitle(store.beepEnabled()));
    pushRow->toggle()->setChecked(store.pushEnabled());
    testRow->setBusy(testing);

    // Without a dictionary the switch cannot be turned on, and says why.
    const SpellService& spelling = SpellService::instance();
    // Three cases: no value means the list is not known, and the switch stays usable; an empty
    // list means no dictionary, and the switch is disabled; otherwise it holds the language codes.
    const std::optional<QStringList>& languages = spelling.installedLanguages();
    const bool noDictionary = languages && languages->isEmpty();
    spellRow->toggle()->setEnabled(!noDictionary);
    // Shown as off without a dictionary, but the service's own setting is not touched, so a switch
    // that was on shows as on again once a dictionary is found.
    spellRow->toggle()->setChecked(!noDictionary && spelling.isSwitchedOn());
    spellRow->setSubtitle(noDictionary ? QStringLiteral("No dictionary installed")
                                       : QStringLiteral("Underlines misspelt words in your replies"));
    // A choice only where there is one to make.
    const bool choosing = languages && languages->size() > 1 && spelling.isSwitchedOn();
    // With spell checking on, two languages show the card and one hides it; with it off, the card
    // is hidden however many there are.
    languageCard->setVisible(choosing);
    if (choosing) {
        QComboBox* box = languageRow->choices();
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown.append(box->itemData(i).toString());
        // The box is refilled only when the codes or their order differ, so redraws for other
        // reasons leave its items alone.
        if (shown != *languages) {
            box->clear();
            for (const QString& code : *languages)
                box->addItem(languageName(code), code);
        }
        // The language in use comes first; the chosen one stands in while none is in use.
        const QString current =
            spelling.language().isEmpty() ? spelling.chosenLanguage() : spelling.language();
        // `findData` gives -1 for a code not in the list, and passing that on would blank the box.
        if (const int at = box->findData(current); at >= 0)
            box->setCurrentIndex(at);
    }
}

// Tells the shell that something on this page changed. The callback may lead to the page being
// deleted, so a caller that goes on afterwards must check its `QPointer` again, as `changeBeep()`
// does.
void MorePage::notifyChanged() {
    // A copy: the shell's redraw may replace what holds this page's inputs.
    const auto onChanged = inputs.onChanged;
    if (onChanged)
        onChanged();
}

QCoro::Task<void> MorePage::loadSettings() {
    // The coroutine runs detached and does not keep the page alive. This pointer turns null when
    // the page is deleted, whereas `this` would dangle after the wait.
    QPointer<MorePage> self(this);
    co_await SettingsStore::instance().load();
    if (!self)
        co_return;
    loaded = true;
    apply();
}

QCoro::Task<void> MorePage::changeBeep(bool value) {
    QPointer<MorePage> self(this);
    // Refers to the shared store, not to a member, so it does not depend on the page after the
    // wait.
    SettingsStore& store = SettingsStore::instance();
    co_await store.setBeep(value);
    if (!self)
        co_return;
    apply();
    notifyChanged();
    // Checked a second time because `notifyChanged()` has just run the shell's code. The local
    // change stands even when the sync failed; after switching off, the message ends "Sound is OFF
    // on this device."
    if (self && store.lastSyncError())
        Snack::show(this, QStringLiteral("Saved locally; server sync failed. Sound is ") +
                              (value ? QStringLiteral("ON") : QStringLiteral("OFF")) +
                              QStringLiteral(" on this device."));
}

// The same steps as `changeBeep()`, without the message about the sync.
QCoro::Task<void> MorePage::changePush(bool value) {
    QPointer<MorePage> self(this);
    co_await SettingsStore::instance().setPush(value);
    if (!self)
        co_return;
    apply();
    notifyChanged();
}

QCoro::Task<void> MorePage::runTestSound() {
    if (testing)
        co_return;
    QPointer<MorePage> self(this);
    // Set before the wait, so a second click meanwhile returns at the check above instead of
    // playing over the first.
    testing = true;
    apply();
    const QString text = co_await AgentSounds::playTestSound();
    if (!self)
        co_return;
    Snack::show(this, text);
    testing = false;
    apply();
}

// Runs in two stages, each with its own flag: `picking` while the dialog is open, `uploading`
// while the file is compressed and sent. Either one turns a further click away. Only `uploading`
// shows on the page, so the status line does not change while the agent is still choosing.
QCoro::Task<void> MorePage::pickAvatar() {
    if (uploading || picking)
        co_return;
    QPointer<MorePage> self(this);
    // The shell's callback guards itself, and the upload may outlive this page.
    const auto onUserChanged = inputs.onUserChanged;
    picking = true;
    std::optional<QString> path;
    try {
        path = co_await Platform::filePicker().pickImage(this);
    } catch (...) {
        // A dialog that cannot open is the same as one the agent closed.
    }
    if (!self)
        co_return;
    // Reached after a pick, a closed dialog and a failed one alike, so the photo can be clicked
    // again in each case.
    picking = false;
    if (!path || path->isEmpty())
        co_return;

    uploading = true;
    apply();
    try {
        // The bytes stay empty because a path is given and the compressor reads that file itself.
        // A picture of 300,000 bytes is within the limit of 512,000, so `file.path` is the agent's
        // own file and `temporaryFiles` is empty; a larger one yields a JPEG in the temporary
        // folder.
        const CompressedAvatar file = co_await AvatarCompressor::compressToLimit({}, *path);
        QJsonObject answer;
        try {
            answer = co_await Api::uploadAvatarFile(file.path);
        } catch (...) {
            // Cleans up before the error moves on to the outer handler. It needs only `file`, so
            // it works when the page is gone, and it leaves the agent's own file alone because
            // that is not in the list.
            file.removeTemporaryFiles();
            throw;
        }
        file.removeTemporaryFiles();
        // Comes before the check for the page on purpose: the upload has succeeded, and the shell
        // should get the new record even if the agent has left this page. An answer without a user
        // object is still reported as a success below.
        if (const std::optional<QJsonObject> user = records::objectOf(answer.value(QStringLiteral("user"))))
            if (onUserChanged)
                onUserChanged(*user);
        if (!self)
            co_return;
        Snack::show(this, QStringLiteral("Profile picture updated"), kUpdatedSnackDuration);
        // Cleared before the redraw, which would otherwise show "Uploading…" again. Telling the
        // shell comes last, since nothing here may touch the page after that.
        uploading = false;
        apply();
        notifyChanged();
    } catch (...) {
        // Failures from compressing and from uploading both end here. With the page gone there is
        // nowhere to show them, so they are dropped.
        if (!self)
            co_return;
        Snack::show(this, displayText(std::current_exception()));
        uploading = false;
        apply();
    }
}

} // namespace tamsorel
