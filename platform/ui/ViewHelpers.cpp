/*
 * Small widget operations that screens share. The background colour and an integer tag are stored
 * as dynamic properties on the widget, so the getters read back exactly what the setters stored,
 * and return transparent or 0 for a widget that never had them set. The other operations end text
 * editing within a widget, recognise editable text widgets, and take a widget away with its timers
 * stopped. Every function tolerates a null widget except removeForGood, which requires one.
 */
#include "ViewHelpers.h"

#include "Clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace View {

void setBackgroundColor(QWidget *widget, const QColor &color)
{
    if (!widget)
        return;
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    // A colour with zero alpha leaves auto-fill off, so the parent shows through.
    widget->setAutoFillBackground(color.alpha() > 0);
    widget->setProperty("ouxunBackgroundColor", color);
}

QColor backgroundColor(const QWidget *widget)
{
    const QVariant v = widget ? widget->property("ouxunBackgroundColor") : QVariant();
    return v.isValid() ? v.value<QColor>() : QColor(Qt::transparent);
}

void setTag(QWidget *widget, int tag)
{
    if (widget)
        widget->setProperty("ouxunTag", tag);
}

int tag(const QWidget *widget)
{
    return widget ? widget->property("ouxunTag").toInt() : 0;
}

QWidget *viewWithTag(QWidget *root, int value)
{
    if (!root)
        return nullptr;
    if (tag(root) == value)
        return root;
    // findChildren searches recursively and the first match in its order wins, with the root
    // checked first. Because tag() returns 0 for an untagged widget, asking for 0 matches any
    // untagged widget.
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (tag(w) == value)
            return w;
    }
    return nullptr;
}

void endEditing(QWidget *root)
{
    QWidget *focus = QApplication::focusWidget();
    // Acts only when the focus is the root itself or a widget inside it.
    if (!root || !focus || !(focus == root || root->isAncestorOf(focus)))
        return;
    // The window keeps the focus, so that key presses reach no field and the keyboard hides.
    if (QWidget *window = root->window(); window && window != focus)
        window->setFocus(Qt::OtherFocusReason);
    else
        focus->clearFocus();
}

bool isTextInput(const QWidget *widget)
{
    // A disabled or read-only text widget counts as no text input.
    if (!widget || !widget->isEnabled())
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

void removeForGood(QWidget *widget)
{
    widget->hide();
    // Timers anywhere below the widget are invalidated before deleteLater, so none fire in the
    // interval before deletion.
    const auto timers = widget->findChildren<Timer *>();
    for (Timer *t : timers)
        t->invalidate();
    widget->deleteLater();
}
} // namespace View
