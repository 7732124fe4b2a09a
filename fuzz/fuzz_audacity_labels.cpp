// libFuzzer target: the reader and the writer of Audacity labels (what the
// writer writes reads back the same, a list written back unchanged gives
// the file's text).

#include "format_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sorvane::fuzz::check_format(sorvane::ChapterFormat::AudacityLabels, data, size);
    return 0;
}
