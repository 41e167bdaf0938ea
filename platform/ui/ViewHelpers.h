#pragma once

#include <QColor>
#include <QString>

class QWidget;

// Small view operations that screens share.
namespace View {
// Fills the widget's background with the colour (a clear colour leaves it unfilled).
void setBackgroundColor(QWidget *widget, const QColor &color);
QColor backgroundColor(const QWidget *widget);

// Tags tell views of one screen apart (for example text fields by row + 10).
void setTag(QWidget *widget, int tag);
int tag(const QWidget *widget);
// The widget itself or the first widget inside it with the tag, or nullptr.
QWidget *viewWithTag(QWidget *root, int tag);

// Ends editing in the widget: a text field inside it that has the focus gives it up, and the
// keyboard hides.
void endEditing(QWidget *root);
// Takes the widget away for good: hidden at once, its timers stopped (a countdown must never fire
// into a view that has gone), destroyed later.
void removeForGood(QWidget *widget);
// Whether the widget takes typed text (line edits, text views), and so raises the keyboard.
bool isTextInput(const QWidget *widget);
} // namespace View
