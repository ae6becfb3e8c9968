/*
 * Gives the interface its out-of-line destructor and the fallback whose export writes nothing and
 * answers an error text.
 */
#include "core/clipboard/write/gif_export.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

GifExport::~GifExport() = default;

Expected<std::filesystem::path, std::string> UnavailableGifExport::export_gif_copy(
    const std::filesystem::path&, std::string_view) const {
    return std::unexpected(operation_unavailable_message("export_gif_copy"));
}

}  // namespace qm
