#pragma once
// The LAN page's composer rules that need no window: which paths get a thumbnail, the size text
// of a byte count, when the composer may send, how a send is recognised in its reply, and how
// picked files become attachments and removed ones leave. The page holds the fields (composer
// files, revision, snapshot, failed send) and calls these on the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/management/lan_composer/lan_image_cache.h"

namespace qm {

namespace lan_page {
// The LAN page's picture-path test, which decides whether an attached file gets a thumbnail:
// after trimming and lower-casing, the path holds no "://", does not begin with "data:" or
// "blob:", and its file name ends with .png, .jpg, .jpeg, .gif, .bmp or .webp.
bool is_local_image_path(std::string_view path);
}  // namespace lan_page

// The last non-empty part of the path split at "/" and "\", or the whole text when none.
std::string_view lan_path_file_name(std::string_view path);

// "1023 B", "1.5 KB", "1.0 MB", "5.0 GB": one decimal from KB on.
std::string format_lan_byte_size(std::uint64_t bytes);

// The drawn size of a picture of `width` x `height` fitted into `box_width` x `box_height`,
// proportions kept, never enlarged.
struct LanFittedSize {
    float width = 0;
    float height = 0;
};
LanFittedSize fit_lan_image(std::uint32_t width, std::uint32_t height, float box_width,
                            float box_height);

// The composer may send: sharing on, no page action running, and some text once trimmed of
// Unicode white space or at least one file.
bool lan_composer_sendable(bool sharing_enabled, bool busy, std::string_view text,
                           const std::vector<std::string>& files);

// What a send took from the composer (the text exactly as typed).
struct LanComposerSent {
    std::string conversation_id;
    std::string text;
    std::vector<std::string> paths;
    std::uint64_t revision = 0;
};

// The composer still holds exactly what was sent: same revision, same text byte for byte, the
// same files in the same order, and no composition in progress.
bool composer_matches_sent(std::uint64_t revision, std::string_view text,
                           const std::vector<std::string>& files, bool composing,
                           const LanComposerSent& sent);

// Stores the text as the snapshot when it differs and counts a new revision; true when it did.
bool capture_composer_text(std::string& snapshot, std::uint64_t& revision, std::string_view text);

// The paths a picker reply names: "path" for a single pick, the string entries of "paths"
// otherwise; none for a cancelled pick ("cancelled" true).
std::vector<std::string> lan_picked_paths(const Json& reply, bool single);

// Applies an accepted picker reply: closes the attach menu; unless cancelled, appends each
// non-empty path not attached yet (dropping its cached pictures first); counts one revision
// whatever was added. Returns the number of paths added.
std::size_t add_picked_attachments(std::vector<std::string>& files, std::uint64_t& revision,
                                   bool& attach_menu_open, LanImageCache& cache, const Json& reply,
                                   bool single);

}  // namespace qm
