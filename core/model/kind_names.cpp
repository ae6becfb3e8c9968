#include "core/model/kind_names.h"

namespace qm {

ClipKind parse_stored_kind_name(std::string_view name) {
    if (name == "html" || name == "rich" || name == "richtext") {
        return ClipKind::HtmlClipItem;
    }
    if (name == "image") {
        return ClipKind::ImageClipItem;
    }
    if (name == "file") {
        return ClipKind::FileClipItem;
    }
    if (name == "step" || name == "other") {
        return ClipKind::StepClipItem;
    }
    return clip_kind_from_name(name).value_or(ClipKind::TextClipItem);
}

}  // namespace qm
