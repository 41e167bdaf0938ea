#pragma once

#include "QZSettingOptionCell.h"
#include "WeakDelegate.h"

class QZSettingOrderReadingSpeedCell;

// Told which value the driver chose (the same value again when the chosen button is touched).
class QZSettingOrderReadingSpeedCellDelegate {
public:
    virtual ~QZSettingOrderReadingSpeedCellDelegate() = default;
    virtual void settingOrderReadingSpeedCell(QZSettingOrderReadingSpeedCell *cell, int type)
    {
        (void)cell;
        (void)type;
    }
};

// How fast orders are read aloud: normal (0) or fast (1).
class QZSettingOrderReadingSpeedCell : public QZSettingOptionCell {
    Q_OBJECT
public:
    explicit QZSettingOrderReadingSpeedCell(
        const QString &reuseIdentifier = QStringLiteral("QZSettingOrderReadingSpeedCell"));

    HandingButton *normalReadButton() const { return optionButtons().at(0); }
    HandingButton *readFastButton() const { return optionButtons().at(1); }

    void setDelegate(QZSettingOrderReadingSpeedCellDelegate *delegate) { delegate_ = delegate; }
    QZSettingOrderReadingSpeedCellDelegate *delegate() const { return delegate_.get(); }

    void showSettingOrderReadingSpeedCell(QZSettingOrderReadingSpeedCell *cell, const IndexPath &indexPath,
                                          const QString &selectedType);

protected:
    void notifyDelegate() override;

private:
    WeakDelegate<QZSettingOrderReadingSpeedCellDelegate> delegate_;
};
