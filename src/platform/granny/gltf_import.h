// The reading of a model file: a glTF 2.0 binary turned into the Granny stand-in's file
// contents (docs/models.md gives the layout and what each glTF part becomes). The container,
// the JSON's nesting, every index, accessor, buffer view, joint, weight and key time are
// checked before they are used; the first fault ends the reading with its reason.
#pragma once

#include "platform/granny/granny_internal.h"

#include <cstddef>
#include <string>

// Fills the store and the info from the file in memory; false with the reason.
bool GrannyImportGlb(const u8* data, size_t size, TGrannyFileStore* store, granny_file_info* info,
                     std::string* reason);
