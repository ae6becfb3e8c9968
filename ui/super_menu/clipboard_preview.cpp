#include "ui/super_menu/clipboard_preview.h"

#include <array>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/history/service/item_detail.h"
#include "core/host/service/item_images.h"
#include "core/util/image/image_mime.h"
#include "core/util/path.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"

namespace qm {
namespace {

// The largest picture file of a rich-text block that is read at all.
constexpr std::uint64_t kMaxBlockPictureBytes = std::uint64_t{50} << 20;

struct MimeFormat {
    std::string_view mime_type;
    uikit::ImageFormat format;
};

constexpr std::array<MimeFormat, 9> kPreviewFormats = {{
    {"image/png", uikit::ImageFormat::Png},
    {"image/jpeg", uikit::ImageFormat::Jpeg},
    {"image/jpg", uikit::ImageFormat::Jpeg},
    {"image/webp", uikit::ImageFormat::Webp},
    {"image/gif", uikit::ImageFormat::Gif},
    {"image/svg+xml", uikit::ImageFormat::Svg},
    {"image/bmp", uikit::ImageFormat::Bmp},
    {"image/tiff", uikit::ImageFormat::Tiff},
    {"image/tif", uikit::ImageFormat::Tiff},
}};

const std::string* text_of(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

std::string text_or_empty(const Json& object, std::string_view key) {
    const std::string* text = text_of(object, key);
    return text ? *text : std::string();
}

const Json* array_of(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

// A block's picture file: an existing regular file of 1 byte to 50 MiB whose extension is png,
// jpg, jpeg, gif, bmp or webp (any letter case); none otherwise.
ImageHolder load_block_picture(std::string_view path) {
    std::string mime_type = image_mime_for_path(path);
    if (mime_type == "application/octet-stream") {
        return nullptr;
    }
    auto bytes = read_bounded_file(path, kMaxBlockPictureBytes);
    if (!bytes) {
        return nullptr;
    }
    return make_preview_image(std::move(*bytes), mime_type);
}

ImageHolder load_item_picture(const HostCore& host, const std::string& id) {
    auto loaded = load_clip_image(host, id);
    if (!loaded) {
        return nullptr;
    }
    return make_preview_image(std::vector<std::uint8_t>(loaded->bytes.begin(), loaded->bytes.end()),
                              loaded->mime_type);
}

// Starts the preview load of the selected row (the previewed id is already its id).
void start_preview_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, const Json& row,
                        std::string id) {
    ensure_image_loader(cx.app());
    ClipboardPreviewLoad load{.session = *view.core.session,
                              .reset_generation = view.reset_generation,
                              .item = row,
                              .item_id = std::move(id),
                              .host = view.host,
                              .registry = holder_registry(cx.app())};
    view.clipboard.clipboard_preview_task =
        cx.spawn([load = std::move(load)](uikit::WeakEntity<SuperMenuView> self,
                                          uikit::AsyncApp& acx) mutable {
            return clipboard_preview_load_task(std::move(self), std::move(load), acx);
        });
}

}  // namespace

std::string_view preview_image_failed_text() {
    return process_ui_text("[图片加载失败]", "[Image failed to load]");
}

ImageHolder make_preview_image(std::vector<std::uint8_t> bytes, std::string_view mime_type) {
    for (const MimeFormat& known : kPreviewFormats) {
        if (known.mime_type == mime_type) {
            return make_image_holder(uikit::Image(std::move(bytes), known.format));
        }
    }
    return nullptr;
}

Expected<ClipboardHubPreview, std::string> clipboard_preview_job(
    const Json& item, const HostCore& host, std::shared_ptr<HolderRegistry> registry) {
    const std::string id = text_or_empty(item, "id");
    auto detail = with_error_text(get_clip_item_detail(host, Json{{"id", id}}));
    if (!detail) {
        return std::unexpected(std::move(detail.error()));
    }
    const std::string kind = text_or_empty(item, "kind");
    ClipboardHubPreview preview;
    if (kind == "ImageClipItem") {
        preview.image = load_item_picture(host, id);
    }
    if (const Json* blocks = array_of(*detail, "imRichSegments")) {
        for (const Json& block : *blocks) {
            const std::string path = text_or_empty(block, "path");
            const std::string block_kind = text_or_empty(block, "kind");
            if (block_kind == "file") {
                preview.segments.push_back(ClipboardHubPreview::PreviewSegment{path, nullptr});
                continue;
            }
            ImageHolder picture = block_kind == "image" ? load_block_picture(path) : nullptr;
            if (block_kind == "image" && !picture) {
                preview.segments.push_back(ClipboardHubPreview::PreviewSegment{
                    std::string(preview_image_failed_text()), nullptr});
                continue;
            }
            preview.segments.push_back(
                ClipboardHubPreview::PreviewSegment{text_or_empty(block, "text"), picture});
        }
    }
    if (kind == "FileClipItem") {
        if (const Json* paths = array_of(*detail, "filePaths")) {
            for (const Json& path : *paths) {
                if (path.is_string()) {
                    preview.segments.push_back(
                        ClipboardHubPreview::PreviewSegment{path.get<std::string>(), nullptr});
                }
            }
        }
    }
    const std::string* step_text = nullptr;
    if (kind == "StepClipItem" && item.is_object()) {
        if (const auto step = item.find("stepPresentation"); step != item.end()) {
            step_text = text_of(*step, "previewText");
        }
    }
    if (step_text) {
        preview.text = *step_text;
    } else {
        preview.text = text_or_empty(*detail, "bodyText");
    }
    if (registry) {
        std::vector<ImageHolder> pictures;
        if (preview.image) {
            pictures.push_back(preview.image);
        }
        for (const ClipboardHubPreview::PreviewSegment& segment : preview.segments) {
            if (segment.image) {
                pictures.push_back(segment.image);
            }
        }
        preview.lease = retain_image_holders(std::move(registry), pictures);
    }
    return preview;
}

void select_clipboard_hub_entry(SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
    if (!view.core.session) {
        return;
    }
    ClipboardHubState& hub = view.clipboard;
    const std::vector<Json>& items = view.core.clipboard_hub_rows;
    if (view.core.hub_selection < items.size()) {
        const Json& row = items[view.core.hub_selection];
        std::string id = text_or_empty(row, "id");
        if (hub.clipboard_preview_id == id) {
            return;
        }
        hub.clipboard_preview_id = id;
        hub.clipboard_preview.reset();
        start_preview_load(view, cx, row, std::move(id));
        return;
    }
    // The running load, if any, finishes unseen: no previewed id matches it any more.
    hub.clipboard_preview.reset();
    hub.clipboard_preview_id.reset();
}

}  // namespace qm
