#include "ui/super_menu/clipboard_preview.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_image.h"
#include "ui/rich_segments/rich_segments.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"

namespace qm {
namespace {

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

// A block's picture file (load_local_image_bytes: png, jpg, jpeg, gif, bmp or webp, 1 byte to
// 50 MiB); none otherwise.
ImageHolder load_block_picture(std::string_view path) {
    std::optional<LoadedBytes> loaded = load_local_image_bytes(path);
    if (!loaded) {
        return nullptr;
    }
    return make_preview_image(std::move(loaded->bytes), loaded->mime_type);
}

ImageHolder load_item_picture(const SuperMenuWindowHost& host, const std::string& id) {
    auto loaded = host.item_image(id);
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
    if (const std::optional<uikit::ImageFormat> format = image_format_of_mime(mime_type)) {
        return make_image_holder(uikit::Image(std::move(bytes), *format));
    }
    return nullptr;
}

Expected<ClipboardHubPreview, std::string> clipboard_preview_job(
    const Json& item, const SuperMenuWindowHost& host, std::shared_ptr<HolderRegistry> registry) {
    const std::string id = text_or_empty(item, "id");
    auto detail = host.item_detail(id);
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
                // A file the messenger names no path of is shown by its word for a file.
                preview.segments.push_back(ClipboardHubPreview::PreviewSegment{
                    is_blank(path) ? messenger_text_in_ui_language("[文件]") : path, nullptr});
                continue;
            }
            ImageHolder picture = block_kind == "image" ? load_block_picture(path) : nullptr;
            if (block_kind == "image" && !picture) {
                preview.segments.push_back(ClipboardHubPreview::PreviewSegment{
                    std::string(preview_image_failed_text()), nullptr});
                continue;
            }
            // A placeholder holds the messenger's own word, drawn in the UI language.
            const std::string text = text_or_empty(block, "text");
            preview.segments.push_back(ClipboardHubPreview::PreviewSegment{
                block_kind == "placeholder" ? messenger_text_in_ui_language(text) : text,
                picture});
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
