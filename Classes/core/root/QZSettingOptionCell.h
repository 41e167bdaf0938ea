#pragma once

#include "HandingButton.h"
#include "TableView.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A row of option buttons of the settings screen, one for each value 0, 1, 2, ... in order. One
// button is the chosen one; touching a button chooses it and tells the cell's delegate.
class QZSettingOptionCell : public TableViewCell {
    Q_OBJECT
public:
    QZSettingOptionCell(const QString &reuseIdentifier, const QStringList &captions);

    QList<HandingButton *> optionButtons() const { return buttons_; }
    HandingButton *currentButton() const { return currentButton_; }
    int type() const { return type_; }

    // The button of the stored value ("0", "1", ...) becomes the chosen one; any other value keeps
    // the chosen button as it is.
    void showSelectedType(const QString &selectedType);
    // A touch on one of the buttons.
    void clickHandingButton(HandingButton *button);

protected:
    // Tells the delegate, when there is one, about the chosen value.
    virtual void notifyDelegate() = 0;
    void layoutSubviews() override;

private:
    QList<HandingButton *> buttons_;
    QPointer<HandingButton> currentButton_;
    int type_ = 0;
};
