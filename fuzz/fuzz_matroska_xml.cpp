// libFuzzer target: the reader (and, where there is one, the writer) of one
// chapter format.

#include "format_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sorvane::fuzz::check_format(sorvane::ChapterFormat::MatroskaXml, data, size);
    return 0;
}
