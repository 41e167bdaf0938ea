// A profile reply (login, registration, token login, personal information) read into the driver
// record and stored: whatever the server sends, the record kept in "userInfo.data" reads back as
// the one the app holds.
#include "AppSupport.h"
#include "Public.h"
#include "QZUserInformationTool.h"

#include <QVariantMap>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUpApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVariant reply = Public::convertJsonStringToDictionary(QString::fromUtf8(Fuzz::bytes(data, size)));
    if (reply.metaType().id() != QMetaType::QVariantMap)
        return 0;
    auto &store = QZUserInformationTool::shareQZUserInformationTool();
    Public::handingPersonalInformationSource(reply.toMap());
    if (!store.currentUserInfo())
        Fuzz::fail("no driver after a profile reply");
    const QZUserInformationModel held = *store.currentUserInfo();
    store.reload();
    if (!store.currentUserInfo())
        Fuzz::fail("userInfo.data does not read back");
    for (const QString &field : QZUserInformationModel::fieldNames()) {
        if (!Fuzz::sameStoredValue(held.value(field), store.currentUserInfo()->value(field)))
            Fuzz::fail("stored field differs:", field + " " + held.value(field).toHtmlEscaped());
    }
    return 0;
}
