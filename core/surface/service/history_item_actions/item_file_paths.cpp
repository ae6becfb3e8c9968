/*
 * Works out which stored path of a clip a locate or open request means. Both routes start from a
 * clip record: locating picks a path by the clip's kind and may cut it back to its parent folder,
 * while opening looks for the requested path among the record's entries and tests it on disk.
 * Paths are handled as text, in Windows or POSIX style, and only the open route looks at the disk.
 * Failures carry text in the UI language.
 */
#include "core/surface/service/history_item_actions/item_file_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/history/items/item_requests.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

// One Windows-style side is enough for the looser comparison: "C:\Docs\A.txt" matches
// "c:\docs\a.txt", but "/data/A" does not match "/data/a".
bool same_listed_path(std::string_view entry, std::string_view path) {
    if (is_windows_style_path(entry) || is_windows_style_path(path)) {
        return equals_ascii_ci(entry, path);
    }
    return entry == path;
}

// Whether the request asks for the folder: its "target" is "directory" or "folder" (ASCII case
// ignored); any other value, or none, asks for the file.
bool locate_folder_requested(const Json& request) {
    if (!request.is_object()) {
        return false;
    }
    const auto target = request.find("target");
    // A target that is not a string counts as absent, so the request falls back to the file
    // instead of failing.
    if (target == request.end() || !target->is_string()) {
        return false;
    }
    const std::string mode = ascii_lower(target->get_ref<const std::string&>());
    return mode == "directory" || mode == "folder";
}

// The folder that holds the path; none for a root or a bare name.
std::optional<std::string> parent_folder_of(std::string_view path) {
    std::string text(path);
    // The style is read before trimming. In a POSIX path a backslash is an ordinary character of a
    // name, so only "/" splits it.
    const char separator = is_windows_style_path(text) ? '\\' : '/';
    // Trailing separators go first, so "/data/docs/" gives "/data" and not "/data/docs". The size
    // test keeps a lone "/" from becoming empty.
    while (text.size() > 1 && (text.back() == '/' || text.back() == separator)) {
        text.pop_back();
    }
    const std::size_t cut = separator == '/' ? text.rfind('/') : text.find_last_of("\\/");
    // "C:\" has been trimmed to "C:" and a bare "a.txt" has no separator, so both stop here; a
    // lone "/" stops because nothing follows the cut.
    if (cut == std::string::npos || cut + 1 >= text.size()) {
        return std::nullopt;
    }
    // For "/a.txt" the text before the cut is empty, so the root is named outright.
    if (cut == 0) {
        return std::string("/");
    }
    // "C:\docs\a.txt" gives "C:\docs", while "C:\a.txt" gives "C:", which is completed below.
    const std::string parent = text.substr(0, cut);
    // "C:" alone is no folder; its root is.
    return parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
}

}  // namespace

std::string clip_item_missing_text() {
    return process_ui_string("剪贴项不存在。", "The clip no longer exists.");
}

OperationResult<ClipRecord> load_clip_for_paths(const HostCore& host, std::string_view id) {
    if (!host.store) {
        return std::unexpected(OperationError::not_found(clip_item_missing_text()));
    }
    Result<ClipRecord> record = [&] {
        auto store = host.store->lock();
        return select_clip_item_by_id(*store, id);
    }();
    if (!record) {
        return std::unexpected(OperationError::not_found(clip_item_missing_text()));
    }
    return std::move(*record);
}

OperationResult<std::string> resolve_locate_path(const HostCore& host, const Json& request) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_item_id(request));
    const bool folder = locate_folder_requested(request);
    QM_ASSIGN_OR_RETURN(const ClipRecord record, load_clip_for_paths(host, id));
    // Stays empty for other kinds, for a file clip without paths and for an image clip without
    // one, so all of them end in the single failure below.
    std::string path;
    if (record.kind == ClipKind::FileClipItem && !record.file_paths.empty()) {
        path = record.file_paths.front();
    } else if (record.kind == ClipKind::ImageClipItem && record.image_path) {
        path = *record.image_path;
    }
    // A view into path, so the results below are built as strings of their own.
    const std::string_view trimmed = trim_unicode(path);
    if (trimmed.empty()) {
        return std::unexpected(OperationError::failed(process_ui_string(
            "该剪贴项没有可用的文件路径。", "This clip has no file path to use.")));
    }
    if (!folder) {
        return std::string(trimmed);
    }
    std::optional<std::string> parent = parent_folder_of(trimmed);
    if (!parent) {
        return std::unexpected(OperationError::failed(process_ui_string(
            "无法解析目标文件夹路径。", "The folder of the path could not be worked out.")));
    }
    return std::move(*parent);
}

OperationResult<std::string> resolve_item_file_path(const ClipRecord& record,
                                                    std::string_view path) {
    if (record.kind != ClipKind::FileClipItem) {
        return std::unexpected(OperationError::failed(
            process_ui_string("该剪贴项不是文件类，无法按路径列表打开。",
                              "This clip holds no files, so none of its paths can be opened.")));
    }
    const std::string_view wanted = trim_unicode(path);
    for (const std::string& stored : record.file_paths) {
        const std::string_view entry = trim_unicode(stored);
        // Blank entries are skipped before comparing; otherwise a blank requested path would match
        // a blank entry.
        if (entry.empty() || !same_listed_path(entry, wanted)) {
            continue;
        }
        // The stored entry is what is checked and opened: on Linux a name that differs in case
        // is another file.
        const std::optional<std::filesystem::path> on_disk = file_system_path(entry);
        // stat follows links, so a link whose target is gone counts as missing, and a folder
        // passes as well as a file. A path that could not be converted is refused before stat is
        // called.
        struct stat status {};
        if (!on_disk || ::stat(on_disk->c_str(), &status) != 0) {
            return std::unexpected(OperationError::failed(
                std::string(
                    process_ui_text("路径在磁盘上不存在或无法访问：",
                                    "The path does not exist on disk or cannot be reached: ")) +
                std::string(entry)));
        }
        return std::string(entry);
    }
    return std::unexpected(OperationError::failed(process_ui_string(
        "该路径不在当前剪贴项的文件列表中。", "The path is not in this clip's list of files.")));
}

}  // namespace qm
