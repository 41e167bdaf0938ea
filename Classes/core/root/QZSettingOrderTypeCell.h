/*
 * Declares the order-type cell's delegate interface, whose method does nothing by default, and the
 * cell itself. The named getters index buttons 0 to 2, and clickhandingButton runs the same path
 * as a touch.
 */
#pragma once

#include "QZSettingOptionCell.h"
#include "WeakDelegate.h"

class QZSettingOrderTypeCell;

// Told which value the driver chose (the same value again when the chosen button is touched).
class QZSettingOrderTypeCellDelegate {
public:
    virtual ~QZSettingOrderTypeCellDelegate() = default;
    // The empty default lets a delegate ignore the call.
    virtual void settingOrderTypeCell(QZSettingOrderTypeCell *cell, int type)
    {
        (void)cell;
        (void)type;
    }
};

// Which orders to receive: all (0), immediate only (1), appointment only (2).
class QZSettingOrderTypeCell : public QZSettingOptionCell {
    Q_OBJECT
public:
    explicit QZSettingOrderTypeCell(const QString &reuseIdentifier = QStringLiteral("QZSettingOrderTypeCell"));

    // These getters depend on the constructor making exactly three buttons.
    HandingButton *un_limitedButton() const { return optionButtons().at(0); }
    HandingButton *immediateButton() const { return optionButtons().at(1); }
    HandingButton *appointmentButton() const { return optionButtons().at(2); }

    void setDelegate(QZSettingOrderTypeCellDelegate *delegate) { delegate_ = delegate; }
    QZSettingOrderTypeCellDelegate *delegate() const { return delegate_.get(); }

    void showSettingOrderTypeCell(QZSettingOrderTypeCell *cell, const IndexPath &indexPath,
                                  const QString &selectedType);
    // Runs the base touch handling: the chosen button changes and the delegate is told, exactly as
    // for a real touch.
    void clickhandingButton(HandingButton *button) { clickHandingButton(button); }

protected:
    void notifyDelegate() override;

private:
    WeakDelegate<QZSettingOrderTypeCellDelegate> delegate_;
};
