#pragma once
// The embedded design tokens, loaded once (a broken document ends the benchmark).

#include <cstdlib>
#include <utility>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"

namespace qm::bench {

inline const DesignTokens& design_tokens() {
    static const DesignTokens tokens = [] {
        auto loaded = load_design_tokens(assets::design_tokens_document());
        if (!loaded)
            std::abort();
        return std::move(*loaded);
    }();
    return tokens;
}

}  // namespace qm::bench
