#include "ui/app/window_hosts/core_history_host.h"

#include <string>
#include <utility>

#include "bridge/clip_item_methods.h"
#include "bridge/history_shape_methods.h"
#include "bridge/shell_methods.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/host/host_favorites_context.h"
#include "core/history/service/history_item_removal.h"
#include "core/history/service/split_distinct.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

// The operation's outcome as the window reads it: its value, or its failure's message.
HistoryHostReply reply_of(OperationResult<Json> result) {
    if (!result)
        return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

Json id_params(const std::string& id) {
    Json params = Json::object();
    params["id"] = id;
    return params;
}

class CoreHistoryHostOperations final : public HistoryHostOperations {
public:
    explicit CoreHistoryHostOperations(HostCore host) : host_(std::move(host)) {}

    HistoryHostReply favorite_item(const std::string& id) const override {
        return reply_of(add_clip_to_favorites(favorites_context(host_), id_params(id)));
    }
    HistoryHostReply delete_item(const std::string& id) const override {
        return reply_of(delete_clip_item(host_, id_params(id)));
    }
    HistoryHostReply toggle_pin(const std::string& id) const override {
        return reply_of(toggle_clip_pin(host_, id_params(id)));
    }
    HistoryHostReply split_lines(const std::string& id) const override {
        return reply_of(split_clip_item_lines(host_, id_params(id)));
    }
    HistoryHostReply split_files(const std::string& id) const override {
        return reply_of(split_clip_item_files(host_, id_params(id)));
    }
    HistoryHostReply remove_duplicates() const override {
        return reply_of(remove_duplicate_clip_items(host_, Json{{"scope", "all"}}));
    }
    HistoryHostReply show_favor_panel(const std::string& favorite_id) const override {
        return reply_of(qm::show_favor_panel(host_, Json{{"favorId", favorite_id}}));
    }
    HistoryHostReply pin_tool_status() const override {
        return reply_of(get_pin_overlay_status(host_));
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const HistoryHostOperations> core_history_host_operations(const HostCore& host) {
    return std::make_shared<const CoreHistoryHostOperations>(clone_host_handle(host));
}

FifoPreviewItems core_fifo_preview_items() {
    return [](const HostCore& host, const Json& params) -> Expected<Json, std::string> {
        return reply_of(preview_fifo_items(host, params));
    };
}

}  // namespace qm
