// The reply of "Ad/getAdForCity": a list whose first element becomes the stored advertisement when
// its version is new. Whatever it holds, "adInfo.data" then reads back as the record the app holds.
#include "AdAccountTool.h"
#include "AppDelegate.h"
#include "AppSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUpApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &store = AdAccountTool::shareAdAccountTool();
    store.removeAdInfo();
    AppDelegate::takeAdvertisementReply(Fuzz::bytes(data, size));
    if (!store.currentAdInfo())
        return 0;
    const AdAccount held = *store.currentAdInfo();
    store.reload();
    if (!store.currentAdInfo())
        Fuzz::fail("adInfo.data does not read back");
    for (const QString &key : AdAccount::archiveKeys()) {
        if (!Fuzz::sameStoredValue(held.value(key), store.currentAdInfo()->value(key)))
            Fuzz::fail("stored field differs:", key);
    }
    return 0;
}
