// libFuzzer target: recognising the format of any bytes, the names-only test
// and the compatibility check on what was read.

#include "format_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sorvane::fuzz::check_recognition(data, size);
    return 0;
}
