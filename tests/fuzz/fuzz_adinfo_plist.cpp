// "adInfo.data" as it is read at start: a file that does not hold an advertisement means none; one
// that does reads back unchanged once the app stores it again.
#include "AdAccountTool.h"
#include "StoredFile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::recordSurvivesStoring(AdAccountTool::shareAdAccountTool(), AdAccountTool::filePath(), data, size,
                                &AdAccountTool::currentAdInfo, &AdAccountTool::saveAdInfo);
    return 0;
}
