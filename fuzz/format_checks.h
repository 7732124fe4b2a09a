#pragma once

// What every fuzz target checks of one input: nothing crashes, and what the
// readers give back holds together. A broken rule aborts, which libFuzzer
// (and the replay of the corpus) reports as a crash with the input.

#include "core/formats/chapter_format.h"

#include <cstddef>
#include <cstdint>

namespace sorvane::fuzz {

// The input read as format. A refusal names a line of the text and leaves no
// chapters; chapters have canonical times. For a format Sorvane also writes,
// writing what was read and reading it again succeeds, and writing that
// gives the same bytes: one pass of a writer reaches what its reader keeps.
void check_format(ChapterFormat format, const uint8_t *data, size_t size);

// The input recognised and read as a file and as pasted text: a recognised
// format reads it alike when named; the names-only test and the
// compatibility check with each of its fixes take what was read.
void check_recognition(const uint8_t *data, size_t size);

} // namespace sorvane::fuzz
