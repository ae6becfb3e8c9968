#include "ui/quick_paste/html_preview_model.h"

#include <set>
#include <span>
#include <utility>

#include "ui/content/content_budget.h"
#include "ui/content/content_model.h"
#include "ui/quick_paste/html_preview_dom.h"
#include "ui/quick_paste/html_preview_walk.h"
#include "ui/quick_paste/preview_images.h"

namespace qm {

bool HtmlTableCell::operator==(const HtmlTableCell& other) const {
    return header == other.header && blocks == other.blocks;
}

bool HtmlTable::operator==(const HtmlTable& other) const {
    return rows == other.rows;
}

bool HtmlPreviewBlock::operator==(const HtmlPreviewBlock& other) const {
    return value == other.value;
}

HtmlRunStyle html_run_style(const HtmlTextStyle& style) {
    return HtmlRunStyle{.font_family = style.font_family,
                        .font_size = style.font_size,
                        .weight = style.weight,
                        .italic = style.italic,
                        .underline = style.underline,
                        .strikethrough = style.strikethrough,
                        .color = style.color,
                        .background = style.background};
}

std::optional<std::string> html_image_key(const HtmlImageSource& source) {
    if (const auto* local = std::get_if<HtmlImageLocal>(&source)) {
        return local->path;
    }
    if (const auto* data = std::get_if<HtmlImageData>(&source)) {
        return data->uri;
    }
    return std::nullopt;
}

namespace {

void collect_sources_into(const std::vector<HtmlPreviewBlock>& blocks,
                          std::vector<HtmlImageSource>& sources) {
    // Tables nest at most as deep as the walk went (96), so recursion is bounded.
    for (const HtmlPreviewBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<HtmlParagraph>(&block.value)) {
            for (const HtmlInline& item : paragraph->inlines) {
                if (const auto* image = std::get_if<HtmlImageInline>(&item)) {
                    sources.push_back(image->source);
                }
            }
        } else if (const auto* table = std::get_if<HtmlTable>(&block.value)) {
            for (const auto& row : table->rows) {
                for (const HtmlTableCell& cell : row) {
                    collect_sources_into(cell.blocks, sources);
                }
            }
        }
    }
}

}  // namespace

std::vector<HtmlImageSource> collect_html_image_sources(
    const std::vector<HtmlPreviewBlock>& blocks) {
    std::vector<HtmlImageSource> sources;
    collect_sources_into(blocks, sources);
    return sources;
}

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
