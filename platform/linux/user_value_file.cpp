/*
 * Answers reads of user values from a copy of a JSON file held in memory. A read, write or removal
 * takes lock_ and goes through refresh, which compares the file's stamp with the last one and
 * parses the file again when they differ. A change is made on a copy of the document, and store
 * writes the file before it replaces the copy in memory. Damage found by refresh is kept in
 * damage_, which makes reads find nothing and changes fail.
 */
#include "platform/linux/user_value_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/util/atomic_file.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::platform {
namespace {

// The member of an object whose name equals `name` in ASCII letter case, or end().
Json::iterator find_ci(Json& object, std::string_view name) {
    // A linear scan, as the object's own lookup compares names exactly. Of two names that differ
    // only in case, the first in iteration order is found.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (equals_ascii_ci(it.key(), name)) {
            return it;
        }
    }
    return object.end();
}

std::optional<RegistryValue> registry_value(const Json& value) {
    if (value.is_string()) {
        return RegistryValue(value.get<std::string>());
    }
    if (auto number = integer_in_range<std::uint32_t>(value)) {
        return RegistryValue(*number);
    }
    return std::nullopt;
}

// Why a parsed file cannot hold values (it must be an object of objects); none when it can.
std::optional<std::string> shape_problem(const Json& document) {
    if (!document.is_object()) {
        return "it holds " + json_type_description(document) + ", not an object of keys";
    }
    for (const auto& [key, values] : document.items()) {
        if (!values.is_object()) {
            return "the key \"" + key + "\" holds " + json_type_description(values) +
                   ", not an object of values";
        }
    }
    return std::nullopt;
}

// Needs a document that passed shape_problem, since the inner loop takes what each key holds for
// an object of values.
std::size_t unreadable_value_count(const Json& document) {
    std::size_t count = 0;
    for (const auto& [key, values] : document.items()) {
        for (const auto& [name, value] : values.items()) {
            count += registry_value(value) ? 0 : 1;
        }
    }
    return count;
}

}  // namespace

UserValueFile::UserValueFile(std::filesystem::path path, WarningSink warn)
    : path_(std::move(path)), warn_(std::move(warn)) {}

UserValueFile::FileStamp UserValueFile::current_stamp() const {
    FileStamp stamp;
    struct stat info {};
    // When stat fails, the default stamp stays, so two failures in a row compare equal and cause
    // no new read.
    if (::stat(path_.c_str(), &info) == 0) {
        stamp.exists = true;
        stamp.size = static_cast<std::uintmax_t>(info.st_size);
        // Seconds and nanoseconds become one number: 2 s and 5 ns give 2,000,000,005.
        stamp.modified_ns =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        stamp.inode = info.st_ino;
    }
    return stamp;
}

void UserValueFile::refresh() const {
    const FileStamp stamp = current_stamp();
    // stamp_ starts empty and so differs from any stamp, which makes the first call read even when
    // the file is missing.
    if (stamp_ == stamp) {
        return;
    }
    // The stamp was taken before the read. If the file changes in between, the older stamp is kept
    // and the next refresh reads again.
    stamp_ = stamp;
    // The old values go first, so a failed read leaves an empty object and not values from an
    // earlier version.
    document_ = Json::object();
    damage_.reset();

    auto content = read_file_if_exists(path_);
    if (!content) {
        damage_ = "it cannot be read: " + content.error();
    } else if (*content) {
        auto parsed = parse_json_strict(**content);
        if (!parsed) {
            damage_ = "it is not valid JSON: " + display_core_error(parsed.error());
        } else if (auto problem = shape_problem(*parsed)) {
            damage_ = std::move(problem);
        } else {
            document_ = std::move(*parsed);
        }
    }
    // This point is reached only after a stamp change, so an unchanged file is not warned about
    // again. warn_ runs with lock_ held and must not call back into this object.
    if (!warn_) {
        return;
    }
    if (damage_) {
        warn_("User value file " + path_.string() + " is read as holding no values: " + *damage_);
    } else if (const std::size_t bad = unreadable_value_count(document_); bad > 0) {
        warn_("User value file " + path_.string() + ": " + std::to_string(bad) +
              " value(s) are neither a whole number from 0 to 4294967295 nor a text and read as "
              "missing");
    }
}

Expected<void, std::string> UserValueFile::store(Json document) {
    if (auto written = write_file_atomically(path_, dump_json_pretty(document) + "\n"); !written) {
        return std::unexpected("User value file " + path_.string() +
                               " cannot be written: " + written.error());
    }
    // Reached only after a successful write; a failed one leaves memory as it was. Taking the new
    // stamp keeps the next refresh from reading back our own write. damage_ is already empty, as
    // document_to_change refuses otherwise.
    document_ = std::move(document);
    stamp_ = current_stamp();
    return {};
}

std::optional<RegistryValue> UserValueFile::read_user_value(std::string_view key,
                                                            std::string_view name) const {
    const std::lock_guard guard(lock_);
    refresh();
    if (damage_) {
        return std::nullopt;
    }
    const auto values = find_ci(document_, key);
    if (values == document_.end()) {
        return std::nullopt;
    }
    const auto value = find_ci(*values, name);
    if (value == values->end()) {
        return std::nullopt;
    }
    return registry_value(*value);
}

Expected<Json, std::string> UserValueFile::document_to_change() const {
    refresh();
    if (damage_) {
        return std::unexpected("User value file " + path_.string() +
                               " was left as it is: " + *damage_);
    }
    // The caller gets a copy, so a change whose write fails leaves document_ untouched.
    return document_;
}

Expected<void, std::string> UserValueFile::write_user_value(std::string_view key,
                                                            std::string_view name,
                                                            const RegistryValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (!is_valid_utf8(key) || !is_valid_utf8(name) || (text && !is_valid_utf8(*text))) {
        return std::unexpected("A user value needs a key, name and text in valid UTF-8.");
    }
    const std::lock_guard guard(lock_);
    auto changed = document_to_change();
    if (!changed) {
        return std::unexpected(std::move(changed.error()));
    }
    Json document = std::move(*changed);
    auto values = find_ci(document, key);
    if (values == document.end()) {
        document[std::string(key)] = Json::object();
        // Searched again because the earlier iterator was end() and the insertion may have
        // invalidated it.
        values = find_ci(document, key);
    }
    const Json stored = text ? Json(*text) : Json(std::get<std::uint32_t>(value));
    if (auto existing = find_ci(*values, name); existing != values->end()) {
        // The name keeps the spelling it was first stored with, as in the registry.
        *existing = stored;
    } else {
        (*values)[std::string(name)] = stored;
    }
    return store(std::move(document));
}

Expected<void, std::string> UserValueFile::remove_user_value(std::string_view key,
                                                             std::string_view name) {
    const std::lock_guard guard(lock_);
    auto changed = document_to_change();
    if (!changed) {
        return std::unexpected(std::move(changed.error()));
    }
    Json document = std::move(*changed);
    const auto values = find_ci(document, key);
    if (values == document.end()) {
        // Removing what is not there succeeds without a write, so the file keeps its stamp.
        return {};
    }
    const auto existing = find_ci(*values, name);
    if (existing == values->end()) {
        return {};
    }
    values->erase(existing);
    return store(std::move(document));
}

}  // namespace qm::platform
