// libFuzzer target: the read-only readers of editors' and players' marker
// files (Reaper's CSV, EDL locators and markers, PotPlayer bookmarks,
// Kdenlive guides, Shotcut markers), each on every input.

#include "format_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using sorvane::ChapterFormat;
    for (const ChapterFormat format :
         {ChapterFormat::ReaperMarkers, ChapterFormat::CmxEdl, ChapterFormat::PotPlayerBookmarks,
          ChapterFormat::KdenliveGuides, ChapterFormat::ShotcutMarkers})
        sorvane::fuzz::check_format(format, data, size);
    return 0;
}
