#pragma once
// The per-user values of a live process: a small JSON file under the data root, read by key and
// value name, rewritten through the safe file replacement. The file is one object of keys, each
// an object of values; a whole number from 0 to 4294967295 is a 32-bit number value, a string a
// text value:
//   {"Software\\Microsoft\\Accessibility": {"TextScaleFactor": 125}}
// Keys and names are found without regard to ASCII letter case, as the system's registry finds
// them. A missing file holds no values; a damaged one reads as holding none, with one warning.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/registry.h"
#include "platform/linux/warning_sink.h"

namespace qm::platform {

// The file's name in the data root.
inline constexpr std::string_view kUserValueFileName = "user-values.json";

// The values of one file. The file is read again whenever it changed on disk since the last
// read, so an edit by hand takes effect at the next read.
class UserValueFile final : public Registry {
public:
    UserValueFile(std::filesystem::path path, WarningSink warn);

    std::optional<RegistryValue> read_user_value(std::string_view key,
                                                 std::string_view name) const override;

    // Stores (or replaces) a value and rewrites the file safely. Fails with a text naming the
    // file when the file cannot be read or written, when it is damaged (it is left as it is) or
    // when a text is not valid UTF-8.
    Expected<void, std::string> write_user_value(std::string_view key, std::string_view name,
                                                 const RegistryValue& value);
    // Removes a value (the key stays) and rewrites the file safely; nothing to do when the
    // value is not there. Fails as write_user_value does.
    Expected<void, std::string> remove_user_value(std::string_view key, std::string_view name);

private:
    // What identifies one version of the file on disk.
    struct FileStamp {
        bool exists = false;
        std::uintmax_t size = 0;
        std::int64_t modified_ns = 0;
        std::uint64_t inode = 0;

        bool operator==(const FileStamp&) const = default;
    };

    FileStamp current_stamp() const;
    // Reads the file again when its stamp changed; the caller holds lock_.
    void refresh() const;
    // Writes the document safely and keeps it as the file's content; the caller holds lock_.
    Expected<void, std::string> store(Json document);
    // The values as read now, to be changed and stored; the refusal when the file is damaged.
    // Call with the lock held.
    Expected<Json, std::string> document_to_change() const;

    std::filesystem::path path_;
    WarningSink warn_;
    mutable std::mutex lock_;
    mutable std::optional<FileStamp> stamp_;  // none: never read
    mutable Json document_ = Json::object();
    mutable std::optional<std::string> damage_;  // why the file as last read holds no values
};

}  // namespace qm::platform
