// "userInfo.data" as it is read at start: a file that does not hold a driver record means logged
// out; one that does reads back unchanged once the app stores it again.
#include "QZUserInformationTool.h"
#include "StoredFile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::recordSurvivesStoring(QZUserInformationTool::shareQZUserInformationTool(), QZUserInformationTool::filePath(),
                                data, size, &QZUserInformationTool::currentUserInfo, &QZUserInformationTool::saveAccount);
    return 0;
}
