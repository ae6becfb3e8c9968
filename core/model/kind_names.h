#pragma once
// The kind names found in stored rows: besides the ten kind names, a few short forms that older
// rows and menus carry.

#include <string_view>

#include "core/model/clip_kind.h"

namespace qm {

// The kind of a stored kind text, compared exactly (letter case counts): the ten kind names,
// "html", "rich" and "richtext" (HtmlClipItem), "image", "file", "step" and "other"
// (StepClipItem); any other text is TextClipItem.
ClipKind parse_stored_kind_name(std::string_view name);

}  // namespace qm
