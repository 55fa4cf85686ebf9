#pragma once

#include "settings/MorePageInputs.h"

#include <QCoroTask>
#include <QWidget>
#include <chrono>

class QLabel;
class QPushButton;

namespace tamsorel {

class ActionRow;
class AvatarButton;
class ChoiceRow;
class SwitchRow;

// The agent's settings: who is signed in (and a new profile picture), the sound and
// notification switches, the speaker test, the alert policy, spell checking and "Log out". Each time it is
// created it reloads the switches and shows them once they are in.
class MorePage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdatedSnackDuration{4000};
    // The settings column does not stretch across a wide window.
    static constexpr int kMaxColumnWidth = 640;

    explicit MorePage(MorePageInputs inputs, QWidget* parent = nullptr);

    void setUser(std::optional<QJsonObject> user);

    // Asks for a picture, brings it under the size limit and uploads it; nothing happens
    // while an upload runs or when the agent cancels the dialog.
    QCoro::Task<void> pickAvatar();
    // Plays the test beep and shows how it went.
    QCoro::Task<void> runTestSound();

    bool isUploading() const { return uploading; }
    bool isTesting() const { return testing; }
    // The settings load started when the screen opened has completed.
    bool isLoaded() const { return loaded; }

private:
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> changeBeep(bool value);
    QCoro::Task<void> changePush(bool value);
    void notifyChanged();
    void apply();
    QWidget* buildColumn();

    MorePageInputs inputs;
    bool uploading = false;
    bool testing = false;
    bool picking = false;
    bool loaded = false;

    AvatarButton* avatar = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* emailLabel = nullptr;
    QLabel* statusLabel = nullptr;
    SwitchRow* beepRow = nullptr;
    ActionRow* testRow = nullptr;
    SwitchRow* pushRow = nullptr;
    SwitchRow* spellRow = nullptr;
    ChoiceRow* languageRow = nullptr;
    QWidget* languageCard = nullptr;
    ChoiceRow* appearanceRow = nullptr;
    QPushButton* logoutButton = nullptr;
};

} // namespace tamsorel
