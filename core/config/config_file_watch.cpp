/*
 * Polls a folder for shared configuration files and compares each file's stamp with the one from
 * the look before; only a new or changed stamp makes it parse the file through config_file_damage.
 * A poll collects what it saw in a new map and puts it in place of seen_ at the end, so the next
 * look compares with this one.
 */
#include "core/config/config_file_watch.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "core/config/config_compat_write.h"
#include "core/config/config_json.h"

namespace qm {

// The change time is part of the stamp because an edit that keeps the size and restores the
// modification time still moves it.
bool ConfigFileWatch::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

ConfigFileWatch::ConfigFileWatch(std::filesystem::path configs_folder)
    : folder_(std::move(configs_folder)) {}

std::vector<ConfigFileNotice> ConfigFileWatch::poll() {
    std::vector<ConfigFileNotice> notices;
    std::map<std::filesystem::path, Seen> now;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        struct stat info {};
        if (!is_compat_config_file(path) || ::stat(path.c_str(), &info) != 0 ||
            S_ISDIR(info.st_mode)) {
            continue;
        }
        // The stamp is taken before the file is read: a write that lands in between leaves an old
        // stamp here, so the next look reads the file again.
        const Stamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
        const auto before = seen_.find(path);
        if (before != seen_.end() && before->second.stamp == stamp) {
            now.emplace(path, std::move(before->second));
            continue;
        }
        std::optional<std::string> damage = config_file_damage(path);
        const bool was_damaged = before != seen_.end() && before->second.damage.has_value();
        if (damage && (!was_damaged || *before->second.damage != *damage)) {
            notices.push_back({path, damage});
        } else if (!damage && was_damaged) {
            notices.push_back({path, std::nullopt});
        }
        now.emplace(path, Seen{stamp, std::move(damage)});
    }
    seen_ = std::move(now);
    return notices;
}

std::optional<std::string> config_file_damage(const std::filesystem::path& path) {
    auto loaded = read_located_config_json_file(path, ConfigMessageFor::Log);
    if (!loaded) {
        return std::move(loaded.error());
    }
    // A missing file is a success without a value, so has_value() is asked before is_object().
    if (loaded->has_value() && !(*loaded)->is_object()) {
        return config_not_an_object_message(path, ConfigMessageFor::Log);
    }
    return std::nullopt;
}

}  // namespace qm
