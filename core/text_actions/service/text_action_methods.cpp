#include "core/text_actions/service/text_action_methods.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "core/text_actions/text_action_types.h"
#include "core/text_actions/text_actions.h"

namespace qm {
namespace {

constexpr std::string_view kTextActionFile = "TextActionData.json";

// What a write works on: a private copy of the list and the file it goes to.
struct ListCopy {
    std::vector<Json> actions;
    std::filesystem::path path;
};

ListCopy copy_text_actions(const HostCore& host) {
    auto state = host.state->lock();
    return ListCopy{state->text_actions, host.layout->configs / kTextActionFile};
}

// Writes the changed copy and, once it is on disk, makes it the host's list.
OperationResult<void> store_text_actions(const HostCore& host, ListCopy copy) {
    if (auto written = write_text_action_data(copy.path, copy.actions); !written) {
        return std::unexpected(OperationError::failed(std::move(written.error())));
    }
    host.state->lock()->text_actions = std::move(copy.actions);
    return {};
}

}  // namespace

Json get_text_actions_catalog(const HostCore& host) {
    auto state = host.state->lock();
    return text_actions_catalog_json(state->text_actions);
}

OperationResult<Json> upsert_host_text_action(const HostCore& host, const Json& params) {
    const std::lock_guard write_lock(*host.settings_write_lock);
    if (params.is_null()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    ListCopy copy = copy_text_actions(host);
    auto view = upsert_text_action(copy.actions, params);
    if (!view) {
        // Its only refusal is of what the request asks (a type that is none of ours).
        return std::unexpected(OperationError::invalid_params(std::move(view.error())));
    }
    QM_TRY(store_text_actions(host, std::move(copy)));
    return std::move(*view);
}

OperationResult<Json> delete_host_text_action(const HostCore& host, const Json& params) {
    const std::lock_guard write_lock(*host.settings_write_lock);
    const Json* id = first_member(params, "id", "Id");
    const std::string id_text =
        id != nullptr && id->is_string() ? id->get<std::string>() : std::string();
    ListCopy copy = copy_text_actions(host);
    if (auto removed = remove_text_action(copy.actions, id_text); !removed) {
        return std::unexpected(OperationError::not_found(std::move(removed.error())));
    }
    QM_TRY(store_text_actions(host, std::move(copy)));
    return Json{{"ok", true}};
}

}  // namespace qm
