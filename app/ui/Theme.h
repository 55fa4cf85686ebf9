#pragma once

#include <QColor>
#include <QFont>

// The look of every screen, in one place: colours, borders, radii and text styles.
namespace tamsorel::theme {

// The accent: unread marks, selection, agent bubbles, progress.
inline const QColor accent{0xFF, 0x6A, 0x3D};
// Destructive actions and failed messages.
inline const QColor danger{0xDC, 0x26, 0x26};

inline const QColor pageBackground{Qt::white};
inline const QColor surface{0xF5, 0xF6, 0xF8};
inline const QColor divider{0xE5, 0xE7, 0xEB};
inline const QColor textPrimary{0x11, 0x18, 0x27};
inline const QColor textSecondary{0x6B, 0x72, 0x80};
// The scroll bars' handle: at least 3:1 against every page and pane background.
inline const QColor scrollHandle{0x80, 0x86, 0x8F};

// Text fields: white, 1 px divider border of radius 10; 1.4 px accent border when focused.
inline constexpr qreal fieldRadius = 10;
inline constexpr qreal fieldBorder = 1.0;
inline constexpr qreal fieldFocusBorder = 1.4;
// Filled buttons: accent with white text, flat, radius 10.
inline constexpr qreal buttonRadius = 10;

// Bottom navigation bar: white, selection indicator accent at 14 %, 12 px labels.
inline constexpr qreal navIndicatorOpacity = 0.14;
inline constexpr int navLabelPixelSize = 12;

// The home shell: the page behind its panes, and the dark icon rail with its edge.
inline const QColor shellBackground{0xF0, 0xF2, 0xF5};
inline const QColor railBackground{0x11, 0x18, 0x27};
inline const QColor railBorder{0x1F, 0x29, 0x37};
inline constexpr qreal railSelectedOpacity = 0.22;
inline constexpr qreal railIdleIconOpacity = 0.70;
// Frosted panes: white at 90 % over a blur of what lies behind.
inline constexpr qreal frostOpacity = 0.90;
inline constexpr qreal frostBlurSigma = 16;

// The error box of a form: pale red with red text.
inline const QColor errorFill{0xFF, 0xF1, 0xF0};
inline const QColor errorBorder{0xFF, 0xD0, 0xC8};
inline const QColor errorText{0xB4, 0x23, 0x18};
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

inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

inline QString hex(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace tamsorel::theme
