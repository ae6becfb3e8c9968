#pragma once
// The UI language of item bodies: their few fixed texts ("Open", "[Image unavailable]", ...)
// follow the process's resolved UI language.

#include <string_view>

#include "core/config/records/ui_preferences.h"
#include "core/host/service/ui_language_service.h"

namespace qm {

inline bool content_ui_is_chinese() {
    return process_resolved_ui_language() == UiLanguageCode::Chinese;
}

// `chinese` or `english` by the UI language.
inline std::string_view content_ui_text(std::string_view chinese, std::string_view english) {
    return content_ui_is_chinese() ? chinese : english;
}

}  // namespace qm
