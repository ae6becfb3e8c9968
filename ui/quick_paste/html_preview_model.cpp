#include "ui/quick_paste/html_preview_model.h"

#include <set>
#include <span>
#include <utility>

#include "ui/content/content_budget.h"
#include "ui/content/content_model.h"
#include "ui/html_preview/html_preview_dom.h"
#include "ui/html_preview/html_preview_walk.h"
#include "ui/quick_paste/preview_images.h"

namespace qm {
namespace {

// The encoded picture of a source that is read: a local file or the payload of a data: URI.
std::optional<ContentImage> decode_html_image(const HtmlImageSource& source) {
    if (const auto* local = std::get_if<HtmlImageLocal>(&source)) {
        const std::optional<LoadedBytes> loaded = load_local_image_bytes(local->path);
        if (!loaded) {
            return std::nullopt;
        }
        return decode_preview_image(loaded->bytes, loaded->mime_type, false);
    }
    const std::optional<DataUriImage> data = decode_data_uri_image(source);
    if (!data) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(data->bytes.data()), data->bytes.size());
    return decode_preview_image(bytes, data->mime, false);
}

}  // namespace

std::map<std::string, ContentImage, std::less<>> load_html_preview_images(
    const std::vector<HtmlPreviewBlock>& blocks) {
    ContentResources kept;
    std::set<std::string, std::less<>> seen;
    for (const HtmlImageSource& source : collect_html_image_sources(blocks)) {
        std::optional<std::string> key = html_image_key(source);
        if (!key || !seen.insert(*key).second) {
            continue;
        }
        std::optional<ContentImage> image = decode_html_image(source);
        if (!image) {
            continue;
        }
        const std::uint64_t used = estimate_content_bytes(kept);
        const std::uint64_t remaining =
            used > kHtmlPreviewImageBudget ? 0 : kHtmlPreviewImageBudget - used;
        ContentResources alone;
        auto& entry = alone.images[*key];
        entry = std::move(*image);
        trim_content_to_budget(alone, remaining);
        for (auto& [name, picture] : alone.images) {
            if (picture.image) {
                kept.images.insert_or_assign(name, std::move(picture));
            }
        }
    }
    return std::move(kept.images);
}

OverlayHtmlPreview build_overlay_html_preview(std::shared_ptr<HolderRegistry> holders,
                                              std::string_view html) {
    OverlayHtmlPreview preview;
    {
        // The tree lives only while it is walked.
        HtmlPreviewInput input = parse_html_preview_input(html);
        HtmlPreviewBudget budget;
        budget.truncated = input.input_truncated;
        preview.blocks = walk_preview_document(input.sink.document(), budget);
        preview.truncated = budget.truncated;
    }
    preview.images = load_html_preview_images(preview.blocks);
    if (holders && !preview.images.empty()) {
        std::vector<ImageHolder> leased;
        leased.reserve(preview.images.size());
        for (const auto& [key, picture] : preview.images) {
            leased.push_back(picture.image);
        }
        preview.holder_lease = retain_image_holders(std::move(holders), leased);
    }
    return preview;
}

}  // namespace qm
