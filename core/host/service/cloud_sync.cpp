#include "core/host/service/cloud_sync.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/path.h"

namespace qm {
namespace {

constexpr std::int64_t kMinLimit = 1;
constexpr std::int64_t kMaxLimit = 500;
constexpr std::size_t kDefaultLimit = 200;

}  // namespace

std::size_t cloud_sync_log_limit(const Json& params) {
    if (!params.is_object()) {
        return kDefaultLimit;
    }
    const auto member = params.find("limit");
    if (member == params.end()) {
        return kDefaultLimit;
    }
    const std::optional<std::int64_t> limit = integer_in_range<std::int64_t>(*member);
    if (!limit) {
        return kDefaultLimit;
    }
    return static_cast<std::size_t>(std::clamp(*limit, kMinLimit, kMaxLimit));
}

Json cloud_sync_logs_answer(std::string_view log_file_path, std::span<const Json> log,
                            const Json& params) {
    const std::size_t count = std::min(cloud_sync_log_limit(params), log.size());
    Json entries = Json::array();
    for (const Json& entry : log.last(count)) {
        entries.push_back(entry);
    }
    Json answer = Json::object();
    answer["logFilePath"] = std::string(log_file_path);
    answer["entries"] = std::move(entries);
    return answer;
}

Json get_cloud_sync_logs(const HostCore& host, const Json& params) {
    const std::filesystem::path logs_folder = host.layout->logs;
    return cloud_sync_logs_answer(path_utf8_text(logs_folder / kCloudSyncLogFileName), {}, params);
}

Json run_cloud_sync_verb(const HostCore& host, std::optional<std::string_view> slot) {
    show_warning_toast(host, kCloudSyncWithdrawnNotice);
    Json answer = Json::object();
    answer["slot"] = std::string(slot.value_or(kCloudSyncDefaultSlot));
    answer["success"] = false;
    answer["message"] = std::string(kCloudSyncWithdrawnNotice);
    return answer;
}

}  // namespace qm
