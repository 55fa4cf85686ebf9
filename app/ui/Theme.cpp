#include "ui/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace tamsorel::theme {
namespace {

constexpr QColor rgb(unsigned value, int alpha = 255) {
    return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>(value & 0xFF), alpha);
}

// The program's own look.
constexpr Palette kLight{
    .accent = rgb(0xFF6A3D),
    .accentText = rgb(0xFF6A3D),
    .danger = rgb(0xDC2626),
    .dangerText = rgb(0xDC2626),
    .onFill = rgb(0xFFFFFF),
    .pageBackground = rgb(0xFFFFFF),
    .raised = rgb(0xFFFFFF),
    .surface = rgb(0xF5F6F8),
    .divider = rgb(0xE5E7EB),
    .textPrimary = rgb(0x111827),
    .textSecondary = rgb(0x6B7280),
    .scrollHandle = rgb(0x80868F),
    .idleIcon = rgb(0x9CA3AF),
    .quietFill = rgb(0xF1F2F4),
    .mutedMark = rgb(0xD1D5DB),
    .loadingFill = rgb(0xF3F4F6),
    .shellBackground = rgb(0xF0F2F5),
    .railBackground = rgb(0x111827),
    .railBorder = rgb(0x1F2937),
    .visitorBubble = rgb(0x334155),
    .bubbleShadow = rgb(0x0F172A),
    .shadow = rgb(0x000000),
    .scrim = rgb(0x000000),
    .photoShade = rgb(0x000000, 0x59),
    .rowHighlight = rgb(0xFFF4F0),
    .chipFill = rgb(0xFFF1EB),
    .noteText = rgb(0x7C2D12),
    .logoutBorder = rgb(0xFECACA),
    .dangerHover = rgb(0xFEF2F2),
    .snackBackground = rgb(0x323232),
    .snackText = rgb(0xFFFFFF),
    .errorFill = rgb(0xFFF1F0),
    .errorBorder = rgb(0xFFD0C8),
    .errorText = rgb(0xB42318),
};

// Calm greys for evening shifts. The accent is deeper as a fill, so that white reads on it,
// and lighter as text and marks, so that they read on the dark page.
constexpr Palette kDark{
    .accent = rgb(0xC8461A),
    .accentText = rgb(0xFF8A65),
    .danger = rgb(0xC62828),
    .dangerText = rgb(0xF87171),
    .onFill = rgb(0xFFFFFF),
    .pageBackground = rgb(0x1C1D21),
    .raised = rgb(0x2B2D33),
    .surface = rgb(0x25272C),
    .divider = rgb(0x34373E),
    .textPrimary = rgb(0xECEDEF),
    .textSecondary = rgb(0xA3A8B3),
    .scrollHandle = rgb(0x7A7F89),
    .idleIcon = rgb(0x8B909A),
    .quietFill = rgb(0x33363D),
    .mutedMark = rgb(0x4B4F58),
    .loadingFill = rgb(0x2F3238),
    .shellBackground = rgb(0x16171A),
    .railBackground = rgb(0x111214),
    .railBorder = rgb(0x2A2C31),
    .visitorBubble = rgb(0x3E4350),
    .bubbleShadow = rgb(0x000000),
    .shadow = rgb(0x000000),
    .scrim = rgb(0x000000),
    .photoShade = rgb(0x000000, 0x59),
    .rowHighlight = rgb(0x3A2A24),
    .chipFill = rgb(0x3A2A24),
    .noteText = rgb(0xFDBA9C),
    .logoutBorder = rgb(0x7F2A2A),
    .dangerHover = rgb(0x3A2222),
    .snackBackground = rgb(0x454850),
    .snackText = rgb(0xFFFFFF),
    .errorFill = rgb(0x3A1F1F),
    .errorBorder = rgb(0x7F2A2A),
    .errorText = rgb(0xFCA5A5),
};

Appearance inUse = Appearance::Light;

struct Follower {
    QPointer<QObject> context;
    std::function<void()> apply;
};

std::vector<Follower>& followers() {
    static std::vector<Follower> all;
    return all;
}

// Qt's own controls (menus, combo boxes' lists, file dialogs) in the dark colours. Light keeps
// the platform's palette as it was.
QPalette darkQtPalette() {
    QPalette colours;
    colours.setColor(QPalette::Window, kDark.pageBackground);
    colours.setColor(QPalette::WindowText, kDark.textPrimary);
    colours.setColor(QPalette::Base, kDark.raised);
    colours.setColor(QPalette::AlternateBase, kDark.surface);
    colours.setColor(QPalette::Text, kDark.textPrimary);
    colours.setColor(QPalette::Button, kDark.raised);
    colours.setColor(QPalette::ButtonText, kDark.textPrimary);
    colours.setColor(QPalette::BrightText, kDark.onFill);
    colours.setColor(QPalette::Highlight, kDark.accent);
    colours.setColor(QPalette::HighlightedText, kDark.onFill);
    colours.setColor(QPalette::ToolTipBase, kDark.textPrimary);
    colours.setColor(QPalette::ToolTipText, kDark.pageBackground);
    colours.setColor(QPalette::PlaceholderText, kDark.textSecondary);
    colours.setColor(QPalette::Link, kDark.accentText);
    colours.setColor(QPalette::Light, kDark.mutedMark);
    colours.setColor(QPalette::Midlight, kDark.divider);
    colours.setColor(QPalette::Mid, kDark.divider);
    colours.setColor(QPalette::Dark, kDark.shellBackground);
    colours.setColor(QPalette::Shadow, kDark.shadow);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, kDark.textSecondary);
    return colours;
}

} // namespace

Palette current = kLight;

const Palette& palette(Appearance appearance) {
    return appearance == Appearance::Dark ? kDark : kLight;
}

Appearance appearance() {
    return inUse;
}

void follow(QObject* context, std::function<void()> apply) {
    apply();
    auto& all = followers();
    // Widgets come and go; the list drops the ones that went whenever it has doubled.
    static std::size_t pruneAt = 64;
    if (all.size() >= pruneAt) {
        std::erase_if(all, [](const Follower& follower) { return !follower.context; });
        pruneAt = std::max<std::size_t>(64, all.size() * 2);
    }
    all.push_back({context, std::move(apply)});
}

void followStyleSheet(QWidget* widget, std::function<QString()> sheet) {
    follow(widget, [widget, sheet = std::move(sheet)] { widget->setStyleSheet(sheet()); });
}

void setAppearance(Appearance appearance) {
    if (appearance == inUse)
        return;
    static const QPalette platformPalette = QApplication::palette();
    inUse = appearance;
    current = palette(appearance);
    QApplication::setPalette(appearance == Appearance::Dark ? darkQtPalette() : platformPalette);
    // A follower may create widgets that follow too: walk a copy.
    const std::vector<Follower> all = followers();
    for (const Follower& follower : all)
        if (follower.context)
            follower.apply();
    for (QWidget* widget : QApplication::allWidgets())
        widget->update();
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QString scrollBarStyle() {
    return QStringLiteral("QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
                          "QScrollBar:horizontal { height: 8px; background: transparent; margin: 2px; }"
                          "QScrollBar::handle { background: %1; border-radius: 2px; }"
                          "QScrollBar::handle:vertical { min-height: 32px; }"
                          "QScrollBar::handle:horizontal { min-width: 32px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(hex(scrollHandle));
}

QString styleSheet() {
    // Field borders are painted by TextField itself (Qt style sheets only know whole-pixel
    // borders, and the focused border is 1.4 px); the sheet gives them their fill and padding.
    // A line edit picks its password mask while it is being built, before a rule that selects
    // it by a property it gets later could match: the mask rule selects every line edit.
    return QStringLiteral(R"(
        QWidget { color: %1; }
        QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
        QLineEdit { lineedit-password-character: 8226; }
        QLineEdit[field="true"] { background: %6; border: none; padding: 11px 12px; font-size: 14px;
                    selection-background-color: %2; }
        QPushButton[filled="true"] { background: %2; color: %7; border: none;
                                     border-radius: %3px; padding: 12px 16px;
                                     font-size: 15px; font-weight: 600; }
        QPushButton[filled="true"]:disabled { background: %4; }
        QPushButton[filled="true"]:focus { background: %5; }
        QPushButton[textButton="true"] { background: transparent; color: %8; border: none;
                                         padding: 6px 4px; font-size: 13px; font-weight: 600; }
        QPushButton[textButton="true"]:focus { text-decoration: underline; }
        QToolButton:focus { border: 2px solid %2; border-radius: 10px; }
        QToolTip { color: %9; background: %1; border: none; padding: 4px 8px; font-size: 12px; }
    )")
               .arg(hex(textPrimary), hex(accent))
               .arg(static_cast<int>(buttonRadius))
               .arg(QStringLiteral("rgba(%1, %2, %3, 140)")
                        .arg(accent.red())
                        .arg(accent.green())
                        .arg(accent.blue()),
                    accent.darker(112).name())
               .arg(hex(raised), hex(onFill), hex(accentText), hex(pageBackground)) +
           scrollBarStyle();
}

} // namespace tamsorel::theme
