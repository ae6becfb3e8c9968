#include "core/surface/service/history_item_actions/item_gif_copy.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/gif_export.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/config/data_layout.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_services.h"
#include "core/host/service/item_images.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/text.h"

namespace qm {
namespace {

std::unexpected<OperationError> gif_copy_failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

OperationResult<void> pass_gif_guard(const SurfaceGuard& guard) {
    if (auto passed = run_surface_guard(guard); !passed) {
        return gif_copy_failed(std::move(passed.error()));
    }
    return {};
}

// The bytes of the clip's image file: "Item not found." (not found) or the store's text for a
// clip that cannot be read; "Not an image." (a refusal of the request) for any other kind, an
// image clip without a path, and a stored path outside the image folders (the record is data,
// and a path in it must not hand out any file the user can read); the reading error otherwise.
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
        // The request names a clip that has no picture to convert: the client's to mend.
        return std::unexpected(OperationError::invalid_params(std::string(kNotAnImageText)));
    }
    const bool inside = host.layout && is_inside_image_folders(*host.layout, path);
    if (!inside) {
        return std::unexpected(OperationError::invalid_params(std::string(kNotAnImageText)));
    }
    auto image = read_item_image_file(record->kind, path, inside);
    if (!image) {
        return gif_copy_failed(std::move(image.error()));
    }
    return std::move(image->bytes);
}

}  // namespace

std::filesystem::path gif_exports_folder(const HostCore& host) {
    return host.layout->images / kClipboardExportsFolderName;
}

OperationResult<void> copy_item_image_as_gif(const HostCore& host, std::string_view id,
                                             const SurfaceGuard& guard) {
    const std::filesystem::path folder = gif_exports_folder(host);
    // Held while the image is read and converted, so that a paste asked for meanwhile waits
    // until the GIF is on the clipboard.
    std::lock_guard write_lock(clipboard_write_lock(host));
    QM_TRY(pass_gif_guard(guard));
    QM_ASSIGN_OR_RETURN(const std::string image, load_gif_source_image(host, id));
    QM_TRY(pass_gif_guard(guard));
    auto exported = host.services->gif_export->export_gif_copy(folder, image);
    if (!exported) {
        return gif_copy_failed(std::move(exported.error()));
    }
    QM_TRY(pass_gif_guard(guard));
    auto payload = build_gif_file_payload(exported->string());
    if (!payload) {
        // The file vanished between the export and the payload.
        return std::unexpected(OperationError::not_found(std::move(payload.error())));
    }
    QM_TRY(pass_gif_guard(guard));
    const ClipboardWriter writer = host_clipboard_writer(host);
    const OneShotOperation write = [&]() -> Expected<void, std::string> {
        ClipboardWriteJob job;
        job.payload = std::move(*payload);
        job.write_check = guard;
        job.written_sequence = std::make_shared<ClipboardSequenceCell>();
        return dispatch_clipboard_write(writer, std::move(job));
    };
    if (auto written = run_clipboard_write_operation(host, write); !written) {
        return gif_copy_failed(std::move(written.error()));
    }
    return {};
}

}  // namespace qm
