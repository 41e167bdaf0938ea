// The operator's decoder of the app's multipart bodies. The input's first line is the request's
// Content-Type header (with its boundary), the rest the body.
#include "WireForm.h"

#include <cstdlib>

using namespace OuxunOperator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const DecodedForm form = WireForm::decode(contentType, body);
    if (!form.ok && form.error.isEmpty())
        std::abort();
    // A multipart part always has a name; a form body may have empty keys.
    if (form.ok && contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        for (const auto &field : form.fields)
            if (field.first.isEmpty())
                std::abort();
        for (const auto &file : form.files)
            if (file.fieldName.isEmpty() || file.data.size() > body.size())
                std::abort();
    }
    return 0;
}
