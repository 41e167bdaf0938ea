#pragma once

#include "Label.h"
#include "LookValues.h"

#include <QLabel>
#include <QString>
#include <QWidget>

// Small pieces of look that the order screens build alike.
namespace OrderLook {

inline void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A label in the system font of `size` points, in `color`, found by its object name.
inline QLabel *label(QWidget *parent, const char *name, double size, const QColor &color, const QString &text = QString())
{
    auto *l = new Label(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(Look::font(size));
    setTextColor(l, color);
    return l;
}

// Rich text: `text` in `color` at the system font of `size` points.
inline QString span(const QString &text, const QColor &color, double size)
{
    return QStringLiteral("<span style=\"color:%1; font-size:%2px\">%3</span>")
        .arg(color.name())
        .arg(qRound(size))
        .arg(text.toHtmlEscaped());
}

// A hairline in the table separator grey.
inline QWidget *separator(QWidget *parent, const char *name)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Look::tableSeparator());
    line->setPalette(palette);
    return line;
}

} // namespace OrderLook
