#include "core/history/service/clear_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/json.h"
#include "core/util/json_params.h"
#include "core/util/path.h"
#include "core/util/unique_fd.h"

namespace qm {

namespace {

constexpr std::string_view kJournalName = "pending-clear.json";
constexpr std::string_view kRejectedName = "pending-clear.rejected.json";
constexpr std::int64_t kJournalVersion = 1;

// The data root as the journal names it: lexically normal, without a trailing separator, so a
// root given as "/a/b/" and "/a/b" are the same root.
std::string root_text(const std::filesystem::path& data_root) {
    std::string text = path_utf8_text(data_root.lexically_normal());
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// A removal or a rename reaches the disk only when its folder is flushed.
Expected<void, std::string> flush_folder(const std::filesystem::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(os_error_text(errno));
    }
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

}  // namespace

std::filesystem::path clear_journal_path(const std::filesystem::path& data_root) {
    return data_root / std::string(kJournalName);
}

std::filesystem::path rejected_clear_journal_path(const std::filesystem::path& data_root) {
    return data_root / std::string(kRejectedName);
}

std::string encode_clear_journal(const PendingHistoryClear& clear,
                                 const std::filesystem::path& data_root) {
    Json journal = Json::object();
    journal["version"] = kJournalVersion;
    journal["dataRoot"] = root_text(data_root);
    journal["clearId"] = clear.clear_id;
    journal["mode"] = clear.non_top ? "nonTop" : "all";
    Json ids = Json::array();
    for (const std::string& id : clear.ids) {
        ids.push_back(id);
    }
    journal["ids"] = std::move(ids);
    return dump_json_compact(journal);
}

Expected<JournaledClear, std::string> decode_clear_journal(std::string_view text,
                                                           const std::filesystem::path& data_root) {
    Result<Json> parsed = parse_json_strict(text);
    if (!parsed) {
        return std::unexpected("not JSON: " + parsed.error().detail);
    }
    const Json& journal = *parsed;
    if (!journal.is_object()) {
        return std::unexpected(std::string("not an object"));
    }
    const auto version = journal.find("version");
    if (version == journal.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kJournalVersion) {
        return std::unexpected(std::string("unknown version"));
    }
    const std::optional<std::string> root = string_member(journal, "dataRoot");
    if (!root) {
        return std::unexpected(std::string("no data root"));
    }
    std::error_code same_error;
    // The same folder reached through another path (a link) is the same root; a copy is not.
    if (*root != root_text(data_root) &&
        !std::filesystem::equivalent(std::filesystem::path(*root), data_root, same_error)) {
        return std::unexpected("written for another data root " + json_quote(*root));
    }
    JournaledClear clear;
    std::optional<std::string> clear_id = non_empty_string_member(journal, "clearId");
    if (!clear_id) {
        return std::unexpected(std::string("no clear id"));
    }
    clear.clear_id = std::move(*clear_id);
    const std::optional<std::string> mode = string_member(journal, "mode");
    if (!mode || (*mode != "all" && *mode != "nonTop")) {
        return std::unexpected(std::string("no valid mode"));
    }
    clear.non_top = *mode == "nonTop";
    const auto ids = journal.find("ids");
    if (ids == journal.end() || !ids->is_array()) {
        return std::unexpected(std::string("no item ids"));
    }
    clear.ids.reserve(ids->size());
    for (const Json& id : *ids) {
        if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
            return std::unexpected(std::string("an item id that is not a text"));
        }
        clear.ids.push_back(id.get<std::string>());
    }
    return clear;
}

Expected<void, std::string> write_clear_journal(const PendingHistoryClear& clear,
                                                const std::filesystem::path& data_root) {
    return write_file_atomically(clear_journal_path(data_root),
                                 encode_clear_journal(clear, data_root));
}

Expected<void, std::string> remove_clear_journal(const std::filesystem::path& data_root) {
    std::error_code error;
    if (!std::filesystem::remove(clear_journal_path(data_root), error)) {
        if (error) {
            return std::unexpected(error.message());
        }
        return {};  // there was none
    }
    return flush_folder(data_root);
}

Expected<std::optional<std::string>, std::string> read_clear_journal(
    const std::filesystem::path& data_root) {
    const std::filesystem::path path = clear_journal_path(data_root);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::optional<std::string>();
    }
    if (error) {
        return std::unexpected(error.message());
    }
    // Only the program writes the journal, always as a plain file: anything else there is not
    // one, and reading a pipe or a device could block the start.
    if (status.type() != std::filesystem::file_type::regular) {
        return std::optional<std::string>(std::string());
    }
    return read_file_if_exists(path);
}

Expected<void, std::string> set_aside_clear_journal(const std::filesystem::path& data_root) {
    std::error_code error;
    std::filesystem::rename(clear_journal_path(data_root), rejected_clear_journal_path(data_root),
                            error);
    if (error) {
        return std::unexpected(error.message());
    }
    return flush_folder(data_root);
}

}  // namespace qm
