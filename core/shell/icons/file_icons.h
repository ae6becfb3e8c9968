#pragma once
// File, folder and file-type icons as PNG images: what an icon request names (a path, an
// extension, an icon location "file,index", an icon text behind "icon:") resolved to a path or
// a type, the desktop's icon of it drawn by a FileIconRenderer, kept in the process's icon
// cache (icon_cache.h) with at most one extraction at a time for the same key. Every method may
// be called from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/icons/icon_cache.h"
#include "core/util/expected.h"

namespace qm {

// The failure texts of icon requests; the first two are the request-form refusals the file-icon
// route answers with 400.
inline constexpr std::string_view kIconRequestEmptyText = "path, proc, or spec is required.";
inline constexpr std::string_view kNotShellIconPathText = "spec is not a shell/file icon path.";
inline constexpr std::string_view kProcessExeNotFoundText = "process exe not found";
inline constexpr std::string_view kProcRequiredText = "proc is required.";
inline constexpr std::string_view kNoIconText = "no icon";

// The edge of a standard icon and the bounds a sized request is clamped to.
inline constexpr std::uint32_t kStandardIconSize = 32;
inline constexpr std::uint32_t kMinSizedIcon = 16;
inline constexpr std::uint32_t kMaxSizedIcon = 256;

// What draws the desktop's icons; the composition root installs the desktop's icon theme.
class FileIconRenderer {
public:
    virtual ~FileIconRenderer();
    // The icon of `name` drawn `size` pixels square as PNG (RGBA, 8 bits a channel): a folder's
    // icon when `is_folder`; with `by_attributes` the icon of the type the name's extension
    // gives, whether or not such a file exists; else the icon of the existing file (a program's
    // own icon for an executable, else its type's). None when the desktop has no icon for it.
    virtual std::optional<std::string> file_icon_png(std::string_view name, bool is_folder,
                                                     bool by_attributes,
                                                     std::uint32_t size) const = 0;
    // The picture `index` (0 the first) of the image file `file` (an icon, PNG or SVG file)
    // fitted into `size` pixels square; none when it is no such picture.
    virtual std::optional<std::string> icon_location_png(std::string_view file, std::int32_t index,
                                                         std::uint32_t size) const = 0;
};

// The renderer of a process that draws no icons: every icon is absent, so requests end in
// "no icon".
class UnavailableFileIconRenderer final : public FileIconRenderer {
public:
    std::optional<std::string> file_icon_png(std::string_view, bool, bool,
                                             std::uint32_t) const override {
        return std::nullopt;
    }
    std::optional<std::string> icon_location_png(std::string_view, std::int32_t,
                                                 std::uint32_t) const override {
        return std::nullopt;
    }
};

// An icon location: a file and an icon index, written "file,index".
struct IconLocation {
    std::string file;
    std::int32_t index = 0;

    bool operator==(const IconLocation&) const = default;
};

// The text after its last ",", trimmed, as a signed 32-bit decimal index, and the text before
// it, trimmed, naming an existing regular file; none otherwise (no comma, a comma first or
// last, an empty or malformed index, an overflow, no such file).
std::optional<IconLocation> parse_icon_location(std::string_view text);

// The cache key of a resolved path: "$dir|true" for "." and ".." and every existing folder, an
// extension lower-cased (ASCII) with "|true", any other text lower-cased (ASCII).
std::string icon_cache_key(std::string_view path);

// `%NAME%` references replaced by the environment's values, left to right; an unset variable,
// a value that is not UTF-8, an empty name or a lone "%" stay as written.
std::string expand_environment_references(std::string_view text);

// The path a shell icon text names: trimmed, an "icon:" prefix (any case) dropped, references
// expanded; none for an empty text and for icon texts of other kinds ("fa:", "text:", "url:",
// "http://", "https://" and the vector icon names).
std::optional<std::string> parse_shell_icon_spec(std::string_view text);

class FileIconLoader {
public:
    using Clock = std::function<IconClock::time_point()>;

    // `clock` reads the monotonic time entries are aged by (steady_clock when empty).
    explicit FileIconLoader(std::shared_ptr<const FileIconRenderer> renderer, Clock clock = {});

    // The standard (32 x 32) icon of a resolved path through the cache; "no icon" when nothing
    // could be drawn (nothing is cached then).
    Expected<std::string, std::string> load_file_icon_cached(std::string_view path) const;
    // The icon at `size` clamped to 16..256, cached under the path's key and "|<size>px"; a
    // folder, an extension or a missing file falls back to the standard icon.
    Expected<std::string, std::string> load_file_icon_cached_at_size(std::string_view path,
                                                                     std::uint32_t size) const;
    // An icon request without a process: the icon field when not blank (refused when it names no
    // shell or file icon), else `path` (an icon text or the path as given), else the request is
    // refused.
    Expected<std::string, std::string> resolve_icon_request(std::string_view path,
                                                            std::string_view spec) const;
    // The standard extraction: an icon location's picture, the folder icon for "." and "..",
    // the type's icon for an extension, the icon of an existing file or folder; else none.
    std::optional<std::string> extract_file_icon_png(std::string_view text) const;

    // How many entries the cache holds (for tests and diagnostics).
    std::size_t cached_entries() const;

private:
    std::optional<std::string> shell_file_icon_png(std::string_view name, bool is_folder,
                                                   bool by_attributes) const;
    std::optional<std::string> extract_sized_icon_png(std::string_view path,
                                                      std::uint32_t size) const;
    template <class Extract>
    Expected<std::string, std::string> load_through_cache(const std::string& key,
                                                          Extract extract) const;
    std::shared_ptr<std::mutex> key_lock(const std::string& key) const;

    std::shared_ptr<const FileIconRenderer> renderer_;
    Clock clock_;
    // Lock order: a key's lock, then the cache lock or the shell-icon lock; the in-flight lock
    // is never held with another.
    mutable std::mutex cache_mutex_;
    mutable IconCache cache_;
    mutable std::mutex in_flight_mutex_;
    mutable std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> in_flight_;
    mutable std::mutex shell_icon_mutex_;
};

}  // namespace qm
