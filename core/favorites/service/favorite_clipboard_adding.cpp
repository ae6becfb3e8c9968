#include "core/favorites/service/favorite_clipboard_adding.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/model/launcher_action_data.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

constexpr std::size_t kPreviewChars = 10;
constexpr std::size_t kPreviewMaxDots = 3;

// The ways content is added.
enum class AddWay { Action, Files, Text, Capture };

bool has_action(const ClipboardSnapshot& snapshot) {
    return snapshot.action_item && !snapshot.action_item->empty();
}

// The text the text way adds: the trimmed text when it is not blank and shorter than the limit.
std::optional<std::string> usable_text(const ClipboardSnapshot& snapshot) {
    if (!snapshot.text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode(*snapshot.text);
    if (trimmed.empty() || trimmed.size() >= kMaxClipboardTextBytes) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// The action's title; empty when the data cannot be read or has none.
std::string action_title(std::string_view data) {
    auto action = parse_action_item_data(data);
    return action && action->title ? *action->title : std::string();
}

// The text with its line breaks shown as "⏎", cut to ten characters and up to three dots.
std::string text_preview(std::string_view text) {
    const std::string one_line =
        replace_all(replace_all(replace_all(text, "\r\n", "⏎"), "\r", "⏎"), "\n", "⏎");
    const std::size_t length = scalar_count(one_line);
    if (length <= kPreviewChars) {
        return one_line;
    }
    std::string preview(first_scalars(one_line, kPreviewChars));
    preview.append(std::min(length - kPreviewChars, kPreviewMaxDots), '.');
    return preview;
}

Json option(std::string_view key, std::string label) {
    Json entry = Json::object();
    entry["key"] = key;
    entry["label"] = std::move(label);
    return entry;
}

Json count_reply(std::size_t count) {
    Json reply = Json::object();
    reply["ok"] = count > 0;
    reply["count"] = count;
    return reply;
}

// The way the key asks for, when the snapshot has content for it (`text`: it has usable text).
std::optional<AddWay> choose_way(const std::optional<std::string>& key,
                                 const ClipboardSnapshot& snapshot, bool text) {
    const bool action = has_action(snapshot);
    const bool files = !snapshot.files.empty();
    if (!key) {
        if (action) {
            return AddWay::Action;
        }
        if (files) {
            return AddWay::Files;
        }
        return text ? AddWay::Text : AddWay::Capture;
    }
    if (*key == "files" && files) {
        return AddWay::Files;
    }
    if (*key == "action" && action) {
        return AddWay::Action;
    }
    if (*key == "text" && text) {
        return AddWay::Text;
    }
    return std::nullopt;
}

}  // namespace

ClipboardSnapshot read_favorites_clipboard_snapshot(const FavoritesContext& favorites) {
    return favorites.host->read_clipboard_snapshot();
}

Json clipboard_paste_options(const ClipboardSnapshot& snapshot) {
    Json options = Json::array();
    if (has_action(snapshot)) {
        options.push_back(option("action", process_ui_string("粘贴动作: ", "Paste action: ") +
                                               action_title(*snapshot.action_item)));
    }
    if (const std::size_t files = snapshot.files.size(); files == 1) {
        options.push_back(option("files", process_ui_string("粘贴文件", "Paste file")));
    } else if (files > 1) {
        options.push_back(option("files", process_ui_is_chinese()
                                              ? "粘贴 " + std::to_string(files) + " 个文件"
                                              : "Paste " + std::to_string(files) + " files"));
    }
    if (snapshot.text && snapshot.text->size() < kMaxClipboardTextBytes) {
        options.push_back(option("text", process_ui_string("粘贴文本: ", "Paste text: ") +
                                             text_preview(*snapshot.text)));
    }
    return Json{{"options", std::move(options)}};
}

Json get_clipboard_paste_options(const FavoritesContext& favorites) {
    return clipboard_paste_options(read_favorites_clipboard_snapshot(favorites));
}

OperationResult<Json> add_favor_from_clipboard(const FavoritesContext& favorites,
                                               const Json& params,
                                               const ClipboardSnapshot& snapshot) {
    const std::optional<std::string> parent_id = trimmed_string_member(params, "parentId");
    std::optional<std::string> key = trimmed_string_member(params, "optionKey");
    if (key) {
        key = ascii_lower(*key);
    }
    QM_ASSIGN_OR_RETURN(std::optional<std::string> parent,
                        require_favor_parent_folder(favorites, as_view(parent_id)));
    const std::int32_t position = read_request_insert_position(params, -1);

    std::optional<std::string> text = usable_text(snapshot);
    const std::optional<AddWay> way = choose_way(key, snapshot, text.has_value());
    if (!way) {
        return count_reply(0);
    }
    std::vector<FavorRecord> records;
    switch (*way) {
        case AddWay::Action: {
            const std::string title = action_title(*snapshot.action_item);
            FavorRecord record = build_text_favor_record(*snapshot.action_item, parent);
            record.kind = ClipKind::ActionClipItem;
            record.name = title.empty() ? process_ui_string("动作", "Action") : title;
            records.push_back(std::move(record));
            break;
        }
        case AddWay::Files: {
            const std::size_t count = std::min(snapshot.files.size(), kMaxPathFavoritesPerRequest);
            for (std::size_t i = 0; i < count; ++i) {
                records.push_back(build_path_favor_record(snapshot.files[i], parent));
            }
            break;
        }
        case AddWay::Text:
            records.push_back(build_text_favor_record(std::move(*text), parent));
            break;
        case AddWay::Capture: {
            const std::optional<ClipRecord> item = favorites.host->capture_snapshot_item(snapshot);
            if (!item) {
                return count_reply(0);
            }
            records.push_back(new_favorite_from_clip(*item, parent));
            break;
        }
    }
    QM_TRY(add_favor_records(favorites, records, position));
    return count_reply(records.size());
}

OperationResult<Json> add_favor_from_current_clipboard(const FavoritesContext& favorites,
                                                       const Json& params) {
    return add_favor_from_clipboard(favorites, params,
                                    read_favorites_clipboard_snapshot(favorites));
}

}  // namespace qm
