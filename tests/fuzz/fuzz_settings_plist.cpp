// "receiveOrederSetting.plist", the drivers' order-receiving settings: any file gives a driver's
// settings (the defaults when it holds none), and a file that is no dictionary is never written over.
#include "ReceiveOrederSettingTool.h"
#include "PropertyList.h"
#include "StoredFile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &tool = ReceiveOrederSettingTool::instance();
    const QString path = tool.getFilePath();
    Fuzz::writeStoredFile(path, data, size);
    const QByteArray before = Fuzz::bytes(data, size);
    const QVariantMap settings = tool.readReceiveOrederSettingByUserid(QStringLiteral("57"));
    if (settings.isEmpty())
        Fuzz::fail("no settings for a driver");
    const bool dictionary = PropertyList::parse(before).metaType().id() == QMetaType::QVariantMap;
    tool.writeReceiveOrederSettingWithSource(ReceiveOrederSettingTool::defaultSettings(), QStringLiteral("58"));
    if (!dictionary && size > 0 && Fuzz::readStoredFile(path) != before)
        Fuzz::fail("a settings file that is no dictionary was written over");
    if (dictionary) {
        const QVariantMap all = PropertyList::readFile(path).toMap();
        if (all.value(QStringLiteral("58")).toMap() != ReceiveOrederSettingTool::defaultSettings())
            Fuzz::fail("the settings written do not read back");
    }
    return 0;
}
