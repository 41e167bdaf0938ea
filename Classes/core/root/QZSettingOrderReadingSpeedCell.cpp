/*
 * A two-option cell for reading speed, normal (0) and fast (1). It reports the touched index to
 * its delegate.
 */
#include "QZSettingOrderReadingSpeedCell.h"

#include "HandingButton.h"

QZSettingOrderReadingSpeedCell::QZSettingOrderReadingSpeedCell(const QString &reuseIdentifier)
    : QZSettingOptionCell(reuseIdentifier, {QStringLiteral("正常"), QStringLiteral("快速")})
{
    setObjectName(QStringLiteral("QZSettingOrderReadingSpeedCell"));
    // The names follow the caption order, so normalReadButton is value 0.
    const char *const names[] = {"normalReadButton", "readFastButton"};
    for (int i = 0; i < optionButtons().size(); ++i)
        optionButtons().at(i)->setObjectName(QLatin1String(names[i]));
}

void QZSettingOrderReadingSpeedCell::showSettingOrderReadingSpeedCell(QZSettingOrderReadingSpeedCell *cell,
                                                                      const IndexPath &, const QString &selectedType)
{
    if (cell)
        cell->showSelectedType(selectedType);
}

void QZSettingOrderReadingSpeedCell::notifyDelegate()
{
    // The type is the touched button's index, 0 or 1; the settings controller stores "1" only for
    // fast.
    if (auto *d = delegate_.get())
        d->settingOrderReadingSpeedCell(this, type());
}
