/*
 * Loads the pictures an item body needs into one ContentResources record, under the path or icon
 * text each came from. resolve_icon_image_source picks a loader by the body's type, and the
 * loaders store pictures through put_resource, which trims the record to its budget each time.
 * Step icons go through classify_icon_text and then to a glyph drawing, the shell loader or a
 * download, with the default glyph as the last resort. The two card functions test the alive flags
 * once and then take the same path.
 */
#include "ui/content/icon_sources.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/shell/icons/vector_icons.h"
#include "core/shell/remote_icons/remote_icons.h"
#include "core/util/text.h"
#include "ui/content/content_budget.h"
#include "ui/content/content_colors.h"
#include "ui/content/content_resources_builder.h"
#include "ui/content/icon_rasterizer.h"
#include "ui/content/svg_markup_scan.h"
#include "ui/html_values/html_values.h"
#include "uikit/image.h"

namespace qm {
namespace {

// "solid", "light", "brands" or "regular" (any case), "_", then at least one ASCII letter,
// digit or "_".
bool is_glyph_key(std::string_view key) {
    // The first underscore splits the key, and later ones belong to the name: "Light_ListOl" gives
    // the style "light" and the name "ListOl", while "solid_" is refused for its empty name.
    const auto underscore = key.find('_');
    if (underscore == std::string_view::npos)
        return false;
    const std::string style = ascii_lower(key.substr(0, underscore));
    if (style != "solid" && style != "light" && style != "brands" && style != "regular")
        return false;
    const std::string_view name = key.substr(underscore + 1);
    if (name.empty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!is_ascii_letter(u) && !is_ascii_digit(u) && c != '_')
            return false;
    }
    return true;
}

// An unsigned integer member of a glyph object.
std::optional<std::uint64_t> glyph_dimension(const Json& glyph, const char* name) {
    const auto found = glyph.find(name);
    if (found == glyph.end() || !found->is_number_integer())
        return std::nullopt;
    // Signed and unsigned integers both pass the test above, and a value too large for the signed
    // type must be read as unsigned. A float such as 512.0 is already refused, and a negative
    // number is refused below.
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    const auto value = found->get<std::int64_t>();
    if (value < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// The alpha byte as a fraction, in the shortest single-precision form that reads back the same.
std::string opacity_text(std::uint8_t alpha) {
    const float opacity = static_cast<float>(alpha) / 255.0f;
    char buffer[32];
    // std::to_chars ignores the locale, so the separator is a point, as SVG needs, even where the
    // locale writes a comma. An alpha of 51 gives "0.2" and 255 gives "1".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, opacity);
    return error == std::errc() ? std::string(buffer, end) : std::string("1");
}

// The buffer holds exactly "#", six hex digits and the terminating zero: {255, 128, 0} gives
// "#ff8000". Alpha is left out here and goes into fill-opacity through opacity_text.
std::string glyph_fill_text(Rgba8 color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color.r, color.g, color.b);
    return buffer;
}

// The path data as an attribute value: "&" first, so that no entity is escaped twice.
std::string escape_attribute(std::string_view text) {
    std::string out = replace_all(text, "&", "&amp;");
    out = replace_all(out, "\"", "&quot;");
    out = replace_all(out, "<", "&lt;");
    out = replace_all(out, ">", "&gt;");
    return replace_all(out, "'", "&apos;");
}

ImageHolder svg_holder(const std::string& text) {
    return make_image_holder(
        uikit::Image(std::vector<std::uint8_t>(text.begin(), text.end()), uikit::ImageFormat::Svg));
}

// The glyph of a glyph text, else the default glyph; none when the table has neither or the
// drawing lacks a field.
std::optional<ContentImage> glyph_icon(std::string_view icon_text, Rgba8 color) {
    auto glyph = build_fa_vector_svg(icon_text);
    if (!glyph)
        glyph = build_fa_vector_svg(kDefaultStepIcon);
    if (!glyph)
        return std::nullopt;
    const auto svg = build_glyph_svg_text(*glyph, color);
    if (!svg)
        return std::nullopt;
    constexpr auto kSide = static_cast<float>(kGlyphIconSide);
    return ContentImage{svg_holder(*svg), kSide, kSide};
}

// Icon bytes through the bounded rasteriser (an SVG drawn into the 56 x 56 box, a raster at most
// 56 high), with the size of the picture it gave.
std::optional<ContentImage> rasterized_icon(std::vector<std::uint8_t> bytes) {
    auto icon = rasterize_svg_icon(std::move(bytes));
    if (!icon)
        return std::nullopt;
    // The rasteriser returns just a holder, so the picture is decoded here to learn its size. A
    // holder that does not decode counts as no icon.
    const auto decoded = uikit::decode_image(**icon);
    if (!decoded)
        return std::nullopt;
    const uikit::Size size = (*decoded)->size();
    return ContentImage{std::move(*icon), size.width, size.height};
}

std::optional<ContentImage> png_icon(const Expected<std::string, std::string>& png) {
    if (!png)
        return std::nullopt;
    return rasterized_icon(std::vector<std::uint8_t>(png->begin(), png->end()));
}

// What the record can still take before its budget.
std::uint64_t picture_room_left(const ContentResources& resources) {
    const std::uint64_t used = estimate_content_bytes(resources);
    // Without the test the unsigned difference would wrap once the record is over its budget, and
    // the next picture would get almost unlimited room.
    return used >= kContentByteBudget ? 0 : kContentByteBudget - used;
}

// `map` must be one of the maps inside `resources`, or the trim would not count the new picture.
// An existing key is overwritten, and a ContentImage without an image still creates its key.
void put_resource(std::map<std::string, ContentImage, std::less<>>& map, const std::string& key,
                  ContentImage image, ContentResources& resources) {
    map.insert_or_assign(key, std::move(image));
    trim_content_to_budget(resources, kContentByteBudget);
}

void load_file_list(const FileIconLoader& shell_icons, const FileListModel& files,
                    ContentResources& resources) {
    std::size_t loaded = 0;
    for (const FileEntry& entry : files.entries) {
        // The count goes up before the path is probed, so missing files use up places too: with a
        // limit of 8, entries 0 to 7 are handled and the ninth ends the loop.
        if (loaded++ == kMaxFileEntries)
            break;
        const PathMeta state = probe_content_path(entry.path);
        resources.path_states.insert_or_assign(entry.path, state);
        trim_content_to_budget(resources, kContentByteBudget);
        // `exists` can be true, false or unknown. The last two stop here, after the state was
        // stored, so that no icon lookup or picture read is tried on such a path.
        if (state.exists != std::optional<bool>(true))
            continue;
        // An icon that fails leaves no key in `icons`, while an image entry below is put into
        // `images` whatever the load gave.
        if (auto icon = png_icon(shell_icons.load_file_icon_cached(entry.path)))
            put_resource(resources.icons, entry.path, std::move(*icon), resources);
        if (entry.is_image)
            put_resource(resources.images, entry.path,
                         load_content_picture(entry.path, picture_room_left(resources),
                                              kImageItemPictureWidth, kImageItemPictureHeight),
                         resources);
    }
}

void load_single_path(const SinglePathModel& single, ContentResources& resources) {
    const PathMeta state = probe_content_path(single.path);
    resources.path_states.insert_or_assign(single.path, state);
    trim_content_to_budget(resources, kContentByteBudget);
    if (single.is_image && state.exists == std::optional<bool>(true))
        put_resource(resources.images, single.path,
                     load_content_picture(single.path, picture_room_left(resources),
                                          kImageItemPictureWidth, kImageItemPictureHeight),
                     resources);
}

void load_segments_and_steps(const FileIconLoader& shell_icons, const ItemContentModel& content,
                             std::string_view color_text, ContentResources& resources) {
    for (const std::string& path : collect_rich_image_paths(content))
        put_resource(resources.images, path,
                     load_content_picture(path, picture_room_left(resources), kSegmentPictureWidth,
                                          kSegmentPictureHeight),
                     resources);
    // The key is the icon text as collected, not its classified form, so "Light_ListOl" and
    // "fa:Light_ListOl" would take two entries with the same glyph.
    for (const std::string& icon_text : collect_step_icons(content))
        put_resource(resources.icons, icon_text,
                     resolve_step_icon(shell_icons, icon_text, color_text).value_or(ContentImage{}),
                     resources);
}

}  // namespace

IconSpec classify_icon_text(std::string_view icon_text) {
    const std::string_view trimmed = trim_whitespace_and_bom(icon_text);
    if (trimmed.empty() || starts_with_ascii_ci(trimmed, "text:"))
        return {IconSpecKind::FontIcon, std::string(kDefaultStepIcon)};
    const bool has_prefix = starts_with_ascii_ci(trimmed, "fa:");
    const std::string_view key = has_prefix ? trimmed.substr(3) : trimmed;
    // A bare key gets the prefix: "Light_ListOl" becomes "fa:Light_ListOl". A text like
    // "fa:Light_ListOl:x" fails here, fits no later test and ends as a local name, prefix
    // included.
    if (key.find(':') == std::string_view::npos && is_glyph_key(key))
        return {IconSpecKind::FontIcon,
                has_prefix ? std::string(trimmed) : "fa:" + std::string(trimmed)};
    std::string_view address = trimmed;
    if (starts_with_ascii_ci(address, "url:"))
        address = trim_whitespace_and_bom(address.substr(4));
    if (address.starts_with("http://") || address.starts_with("https://"))
        return {IconSpecKind::Remote, std::string(address)};
    if (address.starts_with("//"))
        return {IconSpecKind::Remote, "https:" + std::string(address)};
    if (starts_with_ascii_ci(trimmed, "icon:"))
        return {IconSpecKind::Local, std::string(trim_whitespace_and_bom(trimmed.substr(5)))};
    return {IconSpecKind::Local, std::string(trimmed)};
}

Rgba8 icon_glyph_color(std::string_view color_text) {
    if (const auto css = parse_css_color(color_text))
        return *css;
    if (const auto html = parse_html_color(color_text))
        return *html;
    return Rgba8{0, 0, 0, 255};
}

std::optional<std::string> build_glyph_svg_text(const Json& glyph, Rgba8 color) {
    if (!glyph.is_object())
        return std::nullopt;
    const auto width = glyph_dimension(glyph, "width");
    const auto height = glyph_dimension(glyph, "height");
    const auto path = glyph.find("path");
    if (!width || !height || path == glyph.end() || !path->is_string())
        return std::nullopt;
    // The viewBox takes the glyph's own units, which are scaled evenly into the 56 x 56 box: a 512
    // x 448 glyph is drawn 56 wide and 49 high, centred. The two numbers are plain digits, so they
    // need no escaping, unlike the path text.
    std::string svg = "<svg xmlns=\"" + std::string(kSvgNamespace) + "\" width=\"" +
                      std::to_string(kGlyphIconSide) + "\" height=\"" +
                      std::to_string(kGlyphIconSide) + "\" viewBox=\"0 0 " +
                      std::to_string(*width) + " " + std::to_string(*height) + "\">";
    svg += "<path fill=\"" + glyph_fill_text(color) + "\" fill-opacity=\"" + opacity_text(color.a) +
           "\" d=\"" + escape_attribute(path->get_ref<const std::string&>()) + "\"/></svg>";
    return svg;
}

std::optional<ContentImage> resolve_step_icon(const FileIconLoader& shell_icons,
                                              std::string_view icon_text,
                                              std::string_view color_text) {
    const IconSpec icon = classify_icon_text(icon_text);
    const Rgba8 color = icon_glyph_color(color_text);
    switch (icon.kind) {
        case IconSpecKind::FontIcon:
            return glyph_icon(icon.text, color);
        case IconSpecKind::Local:
            if (auto found = png_icon(shell_icons.resolve_icon_request({}, icon.text)))
                return found;
            break;
        case IconSpecKind::Remote:
            // A failed download draws the default glyph; its text is never shown.
            if (auto bytes = fetch_remote_icon(icon.text)) {
                if (auto found = rasterized_icon(std::move(*bytes)))
                    return found;
            }
            break;
    }
    // Reached when a shell lookup, a download or the rasteriser gave no usable picture. The glyph
    // case has returned before, as glyph_icon has the same fallback inside.
    return glyph_icon(kDefaultStepIcon, color);
}

ContentResources resolve_icon_image_source(const FileIconLoader& shell_icons,
                                           const ItemContentModel& content,
                                           std::string_view color_text) {
    ContentResources resources;
    if (const auto* files = std::get_if<FileListModel>(&content))
        load_file_list(shell_icons, *files, resources);
    else if (const auto* single = std::get_if<SinglePathModel>(&content))
        load_single_path(*single, resources);
    else
        load_segments_and_steps(shell_icons, content, color_text, resources);
    return resources;
}

}  // namespace qm

namespace qm {

ContentResources load_card_content_resources(const std::atomic<bool>& overlay_alive,
                                             const std::atomic<bool>& card_alive,
                                             const FileIconLoader& shell_icons,
                                             const ItemContentModel& content,
                                             std::string_view color_text) {
    // The flags are read once, before the work. A card that goes during the load does not stop it,
    // so the references passed in must stay valid until the call returns.
    if (!overlay_alive.load() || !card_alive.load())
        return {};
    return resolve_icon_image_source(shell_icons, content, color_text);
}

std::optional<ContentImage> load_card_preview_picture(const std::atomic<bool>& overlay_alive,
                                                      const std::atomic<bool>& card_alive,
                                                      const FileIconLoader& shell_icons,
                                                      const std::string& image_path,
                                                      std::string_view color_text) {
    if (!overlay_alive.load() || !card_alive.load())
        return std::nullopt;
    RichSegmentsModel preview;
    // A body with this one segment sends the picture through the same loader, size limits and
    // first budget trim as a rich-text image.
    preview.segments.push_back({ImRichDisplayKind::Image, "", image_path});
    ContentResources resources = resolve_icon_image_source(shell_icons, preview, color_text);
    // This budget is 472 bytes under 32 MiB, so a picture that passed the first trim can still be
    // dropped here.
    trim_content_to_budget(resources, kCardPreviewByteBudget);
    const auto found = resources.images.find(image_path);
    // The key can be gone after a trim, or be there without an image after a failed load; both
    // mean no preview.
    if (found == resources.images.end() || !found->second.image)
        return std::nullopt;
    return found->second;
}

}  // namespace qm
