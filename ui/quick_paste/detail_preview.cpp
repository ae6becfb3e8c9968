#include "ui/quick_paste/detail_preview.h"

#include <limits>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/history/service/item_detail.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/content/content_budget.h"
#include "ui/content/content_resources_builder.h"
#include "ui/content/image_holders.h"
#include "ui/quick_paste/html_preview_model.h"
#include "ui/quick_paste/overlay_rows.h"
#include "ui/quick_paste/preview_images.h"
#include "uikit/app.h"

namespace qm {
namespace {

// A member of an object, or null.
const Json& dp_member(const Json& object, std::string_view key) {
    static const Json kNull;
    const Json* member = json_member(object, key);
    return member == nullptr ? kNull : *member;
}

// The text of a member when it is a string, else empty.
std::string dp_text(const Json& object, std::string_view key) {
    const Json& member = dp_member(object, key);
    return member.is_string() ? member.get<std::string>() : std::string();
}

bool dp_non_blank(const Json& value) {
    return value.is_string() && !is_blank(value.get_ref<const std::string&>());
}

// The active row of a state as read_overlay_state picks it (activeIndex, 0 when it is not a
// non-negative integer); null when there is none.
Json dp_active_row(const Json& state) {
    const std::uint64_t index = integer_member<std::uint64_t>(state, "activeIndex").value_or(0);
    const Json& items = dp_member(state, "items");
    if (!items.is_array() || index >= items.size()) {
        return nullptr;
    }
    return items[static_cast<std::size_t>(index)];
}

bool dp_has_picture(const std::map<std::string, ContentImage, std::less<>>& map,
                    std::string_view key) {
    const auto found = map.find(key);
    return found != map.end() && found->second.image != nullptr;
}

// The step icon of a step presentation: the row's "primaryIcon" resolved by the row content
// builder (a local picture through the bounded rasteriser; a font icon has no picture of its
// own and is drawn as the tokens' list icon in the palette's text colour), within the budget.
ContentResources dp_step_icons(const Json& presentation, const DetailPreviewJob& job) {
    const std::string primary = dp_text(presentation, "primaryIcon");
    if (trim_unicode(primary).empty()) {
        return {};
    }
    StepPresentation icon_only;
    icon_only.preview_lines.push_back(PreviewLine{.title = "", .icon = primary});
    RowContentBuildJob build;
    build.key = job.key.item_id;
    build.appearance_key = job.foreground;
    build.content = ItemContentModel{std::move(icon_only)};
    return build_row_content_resources(build);
}

// One rich segment: an image segment's picture under "segment:<index>" when its file loads and
// fits the budget, and the text it shows.
PreviewSegment dp_load_segment(const Json& element, std::size_t index, ContentResources& content) {
    const std::string kind = dp_text(element, "kind");
    const std::string path = dp_text(element, "path");
    PreviewSegment segment;
    if (kind == "image") {
        if (std::optional<LoadedBytes> loaded = load_local_image_bytes(path)) {
            if (std::optional<ContentImage> picture =
                    decode_preview_image(loaded->bytes, loaded->mime_type, false)) {
                segment.image = attach_image_within_budget(
                    content, std::string(kDetailSegmentImagePrefix) + std::to_string(index),
                    std::move(*picture));
            }
        }
    }
    if (kind == "file") {
        segment.text = path;
    } else if (kind == "image" && !segment.image) {
        segment.text = std::string(process_ui_text("[图片加载失败]", "[Image failed to load]"));
    } else {
        segment.text = dp_text(element, "text");
    }
    return segment;
}

// The distinct pictures of a preview (content, segments, HTML), each image id once.
std::vector<ImageHolder> dp_pictures(const DetailPreview& preview) {
    std::vector<ImageHolder> pictures;
    std::unordered_set<std::uint64_t> seen;
    const auto add = [&](const ImageHolder& holder) {
        if (holder && seen.insert(image_key(holder)).second) {
            pictures.push_back(holder);
        }
    };
    for (const auto& [key, image] : preview.content.images) {
        add(image.image);
    }
    for (const auto& [key, image] : preview.content.icons) {
        add(image.image);
    }
    for (const PreviewSegment& segment : preview.segments) {
        if (segment.image) {
            add(segment.image->image);
        }
    }
    if (preview.html) {
        for (const auto& [key, image] : preview.html->images) {
            add(image.image);
        }
    }
    return pictures;
}

// Drops a preview that leaves the screen and hands each of its pictures to the window, which
// releases it after its next frame unless something leased it again meanwhile (the preview
// replacing it, say), so that the frame still drawing it never loses its pixels.
void dp_release(DetailPreview preview, uikit::Window& window) {
    std::vector<ImageHolder> pictures = dp_pictures(preview);
    preview = DetailPreview{};  // its leases go first
    for (ImageHolder& holder : pictures) {
        window.on_next_frame([holder = std::move(holder)](uikit::Window&, uikit::App& app) {
            release_image_holder(holder, app);
        });
    }
    window.refresh();
}

void dp_advance_generation(QuickPasteOverlay& overlay) {
    if (overlay.preview_generation == std::numeric_limits<std::uint64_t>::max()) {
        uikit::detail::fail_fast("QP preview generation exhausted");
    }
    ++overlay.preview_generation;
}

// Starts the load of the overlay's preview key and row under the current generation.
void dp_start_task(QuickPasteOverlay& overlay, uikit::Window& window) {
    const std::optional<uikit::Entity<QuickPasteOverlay>> self =
        window.root_view<QuickPasteOverlay>();
    if (!self) {
        uikit::detail::fail_fast("the quick-paste overlay is not its window's root view");
    }
    DetailPreviewJob job{.key = *overlay.preview_key,
                         .row = overlay.preview_row,
                         .foreground = overlay_palette(overlay).text,
                         .generation = overlay.preview_generation,
                         .host = overlay.host,
                         .holders = overlay.holders};
    overlay.preview_task =
        window.app().foreground().spawn([weak = self->downgrade(), handle = window.handle(),
                                         job = std::move(job)](uikit::AsyncApp& cx) mutable {
            return run_detail_preview_task(std::move(weak), handle, std::move(job), cx);
        });
}

}  // namespace

DetailPreviewOutcome load_detail_preview(const DetailPreviewJob& job) {
    // 1. Only while the core still shows the item.
    const std::optional<OverlayActiveRow> active = read_overlay_state(job.host->state());
    if (!active || active->item_id != job.key.item_id) {
        return DetailPreviewStale{};
    }
    // 2. The detail.
    OperationResult<Json> fetched = job.host->item_detail(Json{{"id", job.key.item_id}});
    if (!fetched) {
        return DetailPreviewError{display_operation_error(fetched.error())};
    }
    const Json& detail = *fetched;
    DetailPreview preview;

    // 3. The item's own picture.
    const RowImageSource source = resolve_row_image_source(job.row);
    const bool has_source = !std::holds_alternative<std::monostate>(source);
    std::optional<ContentImage> item_image;
    if (has_source) {
        item_image = load_source_image(*job.host, source, false);
    }

    // 4. File paths.
    if (const Json& paths = dp_member(detail, "filePaths"); paths.is_array()) {
        for (const Json& path : paths) {
            if (path.is_string()) {
                preview.file_paths.push_back(path.get<std::string>());
            }
        }
    }

    // 5, 6. The step presentation with its icon, then the picture, within one budget.
    const Json& presentation = dp_member(job.row, "stepPresentation");
    preview.steps = read_step_presentation(presentation);
    if (preview.steps) {
        preview.content = dp_step_icons(presentation, job);
    }
    trim_content_to_budget(preview.content, kContentByteBudget);
    if (item_image) {
        (void)attach_image_within_budget(preview.content, kDetailPrimaryImageKey,
                                         std::move(*item_image));
    }

    // 7. Rich segments, in order, their pictures after the ones above.
    if (const Json& segments = dp_member(detail, "imRichSegments"); segments.is_array()) {
        preview.segments.reserve(segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            preview.segments.push_back(dp_load_segment(segments[i], i, preview.content));
        }
    }

    // 8. Texts and flags.
    preview.preview_text = build_preview_text(detail, job.row);
    preview.has_body_text = dp_non_blank(dp_member(detail, "bodyText"));
    preview.primary_image_missing =
        has_source && !dp_has_picture(preview.content.images, kDetailPrimaryImageKey);

    // 9. The lease on the content's pictures.
    std::vector<ImageHolder> leased;
    for (const auto& [key, image] : preview.content.images) {
        leased.push_back(image.image);
    }
    for (const auto& [key, image] : preview.content.icons) {
        leased.push_back(image.image);
    }
    preview.image_lease = retain_image_holders(job.holders, leased);

    // 10. HTML.
    if (const Json& html = dp_member(detail, "htmlData"); dp_non_blank(html)) {
        preview.html = std::make_shared<const OverlayHtmlPreview>(
            build_overlay_html_preview(job.holders, html.get_ref<const std::string&>()));
    }
    return preview;
}

uikit::Task<void> run_detail_preview_task(uikit::WeakEntity<QuickPasteOverlay> overlay,
                                          uikit::AnyWindowHandle window, DetailPreviewJob job,
                                          uikit::AsyncApp cx) {
    auto load = [job]() -> DetailPreviewOutcome {
        try {
            return load_detail_preview(job);
        } catch (...) {
            // Nothing is installed and the key is let go, so the next refresh loads afresh.
            return DetailPreviewStale{};
        }
    };
    DetailPreviewOutcome outcome = co_await cx.app().background().spawn(std::move(load));
    (void)overlay.update(cx.app(), [&](QuickPasteOverlay& self,
                                       uikit::Context<QuickPasteOverlay>& ocx) {
        if (self.preview_generation != job.generation) {
            return;  // a reset or a reload came after this load: its outcome means nothing
        }
        // This task ends with this step; its handle leaves the overlay.
        self.preview_task.reset();
        const std::optional<OverlayActiveRow> active = read_overlay_state(self.host->state());
        const bool applicable = active && active->item_id == job.key.item_id;
        if (applicable && std::holds_alternative<DetailPreview>(outcome)) {
            std::optional<DetailPreview> replaced =
                std::exchange(self.detail_preview, std::move(std::get<DetailPreview>(outcome)));
            if (replaced) {
                (void)window.update(cx.app(), [&](uikit::Window& target, uikit::App&) {
                    dp_release(std::move(*replaced), target);
                });
            }
        } else if (applicable && std::holds_alternative<DetailPreviewError>(outcome)) {
            self.detail_preview_error = std::move(std::get<DetailPreviewError>(outcome).message);
        } else if (!self.detail_preview) {
            self.preview_key.reset();
            self.preview_row = nullptr;
        }
        ocx.notify();
    });
}

void reset_quick_paste_preview(QuickPasteOverlay& overlay, uikit::Window& window) {
    dp_advance_generation(overlay);
    overlay.preview_key.reset();
    overlay.preview_row = nullptr;
    if (std::optional<DetailPreview> installed = std::exchange(overlay.detail_preview, {})) {
        dp_release(std::move(*installed), window);
    }
    overlay.detail_preview_error.reset();
    overlay.preview_task.reset();
}

void refresh_quick_paste_preview(QuickPasteOverlay& overlay, uikit::Window& window) {
    const std::optional<OverlayActiveRow> key = read_overlay_state(overlay.applied_state);
    if (!key) {
        // A hidden overlay keeps an idle, loaded preview for its next show.
        const bool visible = dp_member(overlay.applied_state, "visible") == Json(true);
        if (!visible && !overlay.preview_task && overlay.detail_preview) {
            return;
        }
        reset_quick_paste_preview(overlay, window);
        return;
    }
    Json row = dp_active_row(overlay.applied_state);
    const bool same_row = overlay.preview_row == row;
    if (overlay.preview_key == key && same_row) {
        return;
    }
    bool keep_on_screen = false;
    if (overlay.preview_key && overlay.preview_key->item_id == key->item_id) {
        if (same_row) {
            if (overlay.detail_preview || overlay.preview_task) {
                overlay.preview_key = key;
                return;
            }
        } else if (overlay.detail_preview) {
            // New content of the same item: the old preview stays until the new one arrives.
            dp_advance_generation(overlay);
            overlay.detail_preview_error.reset();
            overlay.preview_task.reset();
            keep_on_screen = true;
        }
    }
    if (!keep_on_screen) {
        reset_quick_paste_preview(overlay, window);
    }
    overlay.preview_key = key;
    overlay.preview_row = std::move(row);
    dp_start_task(overlay, window);
}

}  // namespace qm
