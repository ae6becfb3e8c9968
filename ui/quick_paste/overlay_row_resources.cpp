/*
 * Turns one row of the quick-paste state into a cached picture or file icon. The row first becomes
 * a content model, which is offered to the overlay's content cache; when the cache hands back a
 * job, a task starts with its own copy of the row, descriptor and token. The picture is loaded in
 * the background, and everything after that, from dropping the task handle to storing the result,
 * runs in one update of the overlay. The rows are checked for changes twice, before loading and
 * before storing, by computing their signature anew and comparing it with the descriptor captured
 * at the start.
 */
#include "ui/quick_paste/overlay_row_resources.h"

#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "ui/content/content_budget.h"
#include "ui/content/file_icons.h"
#include "ui/quick_paste/overlay_rows.h"
#include "ui/quick_paste/preview_images.h"
#include "uikit/app.h"

namespace qm {
namespace {

// The file name after the last "\" or "/".
std::string resource_file_name(std::string_view path) {
    // Without a separator the whole path is the name; a path that ends in one gives an empty name.
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// For a stored image the path holds the prefixed key, not a place in the file system.
// load_row_resources files the picture under the same string, which is what ties model and picture
// together.
SinglePathModel resource_image_model(std::string path) {
    SinglePathModel model;
    model.path = std::move(path);
    model.is_image = true;
    return model;
}

// A current file row's icon from the icon theme, under the file's path (kept without an image
// when the theme has none); then the record is held to the budget.
void add_row_file_icon(ContentResources& resources, const Json& row, int pixels) {
    // A row that shows a picture gives no icon here, so a record gets one or the other, not both.
    const std::optional<RowFileIcon> file = resolve_row_file_icon(row);
    if (!file) {
        return;
    }
    ContentImage icon;
    if (auto holder = load_file_icon(file->path, pixels)) {
        icon = ContentImage{std::move(*holder), static_cast<float>(pixels),
                            static_cast<float>(pixels)};
    }
    resources.icons.insert_or_assign(file->path, std::move(icon));
    // The loader trimmed the record before the icon was in it, so the budget is applied again.
    trim_content_to_budget(resources, kContentByteBudget);
}

}  // namespace

std::optional<ItemContentModel> build_row_resource_model(const Json& row) {
    // The path chosen here must equal the key load_row_resources builds for the same row, or the
    // picture is stored where the model does not point.
    const RowImageSource source = resolve_row_image_source(row);
    if (const auto* stored = std::get_if<ClipImageSource>(&source)) {
        return ItemContentModel{
            resource_image_model(std::string(kClipImageKeyPrefix) + stored->item_id)};
    }
    if (const auto* file = std::get_if<LocalFileSource>(&source)) {
        return ItemContentModel{resource_image_model(file->path)};
    }
    if (const std::optional<RowFileIcon> icon = resolve_row_file_icon(row)) {
        FileListModel files;
        files.entries.push_back(FileEntry{.path = icon->path,
                                          .name = resource_file_name(icon->path),
                                          .source_index = 0,
                                          .is_image = false});
        // An unreadable count arrives as 0, yet one entry is listed, so the total is at least 1. A
        // count of 5 stays 5, still with a single entry.
        files.total = std::max<std::uint64_t>(icon->file_count, 1);
        return ItemContentModel{std::move(files)};
    }
    return std::nullopt;
}

// The same palette value is captured as a job's `foreground` and goes into the signature compared
// with its descriptor.
std::string overlay_row_appearance_key(const QuickPasteOverlay& overlay) {
    return overlay_palette(overlay).text;
}

void request_row_resources(QuickPasteOverlay& overlay, const Json& row,
                           const ItemContentModel& model, uikit::Window& window,
                           uikit::Context<QuickPasteOverlay>& cx) {
    // A row that is not an object gets a default iterator, which must not be compared; the check
    // below tests is_object first for that reason.
    const auto id = row.is_object() ? row.find("id") : Json::const_iterator{};
    if (!row.is_object() || id == row.end() || !id->is_string()) {
        return;
    }
    // The cache decides whether a build is due. An empty result starts nothing.
    std::optional<RowContentBuildJob> job = request_row_content_build(
        overlay.content_cache, overlay.content_cache.owner(), id->get<std::string>(), model,
        kOverlayRowLayoutFlag, overlay_row_appearance_key(overlay));
    if (job) {
        start_row_resource_task(overlay, std::move(*job), row, window, cx);
    }
}

void start_row_resource_task(QuickPasteOverlay& overlay, RowContentBuildJob build,
                             const Json& row, uikit::Window& window,
                             uikit::Context<QuickPasteOverlay>& cx) {
    // Serials are the keys of `resource_tasks` and must not repeat: after a wrap, a new task could
    // replace or erase the handle of another one.
    if (overlay.resource_serial == std::numeric_limits<std::uint64_t>::max()) {
        uikit::detail::fail_fast("QP resource worker serial exhausted");
    }
    const std::uint64_t serial = ++overlay.resource_serial;
    // The row is copied because the task outlives this call. The icon's side is 32 logical pixels
    // times the scale, so a factor of 1.5 gives 48, and a tiny factor still gives 1.
    RowResourceJob job{
        .build = std::move(build),
        .row = row,
        .foreground = overlay_palette(overlay).text,
        .descriptor = overlay.resource_descriptor,
        .token = overlay.presentation_token,
        .host = overlay.host,
        .icon_pixels = std::max(1, static_cast<int>(std::lround(32.0F * window.scale_factor()))),
    };
    // The task gets the window's handle instead of the reference, which may not last as long. The
    // lambda is `mutable` so that it can move the job out, and therefore works for one call only.
    uikit::Task<void> task =
        cx.spawn([handle = window.handle(), serial, job = std::move(job)](
                     uikit::WeakEntity<QuickPasteOverlay> self, uikit::AsyncApp& acx) mutable {
            return run_row_resource_task(std::move(self), handle, serial, std::move(job), acx);
        });
    overlay.resource_tasks.insert_or_assign(serial, std::move(task));
}

ContentResources load_row_resources(const RowResourceJob& job) {
    if (!job.token || !job.token->load()) {
        return {};
    }
    // The signature covers the whole list, so a change to another row ends this load too.
    if (quick_paste_resource_signature(job.host->state(), job.foreground) != job.descriptor) {
        return {};  // the rows changed meanwhile
    }
    ContentResources resources;
    const RowImageSource source = resolve_row_image_source(job.row);
    // Stays empty for a row without an image source. A file row with an icon then leaves here with
    // an empty record, to which the icon is added later.
    std::string key;
    if (const auto* stored = std::get_if<ClipImageSource>(&source)) {
        key = std::string(kClipImageKeyPrefix) + stored->item_id;
    } else if (const auto* file = std::get_if<LocalFileSource>(&source)) {
        key = file->path;
    }
    if (!key.empty()) {
        std::optional<ContentImage> picture = load_source_image(*job.host, source, true);
        resources.images.insert_or_assign(std::move(key), picture.value_or(ContentImage{}));
    }
    trim_content_to_budget(resources, kContentByteBudget);
    return resources;
}

bool row_resource_result_current(const QuickPasteOverlay& overlay, const RowResourceJob& job) {
    // The token must equal the one the overlay holds now, besides being set, so a job started
    // under another token is refused.
    if (!job.token || job.token != overlay.presentation_token || !job.token->load()) {
        return false;
    }
    if (overlay.resource_descriptor != job.descriptor) {
        return false;
    }
    // The overlay's stored descriptor can still match when the host's state has already moved on,
    // so the state itself is compared as well.
    return quick_paste_resource_signature(overlay.host->state(), job.foreground) == job.descriptor;
}

uikit::Task<void> run_row_resource_task(uikit::WeakEntity<QuickPasteOverlay> overlay,
                                        uikit::AnyWindowHandle window, std::uint64_t serial,
                                        RowResourceJob job, uikit::AsyncApp cx) {
    // The closure takes a copy of the job, since `job` is needed again after the wait.
    auto load = [job]() -> std::optional<ContentResources> {
        try {
            return load_row_resources(job);
        } catch (...) {
            return std::nullopt;  // stored as failed, so that the build's slot is freed
        }
    };
    std::optional<ContentResources> built = co_await cx.app().background().spawn(std::move(load));
    (void)overlay.update(cx.app(), [&](QuickPasteOverlay& self,
                                       uikit::Context<QuickPasteOverlay>& ocx) {
        // This task ends with this step; its handle leaves the table.
        self.resource_tasks.erase(serial);
        // A failed load and an outdated one take the same way: both are handed to the cache with
        // `current` false, and no icon is read for them.
        const bool current = built.has_value() && row_resource_result_current(self, job);
        ContentResources resources = built ? std::move(*built) : ContentResources{};
        if (current) {
            // The icon theme is read on the UI thread only.
            add_row_file_icon(resources, job.row, job.icon_pixels);
        }
        (void)store_built_row_content(self.content_cache, job.build, std::move(resources),
                                      current);
        (void)window.update(cx.app(), [&](uikit::Window& target, uikit::App&) {
            // Has to follow the store, as it works from the cache's content.
            sync_row_image_holders(self.content_cache, target);
        });
        ocx.notify();
    });
}

}  // namespace qm
