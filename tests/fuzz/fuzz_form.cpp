// The operator's decoder of the app's form bodies (key=value pairs, percent-escaped, with the app's
// own escapes of "&" and "=" in values).
#include "WireForm.h"

#include <cstdlib>

using namespace OuxunOperator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const DecodedForm form = WireForm::decode("application/x-www-form-urlencoded", body);
    if (!form.ok || !form.files.isEmpty())
        std::abort();
    for (const auto &field : form.fields) {
        if (!form.has(field.first))
            std::abort();
    }
    if (form.fields.size() > body.count('&') + 1)
        std::abort();
    return 0;
}
