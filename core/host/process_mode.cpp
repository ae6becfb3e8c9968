#include "core/host/process_mode.h"

#include <optional>
#include <utility>

#include "core/host/host_core.h"
#include "core/util/utf.h"
#include "core/util/uuid.h"
#include "platform/api/system_info.h"

namespace qm {

namespace {

// The switch's value when it is set and valid text.
std::optional<std::string> read_switch(const platform::SystemInfo* system, std::string_view name) {
    if (system == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> value = system->environment_variable(name);
    if (!value || !is_valid_utf8(*value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ProcessMode::ProcessMode(std::shared_ptr<const platform::SystemInfo> system)
    : system_(std::move(system)) {}

void ProcessMode::set_headless() {
    headless_.store(true);
}

bool ProcessMode::is_headless_mode() const {
    if (headless_.load()) {
        return true;
    }
    const std::optional<std::string> value = read_switch(system_.get(), kHeadlessVariable);
    if (!value) {
        return false;
    }
    return *value != "false" && *value != "False" && *value != "0";
}

bool ProcessMode::native_dialogs_enabled() const {
    if (is_headless_mode()) {
        return false;
    }
    const std::optional<std::string> value = read_switch(system_.get(), kAllowDialogsVariable);
    return value && *value == "1";
}

Json create_web_session(const HostCore& host) {
    const std::string id = new_uuid_hex();
    host.state->lock()->web_sessions.insert(id);
    Json reply = Json::object();
    reply["sessionId"] = id;
    reply["webSessionId"] = id;
    return reply;
}

OperationResult<void> delete_web_session(const HostCore& host, std::string_view session_id) {
    auto state = host.state->lock();
    const auto found = state->web_sessions.find(std::string(session_id));
    if (found == state->web_sessions.end()) {
        return std::unexpected(OperationError::not_found("Unknown session."));
    }
    state->web_sessions.erase(found);
    return {};
}

bool host_is_headless(const HostCore& host) {
    return host.process_mode && host.process_mode->is_headless_mode();
}

}  // namespace qm
