#pragma once

#include "LookValues.h"

#include <QLabel>
#include <QRect>
#include <QWidget>

// Look values of the account form rows (59 points high): a bordered white box 20 points in from
// each side, an icon at its left, the field after it.
namespace AccountForm {

constexpr int rowHeight = 59;
constexpr int sideMargin = 20;
constexpr int boxTop = 8;
constexpr int iconSize = 20;
constexpr int iconLeft = 12;
constexpr int fieldLeft = 42;
constexpr double fieldFontSize = 15;
constexpr int sendButtonWidth = 100;
constexpr int sendButtonGap = 10;
inline QColor boxBorder() { return Look::grey(218); }

inline QRect boxRect(int width, int height)
{
    return QRect(sideMargin, boxTop, width - 2 * sideMargin, height - 2 * boxTop);
}

inline void placeIconAndField(QWidget *box, QLabel *icon, QWidget *field)
{
    icon->setGeometry(iconLeft, (box->height() - iconSize) / 2, iconSize, iconSize);
    field->setGeometry(fieldLeft, 0, box->width() - fieldLeft - 8, box->height());
}

} // namespace AccountForm
