/*
 * A three-option cell for order type: all, immediate and appointment. It reports the touched index
 * to its delegate.
 */
#include "QZSettingOrderTypeCell.h"

#include "HandingButton.h"

QZSettingOrderTypeCell::QZSettingOrderTypeCell(const QString &reuseIdentifier)
    : QZSettingOptionCell(reuseIdentifier, {QStringLiteral("全部"), QStringLiteral("即时"), QStringLiteral("预约")})
{
    setObjectName(QStringLiteral("QZSettingOrderTypeCell"));
    // The names follow the caption order, so appointmentButton is value 2, the value that
    // collapses the distance rows.
    const char *const names[] = {"un_limitedButton", "immediateButton", "appointmentButton"};
    for (int i = 0; i < optionButtons().size(); ++i)
        optionButtons().at(i)->setObjectName(QLatin1String(names[i]));
}

void QZSettingOrderTypeCell::showSettingOrderTypeCell(QZSettingOrderTypeCell *cell, const IndexPath &,
                                                      const QString &selectedType)
{
    if (cell)
        cell->showSelectedType(selectedType);
}

void QZSettingOrderTypeCell::notifyDelegate()
{
    // Without a delegate a touch changes only the chosen button.
    if (auto *d = delegate_.get())
        d->settingOrderTypeCell(this, type());
}
