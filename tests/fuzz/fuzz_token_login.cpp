// The reply of "Tc/tokenLogin" as the root screen takes it: the stored driver replaced, the
// set-password screen, the relogin, the version check or the server's message, and for anything
// else the stored driver left as it was.
#include "AppSupport.h"
#include "Clock.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"

#include <QPointer>

namespace {
QZUserInformationModel storedDriver()
{
    QZUserInformationModel driver;
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString());
    driver.user_id = QStringLiteral("57");
    driver.mobile = QStringLiteral("13800000000");
    driver.login_token = QStringLiteral("tok-1");
    driver.haspwd = QStringLiteral("1");
    driver.city_id = QStringLiteral("131");
    return driver;
}

PhoneWindow *window = nullptr;
QPointer<QZRootController> root;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The version check and the token login go to a port where nobody listens.
    qputenv("OUXUN_API_HOST", "127.0.0.1:1");
    Fuzz::setUpApp();
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(storedDriver());
    window = new PhoneWindow;
    root = new QZRootController;
    window->setRootViewController(root);
    window->show();
    Fuzz::drain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static quint64 runs = 0;
    auto &store = QZUserInformationTool::shareQZUserInformationTool();
    const QZUserInformationModel before = storedDriver();
    if (!store.currentUserInfo() || !(*store.currentUserInfo() == before))
        store.saveAccount(before);
    const QByteArray body = Fuzz::bytes(data, size);
    root->handleTokenLoginReply(body);
    // A body that is no JSON object says nothing about the login: the stored driver stays.
    const QVariant parsed = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
    if (parsed.metaType().id() != QMetaType::QVariantMap && (!store.currentUserInfo() || !(*store.currentUserInfo() == before)))
        Fuzz::fail("a reply that is no JSON object changed the stored driver");
    if (root->presentedViewController())
        root->dismissViewController(false);
    Fuzz::drain();
    if (++runs % 1024 == 0) {
        Fuzz::clock().advance(30);
        Fuzz::drain();
    }
    return 0;
}
