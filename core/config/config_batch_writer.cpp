#include "core/config/config_batch_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "core/config/config_compat_write.h"
#include "core/config/config_file_snapshots.h"
#include "core/config/config_json.h"
#include "core/config/records/global_config.h"
#include "core/config/ui_language/process_ui_language.h"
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
    // What the program holds of the file after the write: the content, or, when the stored file
    // held an edit made outside the program, the program's copy with this write's changes (the
    // outside edit stays an outside edit until the caller reads the file again).
    Json program_copy;
    bool kept_outside_edit = false;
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

// "Could not <verb> <path>: <why>" in the UI language.
std::string file_failure_text(std::string_view chinese_verb, std::string_view english_verb,
                              const std::string& path, const std::string& why) {
    return process_ui_is_chinese()
               ? std::string(chinese_verb) + " " + path + " 失败: " + why
               : "Could not " + std::string(english_verb) + " " + path + ": " + why;
}

// The stored object of a shared configuration file, or the message that refuses the save.
Expected<Json, std::string> read_stored_object(const std::filesystem::path& path,
                                               std::string_view stored_bytes) {
    QM_ASSIGN_OR_RETURN(Json stored, format_invalid_config_json(path, stored_bytes));
    if (!stored.is_object()) {
        return std::unexpected(config_not_an_object_message(path));
    }
    return stored;
}

// The new value of a shared configuration file merged into `stored` (an object), or the message
// that refuses the save.
Expected<Json, std::string> merge_into_stored(const std::filesystem::path& path, Json stored,
                                              Json new_value) {
    if (!stored.is_object() || !new_value.is_object()) {
        return std::unexpected(config_not_an_object_message(path));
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

// The member of `object` that holds `key`'s field (its current or an older name in any letter
// case), or none.
const Json* find_field(std::string_view file, const Json& object, std::string_view key) {
    const std::string wanted = canonical_config_key(file, key);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (canonical_config_key(file, it.key()) == wanted) {
            return &it.value();
        }
    }
    return nullptr;
}

Json* find_field(std::string_view file, Json& object, std::string_view key) {
    return const_cast<Json*>(find_field(file, std::as_const(object), key));
}

// Lays what changed from `before` to `after` (two objects: the program's copy of the file and
// what this write makes of it) over `target`, the file's object as it is on disk. A changed
// member replaces the target's member of the same field in its place, or is added at the end; a
// member that `after` dropped goes from the target too; where all three hold an object, their
// members are compared one by one. A member equal on both sides stays as the target has it.
// A member named in `fields_set` (any spelling) that is no object is laid over even when equal.
void lay_own_changes_over(std::string_view file, Json& target, const Json& before,
                          const Json& after, std::span<const std::string> fields_set = {}) {
    for (auto it = after.begin(); it != after.end(); ++it) {
        const Json* old = find_field(file, before, it.key());
        const std::string field = canonical_config_key(file, it.key());
        const bool set = !it.value().is_object() &&
                         std::ranges::any_of(fields_set, [&](const std::string& named) {
                             return canonical_config_key(file, named) == field;
                         });
        if (old != nullptr && *old == it.value() && !set) {
            continue;
        }
        Json* there = find_field(file, target, it.key());
        if (there == nullptr) {
            target[it.key()] = it.value();
        } else if (old != nullptr && old->is_object() && it.value().is_object() &&
                   there->is_object()) {
            lay_own_changes_over(file, *there, *old, it.value());
        } else {
            *there = it.value();
        }
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (find_field(file, after, it.key()) != nullptr) {
            continue;
        }
        const std::string dropped = canonical_config_key(file, it.key());
        for (auto member = target.begin(); member != target.end();) {
            if (canonical_config_key(file, member.key()) == dropped) {
                member = target.erase(member);
            } else {
                ++member;
            }
        }
    }
}

// The rules of merge_into_stored that hold for whatever the file held before the write.
Expected<void, std::string> apply_file_rules(std::string_view file, Json& value,
                                             const Json& new_value) {
    if (equals_ascii_ci(file, kClipConfigFile)) {
        remove_keys_ci(value, "ClipMonitorOn");
    }
    if (equals_ascii_ci(file, "FileMenuConfig.json")) {
        QM_ASSIGN_OR_RETURN(const auto opened,
                            check_config_key_case(new_value, kFileMenuOpenedFoldersKey));
        if (!opened) {
            remove_keys_ci(value, kFileMenuOpenedFoldersKey);
        }
    }
    return {};
}

Expected<PreparedWrite, std::string> prepare(const ConfigFileWrite& item) {
    QM_ASSIGN_OR_RETURN(const std::filesystem::path target, locate_config_file(item.path));
    auto stored = read_file_if_exists(target);
    if (!stored) {
        return std::unexpected(file_failure_text("读取", "read", target.string(), stored.error()));
    }
    const bool known = stored->has_value() && is_compat_config_file(target);
    Json value = item.value;
    std::optional<Json> program_copy;  // what the program holds of the file, when not `value`
    if (known) {
        QM_ASSIGN_OR_RETURN(Json on_disk, read_stored_object(target, **stored));
        const std::optional<Json> snapshot = config_file_snapshot(target);
        if (snapshot && snapshot->is_object() && *snapshot != on_disk) {
            // Edited outside the program since it last read or wrote the file: what this write
            // changes against the program's copy is laid over the file as it is now, so that
            // the fields the write leaves alone keep the outside edit.
            QM_ASSIGN_OR_RETURN(Json ours, merge_into_stored(target, *snapshot, value));
            // The plain merge also refuses what the file on disk cannot take (a field under two
            // spellings, an unreadable enumeration); its result is not used.
            QM_TRY(merge_into_stored(target, on_disk, value));
            value = std::move(on_disk);
            const std::string file = config_file_name(target);
            lay_own_changes_over(file, value, *snapshot, ours, item.fields_set);
            QM_TRY(apply_file_rules(file, value, item.value));
            program_copy = std::move(ours);
        } else {
            QM_TRY_ASSIGN(value, merge_into_stored(target, std::move(on_disk), std::move(value)));
        }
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
    const bool kept_outside_edit = program_copy.has_value();
    return PreparedWrite{target, std::move(content), std::move(backup),
                         program_copy ? std::move(*program_copy) : std::move(value),
                         kept_outside_edit};
}

// Puts every committed target back as it was before the batch, last first; the text reports
// every target that could not be restored.
std::string roll_back(std::vector<CommittedWrite>& committed, const ReplaceOps& ops) {
    std::string report;
    for (auto it = committed.rbegin(); it != committed.rend(); ++it) {
        const std::string target = it->target.string();
        if (!it->backup) {
            if (::unlink(it->target.c_str()) != 0) {
                report += "; " + file_failure_text("恢复", "restore", target, os_error_text(errno));
            }
            continue;
        }
        auto restored = replace_file_with_retry(*it->backup, it->target, ops);
        if (!restored) {
            it->backup->keep();  // the old content survives only in the backup now
            report +=
                "; " + file_failure_text("恢复", "restore", target, restored.error()) +
                process_ui_string("; 原配置备份保留在 ", "; the old configuration is kept in ") +
                it->backup->path().string();
        }
    }
    return report;
}

}  // namespace

bool ConfigBatchWritten::edited_outside(const std::filesystem::path& path) const {
    return std::ranges::any_of(kept_outside_edits, [&](const std::filesystem::path& kept) {
        return kept.lexically_normal() == path.lexically_normal();
    });
}

Expected<ConfigBatchWritten, std::string> write_config_batch(std::span<const ConfigFileWrite> batch,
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
            std::string message =
                file_failure_text("保存", "save", entry.target.string(), replaced.error());
            (void)entry.content.remove();
            entry.backup.reset();
            message += roll_back(committed, ops);
            return std::unexpected(std::move(message));  // uncommitted temporaries are dropped
        }
        committed.push_back(CommittedWrite{entry.target, std::move(entry.backup)});
    }
    // Only a batch that stands becomes what the program knows of its files.
    ConfigBatchWritten written;
    for (std::size_t index = 0; index < prepared.size(); ++index) {
        remember_config_file_snapshot(prepared[index].target,
                                      std::move(prepared[index].program_copy));
        if (prepared[index].kept_outside_edit) {
            written.kept_outside_edits.push_back(batch[index].path);
        }
    }
    return written;  // the backups are dropped with `committed`
}

Expected<ConfigBatchWritten, std::string> write_config_batch(
    std::span<const ConfigFileWrite> batch) {
    return write_config_batch(batch, system_replace_ops());
}

Expected<void, std::string> save_config_files(std::span<const ConfigFileWrite> batch) {
    return save_config_files(batch, system_replace_ops());
}

Expected<void, std::string> save_config_files(std::span<const ConfigFileWrite> batch,
                                              const ReplaceOps& ops) {
    QM_TRY(write_config_batch(batch, ops));
    return {};
}

Expected<void, std::string> save_config_file(const std::filesystem::path& path, const Json& value) {
    const ConfigFileWrite item{path, value};
    return save_config_files(std::span<const ConfigFileWrite>(&item, 1));
}

}  // namespace qm
