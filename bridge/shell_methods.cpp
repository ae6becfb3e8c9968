#include "bridge/shell_methods.h"

#include <sys/stat.h>

#include <filesystem>

#include "bridge/request_readers.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/model/tables/clip_table.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/reveal_paths.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kItemMissing = "剪贴项不存在。";

OperationError failed(std::string message) {
    return OperationError::failed(std::move(message));
}

// A failure text of the desktop or a check, handed on unchanged.
template <typename T>
OperationResult<T> as_operation(Expected<T, std::string> result) {
    if (!result) {
        return std::unexpected(failed(std::move(result.error())));
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

Json ok_reply() {
    return Json{{"ok", true}};
}

OperationResult<ClipRecord> load_item(const HostCore& host, std::string_view id) {
    if (!host.store) {
        return std::unexpected(OperationError::not_found(std::string(kItemMissing)));
    }
    auto store = host.store->lock();
    auto record = select_clip_item_by_id(*store, id);
    if (!record) {
        return std::unexpected(OperationError::not_found(std::string(kItemMissing)));
    }
    return std::move(*record);
}

bool folder_mode(const Json& params) {
    if (!params.is_object()) {
        return false;
    }
    const auto target = params.find("target");
    if (target == params.end() || !target->is_string()) {
        return false;
    }
    const std::string mode = ascii_lower(target->get<std::string>());
    return mode == "directory" || mode == "folder";
}

// The folder that holds the path; none for a root or a bare name.
std::optional<std::string> parent_folder(std::string_view path) {
    std::string text(path);
    const char separator = is_windows_style_path(text) ? '\\' : '/';
    while (text.size() > 1 && (text.back() == '/' || text.back() == separator)) {
        text.pop_back();
    }
    const std::size_t cut = separator == '/' ? text.rfind('/') : text.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= text.size()) {
        return std::nullopt;
    }
    if (cut == 0) {
        return std::string("/");
    }
    const std::string parent = text.substr(0, cut);
    // "C:" alone is no folder; its root is.
    return parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
}

bool same_listed_path(std::string_view entry, std::string_view path) {
    if (is_windows_style_path(entry) || is_windows_style_path(path)) {
        return equals_ascii_ci(entry, path);
    }
    return entry == path;
}

}  // namespace

OperationResult<Json> open_shell_path(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, read_required_string_param(params, "path"));
    QM_ASSIGN_OR_RETURN(const std::string checked, as_operation(validate_local_path(path)));
    QM_TRY(as_operation(open_external_target(host, Opener{}, checked)));
    return ok_reply();
}

OperationResult<Json> open_shell_uri(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string uri, read_required_string_param(params, "uri"));
    QM_ASSIGN_OR_RETURN(const std::string checked, as_operation(validate_uri(uri)));
    QM_TRY(as_operation(open_external_target(host, Opener{}, checked)));
    return ok_reply();
}

OperationResult<Json> reveal_shell_path(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, read_required_string_param(params, "path"));
    return as_operation(reveal_path_in_explorer(host, Opener{}, path));
}

OperationResult<Json> get_path_existence(const HostCore& /*host*/, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, read_required_string_param(params, "path"));
    return check_path_existence(path);
}

OperationResult<std::string> resolve_reveal_path(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_item_id(params));
    QM_ASSIGN_OR_RETURN(const ClipRecord record, load_item(host, id));
    std::string path;
    if (record.kind == ClipKind::FileClipItem && !record.file_paths.empty()) {
        path = record.file_paths.front();
    } else if (record.kind == ClipKind::ImageClipItem && record.image_path) {
        path = *record.image_path;
    }
    const std::string_view trimmed = trim_unicode(path);
    if (trimmed.empty()) {
        return std::unexpected(failed("该剪贴项没有可用的文件路径。"));
    }
    if (!folder_mode(params)) {
        return std::string(trimmed);
    }
    std::optional<std::string> folder = parent_folder(trimmed);
    if (!folder) {
        return std::unexpected(failed("无法解析目标文件夹路径。"));
    }
    return std::move(*folder);
}

OperationResult<std::string> check_item_file_path(const ClipRecord& record, std::string_view path) {
    if (record.kind != ClipKind::FileClipItem) {
        return std::unexpected(failed("该剪贴项不是文件类，无法按路径列表打开。"));
    }
    const std::string_view wanted = trim_unicode(path);
    for (const std::string& stored : record.file_paths) {
        const std::string_view entry = trim_unicode(stored);
        if (entry.empty() || !same_listed_path(entry, wanted)) {
            continue;
        }
        // The stored entry is what is checked and opened: on Linux a name that differs in case
        // is another file.
        const std::optional<std::filesystem::path> on_disk = file_system_path(entry);
        struct stat status {};
        if (!on_disk || ::stat(on_disk->c_str(), &status) != 0) {
            return std::unexpected(failed("路径在磁盘上不存在或无法访问：" + std::string(entry)));
        }
        return std::string(entry);
    }
    return std::unexpected(failed("该路径不在当前剪贴项的文件列表中。"));
}

OperationResult<Json> reveal_clip_item(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, resolve_reveal_path(host, params));
    return as_operation(reveal_path_in_explorer(host, Opener{}, path));
}

OperationResult<Json> open_clip_item_path(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_item_id(params));
    const auto member = params.is_object() ? params.find("path") : params.end();
    if (!params.is_object() || member == params.end() || !member->is_string() ||
        trim_unicode(member->get_ref<const std::string&>()).empty()) {
        return std::unexpected(failed("path is required."));
    }
    QM_ASSIGN_OR_RETURN(const ClipRecord record, load_item(host, id));
    QM_ASSIGN_OR_RETURN(const std::string entry,
                        check_item_file_path(record, member->get_ref<const std::string&>()));
    QM_TRY(as_operation(open_external_target(host, Opener{}, entry)));
    return ok_reply();
}

}  // namespace qm
