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

// Text fields: white, 1 px divider border of radius 10; 1.4 px accent border when focused.
inline constexpr qreal fieldRadius = 10;
inline constexpr qreal fieldBorder = 1.0;
inline constexpr qreal fieldFocusBorder = 1.4;
// Filled buttons: accent with white text, flat, radius 10.
inline constexpr qreal buttonRadius = 10;

// Bottom navigation bar: white, selection indicator accent at 14 %, 12 px labels.
inline constexpr qreal navIndicatorOpacity = 0.14;
inline constexpr int navLabelPixelSize = 12;

inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

inline QString hex(const QColor& color) { return color.name(QColor::HexRgb); }

} // namespace tamsorel::theme
