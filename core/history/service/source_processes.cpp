#include "core/history/service/source_processes.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/history/items/history_search_helpers.h"
#include "core/host/host_core.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {
namespace {

constexpr std::size_t kDefaultOptionLimit = 50;
constexpr std::size_t kMaxOptionLimit = 200;

// The shell and terminal programs a process search offers before anything was copied from them.
constexpr std::string_view kShellProcessNames[] = {"cmd.exe", "conhost.exe", "powershell.exe",
                                                   "pwsh.exe", "WindowsTerminal.exe"};

// The last-seen text of an offered program that no item came from.
constexpr std::string_view kNeverSeen = "0001-01-01T00:00:00";

// The JSON object of an application: exeName, lastSeen, itemCount.
Json source_process_json(const SourceProcess& process) {
    Json object = Json::object();
    object["exeName"] = process.exe_name;
    object["lastSeen"] = process.last_seen;
    object["itemCount"] = process.item_count;
    return object;
}

// A category tab in the filter view's key order.
Json filter_item_json(const ClipFilterItemDto& item) {
    Json object = Json::object();
    object["type"] = item.type;
    object["id"] = item.id;
    object["icon"] = item.icon;
    object["displayName"] = item.display_name;
    object["itemType"] = item.item_type;
    object["starType"] = item.star_type;
    return object;
}

// The search text: "q", else "query", when a string; trimmed.
std::string option_query(const Json& params) {
    for (const char* key : {"q", "query"}) {
        if (const std::optional<std::string> text = string_member(params, key)) {
            return std::string(trim_unicode(*text));
        }
    }
    return {};
}

// An integer "limit" of at least 1, held to 200; 50 for anything else.
std::size_t option_limit(const Json& params) {
    const std::optional<std::uint64_t> limit = integer_member<std::uint64_t>(params, "limit");
    return limit && *limit >= 1
               ? static_cast<std::size_t>(std::min<std::uint64_t>(*limit, kMaxOptionLimit))
               : kDefaultOptionLimit;
}

}  // namespace

OperationResult<Json> get_filter_view(const HostCore& host, const Json& /*params*/) {
    std::vector<ClipFilterItemDto> items;
    bool sort_by_use = false;
    {
        const auto state = host.state->lock();
        items = state->clip_filter_items;
        sort_by_use = state->clip_config.auto_sort_after_paste.value_or(false);
    }
    Json view = Json::object();
    view["items"] = Json::array();
    for (const ClipFilterItemDto& item : items) {
        view["items"].push_back(filter_item_json(item));
    }
    view["sortType"] = sort_by_use ? 1 : 0;
    view["usageFilter"] = 0;
    view["createTimeFilter"] = 0;
    view["createTimeFilterStart"] = "";
    view["createTimeFilterEnd"] = "";
    view["createTimeFilterDate"] = "";
    return view;
}

std::vector<SourceProcess> compute_source_process_stats(const HostCore& host) {
    const SharedStore store = host.store;
    Result<std::vector<ClipRecord>> records = select_all_clip_items(*store->lock());
    if (!records) {
        return {};
    }
    struct Entry {
        std::string name;
        Instant last_seen;
        std::int64_t count = 0;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index_of;
    for (const ClipRecord& record : *records) {
        std::string name = normalize_lowercase(record.source_process_name);
        if (name.empty()) {
            continue;
        }
        const Instant seen = std::max(record.create_time, record.update_time);
        const auto [found, inserted] = index_of.try_emplace(name, entries.size());
        if (inserted) {
            entries.push_back({std::move(name), seen, 1});
            continue;
        }
        Entry& entry = entries[found->second];
        entry.count += 1;
        entry.last_seen = std::max(entry.last_seen, seen);
    }
    // Stable, so equal times keep the order in which the history first named them.
    std::ranges::stable_sort(entries, std::ranges::greater{}, &Entry::last_seen);

    std::vector<SourceProcess> stats;
    stats.reserve(entries.size());
    for (Entry& entry : entries) {
        stats.push_back({std::move(entry.name), format_rfc3339_utc(entry.last_seen), entry.count});
    }
    return stats;
}

OperationResult<Json> list_clip_source_processes(const HostCore& host, const Json& /*params*/) {
    Json list = Json::array();
    for (const SourceProcess& process : compute_source_process_stats(host)) {
        list.push_back(source_process_json(process));
    }
    return list;
}

OperationResult<Json> search_process_options(const HostCore& host, const Json& params) {
    const std::string query = option_query(params);
    const std::size_t limit = option_limit(params);

    Json options = Json::array();
    std::unordered_set<std::string> taken;
    for (const SourceProcess& process : compute_source_process_stats(host)) {
        if (options.size() >= limit) {
            return options;
        }
        if (!query.empty() && !contains_ignore_ascii_case(process.exe_name, query)) {
            continue;
        }
        if (taken.insert(ascii_lower(process.exe_name)).second) {
            options.push_back(source_process_json(process));
        }
    }
    if (query.empty()) {
        return options;
    }
    for (const std::string_view shell : kShellProcessNames) {
        if (options.size() >= limit) {
            break;
        }
        if (!contains_ignore_ascii_case(shell, query)) {
            continue;
        }
        SourceProcess offered{normalize_lowercase(shell), std::string(kNeverSeen), 0};
        if (taken.insert(offered.exe_name).second) {
            options.push_back(source_process_json(offered));
        }
    }
    return options;
}

}  // namespace qm
