/*
 * Builds a table of icon drawings from an installed SVG font and its style sheet, and looks
 * drawings up by name. The style sheet maps names to code points and the font maps code points to
 * outlines, so the two are joined on the code point; brand names, outline variants and renamed
 * keys then decide which styles a drawing serves. Outlines are rewritten from the font's upward y
 * axis into a box whose y grows downward. The table and its case-insensitive index are built once,
 * on first use, and only read afterwards. If the files cannot be read, the table stays empty and
 * lookups find nothing.
 */
#include "core/shell/icons/vector_icons.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/shell/icons/fa_icon_names.h"
#include "core/util/atomic_file.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// Every row's box is this tall; the glyphs' em square is scaled onto it.
constexpr double kBoxHeight = 512;
// The font files are a few hundred KiB; anything far larger is not the font.
constexpr std::uintmax_t kMaxFontFileBytes = 8u << 20;

// The installed font's glyph names that draw a brand's mark: they become "Brands_" rows only.
constexpr std::string_view kBrandNames[] = {"500px",
                                            "adn",
                                            "amazon",
                                            "android",
                                            "angellist",
                                            "apple",
                                            "bandcamp",
                                            "behance",
                                            "behance-square",
                                            "bitbucket",
                                            "bitbucket-square",
                                            "bitcoin",
                                            "black-tie",
                                            "bluetooth",
                                            "bluetooth-b",
                                            "btc",
                                            "buysellads",
                                            "cc-amex",
                                            "cc-diners-club",
                                            "cc-discover",
                                            "cc-jcb",
                                            "cc-mastercard",
                                            "cc-paypal",
                                            "cc-stripe",
                                            "cc-visa",
                                            "chrome",
                                            "codepen",
                                            "codiepie",
                                            "connectdevelop",
                                            "contao",
                                            "css3",
                                            "dashcube",
                                            "delicious",
                                            "deviantart",
                                            "digg",
                                            "dribbble",
                                            "dropbox",
                                            "drupal",
                                            "edge",
                                            "eercast",
                                            "empire",
                                            "envira",
                                            "etsy",
                                            "expeditedssl",
                                            "fa",
                                            "facebook",
                                            "facebook-f",
                                            "facebook-official",
                                            "facebook-square",
                                            "firefox",
                                            "first-order",
                                            "flickr",
                                            "font-awesome",
                                            "fonticons",
                                            "fort-awesome",
                                            "forumbee",
                                            "foursquare",
                                            "free-code-camp",
                                            "ge",
                                            "get-pocket",
                                            "gg",
                                            "gg-circle",
                                            "git",
                                            "git-square",
                                            "github",
                                            "github-alt",
                                            "github-square",
                                            "gitlab",
                                            "gittip",
                                            "glide",
                                            "glide-g",
                                            "google",
                                            "google-plus",
                                            "google-plus-circle",
                                            "google-plus-official",
                                            "google-plus-square",
                                            "google-wallet",
                                            "gratipay",
                                            "grav",
                                            "hacker-news",
                                            "houzz",
                                            "html5",
                                            "imdb",
                                            "instagram",
                                            "internet-explorer",
                                            "ioxhost",
                                            "joomla",
                                            "jsfiddle",
                                            "lastfm",
                                            "lastfm-square",
                                            "leanpub",
                                            "linkedin",
                                            "linkedin-square",
                                            "linode",
                                            "linux",
                                            "maxcdn",
                                            "meanpath",
                                            "medium",
                                            "meetup",
                                            "mixcloud",
                                            "modx",
                                            "odnoklassniki",
                                            "odnoklassniki-square",
                                            "opencart",
                                            "openid",
                                            "opera",
                                            "optin-monster",
                                            "pagelines",
                                            "paypal",
                                            "pied-piper",
                                            "pied-piper-alt",
                                            "pied-piper-pp",
                                            "pinterest",
                                            "pinterest-p",
                                            "pinterest-square",
                                            "product-hunt",
                                            "qq",
                                            "quora",
                                            "ra",
                                            "ravelry",
                                            "rebel",
                                            "reddit",
                                            "reddit-alien",
                                            "reddit-square",
                                            "renren",
                                            "resistance",
                                            "safari",
                                            "scribd",
                                            "sellsy",
                                            "shirtsinbulk",
                                            "simplybuilt",
                                            "skyatlas",
                                            "skype",
                                            "slack",
                                            "slideshare",
                                            "snapchat",
                                            "snapchat-ghost",
                                            "snapchat-square",
                                            "soundcloud",
                                            "spotify",
                                            "stack-exchange",
                                            "stack-overflow",
                                            "steam",
                                            "steam-square",
                                            "stumbleupon",
                                            "stumbleupon-circle",
                                            "superpowers",
                                            "telegram",
                                            "tencent-weibo",
                                            "themeisle",
                                            "trello",
                                            "tripadvisor",
                                            "tumblr",
                                            "tumblr-square",
                                            "twitch",
                                            "twitter",
                                            "twitter-square",
                                            "usb",
                                            "viacoin",
                                            "viadeo",
                                            "viadeo-square",
                                            "vimeo",
                                            "vimeo-square",
                                            "vine",
                                            "vk",
                                            "wechat",
                                            "weibo",
                                            "weixin",
                                            "whatsapp",
                                            "wikipedia-w",
                                            "windows",
                                            "wordpress",
                                            "wpbeginner",
                                            "wpexplorer",
                                            "wpforms",
                                            "xing",
                                            "xing-square",
                                            "y-combinator",
                                            "y-combinator-square",
                                            "yahoo",
                                            "yc",
                                            "yc-square",
                                            "yelp",
                                            "yoast",
                                            "youtube",
                                            "youtube-play",
                                            "youtube-square",
                                            "linkedin-in",
                                            "google-plus-g",
                                            "hacker-news-square",
                                            "font-awesome-alt",
                                            "meetup-alt",
                                            "apple-alt",
                                            "android-alt",
                                            "windows-alt"};

// Icons the table's keys name differently from the font: key name -> (the font's filled glyph,
// its outline glyph). A key found here is drawn from these glyphs in every style.
struct Rename {
    // The icon's name without a style, in the dashed form pascal_case takes: "file-alt" yields the
    // rows Solid_FileAlt, Light_FileAlt and Regular_FileAlt.
    std::string_view key;
    std::string_view solid;
    // Drawn for both Light and Regular. Where it repeats `solid`, the three styles share one
    // drawing.
    std::string_view outline;
};
// These rows outrank the font's own names, which matters where a key is also a glyph name: the key
// "arrows-alt" draws the glyph "arrows", while the glyph "arrows-alt" is reached as
// "expand-arrows-alt". A row whose glyph is absent from the font or the style sheet adds nothing
// and leaves a lower-ranked offer standing.
constexpr Rename kRenames[] = {
    {"arrows-alt", "arrows", "arrows"},
    {"expand-arrows-alt", "arrows-alt", "arrows-alt"},
    {"file-alt", "file-text", "file-text-o"},
    {"image", "picture-o", "picture-o"},
    {"images", "picture-o", "picture-o"},
    {"copy", "files-o", "files-o"},
    {"window-close", "window-close", "window-close-o"},
    {"map-marker-alt", "map-marker", "map-marker"},
    {"external-link-alt", "external-link", "external-link"},
    {"external-link-square-alt", "external-link-square", "external-link-square"},
    {"sign-out-alt", "sign-out", "sign-out"},
    {"sign-in-alt", "sign-in", "sign-in"},
    {"trash-alt", "trash", "trash-o"},
    {"pencil-alt", "pencil", "pencil"},
    {"exchange-alt", "exchange", "exchange"},
    {"sync", "refresh", "refresh"},
    {"sync-alt", "refresh", "refresh"},
    {"redo", "repeat", "repeat"},
    {"redo-alt", "repeat", "repeat"},
    {"undo-alt", "undo", "undo"},
    {"cloud-download-alt", "cloud-download", "cloud-download"},
    {"cloud-upload-alt", "cloud-upload", "cloud-upload"},
    {"calendar-alt", "calendar", "calendar-o"},
    {"thumbtack", "thumb-tack", "thumb-tack"},
    {"tachometer-alt", "tachometer", "tachometer"},
    {"long-arrow-alt-left", "long-arrow-left", "long-arrow-left"},
    {"long-arrow-alt-right", "long-arrow-right", "long-arrow-right"},
    {"long-arrow-alt-up", "long-arrow-up", "long-arrow-up"},
    {"long-arrow-alt-down", "long-arrow-down", "long-arrow-down"},
    {"arrow-alt-circle-left", "arrow-circle-left", "arrow-circle-o-left"},
    {"arrow-alt-circle-right", "arrow-circle-right", "arrow-circle-o-right"},
    {"arrow-alt-circle-up", "arrow-circle-up", "arrow-circle-o-up"},
    {"arrow-alt-circle-down", "arrow-circle-down", "arrow-circle-o-down"},
    {"mobile-alt", "mobile", "mobile"},
    {"tablet-alt", "tablet", "tablet"},
    {"money-bill", "money", "money"},
    {"chart-bar", "bar-chart", "bar-chart"},
    {"chart-line", "line-chart", "line-chart"},
    {"chart-pie", "pie-chart", "pie-chart"},
    {"chart-area", "area-chart", "area-chart"},
    {"utensils", "cutlery", "cutlery"},
    {"shield-alt", "shield", "shield"},
    {"star-half-alt", "star-half-o", "star-half-o"},
    {"ticket-alt", "ticket", "ticket"},
    {"sliders-h", "sliders", "sliders"},
    {"sort-alpha-down", "sort-alpha-asc", "sort-alpha-asc"},
    {"sort-alpha-up", "sort-alpha-desc", "sort-alpha-desc"},
    {"sort-numeric-down", "sort-numeric-asc", "sort-numeric-asc"},
    {"sort-numeric-up", "sort-numeric-desc", "sort-numeric-desc"},
    {"hand-point-right", "hand-o-right", "hand-o-right"},
    {"hand-point-left", "hand-o-left", "hand-o-left"},
    {"comment-dots", "commenting", "commenting-o"},
};

// The styles a plain, non-brand glyph is offered under: "gear" alone yields Light_Gear,
// Regular_Gear and Solid_Gear. "Brands" is kept out, since brand glyphs get that one style only.
constexpr std::array<std::string_view, 3> kOutlineStyles{"Light", "Regular", "Solid"};

// One font glyph after conversion. The path needs no ascent or scale any more, so it can be copied
// into a table row as it is.
struct Glyph {
    std::string path;  // already in the box
    // The advance width in box units, not the extent of the outline; read_svg_font stores at least
    // 1.
    std::uint32_t width = 0;
};

// "list-ol" -> "ListOl", "500px" -> "500px".
std::string pascal_case(std::string_view name) {
    std::string out;
    // Starts true so that the first character is raised like one that follows a dash.
    bool upper = true;
    for (const char c : name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        // A digit uses up the capital's turn unchanged, which is why the "px" of "500px" stays
        // lower case. The cast keeps toupper defined for negative char values.
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

// The value of attribute `name` inside one tag's text (double quotes), if any.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        // A match counts only after white space and before an equals sign and a quote. Without
        // this a search for "d" would stop inside "unicode" or "horiz-adv-x".
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        const std::size_t eq = at + name.size();
        if (starts && eq + 1 < tag.size() && tag[eq] == '=' && tag[eq + 1] == '"') {
            const std::size_t end = tag.find('"', eq + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            // The result is a view into the tag, so it is valid only as long as the font text it
            // was cut from. Entities are left undecoded; glyph_code_point handles the one form it
            // needs.
            return tag.substr(eq + 2, end - eq - 2);
        }
        // Continue behind the false match; `at` grows on each turn, so the search ends.
        at = eq;
    }
    return std::nullopt;
}

// The code point of a glyph's unicode attribute: one character, literal or "&#xHHHH;".
std::optional<char32_t> glyph_code_point(std::string_view text) {
    if (text.starts_with("&#x") && text.ends_with(";")) {
        std::uint32_t value = 0;
        // Drops the three characters in front and the semicolon: "&#xf013;" has 8 characters, so 4
        // are taken from index 3, giving "f013" and the value 0xF013.
        const std::string_view digits = text.substr(3, text.size() - 4);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // The digits must be used up entirely; "&#xf0zz;" would otherwise pass as 0xF0. An empty
        // digit string fails here too.
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return static_cast<char32_t>(value);
    }
    if (text.empty())
        return std::nullopt;
    const Utf8Char decoded = decode_utf8_at(text, 0);
    // More than one character means the glyph stands for a sequence, such as a ligature, which has
    // no single code point to join on.
    if (decoded.length != text.size())
        return std::nullopt;
    return decoded.code_point;
}

Expected<std::string, std::string> read_font_file(const std::filesystem::path& path) {
    std::error_code error;
    // The size is checked before reading, so an oversized file is not loaded into memory. The
    // error_code overload reports a missing file as a failure text instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::unexpected(path.string() + ": " + error.message());
    if (size > kMaxFontFileBytes)
        return std::unexpected(path.string() + ": larger than an icon font");
    auto content = read_file_if_exists(path);
    if (!content)
        return std::unexpected(path.string() + ": " + content.error());
    // Reading has three outcomes: a failure, no file, or the content. The second can still occur
    // here if the file disappears after its size was taken.
    if (!*content)
        return std::unexpected(path.string() + ": not found");
    return std::move(**content);
}

// The glyphs of the SVG font by code point, their outlines moved into the box.
Expected<std::map<char32_t, Glyph>, std::string> read_svg_font(std::string_view svg) {
    double units_per_em = 0;
    double ascent = 0;
    if (const std::size_t face = svg.find("<font-face"); face != std::string_view::npos) {
        // If no closing bracket follows, find returns npos and substr clamps the huge length to
        // the end of the text, so the tag simply runs to the end.
        const std::string_view tag = svg.substr(face, svg.find('>', face) - face);
        const auto number = [&](std::string_view name) {
            // A missing or unreadable attribute yields 0. For the em size that is refused below,
            // as it is the divisor of the scale; for the ascent it places the box's top edge on
            // the baseline.
            double value = 0;
            if (const auto text = attribute(tag, name))
                std::from_chars(text->data(), text->data() + text->size(), value);
            return value;
        };
        units_per_em = number("units-per-em");
        ascent = number("ascent");
    }
    if (units_per_em <= 0)
        return std::unexpected(std::string("the SVG font names no units-per-em"));
    // Font units to box units. With 1792 units per em the scale is 512 / 1792, about 0.2857, so a
    // glyph 1792 units tall fills the box exactly.
    const double scale = kBoxHeight / units_per_em;
    // The advance for glyphs that state none: the font element's value if it has one, else a full
    // em. from_chars leaves its target untouched on failure, so an unreadable number keeps this
    // default as well.
    double default_advance = units_per_em;
    // The trailing space in the search text keeps it from matching "<font-face", which carries
    // other attributes.
    if (const std::size_t font = svg.find("<font "); font != std::string_view::npos) {
        const std::string_view tag = svg.substr(font, svg.find('>', font) - font);
        if (const auto text = attribute(tag, "horiz-adv-x"))
            std::from_chars(text->data(), text->data() + text->size(), default_advance);
    }
    std::map<char32_t, Glyph> glyphs;
    std::size_t at = 0;
    while ((at = svg.find("<glyph", at)) != std::string_view::npos) {
        const std::size_t end = svg.find('>', at);
        if (end == std::string_view::npos)
            break;
        const std::string_view tag = svg.substr(at, end - at);
        // Moved on before the checks below, so that a `continue` cannot find the same tag again.
        at = end;
        const auto unicode = attribute(tag, "unicode");
        const auto d = attribute(tag, "d");
        // Both are needed: the code point is the join key, and a glyph without an outline, such as
        // a space, has nothing to draw.
        if (!unicode || !d)
            continue;
        const auto code = glyph_code_point(*unicode);
        if (!code || *code < 0xE000)
            continue;  // the icons sit in the private use area; the rest are text characters
        // Starts from the font's default for each glyph, so one glyph's own advance does not carry
        // over to the next.
        double advance = default_advance;
        if (const auto text = attribute(tag, "horiz-adv-x"))
            std::from_chars(text->data(), text->data() + text->size(), advance);
        // An outline that cannot be converted drops this glyph only; the rest of the font is still
        // read.
        auto path = glyph_path_to_box(*d, ascent, scale);
        if (!path)
            continue;
        // An advance of 1536 units at 512 / 1792 is 438.86 and becomes 439. The lower bound of 1
        // below keeps a zero advance from producing a box without width.
        const auto width = static_cast<std::uint32_t>(std::lround(advance * scale));
        // emplace keeps the first glyph when two share a code point.
        glyphs.emplace(*code, Glyph{std::move(*path), std::max<std::uint32_t>(width, 1)});
    }
    // An empty result is an error, so that a file with a valid header but no usable icon is
    // reported rather than taken for a small font.
    if (glyphs.empty())
        return std::unexpected(std::string("the SVG font holds no icon glyph"));
    return glyphs;
}

// The style sheet's glyph names ".fa-NAME:before" by the code point of their rule's content.
std::map<std::string, char32_t> read_style_sheet_names(std::string_view css) {
    std::map<std::string, char32_t> names;
    // Names whose rule has not reached its content yet. One rule may list several selectors, as in
    // ".fa-gear:before, .fa-cog:before", and they all receive the same code point.
    std::vector<std::string> pending;
    std::size_t at = 0;
    while (at < css.size()) {
        const std::size_t selector = css.find(".fa-", at);
        const std::size_t content = css.find("content:", at);
        if (selector == std::string_view::npos && content == std::string_view::npos)
            break;
        // Whichever comes first in the text is handled first. npos is the largest value, so a
        // search without a match loses this comparison without a separate test.
        if (selector < content) {
            const std::size_t name_end = css.find_first_of(":{, \n", selector + 4);
            if (name_end == std::string_view::npos)
                break;
            // The 4 skips ".fa-"; the name ends at a colon, brace, comma, space or line break.
            const std::string_view name = css.substr(selector + 4, name_end - selector - 4);
            // Only ":before" selectors carry a glyph. A helper class such as ".fa-lg" is passed
            // over and does not wait for a content value.
            if (css.substr(name_end).starts_with(":before"))
                pending.emplace_back(name);
            at = name_end;
            continue;
        }
        // content: "\f013";
        const std::size_t quote = css.find('"', content);
        // If the opening quote is missing, npos is passed along so that the single check below
        // covers both quotes.
        const std::size_t close =
            quote == std::string_view::npos ? quote : css.find('"', quote + 1);
        if (close == std::string_view::npos)
            break;
        std::string_view value = css.substr(quote + 1, close - quote - 1);
        std::uint32_t code = 0;
        // In the style sheet the code is a literal backslash and hex digits: the text \f013 loses
        // its backslash and is read in base 16 as 0xF013. Content in another form names no glyph.
        if (value.starts_with("\\")) {
            value.remove_prefix(1);
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), code, 16);
            // A partly read value is rejected. A name met twice keeps its first code point,
            // because emplace does not overwrite.
            if (error == std::errc() && end == value.data() + value.size()) {
                for (std::string& name : pending)
                    names.emplace(std::move(name), static_cast<char32_t>(code));
            }
        }
        // Cleared even when the value was unusable, or this rule's names would be given the code
        // point of the next one.
        pending.clear();
        at = close + 1;
    }
    return names;
}

}  // namespace

// Rewrites an SVG path with one cursor, `at`, that the lambdas share and advance. Output uses
// absolute, upper-case commands, because the flip of the y axis needs absolute positions. Each x
// becomes x * scale and each y becomes (ascent - y) * scale. With ascent 1536 and scale 512 /
// 1792, y = 1536 lands on 0 and y = -256 on 512. A malformed or empty path yields none, not a
// partial drawing.
std::optional<std::string> glyph_path_to_box(std::string_view glyph_path, double ascent,
                                             double scale) {
    std::string out;
    const auto number_text = [](double value) {
        // Two decimals keep the paths short. A small negative value rounds to minus zero, which
        // compares equal to 0 and is replaced, so "-0" is not printed.
        const double rounded = std::round(value * 100) / 100;
        char buffer[32];
        const int written =
            std::snprintf(buffer, sizeof buffer, "%.2f", rounded == 0 ? 0.0 : rounded);
        std::string text(buffer, static_cast<std::size_t>(written));
        // The text has a decimal point, so the loop stops there and zeros before it survive:
        // "100.00" becomes "100." and then "100", while "12.50" becomes "12.5".
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
        return text;
    };
    const auto put = [&](double value) {
        const std::string text = number_text(value);
        // A space is written only where two numbers would run together. A command letter or a
        // minus sign already separates them: 10 and 20 after M give "M10 20", 10 and -5 give
        // "M10-5".
        if (!out.empty() && out.back() != ' ' &&
            !std::isalpha(static_cast<unsigned char>(out.back())) && text.front() != '-')
            out += ' ';
        out += text;
    };
    const auto put_x = [&](double x) { put(x * scale); };
    const auto put_y = [&](double y) { put((ascent - y) * scale); };

    std::size_t at = 0;
    const auto skip_separators = [&] {
        while (at < glyph_path.size() &&
               (std::isspace(static_cast<unsigned char>(glyph_path[at])) || glyph_path[at] == ','))
            ++at;
    };
    // Reads one number at the cursor and moves the cursor behind it only on success. A sign or a
    // second dot ends the number, so the compact forms "1-2" and ".5.5" are read as two numbers
    // each.
    const auto read_number = [&]() -> std::optional<double> {
        skip_separators();
        if (at >= glyph_path.size())
            return std::nullopt;
        std::size_t end = at;
        if (glyph_path[end] == '+' || glyph_path[end] == '-')
            ++end;
        bool digits = false;
        bool dot = false;
        bool exponent = false;
        while (end < glyph_path.size()) {
            const char c = glyph_path[end];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits = true;
            } else if (c == '.' && !dot && !exponent) {
                // One dot at most, and none after an exponent; a further dot starts the next
                // number.
                dot = true;
            } else if ((c == 'e' || c == 'E') && digits && !exponent) {
                exponent = true;
                // Steps onto the exponent's sign, which the increment at the loop's end then
                // passes. Without this the sign would be taken for the start of a new number.
                if (end + 1 < glyph_path.size() &&
                    (glyph_path[end + 1] == '-' || glyph_path[end + 1] == '+'))
                    ++end;
            } else {
                break;
            }
            ++end;
        }
        if (!digits)
            return std::nullopt;
        double value = 0;
        const std::string_view text = glyph_path.substr(at, end - at);
        // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        const auto [stop, error] = std::from_chars(first, text.data() + text.size(), value);
        if (error != std::errc())
            return std::nullopt;
        at = end;
        (void)stop;
        return value;
    };
    const auto next_is_number = [&] {
        skip_separators();
        if (at >= glyph_path.size())
            return false;
        const char c = glyph_path[at];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    };

    // Kept unscaled and unflipped. Relative commands add to these values, and only the put
    // functions convert, so rounding in the output does not build up along the path.
    double x = 0, y = 0;              // current point in font units
    double start_x = 0, start_y = 0;  // the subpath's start
    // The command in force. It outlives its turn because a path may repeat the arguments without
    // the letter: "L1 1 2 2" is two lines.
    char command = 0;
    bool any = false;
    for (;;) {
        skip_separators();
        if (at >= glyph_path.size())
            break;
        const char c = glyph_path[at];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            // A letter starts a new command. Anything else is read as further arguments of the
            // last one, which is impossible before the first command and after a close, since Z
            // takes no arguments.
            command = c;
            ++at;
        } else if (command == 0 || command == 'z' || command == 'Z') {
            return std::nullopt;
        }
        const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
        // Fixed for the whole command: the control points and the end point of a relative curve
        // are all measured from the point where the curve starts, not from one another.
        const double base_x = relative ? x : 0;
        const double base_y = relative ? y : 0;
        const auto point = [&](double& px, double& py) {
            // Two separate statements, so that x is read before y; as arguments of one call their
            // order would be unspecified.
            const auto a = read_number();
            const auto b = read_number();
            if (!a || !b)
                return false;
            px = base_x + *a;
            py = base_y + *b;
            return true;
        };
        switch (std::toupper(static_cast<unsigned char>(command))) {
            case 'Z':
                out += 'Z';
                // Closing returns to the subpath's start, and a relative command that follows is
                // measured from there, not from the last point drawn.
                x = start_x;
                y = start_y;
                break;
            case 'M':
            case 'L': {
                double px = 0, py = 0;
                if (!point(px, py))
                    return std::nullopt;
                // A relative move is written as an absolute one, since its base was added in
                // `point`. At the start of the path the base is 0, so "m" and "M" mean the same
                // there.
                out += std::toupper(static_cast<unsigned char>(command)) == 'M' ? 'M' : 'L';
                put_x(px);
                put_y(py);
                x = px;
                y = py;
                if (std::toupper(static_cast<unsigned char>(command)) == 'M') {
                    start_x = px;
                    start_y = py;
                    // Keeps the case: "m10 10 5 5" moves to 10,10 and then draws a line to 15,15,
                    // whereas "M10 10 5 5" draws it to 5,5.
                    command = relative ? 'l' : 'L';  // further pairs are lines
                }
                break;
            }
            case 'H': {
                const auto a = read_number();
                if (!a)
                    return std::nullopt;
                // Only x changes, and the flip leaves a horizontal line horizontal, so H can stay
                // H. V below is the same for y.
                x = base_x + *a;
                out += 'H';
                put_x(x);
                break;
            }
            case 'V': {
                const auto a = read_number();
                if (!a)
                    return std::nullopt;
                y = base_y + *a;
                out += 'V';
                put_y(y);
                break;
            }
            case 'Q':
            case 'S':
            case 'C': {
                // Coordinate pairs per segment: C has two control points and an end point, Q and S
                // one control point and an end point. The last pair read is the new current point.
                const int pairs = std::toupper(static_cast<unsigned char>(command)) == 'C' ? 3 : 2;
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
                double px = 0, py = 0;
                for (int i = 0; i < pairs; ++i) {
                    if (!point(px, py))
                        return std::nullopt;
                    put_x(px);
                    put_y(py);
                }
                x = px;
                y = py;
                break;
            }
            // The control point is implied as the mirror image of the previous one. Scaling and
            // flipping preserve that reflection, so the short form can be kept; the same holds for
            // S above.
            case 'T': {
                double px = 0, py = 0;
                if (!point(px, py))
                    return std::nullopt;
                out += 'T';
                put_x(px);
                put_y(py);
                x = px;
                y = py;
                break;
            }
            // Radii are lengths: they are scaled but not shifted by the ascent, and a relative
            // command does not add the current point to them. Only the end point goes through
            // `point`.
            case 'A': {
                const auto rx = read_number();
                const auto ry = read_number();
                const auto rotation = read_number();
                const auto large = read_number();
                const auto sweep = read_number();
                double px = 0, py = 0;
                if (!rx || !ry || !rotation || !large || !sweep || !point(px, py))
                    return std::nullopt;
                out += 'A';
                put(*rx * scale);
                put(*ry * scale);
                put(-*rotation);  // the flip turns angles the other way
                put(*large != 0 ? 1 : 0);
                // Mirroring the y axis swaps clockwise and counter-clockwise, so the sweep flag is
                // inverted: 1 becomes 0. The large-arc flag does not depend on direction and
                // stays.
                put(*sweep != 0 ? 0 : 1);
                put_x(px);
                put_y(py);
                x = px;
                y = py;
                break;
            }
            default:
                // An unknown letter rejects the whole path, because the number of arguments to
                // skip is not known.
                return std::nullopt;
        }
        any = true;
        if ((command == 'z' || command == 'Z') && next_is_number())
            return std::nullopt;
    }
    // Empty or blank path data holds no command, so such a glyph is dropped by read_svg_font
    // instead of giving an empty drawing.
    if (!any)
        return std::nullopt;
    return out;
}

// The two files must belong to the same font release: names and outlines meet only through the
// code points both of them use.
VectorIconFontFiles installed_vector_icon_font() {
    return {"/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.svg",
            "/usr/share/fonts-font-awesome/css/font-awesome.css"};
}

// Joins both files into rows. Candidates are offered with a rank and the best one per key wins;
// the ranks are 3 for kRenames, 2 for an outline glyph in Light and Regular, 1 for a plain or
// brand glyph, and 0 for an outline glyph standing in as Solid. Either file failing fails the
// whole table.
Expected<std::vector<VectorIconEntry>, std::string> read_vector_icon_table(
    const VectorIconFontFiles& files) {
    auto svg = read_font_file(files.svg_font);
    if (!svg)
        return std::unexpected(std::move(svg.error()));
    auto css = read_font_file(files.style_sheet);
    if (!css)
        return std::unexpected(std::move(css.error()));
    auto glyphs = read_svg_font(*svg);
    if (!glyphs)
        return std::unexpected(std::move(glyphs.error()));
    const std::map<std::string, char32_t> names = read_style_sheet_names(*css);
    // Views of string literals, so the set needs no copies of the names.
    const std::set<std::string_view> brands(std::begin(kBrandNames), std::end(kBrandNames));

    // Null when the style sheet lacks the name or the font lacks its code point; `offer` ignores
    // null, so callers need not check. The pointer refers into `glyphs`, a std::map that is not
    // changed after this point, and stays valid until the function returns.
    const auto glyph_of = [&](std::string_view name) -> const Glyph* {
        const auto named = names.find(std::string(name));
        if (named == names.end())
            return nullptr;
        const auto glyph = glyphs->find(named->second);
        return glyph == glyphs->end() ? nullptr : &glyph->second;
    };
    // Lower-cased key -> (key, style, glyph): keys are unique ignoring case; an offer of higher
    // rank replaces an earlier one ("thumb-tack" and the table's "thumbtack" are one key).
    struct Choice {
        // The spelling that is published, such as "Solid_ListOl"; the map's key is its lower-case
        // form.
        std::string key;
        std::string style;
        const Glyph* glyph = nullptr;
        int rank = 0;
    };
    std::map<std::string, Choice> chosen;
    const auto offer = [&](std::string_view style, std::string_view name, const Glyph* glyph,
                           int rank) {
        if (glyph == nullptr)
            return;
        // The style is part of the key, so the same icon competes only with offers for the same
        // style.
        std::string key = std::string(style) + "_" + pascal_case(name);
        Choice choice{key, std::string(style), glyph, rank};
        // Passes a copy, because `choice` may still have to replace the existing entry below.
        auto [slot, added] = chosen.try_emplace(ascii_lower(key), choice);
        // Strictly lower: on equal ranks the earlier offer stays. A replacement also brings its
        // own spelling, so "thumbtack" at rank 3 turns Solid_ThumbTack into Solid_Thumbtack.
        if (!added && slot->second.rank < rank)
            slot->second = std::move(choice);
    };
    for (const auto& [name, code] : names) {
        const Glyph* glyph = glyph_of(name);
        // Tested before the "-o" suffix and ended with `continue`, so a brand's mark does not also
        // appear under Light, Regular or Solid.
        if (brands.contains(name)) {
            offer("Brands", name, glyph, 1);
            continue;
        }
        // For "star" and "star-o" the filled glyph first takes all three styles at rank 1; the
        // outline then replaces it in Light and Regular at rank 2 and loses Solid at rank 0. Only
        // a trailing "-o" counts: "hand-o-right" is treated as a plain name, and kRenames supplies
        // its "hand-point-right" key.
        if (name.ends_with("-o")) {
            // An outline variant: the drawing of the light and regular styles; the solid style
            // takes it only when the font has no filled glyph of the name.
            const std::string_view base = std::string_view(name).substr(0, name.size() - 2);
            offer("Light", base, glyph, 2);
            offer("Regular", base, glyph, 2);
            offer("Solid", base, glyph, 0);
            continue;
        }
        for (const std::string_view style : kOutlineStyles)
            offer(style, name, glyph, 1);
    }
    // The order of the two loops does not matter for the result, since rank 3 beats every offer
    // made above.
    for (const Rename& rename : kRenames) {
        offer("Solid", rename.key, glyph_of(rename.solid), 3);
        offer("Light", rename.key, glyph_of(rename.outline), 3);
        offer("Regular", rename.key, glyph_of(rename.outline), 3);
    }
    std::vector<VectorIconEntry> table;
    table.reserve(chosen.size());
    for (const auto& [lowered, choice] : chosen) {
        // The outline is copied into the row, because the glyph map ends with this function.
        table.push_back({choice.key, choice.style, choice.glyph->path, choice.glyph->width,
                         static_cast<std::uint32_t>(kBoxHeight)});
    }
    // The map ran in lower-case order, and the table is ordered by the exact name. The two differ:
    // "Solid_MapSigns" sorts before "Solid_Maple" here, as upper-case letters come before
    // lower-case ones.
    std::ranges::sort(table, {}, &VectorIconEntry::name);
    return table;
}

namespace {

// The table together with an index that points into it. The vector must not grow or be reordered
// once the index is filled, or the pointers would dangle.
struct VectorIconIndex {
    std::vector<VectorIconEntry> table;
    std::unordered_map<std::string, const VectorIconEntry*> by_lower_name;
};

// Built by the first caller; initialization of a function-local static is thread-safe, so
// concurrent first calls wait for one build. A failure is printed once and kept as an empty table:
// files installed later are not noticed until the process restarts.
const VectorIconIndex& vector_icon_index() {
    static const VectorIconIndex index = [] {
        VectorIconIndex built;
        auto table = read_vector_icon_table(installed_vector_icon_font());
        if (table)
            built.table = std::move(*table);
        else
            std::fprintf(stderr, "vector icons: %s\n", table.error().c_str());
        built.by_lower_name.reserve(built.table.size());
        // Runs after the table has its final place in `built`. Returning `built` does not disturb
        // the pointers, since moving a vector hands over its buffer and leaves the elements where
        // they are.
        for (const VectorIconEntry& entry : built.table)
            built.by_lower_name.emplace(ascii_lower(entry.name), &entry);
        return built;
    }();
    return index;
}

}  // namespace

// The reference is to the static index, so it stays valid after the call and needs no lock for
// reading.
const std::vector<VectorIconEntry>& vector_icon_table() {
    return vector_icon_index().table;
}

// Ignores ASCII case on both sides: "solid_listol" finds Solid_ListOl. The pointer refers into the
// static table, so the caller must not free it; null means no such row, or an empty table.
const VectorIconEntry* lookup_vector_icon(std::string_view name) {
    const auto& index = vector_icon_index().by_lower_name;
    const auto found = index.find(ascii_lower(name));
    return found == index.end() ? nullptr : found->second;
}

// Combines the two sources of a drawing: the spec supplies the key and the colour, the table the
// outline and its box. None covers both a spec that does not parse and a key without a row, so the
// caller cannot tell them apart.
std::optional<Json> build_fa_vector_svg(std::string_view spec) {
    const auto parsed = parse_fa_icon_spec(spec);
    if (!parsed)
        return std::nullopt;
    const VectorIconEntry* entry = lookup_vector_icon(parsed->key);
    if (entry == nullptr)
        return std::nullopt;
    Json drawing = Json::object();
    drawing["path"] = entry->path;
    drawing["width"] = entry->width;
    drawing["height"] = entry->height;
    drawing["fill"] = parsed->color;
    // The table's spelling, not the caller's, so requests that differ only in case report the same
    // icon name.
    drawing["icon"] = entry->name;
    drawing["style"] = entry->style;
    return drawing;
}

}  // namespace qm
