#pragma once

#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "TextField.h"

#include <QLabel>
#include <QRect>
#include <QWidget>

// Look values of the account forms: rows 59 points high with a bordered white box 20 points in
// from each side, an icon at its left, the field after it; the screens without a table use the
// same boxes, 44 points high.
namespace AccountForm {

constexpr int rowHeight = 59;
constexpr int sideMargin = 20;
constexpr int boxTop = 8;
constexpr int boxHeight = 44;
constexpr int boxGap = 15;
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

// The icon and the field of a box; placed by placeIconAndField.
struct IconField {
    QLabel *icon = nullptr;
    TextField *field = nullptr;
    void place(QWidget *box) const { placeIconAndField(box, icon, field); }
};

inline IconField addIconAndField(QWidget *box, const QString &icon, const QString &fieldName,
                                 const QString &placeholder)
{
    IconField made;
    made.icon = new Label(box);
    made.icon->setObjectName(QStringLiteral("flagImageView"));
    made.icon->setScaledContents(true);
    made.icon->setPixmap(imageNamed(icon));
    made.field = new TextField(box);
    made.field->setObjectName(fieldName);
    made.field->setPlaceholderText(placeholder);
    made.field->setFont(Look::font(fieldFontSize));
    made.field->setTextColor(Look::textGrey());
    return made;
}

} // namespace AccountForm
