#pragma once
// The HTML preview of the quick-paste overlay: an HTML clip turned into a small, immutable
// document of paragraphs (styled text runs, line breaks, images), tables and rules, with its
// images already read and decoded. Everything is bounded: the input that is parsed, the nodes
// and depth walked, the characters, blocks and images kept and the decoded image bytes; content
// beyond a limit is dropped and the preview marked truncated, never failed. Built on the
// background executor, then handed to the UI thread, which only reads it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/content/content_image.h"
#include "ui/content/image_holders.h"
#include "ui/html_preview/html_preview_blocks.h"

namespace qm {

// The decoded images of one preview share this budget (estimate_content_bytes).
inline constexpr std::uint64_t kHtmlPreviewImageBudget = 32ull * 1024 * 1024;

// The built preview. `images` maps an image key (html_image_key) to the decoded image kept for
// it; the lease keeps those images registered while the preview lives.
struct OverlayHtmlPreview {
    std::vector<HtmlPreviewBlock> blocks;
    bool truncated = false;
    std::map<std::string, ContentImage, std::less<>> images;
    ImageLeaseHandle holder_lease;
};

// The decoded images of the blocks' image sources by key: each local file or data: URI read
// and decoded once (for its first occurrence), in document order, an image kept while the
// images kept so far leave room for it within kHtmlPreviewImageBudget (a later, smaller one
// may still fit). Other sources are never read.
std::map<std::string, ContentImage, std::less<>> load_html_preview_images(
    const std::vector<HtmlPreviewBlock>& blocks);

// The preview of a stored HTML text (a CF_HTML document or plain HTML). Never fails. Reads
// local image files, so it runs on the background executor; the kept images are leased from
// `holders` (no lease when it is null).
OverlayHtmlPreview build_overlay_html_preview(std::shared_ptr<HolderRegistry> holders,
                                              std::string_view html);

}  // namespace qm
