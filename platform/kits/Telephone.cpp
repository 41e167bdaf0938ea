/*
 * Checks call addresses and, through its single process-wide instance, takes every tel and
 * telprompt URL opened through QDesktopServices. openURL first extracts the number with
 * numberFromAddress. A plain tel address is recorded at once. A telprompt address builds an alert,
 * and only its call button records the call. record appends to the call list, logs, and emits
 * callRequested.
 */
#include "Telephone.h"

#include "AlertController.h"
#include "AppConfig.h"
#include "Clock.h"

#include <QDebug>
#include <QDesktopServices>

namespace {
const QStringList kSchemes{QStringLiteral("tel"), QStringLiteral("telprompt")};
constexpr int kMaxNumberLength = 40;
} // namespace

Telephone &Telephone::shared()
{
    static Telephone *telephone = new Telephone; // lives as long as the process
    return *telephone;
}

Telephone::Telephone()
{
    // The handler is called by slot name, so openURL must stay a slot; this runs once because
    // shared() builds the instance once.
    for (const QString &scheme : kSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "openURL");
}

QString Telephone::deviceModel() { return AppConfig::text(QStringLiteral("DEVICE_MODEL"), QStringLiteral("iPhone")); }

QString Telephone::numberFromAddress(const QString &address)
{
    const int colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0 || !kSchemes.contains(address.left(colon).trimmed().toLower()))
        return {};
    // "tel://N" puts the number where a host would be, "tel:N" in the path; take both the same way.
    QString number = QUrl::fromPercentEncoding(address.mid(colon + 1).toUtf8());
    while (number.startsWith(QLatin1Char('/')))
        number.remove(0, 1);
    while (number.endsWith(QLatin1Char('/')))
        number.chop(1);
    number = number.trimmed();
    if (number.isEmpty() || number.size() > kMaxNumberLength)
        return {};
    // Every character must be a digit or one of the dialer's symbols, and at least one digit is
    // needed, so "tel:+-" is rejected.
    bool hasDigit = false;
    for (const QChar c : std::as_const(number)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            hasDigit = true;
        else if (!QStringLiteral("+-*#() ").contains(c))
            return {};
    }
    return hasDigit ? number : QString();
}

bool Telephone::openURL(const QString &address)
{
    const QString number = numberFromAddress(address);
    if (number.isNull()) {
        qInfo().noquote() << "Telephone: not a call address:" << address.left(100);
        return false;
    }
    // numberFromAddress has already limited the scheme to tel or telprompt, so this prefix is
    // enough to tell them apart.
    if (address.trimmed().startsWith(QLatin1String("telprompt"), Qt::CaseInsensitive)) {
        auto *prompt = new AlertController(number, QString());
        prompt->setObjectName(QStringLiteral("callPrompt"));
        prompt->addAction(QStringLiteral("取消"), AlertAction::Style::Cancel);
        prompt->addAction(QStringLiteral("呼叫"), AlertAction::Style::Default,
                          [this, number, address] { record(number, address); });
        // When the alert cannot show, nothing is recorded and the unused alert is deleted.
        if (!prompt->show()) {
            prompt->deleteLater();
            return false;
        }
        return true;
    }
    record(number, address);
    return true;
}

void Telephone::record(const QString &number, const QString &address)
{
    calls_.append({number, address, Clock::nowSeconds()});
    qInfo().noquote() << "Telephone: call to" << number << "asked for";
    emit callRequested(number);
}
