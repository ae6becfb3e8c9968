#pragma once
// Noticing, while the program runs, a configuration file of the Configs folder that was changed
// into something the configuration reader refuses. The running host keeps the settings it read
// at start; such a file would stop the next start and is never overwritten by a save (the batch
// writer refuses it), so the user has to hear about it now, with the file's name.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// A change of a configuration file's state: damaged (with the reader's refusal, which names the
// file) or readable again after it was reported damaged.
struct ConfigFileNotice {
    std::filesystem::path path;
    std::optional<std::string> damage;  // none: readable again

    bool operator==(const ConfigFileNotice&) const = default;
};

// Looks at the shared configuration files of one Configs folder (the names the batch writer
// merges into, in any letter case). A file is read again only when its identity, size or times
// changed since the last look, so a look costs one listing and one stat per file.
class ConfigFileWatch {
public:
    explicit ConfigFileWatch(std::filesystem::path configs_folder);

    // The notices since the last look. The first look reports every damaged file; later looks
    // report a file that became damaged, whose refusal changed, or that became readable again.
    // A file that is gone is forgotten (an absent file gives the defaults, it is not damage).
    std::vector<ConfigFileNotice> poll();

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
    };
    struct Seen {
        Stamp stamp;
        std::optional<std::string> damage;
    };

    std::filesystem::path folder_;
    std::map<std::filesystem::path, Seen> seen_;
};

// The reader's refusal of the file as the start-up and the batch writer would meet it: the read
// or invalid-JSON message, or "配置 {path} 必须是对象，原内容未覆盖。" for JSON that is not an
// object, worded for the log; none when the file reads (or does not exist).
std::optional<std::string> config_file_damage(const std::filesystem::path& path);

}  // namespace qm
