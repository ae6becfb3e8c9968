#include "core/config/config_batch_writer.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "core/config/config_compat_write.h"
#include "core/config/config_json.h"
#include "core/config/records/global_config.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// One file of the batch after the first phase: its new content and, when the target existed,
// its old content, both in temporary files beside the target.
struct PreparedWrite {
    std::filesystem::path target;
    TempFile content;
    std::optional<TempFile> backup;
};

// A replaced target and the old content that restores it (none: the target was new).
struct CommittedWrite {
    std::filesystem::path target;
    std::optional<TempFile> backup;
};

void remove_keys_ci(Json& object, std::string_view key) {
    for (auto it = object.begin(); it != object.end();) {
        if (equals_ascii_ci(it.key(), key)) {
            it = object.erase(it);
        } else {
            ++it;
        }
    }
}

// The merged value of a shared configuration file, or the message that refuses the save.
Expected<Json, std::string> merge_into_stored(const std::filesystem::path& path,
                                              std::string_view stored_bytes, Json new_value) {
    QM_ASSIGN_OR_RETURN(Json stored, format_invalid_config_json(path, stored_bytes));
    if (!stored.is_object() || !new_value.is_object()) {
        return std::unexpected("配置 " + path.string() + " 必须是对象，原内容未覆盖。");
    }
    const std::string file = config_file_name(path);
    // The monitoring switch is a per-session choice and never stored in this file.
    if (equals_ascii_ci(file, kClipConfigFile)) {
        remove_keys_ci(stored, "ClipMonitorOn");
        remove_keys_ci(new_value, "ClipMonitorOn");
    }
    // An absent list of opened folders means an empty one, so the stored list goes too.
    if (equals_ascii_ci(file, "FileMenuConfig.json")) {
        QM_ASSIGN_OR_RETURN(const auto opened,
                            check_config_key_case(new_value, kFileMenuOpenedFoldersKey));
        if (!opened) {
            remove_keys_ci(stored, kFileMenuOpenedFoldersKey);
        }
    }
    // The text-action list is written whole: an action is addressed by its position, so merging
    // it element by element would bring a replaced action's old keys back into its successor.
    if (equals_ascii_ci(file, "TextActionData.json")) {
        QM_ASSIGN_OR_RETURN(const auto spelling,
                            find_config_field(file, config_object_keys(stored), "Actions"));
        if (spelling) {
            stored[*spelling] = Json::array();  // keeps the list's key and place in the file
        }
    }
    return merge_config_for_save(file, "", stored, new_value);
}

Expected<PreparedWrite, std::string> prepare(const ConfigFileWrite& item) {
    QM_ASSIGN_OR_RETURN(const std::filesystem::path target, locate_config_file(item.path));
    auto stored = read_file_if_exists(target);
    if (!stored) {
        return std::unexpected("读取 " + target.string() + " 失败: " + stored.error());
    }
    const bool known = stored->has_value() && is_compat_config_file(target);
    Json value = item.value;
    if (known) {
        QM_TRY_ASSIGN(value, merge_into_stored(target, **stored, std::move(value)));
    }
    // A file nested deeper than the reader reads would stop the next start: refused here, as a
    // serialiser error, so that the file keeps its readable content.
    if (json_nesting_depth(value) > kJsonMaxDepth) {
        return std::unexpected("arrays and objects nested deeper than " +
                               std::to_string(kJsonMaxDepth) + " levels");
    }
    std::string bytes;
    if (known && (*stored)->size() > 2 && (*stored)->starts_with(kUtf8ByteOrderMark)) {
        bytes = kUtf8ByteOrderMark;
    }
    try {
        bytes += dump_json_pretty(value);
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }

    std::optional<TempFile> backup;
    if (stored->has_value()) {
        QM_TRY_ASSIGN(backup, write_temp_file_beside(target, **stored));
    }
    // A failure here drops the backup with it.
    QM_ASSIGN_OR_RETURN(TempFile content, write_temp_file_beside(target, bytes));
    return PreparedWrite{target, std::move(content), std::move(backup)};
}

// Puts every committed target back as it was before the batch, last first; the text reports
// every target that could not be restored.
std::string roll_back(std::vector<CommittedWrite>& committed, const ReplaceOps& ops) {
    std::string report;
    for (auto it = committed.rbegin(); it != committed.rend(); ++it) {
        const std::string target = it->target.string();
        if (!it->backup) {
            if (::unlink(it->target.c_str()) != 0) {
                report += "; 恢复 " + target + " 失败: " + os_error_text(errno);
            }
            continue;
        }
        auto restored = replace_file_with_retry(*it->backup, it->target, ops);
        if (!restored) {
            it->backup->keep();  // the old content survives only in the backup now
            report += "; 恢复 " + target + " 失败: " + restored.error() + "; 原配置备份保留在 " +
                      it->backup->path().string();
        }
    }
    return report;
}

}  // namespace

Expected<void, std::string> save_config_files(std::span<const ConfigFileWrite> batch) {
    return save_config_files(batch, system_replace_ops());
}

Expected<void, std::string> save_config_files(std::span<const ConfigFileWrite> batch,
                                              const ReplaceOps& ops) {
    // Every file is prepared before any target is touched, so a failure here changes nothing.
    std::vector<PreparedWrite> prepared;
    prepared.reserve(batch.size());
    for (const ConfigFileWrite& item : batch) {
        QM_ASSIGN_OR_RETURN(PreparedWrite entry, prepare(item));
        prepared.push_back(std::move(entry));
    }

    std::vector<CommittedWrite> committed;
    committed.reserve(prepared.size());
    for (PreparedWrite& entry : prepared) {
        auto replaced = replace_file_with_retry(entry.content, entry.target, ops);
        if (!replaced) {
            std::string message = "保存 " + entry.target.string() + " 失败: " + replaced.error();
            (void)entry.content.remove();
            entry.backup.reset();
            message += roll_back(committed, ops);
            return std::unexpected(std::move(message));  // uncommitted temporaries are dropped
        }
        committed.push_back(CommittedWrite{entry.target, std::move(entry.backup)});
    }
    return {};  // the backups are dropped with `committed`
}

Expected<void, std::string> save_config_file(const std::filesystem::path& path, const Json& value) {
    const ConfigFileWrite item{path, value};
    return save_config_files(std::span<const ConfigFileWrite>(&item, 1));
}

}  // namespace qm
