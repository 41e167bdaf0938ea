/*
 * A five-option cell for the distance limit, with captions for unlimited and 1 to 4 km. It reports
 * a touch to its delegate with the index of the touched button.
 */
#include "QZSettingOrderDistanceCell.h"

#include "HandingButton.h"

QZSettingOrderDistanceCell::QZSettingOrderDistanceCell(const QString &reuseIdentifier)
    : QZSettingOptionCell(reuseIdentifier, {QStringLiteral("不限"), QStringLiteral("1km"), QStringLiteral("2km"),
                                            QStringLiteral("3km"), QStringLiteral("4km")})
{
    setObjectName(QStringLiteral("QZSettingOrderDistanceCell"));
    // The names follow the caption order, and the loop is bounded by the five buttons, so each
    // index has a name.
    const char *const names[] = {"un_limitedButton", "oneKilometreButton", "twoKilometreButton", "threeKilometreButton",
                                 "fourKilometreButton"};
    for (int i = 0; i < optionButtons().size(); ++i)
        optionButtons().at(i)->setObjectName(QLatin1String(names[i]));
}

// Works on the given cell; for example, "3" chooses the 3 km button.
void QZSettingOrderDistanceCell::showSettingOrderDistanceCell(QZSettingOrderDistanceCell *cell, const IndexPath &,
                                                              const QString &selectedType)
{
    if (cell)
        cell->showSelectedType(selectedType);
}

void QZSettingOrderDistanceCell::notifyDelegate()
{
    // Without a delegate the choice is only shown in the cell and goes nowhere else.
    if (auto *d = delegate_.get())
        d->settingOrderDistanceCell(this, type());
}
