// The once-parsed design-token document and the reader of its "editorDock" group.

#include "ui/editor/model/editor_style.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"

namespace qm {

const Json& editor_design_token_document() {
    static std::once_flag once;
    static const Json* document = nullptr;
    std::call_once(once, [] {
        auto parsed = parse_json(assets::design_tokens_document(), DuplicateKeys::KeepLast);
        if (!parsed) {
            std::fputs("editor design tokens\n", stderr);
            std::abort();
        }
        // Kept until the process ends: readers on any thread may still hold references.
        document = new Json(std::move(*parsed));
    });
    return *document;
}

float editor_dock_token_in(const Json& document, std::string_view key, float fallback) {
    return editor_dock_number(document, key, fallback);
}

float editor_dock_token(std::string_view key, float fallback) {
    return editor_dock_token_in(editor_design_token_document(), key, fallback);
}

}  // namespace qm
