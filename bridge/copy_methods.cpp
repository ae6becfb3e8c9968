#include "bridge/copy_methods.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/request_readers.h"
#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/gif_export.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/service/item_images.h"
#include "core/model/tables/clip_table.h"
#include "core/util/text.h"

namespace qm {
namespace {

std::unexpected<OperationError> failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

// The bytes of the image file of an image item; "Not an image." for any other item, for an
// image item without a file path and for a stored path outside the image folders (the record
// is data, and a path in it must not hand out any file the user can read).
OperationResult<std::string> load_gif_source_image(const HostCore& host, std::string_view id) {
    Result<ClipRecord> record = [&] {
        auto connection = host.store->lock();
        return select_clip_item_by_id(*connection, id);
    }();
    if (!record) {
        return std::unexpected(describe_item_error(record.error()));
    }
    const std::string path(trim_unicode(record->image_path.value_or("")));
    if (record->kind != ClipKind::ImageClipItem || path.empty()) {
        return failed(std::string(kNotAnImageText));
    }
    const bool inside = host.layout && is_inside_image_folders(*host.layout, path);
    auto image = read_item_image_file(record->kind, path, inside);
    if (!image) {
        return failed(std::move(image.error()));
    }
    return std::move(image->bytes);
}

// The GIF copy's steps under the paste lock: each failure with its own text.
OperationResult<void> export_and_copy_gif(const HostCore& host, std::string_view id,
                                          const std::filesystem::path& folder) {
    auto image = load_gif_source_image(host, id);
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    auto exported = host.services->gif_export->export_gif_copy(folder, *image);
    if (!exported) {
        return failed(std::move(exported.error()));
    }
    auto payload = build_gif_file_payload(exported->string());
    if (!payload) {
        // The file vanished between the export and the payload.
        return std::unexpected(OperationError::not_found(std::move(payload.error())));
    }
    ClipboardWriteJob job;
    job.payload = std::move(*payload);
    if (auto written = dispatch_clipboard_write(host_clipboard_writer(host), std::move(job));
        !written) {
        return failed(std::move(written.error()));
    }
    return {};
}

}  // namespace

OperationResult<Json> copy_clip_items(const HostCore& host, const Json& params) {
    auto ids = require_request_ids(params);
    if (!ids) {
        return std::unexpected(std::move(ids.error()));
    }
    const PasteTextOptions options = [&] {
        auto state = host.state->lock();
        return paste_request_from_settings(state->clip_config).options;
    }();
    const std::vector<ClipRecord> records = [&] {
        auto connection = host.store->lock();
        return load_clip_records_by_ids(*connection, *ids);
    }();

    const Expected<void, std::string> copied = copy_items_to_clipboard(host, records, options);
    if (!copied) {
        return failed(std::string(kOperationFailedMessage));
    }
    return Json{{"ok", true}};
}

OperationResult<Json> copy_clip_item_as_gif(const HostCore& host, const Json& params) {
    auto id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const std::filesystem::path folder = host.layout->images / kClipboardExportsFolderName;
    OperationResult<void> copied;
    {
        // Held while the image is read and converted, so that a paste asked for meanwhile
        // waits until the GIF is on the clipboard.
        std::lock_guard paste(*host.paste_lock);
        copied = export_and_copy_gif(host, *id, folder);
    }
    if (!copied) {
        return std::unexpected(std::move(copied.error()));
    }
    return Json{{"ok", true}};
}

}  // namespace qm
