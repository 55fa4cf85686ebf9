#pragma once

#include <QColor>
#include <QFont>
#include <functional>

class QObject;
class QWidget;

// The look of every screen, in one place: colours, borders, radii and text styles.
namespace tamsorel::theme {

// Every colour a screen draws, by what it is for. Two of them exist: Light, the program's own
// look, and Dark for evening shifts; the names below read the one in use.
struct Palette {
    // The accent: unread marks, selection, agent bubbles, progress.
    QColor accent;
    // The accent as text or a small mark on the page (dark pages need it lighter).
    QColor accentText;
    // Destructive actions and failed messages.
    QColor danger;
    // Destructive actions' words on the page.
    QColor dangerText;
    // Text and marks on a coloured fill: the accent, bubbles, avatars, badges, the rail, photos.
    QColor onFill;

    QColor pageBackground;
    // Cards, fields, popups, sheets and dialogs: what stands on the page.
    QColor raised;
    QColor surface;
    QColor divider;
    QColor textPrimary;
    QColor textSecondary;
    // The scroll bars' handle: at least 3:1 against every page and pane background.
    QColor scrollHandle;
    // Icons that wait to be used, and an unticked box.
    QColor idleIcon;
    // Quiet fills: the reply field, a filter chip that is not selected.
    QColor quietFill;
    // Handles, empty pictures, a switch that is off.
    QColor mutedMark;
    // A picture that is still on its way.
    QColor loadingFill;

    // The home shell: the page behind its panes, and the dark icon rail with its edge.
    QColor shellBackground;
    QColor railBackground;
    QColor railBorder;

    QColor visitorBubble;
    // The soft shadow under a bubble.
    QColor bubbleShadow;
    // Shadows of popups, pictures and switches; the shade behind sheets and the picture viewer.
    QColor shadow;
    QColor scrim;
    // The shade over a picture that carries its progress or its error.
    QColor photoShade;
    // The row the search or a new message points at.
    QColor rowHighlight;
    // The file chip's tile.
    QColor chipFill;
    // The alert policy's words on its accent-tinted note.
    QColor noteText;
    // "Log out": its border, and its fill under the pointer.
    QColor logoutBorder;
    QColor dangerHover;
    // The short notices at the bottom of the window.
    QColor snackBackground;
    QColor snackText;

    // The error box of a form: pale red with red text.
    QColor errorFill;
    QColor errorBorder;
    QColor errorText;
};

enum class Appearance { Light, Dark };

const Palette& palette(Appearance appearance);
Appearance appearance();

// The palette in use; only setAppearance() writes it.
extern Palette current;

inline const QColor& accent = current.accent;
inline const QColor& accentText = current.accentText;
inline const QColor& danger = current.danger;
inline const QColor& dangerText = current.dangerText;
inline const QColor& onFill = current.onFill;
inline const QColor& pageBackground = current.pageBackground;
inline const QColor& raised = current.raised;
inline const QColor& surface = current.surface;
inline const QColor& divider = current.divider;
inline const QColor& textPrimary = current.textPrimary;
inline const QColor& textSecondary = current.textSecondary;
inline const QColor& scrollHandle = current.scrollHandle;
inline const QColor& idleIcon = current.idleIcon;
inline const QColor& quietFill = current.quietFill;
inline const QColor& mutedMark = current.mutedMark;
inline const QColor& loadingFill = current.loadingFill;
inline const QColor& shellBackground = current.shellBackground;
inline const QColor& railBackground = current.railBackground;
inline const QColor& railBorder = current.railBorder;
inline const QColor& visitorBubble = current.visitorBubble;
inline const QColor& bubbleShadow = current.bubbleShadow;
inline const QColor& shadow = current.shadow;
inline const QColor& scrim = current.scrim;
inline const QColor& photoShade = current.photoShade;
inline const QColor& rowHighlight = current.rowHighlight;
inline const QColor& chipFill = current.chipFill;
inline const QColor& noteText = current.noteText;
inline const QColor& logoutBorder = current.logoutBorder;
inline const QColor& dangerHover = current.dangerHover;
inline const QColor& snackBackground = current.snackBackground;
inline const QColor& snackText = current.snackText;
inline const QColor& errorFill = current.errorFill;
inline const QColor& errorBorder = current.errorBorder;
inline const QColor& errorText = current.errorText;

// The visitor details' icon tiles and the avatars' initials: white marks on strong colours,
// which read the same in either appearance.
namespace tiles {
inline const QColor indigo{0x63, 0x66, 0xF1};
inline const QColor sky{0x0E, 0xA5, 0xE9};
inline const QColor red{0xEF, 0x44, 0x44};
inline const QColor emerald{0x10, 0xB9, 0x81};
inline const QColor slate{0x64, 0x74, 0x8B};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor violet{0x8B, 0x5C, 0xF6};
inline const QColor teal{0x14, 0xB8, 0xA6};
inline const QColor blue{0x3B, 0x82, 0xF6};
inline const QColor orange{0xFF, 0x6A, 0x3D};
} // namespace tiles

// What a profile picture with transparent parts is laid on before it becomes a JPEG: part of
// the picture, not of the screen, so it does not follow the appearance.
inline const QColor pictureMatte{0xFF, 0xFF, 0xFF};

// Text fields: white, 1 px divider border of radius 10; 1.4 px accent border when focused.
inline constexpr qreal fieldRadius = 10;
inline constexpr qreal fieldBorder = 1.0;
inline constexpr qreal fieldFocusBorder = 1.4;
// Filled buttons: accent with white text, flat, radius 10.
inline constexpr qreal buttonRadius = 10;

// Bottom navigation bar: white, selection indicator accent at 14 %, 12 px labels.
inline constexpr qreal navIndicatorOpacity = 0.14;
inline constexpr int navLabelPixelSize = 12;

// The icon rail: its selected item, and the icons that are not.
inline constexpr qreal railSelectedOpacity = 0.22;
inline constexpr qreal railIdleIconOpacity = 0.70;
// Frosted panes: white at 90 % over a blur of what lies behind.
inline constexpr qreal frostOpacity = 0.90;
inline constexpr qreal frostBlurSigma = 16;

// The error box of a form.
inline constexpr qreal boxRadius = 10;

// The slim scroll bar of every list and page: the handle on a clear track.
QString scrollBarStyle();

// Text styles, by pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
inline QFont titleFont() {
    return font(28, QFont::Black);
}
inline QFont bodyFont() {
    return font(14);
}
inline QFont labelFont() {
    return font(13, QFont::DemiBold);
}
inline QFont captionFont() {
    return font(12);
}

// The style sheet the root carries: fields, filled and text buttons, tooltips, scroll areas.
QString styleSheet();

// Makes `appearance` the one in use: copies its palette in, gives the root its style sheet
// again, lets every follower re-apply what it set from the palette, and repaints every window.
void setAppearance(Appearance appearance);

// Runs `apply` now and again after every change of appearance, as long as `context` lives:
// for what a widget takes from the palette once (its style sheet, palette or icons).
void follow(QObject* context, std::function<void()> apply);
// The widget's style sheet, made again from the palette after every change of appearance.
void followStyleSheet(QWidget* widget, std::function<QString()> sheet);

inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

inline QString hex(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace tamsorel::theme
