#include "ui/Theme.h"

namespace tamsorel::theme {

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
        QLineEdit[field="true"] { background: white; border: none; padding: 11px 12px; font-size: 14px;
                    selection-background-color: %2; }
        QPushButton[filled="true"] { background: %2; color: white; border: none;
                                     border-radius: %3px; padding: 12px 16px;
                                     font-size: 15px; font-weight: 600; }
        QPushButton[filled="true"]:disabled { background: %4; }
        QPushButton[filled="true"]:focus { background: %5; }
        QPushButton[textButton="true"] { background: transparent; color: %2; border: none;
                                         padding: 6px 4px; font-size: 13px; font-weight: 600; }
        QPushButton[textButton="true"]:focus { text-decoration: underline; }
        QToolButton:focus { border: 2px solid %2; border-radius: 10px; }
        QToolTip { color: white; background: %1; border: none; padding: 4px 8px; font-size: 12px; }
    )")
               .arg(hex(textPrimary), hex(accent))
               .arg(static_cast<int>(buttonRadius))
               .arg(QStringLiteral("rgba(%1, %2, %3, 140)")
                        .arg(accent.red())
                        .arg(accent.green())
                        .arg(accent.blue()),
                    accent.darker(112).name()) +
           scrollBarStyle();
}

} // namespace tamsorel::theme
