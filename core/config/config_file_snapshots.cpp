#include "core/config/config_file_snapshots.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace qm {
namespace {

// One file has one entry under every spelling of its path that names it.
std::filesystem::path snapshot_key(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(file, error);
    return error ? file.lexically_normal() : key;
}

// The snapshots of the whole process: a file is one file whichever host or writer touches it.
struct Snapshots {
    std::mutex mutex;
    std::map<std::filesystem::path, Json> values;
};

Snapshots& snapshots() {
    static Snapshots kSnapshots;
    return kSnapshots;
}

}  // namespace

void remember_config_file_snapshot(const std::filesystem::path& file, Json value) {
    std::filesystem::path key = snapshot_key(file);
    Snapshots& all = snapshots();
    std::lock_guard lock(all.mutex);
    all.values.insert_or_assign(std::move(key), std::move(value));
}

std::optional<Json> config_file_snapshot(const std::filesystem::path& file) {
    const std::filesystem::path key = snapshot_key(file);
    Snapshots& all = snapshots();
    std::lock_guard lock(all.mutex);
    const auto found = all.values.find(key);
    if (found == all.values.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace qm
