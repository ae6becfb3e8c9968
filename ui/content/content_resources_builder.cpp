/*
 * Loads the pictures, icons and path states that one row's body needs into a single
 * ContentResources record, in two phases. build_row_content_resources picks a loader by the
 * alternative the content variant holds; the loaders probe paths, read files through read_bounded
 * and store the results through put_picture. Before each read, room_left turns the record's
 * current estimate into a byte limit, so earlier entries narrow what later ones may load.
 * add_theme_file_icons has to run second, because it fills only the gaps the first phase left.
 */
#include "ui/content/content_resources_builder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/util/path.h"
#include "ui/content/file_icons.h"
#include "ui/content/icon_rasterizer.h"
#include "ui/content/icon_reference.h"

namespace qm {

namespace {

// The side of a step icon box the rasteriser draws into (its output is that square).
constexpr float kRasterIconSide = static_cast<float>(kIconBoxSide);

// The bytes of a regular file of at most `max_bytes`; none when it is larger, unreadable or
// changed size while read.
std::optional<std::vector<std::uint8_t>> read_bounded(const std::string& path,
                                                      std::uint64_t max_bytes) {
    // Refused before any file access, in line with probe_content_path, which leaves the state of
    // such a path unknown.
    if (is_windows_absolute_path(path))
        return std::nullopt;
    return read_bounded_file(path, max_bytes);
}

// What the record can still take: the budget less the current estimate (0 once the estimate
// reaches it, which an unknown decoded size does at once).
std::uint64_t room_left(const ContentResources& resources, std::uint64_t budget) {
    // The comparison guards an unsigned subtraction: with a budget of 100 and 60 used, 40 is left,
    // while 120 used gives 0 instead of wrapping to a huge limit.
    const std::uint64_t used = estimate_content_bytes(resources);
    return used >= budget ? 0 : budget - used;
}

// The picture of an image file, when its bytes fit the room left and decode within the limits.
ContentImage load_picture(const std::string& path, const ContentResources& resources,
                          const RowContentBuildLimits& limits) {
    // The room left bounds the file's encoded bytes. The decoded picture can take more than that,
    // which the trim in put_picture deals with once it is stored.
    return load_content_picture(path, room_left(resources, limits.budget), limits.max_image_width,
                                limits.max_image_height);
}

// Stores a picture under `key` (keeping the key when it could not be loaded) and keeps the
// record within the budget.
void put_picture(std::map<std::string, ContentImage, std::less<>>& map, const std::string& key,
                 ContentImage picture, ContentResources& resources, std::uint64_t budget) {
    // Storing comes before trimming so that the new picture is part of the estimate the trim works
    // on.
    map.insert_or_assign(key, std::move(picture));
    trim_content_to_budget(resources, budget);
}

void build_files(const FileListModel& files, ContentResources& resources,
                 const RowContentBuildLimits& limits) {
    for (const FileEntry& entry : files.entries) {
        const PathMeta meta = probe_content_path(entry.path);
        resources.path_states.insert_or_assign(entry.path, meta);
        // The check is for the key, not for a picture: a path listed twice is loaded once, and a
        // load that failed or was trimmed away is not repeated for the second entry. An unknown
        // path state still gets a load attempt; only a known absence skips it.
        if (entry.is_image && !meta.is_missing() && !resources.images.contains(entry.path))
            put_picture(resources.images, entry.path, load_picture(entry.path, resources, limits),
                        resources, limits.budget);
    }
}

void build_single_path(const SinglePathModel& single, ContentResources& resources,
                       const RowContentBuildLimits& limits) {
    const PathMeta meta = probe_content_path(single.path);
    resources.path_states.insert_or_assign(single.path, meta);
    // No duplicate check is needed as in build_files, since there is just one path.
    if (single.is_image && !meta.is_missing())
        put_picture(resources.images, single.path, load_picture(single.path, resources, limits),
                    resources, limits.budget);
}

void build_rich_images(const ItemContentModel& content, ContentResources& resources,
                       const RowContentBuildLimits& limits) {
    // These paths are not probed, so they get no path state; a file that cannot be loaded leaves
    // only a key without a picture. The collected paths are distinct, so none is loaded twice.
    for (const std::string& path : collect_rich_image_paths(content))
        put_picture(resources.images, path, load_picture(path, resources, limits), resources,
                    limits.budget);
}

// Step icons naming a local picture go through the bounded rasteriser; font icons have no
// picture of their own (the body draws its list icon) and remote ones are not fetched by a
// row build.
void build_step_icons(const ItemContentModel& content, ContentResources& resources,
                      const RowContentBuildLimits& limits) {
    for (const std::string& reference : collect_step_icons(content)) {
        const IconSpec parsed = parse_icon_spec(reference);
        if (parsed.kind != IconSpecKind::Local || parsed.text.empty())
            continue;
        // The file is read from the parsed text, but the icon is stored under the whole reference,
        // which is also the key add_theme_file_icons looks up. A failed read or rasterisation
        // stores no key at all.
        auto bytes = read_bounded(parsed.text, room_left(resources, limits.budget));
        if (!bytes)
            continue;
        if (auto icon = rasterize_svg_icon(std::move(*bytes)))
            put_picture(resources.icons, reference,
                        ContentImage{std::move(*icon), kRasterIconSide, kRasterIconSide}, resources,
                        limits.budget);
    }
}

bool has_picture(const std::map<std::string, ContentImage, std::less<>>& map,
                 std::string_view key) {
    // A key whose picture failed to load or was trimmed counts as having none, which lets a theme
    // icon take its place.
    const auto found = map.find(key);
    return found != map.end() && found->second.image != nullptr;
}

}  // namespace

PathMeta probe_content_path(const std::string& path) {
    if (is_windows_absolute_path(path))
        return {};
    const auto file = file_system_path(path);
    if (!file)
        return {};
    std::error_code error;
    const auto status = std::filesystem::status(*file, error);
    // An error code may accompany not_found, and that pair is a definite answer. Other errors,
    // such as a denied directory, say nothing about existence, so the state stays unknown.
    if (error && status.type() != std::filesystem::file_type::not_found)
        return {};
    if (!std::filesystem::exists(status))
        return PathMeta{std::nullopt, false};
    PathMeta meta{std::nullopt, true};
    if (std::filesystem::is_regular_file(status)) {
        // The file can vanish or become unreadable after the status call. The path then still
        // reads as existing, with its size unknown. Directories never get a size.
        const auto size = std::filesystem::file_size(*file, error);
        if (!error)
            meta.size = size;
    }
    return meta;
}

ContentImage load_content_picture(const std::string& path, std::uint64_t max_bytes,
                                  std::uint32_t max_width, std::uint32_t max_height) {
    const auto bytes = read_bounded(path, max_bytes);
    if (!bytes)
        return {};
    // Undecodable bytes give the same empty picture as an unreadable file, so callers cannot tell
    // the two apart.
    auto decoded = decode_icon_source(*bytes, max_width, max_height);
    if (!decoded)
        return {};
    return ContentImage{std::move(decoded->holder), decoded->width, decoded->height};
}

ContentResources build_row_content_resources(const RowContentBuildJob& job,
                                             const RowContentBuildLimits& limits) {
    ContentResources resources;
    if (const auto* files = std::get_if<FileListModel>(&job.content)) {
        build_files(*files, resources, limits);
    } else if (const auto* single = std::get_if<SinglePathModel>(&job.content)) {
        build_single_path(*single, resources, limits);
    } else {
        // Each collector yields paths for its own kind of model only, so at most one of these two
        // calls has anything to load.
        build_rich_images(job.content, resources, limits);
        build_step_icons(job.content, resources, limits);
    }
    // Path states recorded after the last stored picture have not been through a trim yet.
    trim_content_to_budget(resources, limits.budget);
    return resources;
}

void add_theme_file_icons(ContentResources& resources, const ItemContentModel& content,
                          int pixel_size, std::uint64_t budget) {
    if (const auto* files = std::get_if<FileListModel>(&content)) {
        for (const FileEntry& entry : files->entries) {
            // An image file whose picture is absent still gets a theme icon here. The icons check
            // keeps a path listed twice from being looked up twice.
            if (has_picture(resources.images, entry.path) || resources.icons.contains(entry.path))
                continue;
            if (auto icon = load_file_icon(entry.path, pixel_size))
                resources.icons.insert_or_assign(
                    entry.path, ContentImage{std::move(*icon), static_cast<float>(pixel_size),
                                             static_cast<float>(pixel_size)});
        }
    } else if (std::holds_alternative<StepPresentation>(content)) {
        for (const std::string& reference : collect_step_icons(content)) {
            // Unlike the file branch, this tests for a picture and not for the key, so a reference
            // whose icon was trimmed gets a theme icon under the same key.
            if (has_picture(resources.icons, reference))
                continue;
            const IconSpec parsed = parse_icon_spec(reference);
            if (parsed.kind != IconSpecKind::Local || parsed.text.empty())
                continue;
            if (auto icon = load_file_icon(parsed.text, pixel_size))
                resources.icons.insert_or_assign(
                    reference, ContentImage{std::move(*icon), static_cast<float>(pixel_size),
                                            static_cast<float>(pixel_size)});
        }
    }
    // Theme icons are added without a check of the room left, so this single trim brings the
    // record back within the budget.
    trim_content_to_budget(resources, budget);
}

}  // namespace qm
