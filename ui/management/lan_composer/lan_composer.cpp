/*
 * Holds the composer's rules as free functions without state of their own: the caller passes in
 * its file list, revision number and text snapshot, and the functions judge or change them. Text
 * captures and picker replies raise the same revision, which composer_matches_sent compares with
 * the number stored at sending, so an edit made in between shows even when the text ends up the
 * same. Newly picked paths also pass through the image cache, so that a picture cached earlier
 * under that path is not reused.
 */
#include "ui/management/lan_composer/lan_composer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/util/text.h"

namespace qm {

std::string_view lan_path_file_name(std::string_view path) {
    std::size_t end = path.size();
    // An empty part, as after a trailing separator, moves `end` back to that separator. For "a/b/"
    // the first pass finds an empty part at 4 and sets `end` to 3; the second returns "b".
    while (end > 0) {
        const std::size_t separator = path.find_last_of("/\\", end - 1);
        const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
        if (start < end) {
            return path.substr(start, end - start);
        }
        if (separator == std::string_view::npos) {
            break;
        }
        end = separator;
    }
    return path;
}

bool lan_page::is_local_image_path(std::string_view path) {
    // A named string, because the file name taken below is a view into it.
    const std::string lower = ascii_lower(trim_unicode(path));
    if (lower.find("://") != std::string::npos) {
        return false;
    }
    if (lower.starts_with("data:") || lower.starts_with("blob:")) {
        return false;
    }
    const std::string_view name = lan_path_file_name(lower);
    constexpr std::array<std::string_view, 6> kExtensions{".png", ".jpg", ".jpeg",
                                                          ".gif", ".bmp", ".webp"};
    return std::ranges::any_of(kExtensions,
                               [name](std::string_view ext) { return name.ends_with(ext); });
}

std::string format_lan_byte_size(std::uint64_t bytes) {
    constexpr double kKilo = 1024.0;
    constexpr double kMega = 1'048'576.0;
    constexpr double kGiga = 1'073'741'824.0;
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    const double value = static_cast<double>(bytes);
    // Written without the locale: one digit after the point, rounded.
    const auto one_decimal = [](double amount, std::string_view unit) {
        // 64 characters always suffice: the largest 64-bit count is about 17.2 billion GB, 11
        // digits plus the point and one decimal.
        char text[64];
        const auto written =
            std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, 1);
        std::string out(text, written.ptr);
        out += ' ';
        out += unit;
        return out;
    };
    // The unit is chosen from the exact count, before rounding: 1536 gives "1.5 KB", and 1,048,575
    // still counts as KB and reads "1024.0 KB".
    if (bytes < 1'048'576) {
        return one_decimal(value / kKilo, "KB");
    }
    if (bytes < 1'073'741'824) {
        return one_decimal(value / kMega, "MB");
    }
    return one_decimal(value / kGiga, "GB");
}

LanFittedSize fit_lan_image(std::uint32_t width, std::uint32_t height, float box_width,
                            float box_height) {
    // Keeps the divisions below away from zero; the answer is then 0 x 0.
    if (width == 0 || height == 0) {
        return {};
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // One scale for both sides keeps the proportions. For 800 x 400 in a 400 x 300 box the
    // candidates are 0.5, 0.75 and 1, so the result is 400 x 200.
    const float scale = std::min({box_width / w, box_height / h, 1.0f});
    return {w * scale, h * scale};
}

bool lan_composer_sendable(bool sharing_enabled, bool busy, std::string_view text,
                           const std::vector<std::string>& files) {
    return sharing_enabled && !busy && (!trim_unicode(text).empty() || !files.empty());
}

bool composer_matches_sent(std::uint64_t revision, std::string_view text,
                           const std::vector<std::string>& files, bool composing,
                           const LanComposerSent& sent) {
    return revision == sent.revision && text == sent.text && files == sent.paths && !composing;
}

bool capture_composer_text(std::string& snapshot, std::uint64_t& revision, std::string_view text) {
    // Equal text must not count, or repeated captures of an untouched field would make a sent
    // message look edited.
    if (snapshot == text) {
        return false;
    }
    snapshot.assign(text);
    ++revision;
    return true;
}

std::vector<std::string> lan_picked_paths(const Json& reply, bool single) {
    std::vector<std::string> paths;
    if (!reply.is_object()) {
        return paths;
    }
    if (const auto cancelled = reply.find("cancelled");
        cancelled != reply.end() && cancelled->is_boolean() && cancelled->get<bool>()) {
        return paths;
    }
    if (single) {
        const auto path = reply.find("path");
        if (path != reply.end() && path->is_string()) {
            paths.push_back(path->get<std::string>());
        }
        return paths;
    }
    const auto list = reply.find("paths");
    if (list == reply.end() || !list->is_array()) {
        return paths;
    }
    for (const Json& entry : *list) {
        if (entry.is_string()) {
            paths.push_back(entry.get<std::string>());
        }
    }
    return paths;
}

std::size_t add_picked_attachments(std::vector<std::string>& files, std::uint64_t& revision,
                                   bool& attach_menu_open, LanImageCache& cache, const Json& reply,
                                   bool single) {
    attach_menu_open = false;
    // Checked here as well as in lan_picked_paths, because an empty list alone does not tell a
    // cancelled pick from one that named nothing, and only the latter raises the revision.
    if (reply.is_object()) {
        const auto cancelled = reply.find("cancelled");
        if (cancelled != reply.end() && cancelled->is_boolean() && cancelled->get<bool>()) {
            return 0;
        }
    }
    std::size_t added = 0;
    for (std::string& path : lan_picked_paths(reply, single)) {
        // Paths compare as exact text. Since accepted ones join `files` at once, a path repeated
        // within the same reply is skipped too.
        if (path.empty() || std::ranges::find(files, path) != files.end()) {
            continue;
        }
        // Must come before the move below, which gives the text away.
        cache.forget_path(path);
        files.push_back(std::move(path));
        ++added;
    }
    ++revision;
    return added;
}

}  // namespace qm
