#include "core/history/service/item_patch.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/items/item_edit_helpers.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/clip_text_items.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/clip_item_detail.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/uuid.h"

namespace qm {
namespace {

// The rich text to store and its plain text, prepared before the store is locked so that
// copying pictures never holds it. None when the request sends no rich text or the item does
// not take it.
OperationResult<std::optional<ImRichEditResult>> prepare_rich_text(
    const SharedStore& store, const std::string& id, const Json& params,
    const std::filesystem::path& images_folder) {
    const std::optional<std::string> rich_text = string_member(params, "qqRichText");
    if (!rich_text) {
        return std::nullopt;
    }
    Result<ClipRecord> record = select_clip_item_by_id(*store->lock(), id);
    if (!record) {
        return std::unexpected(describe_item_error(record.error()));
    }
    if (OperationResult<void> fresh = check_clip_revision(params, *record); !fresh) {
        return std::unexpected(std::move(fresh.error()));
    }
    if (record->kind != ClipKind::QQRichTextItem) {
        return std::nullopt;
    }
    return persist_im_rich_content(record->source_process_name, *rich_text, images_folder);
}

// Steps 6 to 10 of an edit, in this order, on the record in memory.
void apply_patch_fields(ClipRecord& record, const Json& params,
                        const std::optional<ImRichEditResult>& rich) {
    const ClipKind kind = record.kind;
    const bool takes_html = kind == ClipKind::HtmlClipItem || kind == ClipKind::QQRichTextItem;

    if (const std::optional<std::string> title = string_member(params, "title")) {
        if (is_blank(*title)) {
            record.title.reset();
        } else {
            record.title = std::string(*title);
        }
    }
    if (const std::optional<std::string> body = string_member(params, "bodyText");
        body && is_text_clip_kind(kind)) {
        record.body_text = std::string(*body);
        record.content_hash = text_content_hash(*body);
    }
    if (takes_html) {
        apply_clip_html_edit(record.html_data, record.html_source_url,
                             string_member(params, "htmlData"),
                             string_member(params, "htmlSourceUrl"));
    }
    // The content hash stays that of the sent body text: the rich text's plain text is a
    // companion, not the content.
    if (rich && kind == ClipKind::QQRichTextItem) {
        apply_im_rich_result(*rich, record.qq_rich_text, record.body_text);
    }
    if (kind == ClipKind::FileClipItem && params.is_object()) {
        if (const auto paths = params.find("filePaths");
            paths != params.end() && paths->is_array()) {
            record.file_paths = usable_paths(*paths);
            record.content_hash = file_list_content_hash(record.file_paths);
        }
    }
}

// The new item an edit is kept as, before its fields are applied: a copy of the stored item
// without its identity, pin, usage and picture, or a text item when there is nothing to copy.
ClipRecord kept_edit_base(const std::optional<ClipRecord>& stored, const Json& params) {
    if (stored && !stored->image_path) {
        ClipRecord copy = clone_clip_record(*stored);
        copy.id = new_uuid_hex();
        copy.storage_revision.reset();
        copy.is_top = false;
        copy.usage_count = 0;
        copy.last_access.reset();
        copy.title.reset();
        return copy;
    }
    std::string text(string_member(params, "bodyText").value_or(""));
    if (is_blank(text))
        text = std::string(string_member(params, "title").value_or(""));
    ClipRecord record = new_text_clip(std::move(text), std::string(kManualSourceName));
    if (stored)
        record.source_process_name = stored->source_process_name;
    return record;
}

}  // namespace

OperationResult<Json> keep_clip_edit_as_new_item(const HostCore& host, const Json& params) {
    OperationResult<std::string> id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    std::optional<ClipRecord> stored;
    {
        Result<ClipRecord> record = select_clip_item_by_id(*host.store->lock(), *id);
        if (record) {
            stored = std::move(*record);
        } else if (record.error().kind != CoreErrorKind::NotFound) {
            return std::unexpected(OperationError::from_core(record.error()));
        }
    }
    ClipRecord kept = kept_edit_base(stored, params);
    std::optional<ImRichEditResult> rich;
    if (const std::optional<std::string> rich_text = string_member(params, "qqRichText");
        rich_text && kept.kind == ClipKind::QQRichTextItem) {
        rich =
            persist_im_rich_content(kept.source_process_name, *rich_text, host.layout->image_temp);
    }
    if (stored && !stored->image_path) {
        apply_patch_fields(kept, params, rich);
    } else if (const std::optional<std::string> title = string_member(params, "title");
               title && !is_blank(*title) && kept.body_text != *title) {
        kept.title = std::string(*title);
    }
    const bool has_text = (kept.body_text && !is_blank(*kept.body_text)) ||
                          (kept.html_data && !is_blank(*kept.html_data)) ||
                          (kept.qq_rich_text && !is_blank(*kept.qq_rich_text)) ||
                          !kept.file_paths.empty() || (kept.title && !is_blank(*kept.title));
    if (!has_text) {
        return std::unexpected(OperationError::failed("Nothing to keep."));
    }
    const std::string kept_id = kept.id;
    OperationResult<std::vector<std::string>> created = insert_new_clip_records(host, {kept});
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    host.state->lock()->retention_cleanup_due = true;
    wake_maintenance(host);
    end_sequential_paste_for_new_item(host);
    Result<ClipRecord> reread = select_clip_item_by_id(*host.store->lock(), kept_id);
    if (!reread) {
        return std::unexpected(OperationError::from_core(reread.error()));
    }
    return serialize_clip_item_detail(build_clip_item_detail(*reread));
}

OperationResult<Json> patch_clip_item(const HostCore& host, const Json& params) {
    OperationResult<std::string> id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const SharedStore store = host.store;
    OperationResult<std::optional<ImRichEditResult>> rich =
        prepare_rich_text(store, *id, params, host.layout->image_temp);
    if (!rich) {
        return std::unexpected(std::move(rich.error()));
    }

    // One store lock hold from the read to the read-back, so that the revision check, the
    // update and the answer see one row: a second patch with the same revision waits here and
    // then fails its check.
    ClipRecord stored;
    {
        const auto connection = store->lock();
        Result<ClipRecord> record = select_clip_item_by_id(*connection, *id);
        if (!record) {
            return std::unexpected(describe_item_error(record.error()));
        }
        if (OperationResult<void> fresh = check_clip_revision(params, *record); !fresh) {
            return std::unexpected(std::move(fresh.error()));
        }
        apply_patch_fields(*record, params, *rich);
        record->update_time = now_utc();
        if (Result<void> written = update_clip_item_row(*connection, *record); !written) {
            return std::unexpected(OperationError::from_core(written.error()));
        }
        Result<ClipRecord> reread = select_clip_item_by_id(*connection, *id);
        if (!reread) {
            return std::unexpected(OperationError::from_core(reread.error()));
        }
        stored = std::move(*reread);
    }

    emit_clip_changed(*host.state, std::span<const ClipRecord>(&stored, 1));
    return serialize_clip_item_detail(build_clip_item_detail(stored));
}

}  // namespace qm
