#include "QZPassengerCall.h"

#include "AppSettings.h"
#include "Public.h"
#include "Telephone.h"
#include "ValueText.h"

QString QZPassengerCall::callWithOrder(const QVariantMap &order)
{
    // The device first: one that cannot call says so whatever the number.
    const QString model = Telephone::deviceModel();
    if (model == QLatin1String("iPod touch")) {
        Public::showErrorMessage(QStringLiteral("iPod touch不支持通话功能"));
        return {};
    }
    if (model == QLatin1String("iPhone Simulator")) {
        Public::showErrorMessage(QStringLiteral("模拟器不支持通话功能"));
        return {};
    }
    if (model != QLatin1String("iPhone"))
        return {};
    const QVariant mobile = order.value(QStringLiteral("ycer_mobile"));
    QString number;
    if (Public::checkEmptyWithString(ValueText::describe(mobile))) {
        number = AppSettings::serviceHotline();
    } else {
        number = ValueText::describe(mobile).trimmed();
        // A number from the server is dialled only when it is one: never an address of another kind.
        if (!Public::checkPhoneNumber(number)) {
            Public::showErrorMessage(QStringLiteral("乘客电话号码有误，无法拨打"));
            return {};
        }
    }
    return Telephone::shared().openURL(QStringLiteral("telprompt:%1").arg(number)) ? number : QString();
}
