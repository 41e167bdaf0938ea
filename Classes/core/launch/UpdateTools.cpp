/*
 * Asks the update interface for the operator's current driver-app version and compares it with the
 * app's own. When the reply has no error and the two differ, it shows a two-button prompt on the
 * root screen. checkUpdateState posts the signed request, and its reply block runs
 * replyCallsForPrompt, which relies on versionNumber. On a mismatch that block hands the decoded
 * map to showPrompt, whose upgrade button opens the reply's address only when canOpenDownloadURL
 * accepts it.
 */
#include "UpdateTools.h"

#include "AlertController.h"
#include "AppDelegate.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "RequestClass.h"
#include "ValueText.h"
#include "ViewController.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>
#include <climits>

Q_LOGGING_CATEGORY(lcUpdate, "ouxun.update", QtInfoMsg)

QString UpdateTools::shortVersionString()
{
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version set falls back to the compiled constant, so the comparison
    // always has a version to work with.
    return version.isEmpty() ? QString::fromLatin1(kAppVersion) : version;
}

int UpdateTools::versionNumber(const QString &versionText)
{
    // "1.5.0" splits into "1", "5" and "0" and gives 100 + 50 + 0 = 150; "2.1" has no third part
    // and gives 210.
    const QStringList parts = versionText.split(QLatin1Char('.'));
    // A fourth part has no weight.
    const int weights[] = {100, 10, 1};
    // The sum is kept in 64 bits so that a huge part cannot overflow before the clamp below brings
    // it back into int range.
    qint64 number = 0;
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        number += qint64(weights[i]) * ValueText::intValue(parts[i]);
    return int(qBound(qint64(INT_MIN), number, qint64(INT_MAX)));
}

bool UpdateTools::replyCallsForPrompt(const QVariant &reply, const QString &versionText)
{
    // A reply that did not decode to a JSON object, for example an array, never prompts.
    if (reply.metaType().id() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = reply.toMap();
    if (ValueText::intValue(map.value(QStringLiteral("error"))) != 0)
        return false;
    // Any difference prompts, whether the server's number is higher or lower: 150 against 151
    // prompts, and 150 against 150 does not.
    return versionNumber(versionText) != ValueText::intValue(map.value(QStringLiteral("max_version")));
}

bool UpdateTools::canOpenDownloadURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void UpdateTools::checkUpdateState()
{
    // The sign is computed over the device type "10" alone, the same value sent as device_type.
    const QString sign = Public::getSign({QStringLiteral("10")});
    const QVariantMap parameters{{QStringLiteral("device_type"), QStringLiteral("10")},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()},
                                 {QStringLiteral("sign"), sign}};
    // The empty failure block and false for loading mean that a failed check is silent and shows
    // no loading overlay.
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("More/update")), parameters,
        [](const QByteArray &body, const HttpResponse &) {
            const QVariant reply = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
            const QString version = shortVersionString();
            if (!replyCallsForPrompt(reply, version)) {
                qCInfo(lcUpdate).noquote() << "version check: nothing to do for" << version;
                return;
            }
            qCInfo(lcUpdate).noquote() << "version check: version" << version << "differs from"
                                       << ValueText::describe(reply.toMap().value(QStringLiteral("max_version")));
            showPrompt(reply.toMap());
        },
        {}, false);
}

void UpdateTools::showPrompt(const QVariantMap &reply)
{
    const AppDelegate *app = AppDelegate::shared();
    // The delegate's window is preferred and the key window is used only without a delegate; with
    // no root screen the prompt is dropped.
    PhoneWindow *window = app ? app->window() : PhoneWindow::keyWindow();
    QPointer<ViewController> root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    auto *prompt = new AlertController(QStringLiteral("升级提示"), ValueText::describe(reply.value(QStringLiteral("bz"))));
    prompt->addAction(QStringLiteral("暂不升级"), AlertAction::Style::Cancel);
    // The address is read once here and checked only when the button is tapped.
    const QUrl url(ValueText::describe(reply.value(QStringLiteral("url"))));
    prompt->addAction(QStringLiteral("立即升级"), AlertAction::Style::Default, [url] {
        // Only a web page: a download address of another scheme could start anything.
        if (canOpenDownloadURL(url)) {
            qCInfo(lcUpdate).noquote() << "opening" << url.toString();
            QDesktopServices::openUrl(url);
        } else {
            // The query is stripped from the logged address.
            qCInfo(lcUpdate).noquote() << "not opening" << url.toString(QUrl::RemoveQuery);
        }
    });
    root->presentInPlaceOfPresented(prompt);
}
