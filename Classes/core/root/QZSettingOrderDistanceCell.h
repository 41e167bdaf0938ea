/*
 * Declares the distance cell's delegate interface, whose method does nothing by default, and the
 * cell itself. The cell's named getters reach its option buttons 0 to 4 in caption order, so each
 * button's index is the value it stands for.
 */
#pragma once

#include "QZSettingOptionCell.h"
#include "WeakDelegate.h"

class QZSettingOrderDistanceCell;

// Told which value the driver chose (the same value again when the chosen button is touched).
class QZSettingOrderDistanceCellDelegate {
public:
    virtual ~QZSettingOrderDistanceCellDelegate() = default;
    // The empty default lets a delegate ignore the call without breaking the cell.
    virtual void settingOrderDistanceCell(QZSettingOrderDistanceCell *cell, int type)
    {
        (void)cell;
        (void)type;
    }
};

// The distance limit of immediate orders: unlimited (0) or 1 to 4 km.
class QZSettingOrderDistanceCell : public QZSettingOptionCell {
    Q_OBJECT
public:
    explicit QZSettingOrderDistanceCell(const QString &reuseIdentifier = QStringLiteral("QZSettingOrderDistanceCell"));

    // These getters depend on the constructor making exactly five buttons, in the order of the
    // values 0 to 4.
    HandingButton *un_limitedButton() const { return optionButtons().at(0); }
    HandingButton *oneKilometreButton() const { return optionButtons().at(1); }
    HandingButton *twoKilometreButton() const { return optionButtons().at(2); }
    HandingButton *threeKilometreButton() const { return optionButtons().at(3); }
    HandingButton *fourKilometreButton() const { return optionButtons().at(4); }

    // The delegate is held in a WeakDelegate, and notifyDelegate checks get() before calling it.
    void setDelegate(QZSettingOrderDistanceCellDelegate *delegate) { delegate_ = delegate; }
    QZSettingOrderDistanceCellDelegate *delegate() const { return delegate_.get(); }

    void showSettingOrderDistanceCell(QZSettingOrderDistanceCell *cell, const IndexPath &indexPath,
                                      const QString &selectedType);

protected:
    void notifyDelegate() override;

private:
    WeakDelegate<QZSettingOrderDistanceCellDelegate> delegate_;
};
