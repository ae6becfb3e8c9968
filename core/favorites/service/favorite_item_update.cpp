#include "core/favorites/service/favorite_item_update.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/history/items/item_edit_helpers.h"
#include "core/history/items/item_requests.h"
#include "core/model/favor_item_views.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The first of `primary` and `fallback` that the params have, when it is a text.
std::optional<std::string> string_member_or(const Json& params, std::string_view primary,
                                            std::string_view fallback) {
    const Json* value = first_json_member(params, {primary, fallback});
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

bool takes_html(ClipKind kind) {
    return kind == ClipKind::HtmlClipItem || kind == ClipKind::QQRichTextItem;
}

// The content members in their fixed order, each for the kinds it fits.
void apply_content(FavorRecord& record, const Json& params,
                   const std::optional<ImRichEditResult>& rich) {
    const ClipKind kind = record.kind;
    if (is_text_clip_kind(kind)) {
        if (auto body = string_member_or(params, "bodyText", "content")) {
            record.body_text = std::move(*body);
        }
    }
    if (takes_html(kind)) {
        const auto html = string_member(params, "htmlData");
        const auto source_url = string_member(params, "htmlSourceUrl");
        apply_clip_html_edit(record.html_data, record.html_source_url, html, source_url);
    }
    if (kind == ClipKind::QQRichTextItem && rich) {
        apply_im_rich_result(*rich, record.qq_rich_text, record.body_text);
    }
    if (kind == ClipKind::FileClipItem) {
        if (const Json* paths = json_member(params, "filePaths"); paths && paths->is_array()) {
            record.file_paths = usable_paths(*paths);
        }
    }
    if (kind == ClipKind::StepClipItem) {
        if (auto steps = string_member(params, "stepData")) {
            record.body_text = std::move(*steps);
        }
    }
    if (kind == ClipKind::CmdClipItem) {
        if (auto command = string_member(params, "command")) {
            record.body_text = std::move(*command);
        }
    }
    if (kind == ClipKind::ActionClipItem) {
        if (auto parameter = string_member(params, "executeParam")) {
            record.execute_param = std::move(*parameter);
        }
    }
    if (kind == ClipKind::LinkClipItem) {
        if (auto url = string_member(params, "linkUrl")) {
            record.body_text = std::string(trim_unicode(*url));
        }
        if (auto title = string_member(params, "linkTitle")) {
            record.name = std::string(trim_unicode(*title));
        }
    }
}

// Messenger rich text ready to store, prepared outside the store lock (copying its pictures may
// take a while); none when the request has none or the favorite does not take it.
OperationResult<std::optional<ImRichEditResult>> prepare_rich_text(
    const FavoritesContext& favorites, const Json& params, const std::string& id) {
    const std::optional<std::string> rich = string_member(params, "qqRichText");
    if (!rich) {
        return std::nullopt;
    }
    auto favorite = select_favor_item_by_id(*favorites.store->lock(), id);
    if (!favorite) {
        return std::unexpected(describe_favorite_error(favorite.error()));
    }
    QM_TRY(check_favor_revision(params, *favorite));
    if (favorite->is_folder || favorite->kind != ClipKind::QQRichTextItem) {
        return std::nullopt;
    }
    return persist_im_rich_content(favorite->source_process_name, *rich, favorites.layout->images);
}

}  // namespace

OperationResult<Json> update_favor_item(const FavoritesContext& favorites, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_favorite_item_id(params));
    QM_ASSIGN_OR_RETURN(const std::optional<ImRichEditResult> rich,
                        prepare_rich_text(favorites, params, id));

    // Once the row is written the change stands and is announced, even when reading it back
    // fails.
    bool written = false;
    OperationResult<FavorRecord> stored = [&]() -> OperationResult<FavorRecord> {
        auto store = favorites.store->lock();
        auto favorite = select_favor_item_by_id(*store, id);
        if (!favorite) {
            return std::unexpected(describe_favorite_error(favorite.error()));
        }
        // Checked again under the lock: a change made while the rich text was prepared counts.
        QM_TRY(check_favor_revision(params, *favorite));

        FavorRecord& record = *favorite;
        if (auto title = string_member_or(params, "title", "name")) {
            record.name = std::string(trim_unicode(*title));
        }
        if (!record.is_folder && record.kind != ClipKind::FavoriteClipItem) {
            apply_content(record, params, rich);
        }
        record.update_time = now_utc();
        if (auto updated = update_favor_item_row(*store, record); !updated) {
            return std::unexpected(OperationError::from_core(updated.error()));
        }
        written = true;
        auto read_back = select_favor_item_by_id(*store, id);
        if (!read_back) {
            return std::unexpected(OperationError::from_core(read_back.error()));
        }
        return std::move(*read_back);
    }();
    if (written) {
        const std::array<std::string, 1> changed = {id};
        emit_favorites_changed(favorites, changed);
    }
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return build_favor_item_detail(*stored);
}

}  // namespace qm
