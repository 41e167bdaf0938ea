#pragma once

#include "Keyboard.h"

#include <QLineEdit>

// The phone's text field: a borderless line edit in the system font that raises the keyboard of
// its type while it is being edited, and tells when editing begins and ends. While it is not being
// edited it shows the beginning of its text.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    enum class BorderStyle { None, RoundedRect };

    explicit TextField(QWidget *parent = nullptr);

    void setKeyboardType(KeyboardType type) { Keyboard::setKeyboardType(this, type); }
    KeyboardType keyboardType() const { return Keyboard::keyboardType(this); }
    // Masked, as for passwords.
    void setSecureTextEntry(bool secure) { setEchoMode(secure ? Password : Normal); }
    bool isSecureTextEntry() const { return echoMode() != Normal; }
    void setTag(int tag);
    int tag() const;
    void setBorderStyle(BorderStyle style);
    void setTextColor(const QColor &color);
    // The phone's clear button: a grey circle with a cross at the right end while there is text; a
    // tap empties the field as an edit (textEdited("")) and then tells clearButtonClicked().
    void setClearButtonShown(bool shown);
    bool isEditing() const { return editing_; }
    // How wide a text (or the placeholder) may be to show whole in the field as it is now: its width
    // less its frame, its text margins, the buttons at its ends and, in a right-aligned field, the
    // cursor's room at its right end.
    int textAreaWidth() const;

    // What a right-aligned field keeps clear for its cursor at its right end, in points.
    static constexpr int kCursorRoom = 4;

signals:
    void editingDidBegin();
    void editingDidEnd();
    void clearButtonClicked();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // An empty right-aligned field being edited has its cursor at its right end, where the line
    // edit would end the placeholder under it: the placeholder is drawn here then, short of the cursor.
    void followPlaceholder();

    bool editing_ = false;
    bool drawsPlaceholder_ = false;
    QColor placeholderColor_;
};
