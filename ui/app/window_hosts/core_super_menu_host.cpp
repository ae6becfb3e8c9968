#include "ui/app/window_hosts/core_super_menu_host.h"

#include <utility>

#include "bridge/copy_methods.h"
#include "bridge/shell_methods.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

// The operation's outcome as the hub reads it: its value, or its failure's message.
SuperMenuHostReply reply_of(OperationResult<Json> result) {
    if (!result)
        return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

Json ids_array(const std::vector<std::string>& ids) {
    Json array = Json::array();
    for (const std::string& id : ids)
        array.push_back(id);
    return array;
}

class CoreSuperMenuHostOperations final : public SuperMenuHostOperations {
public:
    SuperMenuHostReply copy_items(const HostCore& host,
                                  const std::vector<std::string>& ids) const override {
        return reply_of(copy_clip_items(host, Json{{"ids", ids_array(ids)}}));
    }
    SuperMenuHostReply pin_items(const HostCore& host, const std::vector<std::string>& ids,
                                 const std::string& provider) const override {
        return reply_of(
            pin_clip_items_overlay(host, Json{{"ids", ids_array(ids)}, {"provider", provider}}));
    }
    SuperMenuHostReply open_uri(const HostCore& host, const std::string& uri) const override {
        return reply_of(open_shell_uri(host, Json{{"uri", uri}}));
    }
    SuperMenuHostReply open_path(const HostCore& host, const std::string& path) const override {
        return reply_of(open_shell_path(host, Json{{"path", path}}));
    }
    SuperMenuHostReply open_item_path(const HostCore& host, const std::string& id,
                                      const std::string& path) const override {
        return reply_of(open_clip_item_path(host, Json{{"id", id}, {"path", path}}));
    }
    SuperMenuHostReply pin_tool_status(const HostCore& host) const override {
        return reply_of(get_pin_overlay_status(host));
    }
};

}  // namespace

std::shared_ptr<const SuperMenuHostOperations> core_super_menu_host_operations() {
    return std::make_shared<const CoreSuperMenuHostOperations>();
}

}  // namespace qm
