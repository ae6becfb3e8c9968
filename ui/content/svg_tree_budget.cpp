/*
 * Estimates what drawing an SVG document would cost in nodes, nesting and intermediate pixel
 * memory, and refuses it when a limit is passed. build_svg_tree reads the tokens into a flat list
 * of nodes; once all of them exist it applies styles, resolves mask and clip references and
 * gathers bounds from the leaves upwards. The walk functions then recurse through that tree with
 * one shared SvgBudget, charging a mask or clip again at each use by a group. The first refusal
 * ends the walk and is passed up unchanged. Bounds are estimates from attribute numbers, with
 * units ignored.
 */
#include "ui/content/svg_tree_budget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/util/numeric.h"
#include "core/util/text.h"
#include "ui/content/svg_markup_scan.h"
#include "ui/content/svg_source_checks.h"

namespace qm {
namespace {

// Shared by the depth limit and the node limit, so the message does not tell which one was passed.
constexpr std::string_view kTooLarge = "SVG expanded resource tree exceeds limits";
constexpr std::string_view kOverBudget = "SVG intermediate pixel buffers exceed the 32 MiB budget";

// ----- numbers and lists

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// CSS counts form feed as white space and XML does not, so lists, class names and selectors use
// this wider set.
bool is_list_space(char c) {
    return is_xml_white_space(c) || c == '\f';
}

void skip_spaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_list_space(text[at]))
        ++at;
}

// Blanks with at most one comma among them, as between the numbers of a list.
void skip_separator(std::string_view text, std::size_t& at) {
    skip_spaces(text, at);
    // Only one comma is taken: in "1,,2" the second one stays, and the number scan that follows
    // fails on it.
    if (at < text.size() && text[at] == ',') {
        ++at;
        skip_spaces(text, at);
    }
}

// One number of the SVG grammar at `at` (sign, digits, fraction, exponent); none when there is
// none there. Numbers may follow each other without a separator ("1-2", ".5.5").
std::optional<double> scan_number(std::string_view text, std::size_t& at) {
    // The end of the number is found by hand because parse_svg_number accepts only a whole text.
    // This also keeps out the spelled "inf" and "nan" that parse_svg_number would take. `at` moves
    // only on success, so after a failure it still points at what could not be read.
    std::size_t end = at;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    bool digits = false;
    while (end < text.size() && is_digit(text[end])) {
        ++end;
        digits = true;
    }
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && is_digit(text[end])) {
            ++end;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    // An exponent counts only with a digit in it: "2em" gives 2 and leaves "em", while "2e3" gives
    // 2000.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && is_digit(text[exponent])) {
            while (exponent < text.size() && is_digit(text[exponent]))
                ++exponent;
            end = exponent;
        }
    }
    const std::optional<double> value = parse_svg_number(text.substr(at, end - at));
    if (value)
        at = end;
    return value;
}

// Every number of a list ("10 20, 30"), up to the first thing that is not one.
std::vector<double> number_list(std::string_view text) {
    std::vector<double> numbers;
    std::size_t at = 0;
    skip_spaces(text, at);
    while (at < text.size()) {
        const std::optional<double> number = scan_number(text, at);
        if (!number)
            break;
        numbers.push_back(*number);
        skip_separator(text, at);
    }
    return numbers;
}

// The number a length starts with (its unit is not needed for bounds); 0 when there is none.
double length_value(std::string_view text) {
    // "12.5mm" gives 12.5 and "auto" gives 0; a missing attribute arrives as empty text and gives
    // 0 too.
    std::size_t at = 0;
    skip_spaces(text, at);
    return scan_number(text, at).value_or(0.0);
}

// ----- path data

void add_path_bounds(std::string_view data, SvgBox& box) {
    // x and y are the current point, start_x and start_y the start of the current subpath. Reading
    // stops at the first thing that does not fit, and the box keeps the points added until then.
    double x = 0, y = 0, start_x = 0, start_y = 0;
    char command = 0;
    std::size_t at = 0;
    const auto read = [&](double& out) {
        skip_separator(data, at);
        const std::optional<double> number = scan_number(data, at);
        if (number)
            out = *number;
        return number.has_value();
    };
    // Arc flags are one digit each and may be packed against what follows: in "a5 5 0 0110 10" the
    // flags are 0 and 1 and the end point is 10 10. scan_number would swallow "0110" as one
    // number.
    const auto read_flag = [&](double& out) {
        skip_separator(data, at);
        if (at < data.size() && (data[at] == '0' || data[at] == '1')) {
            out = data[at] - '0';
            ++at;
            return true;
        }
        return false;
    };
    while (true) {
        skip_separator(data, at);
        if (at >= data.size())
            return;
        const char c = data[at];
        // A letter only sets the command; its numbers are read on later rounds. The command stays
        // in force for further groups of numbers, so "L1 1 2 2" gives two lines.
        if (is_ascii_letter(c)) {
            command = c;
            ++at;
            // Closing takes no numbers, so it acts at once: the current point returns to the
            // subpath's start, from which a relative command after it counts.
            if (command == 'z' || command == 'Z') {
                x = start_x;
                y = start_y;
                box.add(x, y);
            }
            continue;
        }
        // Numbers before the first command or straight after a close belong to nothing and end the
        // reading.
        if (command == 0 || command == 'z' || command == 'Z')
            return;
        const bool relative = command >= 'a' && command <= 'z';
        // Lower and upper case ASCII letters lie 32 apart, so one switch serves both forms; only
        // the base point differs.
        const char upper = static_cast<char>(relative ? command - 32 : command);
        const double base_x = relative ? x : 0;
        const double base_y = relative ? y : 0;
        std::array<double, 7> v{};
        switch (upper) {
            case 'M':
            case 'L':
            case 'T':
                if (!read(v[0]) || !read(v[1]))
                    return;
                x = base_x + v[0];
                y = base_y + v[1];
                // Further pairs after a moveto are lines: "m1 1 2 0" moves to 1,1 and then draws
                // to 3,1, while the subpath's start stays at 1,1.
                if (upper == 'M') {
                    start_x = x;
                    start_y = y;
                    command = relative ? 'l' : 'L';
                }
                box.add(x, y);
                break;
            case 'H':
                if (!read(v[0]))
                    return;
                x = base_x + v[0];
                box.add(x, y);
                break;
            case 'V':
                if (!read(v[0]))
                    return;
                y = base_y + v[0];
                box.add(x, y);
                break;
            case 'C':
            case 'S':
            case 'Q': {
                // C has two control points and an end point; S and Q have one control point and an
                // end point. Control points are added too, since a curve can reach beyond its end
                // points towards them.
                const int pairs = upper == 'C' ? 3 : 2;
                for (int i = 0; i < pairs; ++i) {
                    if (!read(v[2 * i]) || !read(v[2 * i + 1]))
                        return;
                    box.add(base_x + v[2 * i], base_y + v[2 * i + 1]);
                }
                // The current point moves only after the loop, because the pairs of one segment
                // are all relative to the same start. The last pair is the end point: v[4] and
                // v[5] for C, v[2] and v[3] otherwise.
                x = base_x + v[2 * pairs - 2];
                y = base_y + v[2 * pairs - 1];
                break;
            }
            case 'A': {
                // The rotation in v[2] and both flags are read only to keep the position right;
                // they do not affect the box.
                if (!read(v[0]) || !read(v[1]) || !read(v[2]) || !read_flag(v[3]) ||
                    !read_flag(v[4]) || !read(v[5]) || !read(v[6])) {
                    return;
                }
                // The arc stays within its ellipse, whose diameter is at most twice the larger
                // radius from either end point.
                const double reach = 2 * std::max(std::fabs(v[0]), std::fabs(v[1]));
                box.add(x - reach, y - reach);
                box.add(x + reach, y + reach);
                x = base_x + v[5];
                y = base_y + v[6];
                box.add(x - reach, y - reach);
                box.add(x + reach, y + reach);
                break;
            }
            default:
                return;
        }
    }
}

// ----- CSS

// The layer properties one source (attributes, a style attribute, a stylesheet rule) gives.
struct LayerProperties {
    // Once set, this mark stays: merge only ORs it, so a later "opacity: 1" does not take away the
    // layer of an earlier "opacity: 0.5".
    bool layer = false;
    // Unset and "none" differ: an unset value leaves an earlier source's value alone in merge,
    // whereas a given "none" replaces it and later resolves to no reference.
    std::optional<std::string> clip_path;
    std::optional<std::string> mask;
    std::optional<std::string> filter;

    void merge(const LayerProperties& later) {
        layer = layer || later.layer;
        if (later.clip_path)
            clip_path = later.clip_path;
        if (later.mask)
            mask = later.mask;
        if (later.filter)
            filter = later.filter;
    }
    // Lets add_sheet leave out rules that set nothing of interest here.
    bool any() const { return layer || clip_path || mask || filter; }
};

std::string lowered_trimmed(std::string_view text) {
    return ascii_lower(trim_xml_white_space(text));
}

void apply_property(LayerProperties& properties, std::string_view name, std::string_view raw) {
    std::string value = lowered_trimmed(raw);
    // The priority mark is cut off and the blank before it trimmed, so that "0.5 !important" still
    // reads as a number.
    if (const std::size_t important = value.find("!important"); important != std::string::npos)
        value = lowered_trimmed(std::string_view(value).substr(0, important));
    if (name == "opacity") {
        std::string_view number = value;
        // "50%" gives 0.5 and a layer; "150%" is clamped to 1 and gives none. A text that is no
        // number changes nothing.
        const bool percent = number.ends_with('%');
        if (percent)
            number.remove_suffix(1);
        if (const std::optional<double> parsed = parse_svg_number(number)) {
            const double opacity = std::clamp(percent ? *parsed / 100 : *parsed, 0.0, 1.0);
            // A non-finite opacity clamps to nothing usable: drawn as is, but not trusted.
            properties.layer = properties.layer || opacity != 1.0 || !std::isfinite(*parsed);
        }
    } else if (name == "isolation") {
        properties.layer = properties.layer || value == "isolate";
    } else if (name == "mix-blend-mode") {
        properties.layer = properties.layer || (!value.empty() && value != "normal");
    } else if (name == "clip-path") {
        properties.clip_path = value;
    } else if (name == "mask") {
        properties.mask = value;
    } else if (name == "filter") {
        properties.filter = value;
    }
}

// The declarations of a block ("a: b; c: d").
LayerProperties declarations(std::string_view block) {
    LayerProperties properties;
    std::size_t at = 0;
    // With `<=` an empty block still takes one round, which finds no colon and adds nothing. After
    // the last piece `end` is the block's size, so the step past it ends the loop.
    while (at <= block.size()) {
        std::size_t end = block.find(';', at);
        if (end == std::string_view::npos)
            end = block.size();
        const std::string_view piece = block.substr(at, end - at);
        // The first colon splits name from value, so later colons stay in the value.
        if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos)
            apply_property(properties, lowered_trimmed(piece.substr(0, colon)),
                           piece.substr(colon + 1));
        at = end + 1;
    }
    return properties;
}

std::string without_css_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("/*", at);
        if (open == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        out.push_back(' ');
        const std::size_t close = text.find("*/", open + 2);
        // An unclosed comment takes the rest of the sheet with it.
        if (close == std::string_view::npos)
            break;
        at = close + 2;
    }
    return out;
}

// Stylesheet rules, indexed so that matching costs one look-up per element and class. A
// selector this reader does not take apart (combinators, pseudo-classes, attribute selectors)
// is taken to match every element: over-charging the budget is the safe side.
struct StyleIndex {
    // Properties of "*" and of the selectors not taken apart; build_svg_tree merges them into each
    // node.
    LayerProperties all;
    std::unordered_map<std::string, LayerProperties> by_tag;
    std::unordered_map<std::string, LayerProperties> by_id;
    std::unordered_map<std::string, LayerProperties> by_class;

    void add_selector(std::string_view selector, const LayerProperties& properties) {
        selector = trim_xml_white_space(selector);
        // add_sheet steps into an at-rule block without tracking its end, so the block's closing
        // brace turns up in front of the next selector and is removed here.
        while (!selector.empty() && (selector.front() == '}' || is_list_space(selector.front())))
            selector.remove_prefix(1);
        if (selector.empty() || selector == "*" ||
            selector.find_first_of(" \t\r\n\f>+~:[*") != std::string_view::npos) {
            all.merge(properties);
            return;
        }
        // An id decides before classes and tag: "rect#logo.big" is filed under "logo" alone, so it
        // also reaches an element with that id that is no rect or lacks the class.
        const std::size_t hash = selector.find('#');
        if (hash != std::string_view::npos) {
            const std::size_t end = selector.find_first_of("#.", hash + 1);
            // When no "#" or "." follows, `end` is npos; the length is then still huge, and substr
            // cuts it to the rest of the text.
            by_id[std::string(selector.substr(hash + 1, end - hash - 1))].merge(properties);
            return;
        }
        const std::size_t dot = selector.find('.');
        if (dot != std::string_view::npos) {
            // Only the first class counts: ".a.b" is filed under "a", and so reaches elements that
            // have "a" without "b".
            const std::size_t end = selector.find('.', dot + 1);
            by_class[std::string(selector.substr(dot + 1, end - dot - 1))].merge(properties);
            return;
        }
        // Tag keys are lower-cased local names, the same form as the node names they are looked up
        // with; any other form would miss.
        by_tag[ascii_lower(svg_local_name(selector))].merge(properties);
    }

    void add_sheet(std::string_view sheet) {
        const std::string text = without_css_comments(sheet);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t open = text.find('{', at);
            if (open == std::string::npos)
                return;
            const std::string_view prelude =
                trim_xml_white_space(std::string_view(text).substr(at, open - at));
            // For "@media print { .a { opacity: .5 } }" reading goes on after the first brace, so
            // the rule for ".a" is found. Whether the condition holds is not asked.
            if (prelude.find('@') != std::string_view::npos) {
                // The rules of an at-rule block are read as if they stood alone.
                at = open + 1;
                continue;
            }
            // An unclosed rule runs to the end of the sheet, and the step past `close` then ends
            // the loop.
            std::size_t close = text.find('}', open + 1);
            if (close == std::string::npos)
                close = text.size();
            const LayerProperties properties =
                declarations(std::string_view(text).substr(open + 1, close - open - 1));
            if (properties.any()) {
                std::size_t from = 0;
                // Each selector of a list such as "a, .b" is filed with the same properties. An
                // empty one, as after a trailing comma, goes to `all`.
                while (from <= prelude.size()) {
                    std::size_t comma = prelude.find(',', from);
                    if (comma == std::string_view::npos)
                        comma = prelude.size();
                    add_selector(prelude.substr(from, comma - from), properties);
                    from = comma + 1;
                }
            }
            at = close + 1;
        }
    }
};

// ----- building

struct BuildNode {
    // What is needed of an element until the styles are known; entry i belongs to tree.nodes[i].
    // Attributes and the style attribute are kept apart because stylesheet rules are merged
    // between them.
    std::string id;
    std::vector<std::string> classes;
    LayerProperties attributes;
    LayerProperties style;
};

// Names come in lower-cased, hence "clippath" and "textpath". The kind steers the walk: groups are
// entered, paths and images count as leaves, and what is not listed, such as defs or a gradient,
// is Hidden, so that its content adds neither bounds nor cost where it stands.
SvgNodeKind kind_of(std::string_view name) {
    if (name == "svg" || name == "g" || name == "a" || name == "switch" || name == "text")
        return SvgNodeKind::Group;
    if (name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
        name == "polyline" || name == "polygon" || name == "path" || name == "tspan" ||
        name == "textpath") {
        return SvgNodeKind::Path;
    }
    if (name == "image")
        return SvgNodeKind::Image;
    if (name == "mask")
        return SvgNodeKind::Mask;
    if (name == "clippath")
        return SvgNodeKind::ClipPath;
    return SvgNodeKind::Hidden;
}

// The first of repeated attributes wins. A missing attribute and an empty one look the same here;
// has_attribute tells them apart.
std::string_view attribute_value(const SvgToken& token, std::string_view name) {
    for (const SvgAttribute& attribute : token.attributes) {
        if (attribute.name == name)
            return attribute.value;
    }
    return {};
}

bool has_attribute(const SvgToken& token, std::string_view name) {
    return std::any_of(token.attributes.begin(), token.attributes.end(),
                       [&](const SvgAttribute& attribute) { return attribute.name == name; });
}

// Adds the element's shape in its own coordinates, before its transform. Elements that are not
// listed add nothing, so their box stays empty until children fill it.
void add_geometry(const SvgToken& token, std::string_view name, SvgBox& box) {
    const auto number = [&](std::string_view attribute) {
        return length_value(attribute_value(token, attribute));
    };
    if (name == "rect" || name == "image") {
        const double x = number("x"), y = number("y");
        box.add(x, y);
        box.add(x + number("width"), y + number("height"));
    } else if (name == "circle" || name == "ellipse") {
        const double cx = number("cx"), cy = number("cy");
        const double rx = name == "circle" ? number("r") : number("rx");
        // A circle uses r for both radii: cx 10, cy 10 and r 4 give the corners 6,6 and 14,14.
        const double ry = name == "circle" ? rx : number("ry");
        box.add(cx - rx, cy - ry);
        box.add(cx + rx, cy + ry);
    } else if (name == "line") {
        box.add(number("x1"), number("y1"));
        box.add(number("x2"), number("y2"));
    } else if (name == "polyline" || name == "polygon") {
        const std::vector<double> points = number_list(attribute_value(token, "points"));
        // Testing `i + 1` drops an odd last number and also works for an empty list, where size()
        // - 1 would wrap.
        for (std::size_t i = 0; i + 1 < points.size(); i += 2)
            box.add(points[i], points[i + 1]);
    } else if (name == "path") {
        add_path_bounds(attribute_value(token, "d"), box);
    } else if (name == "text" || name == "tspan" || name == "textpath") {
        std::vector<double> xs = number_list(attribute_value(token, "x"));
        std::vector<double> ys = number_list(attribute_value(token, "y"));
        // A text element without x or y starts at 0, so it still gives its box a point and the
        // walk does not skip it as a group without shapes. A tspan or textPath needs both lists,
        // or it adds nothing.
        if (name == "text" && xs.empty())
            xs.push_back(0);
        if (name == "text" && ys.empty())
            ys.push_back(0);
        if (xs.empty() || ys.empty())
            return;
        const auto [x_low, x_high] = std::minmax_element(xs.begin(), xs.end());
        const auto [y_low, y_high] = std::minmax_element(ys.begin(), ys.end());
        box.add(*x_low, *y_low);
        box.add(*x_high, *y_high);
    }
}

// The id inside "url(#id)" (quotes allowed), or none.
std::optional<std::string> url_fragment(std::string_view value) {
    value = trim_xml_white_space(value);
    // The shortest match is "url()", so size() - 5 cannot go below zero: four bytes in front and
    // the bracket at the end.
    if (!starts_with_ascii_ci(value, "url(") || !value.ends_with(')'))
        return std::nullopt;
    std::string_view inner = trim_xml_white_space(value.substr(4, value.size() - 5));
    if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') &&
        inner.back() == inner.front()) {
        inner = trim_xml_white_space(inner.substr(1, inner.size() - 2));
    }
    // A lone "#" names nothing, and a reference that does not begin with "#" is not local; both
    // give none.
    if (inner.size() < 2 || inner.front() != '#')
        return std::nullopt;
    return std::string(inner.substr(1));
}

// Reaching the budget exactly is allowed. Callers charge first and test afterwards, so a refused
// budget already includes the charge.
bool over_budget(const SvgBudget& budget) {
    return budget.pixel_bytes > kSvgPixelBudget;
}

}  // namespace

// Gives the transform that applies `inner` first and then this one, so parents stand on the left.
// The order matters: a translation by 10 times a scale by 2 maps x 1 to 12, the reverse product
// maps it to 22.
SvgTransform SvgTransform::operator*(const SvgTransform& inner) const {
    return {a * inner.a + c * inner.b,     b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,     b * inner.c + d * inner.d,
            a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
}

std::optional<SvgTransform> parse_svg_transform(std::string_view text) {
    // The default has to be the identity: it is the result for an empty text, and translate, scale
    // and skew set only the members they change in a default `step`.
    SvgTransform result;
    std::size_t at = 0;
    while (true) {
        skip_separator(text, at);
        if (at >= text.size())
            return result;
        std::size_t name_end = at;
        while (name_end < text.size() && is_ascii_letter(text[name_end]))
            ++name_end;
        const std::string_view name = text.substr(at, name_end - at);
        at = name_end;
        skip_spaces(text, at);
        if (at >= text.size() || text[at] != '(')
            return std::nullopt;
        ++at;
        std::vector<double> args;
        while (true) {
            skip_separator(text, at);
            if (at < text.size() && text[at] == ')') {
                ++at;
                break;
            }
            const std::optional<double> number = scan_number(text, at);
            // A seventh number is refused, and so is a text that ends before the bracket:
            // scan_number then finds nothing, so the loop cannot run on.
            if (!number || args.size() == 6)
                return std::nullopt;
            args.push_back(*number);
        }
        SvgTransform step;
        const std::size_t n = args.size();
        if (name == "matrix" && n == 6) {
            step = {args[0], args[1], args[2], args[3], args[4], args[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            step.e = args[0];
            step.f = n == 2 ? args[1] : 0;
        } else if (name == "scale" && (n == 1 || n == 2)) {
            step.a = args[0];
            // One factor scales both axes, while a single translation number moves x only.
            step.d = n == 2 ? args[1] : args[0];
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            const double angle = args[0] * std::numbers::pi / 180;
            const SvgTransform rotation{
                std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
            if (n == 3) {
                // Rotation about a point moves that point to the origin, turns, and moves it back.
                // With "rotate(90 10 20)" the point 11,20 goes to 1,0, then to 0,1, then to 10,21.
                const SvgTransform to{1, 0, 0, 1, args[1], args[2]};
                const SvgTransform back{1, 0, 0, 1, -args[1], -args[2]};
                step = to * rotation * back;
            } else {
                step = rotation;
            }
        } else if (name == "skewX" && n == 1) {
            step.c = std::tan(args[0] * std::numbers::pi / 180);
        } else if (name == "skewY" && n == 1) {
            step.b = std::tan(args[0] * std::numbers::pi / 180);
        } else {
            return std::nullopt;
        }
        // Steps are appended on the right, so the last one written acts first on a point, as in
        // nested groups.
        result = result * step;
    }
}

void SvgBox::add(double x, double y) {
    // A bad point does not touch the edges, but the flag stays down for good, and walk_svg_group
    // refuses a layer with such bounds.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        finite = false;
        return;
    }
    // The first point sets all four edges; comparing it with the initial ones would stretch the
    // box to a place where nothing is drawn.
    if (empty) {
        left = right = x;
        top = bottom = y;
        empty = false;
        return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
}

void SvgBox::add(const SvgBox& other) {
    // The flag is taken over even from an empty box, since a shape whose only point was not finite
    // has no edges to pass on.
    finite = finite && other.finite;
    if (!other.empty) {
        add(other.left, other.top);
        add(other.right, other.bottom);
    }
}

SvgBox SvgBox::mapped(const SvgTransform& t) const {
    SvgBox out;
    out.finite = finite;
    if (empty)
        return out;
    // All four corners are mapped because a rotation can make any of them the extreme one. A 10 by
    // 10 box at the origin turned by 45 degrees reaches from about -7.07 to 7.07 in x, although
    // its top left and bottom right corners both land on x 0.
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{left, bottom},
                               std::pair{right, bottom}}) {
        out.add(t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f);
    }
    return out;
}

// Expects markup that nests properly: an end tag closes the innermost open element whatever its
// name, and parse errors are passed over. Nodes refer to each other by index, since growing the
// vector moves them. They are appended in document order, so a parent's index is below its
// children's, and the backward pass at the end depends on that.
SvgTree build_svg_tree(std::string_view document) {
    SvgTree tree;
    std::vector<BuildNode> build;
    std::vector<std::size_t> open;
    std::string sheet;
    bool root_done = false;
    SvgTokenizer tokenizer(document);
    while (true) {
        const SvgToken token = tokenizer.next();
        if (token.kind == SvgTokenKind::EndOfInput)
            break;
        if (token.kind == SvgTokenKind::Characters && !open.empty() &&
            tree.nodes[open.back()].name == "style") {
            sheet.append(token.text);
            sheet.push_back('\n');
            continue;
        }
        if (token.kind == SvgTokenKind::EndTag) {
            if (!open.empty())
                open.pop_back();
            if (open.empty())
                root_done = true;
            continue;
        }
        // Once the root has closed, further start tags are left out, so the tree never gets a
        // second root.
        if (token.kind != SvgTokenKind::StartTag || (open.empty() && root_done))
            continue;
        SvgNode node;
        node.name = ascii_lower(svg_local_name(token.name));
        node.kind = kind_of(node.name);
        if (node.name == "pattern" || node.name == "filter")
            tree.has_patterns_or_filters = true;
        // A transform that cannot be read counts as the default one; the document is not refused
        // for it.
        if (has_attribute(token, "transform"))
            node.transform =
                parse_svg_transform(attribute_value(token, "transform")).value_or(SvgTransform{});
        add_geometry(token, node.name, node.bounds);
        BuildNode extra;
        for (const SvgAttribute& attribute : token.attributes) {
            const std::string_view name = attribute.name;
            if (name == "id") {
                extra.id = std::string(attribute.value);
            } else if (name == "class") {
                std::size_t at = 0;
                const std::string_view classes = attribute.value;
                while (at < classes.size()) {
                    while (at < classes.size() && is_list_space(classes[at]))
                        ++at;
                    std::size_t end = at;
                    while (end < classes.size() && !is_list_space(classes[end]))
                        ++end;
                    if (end > at)
                        extra.classes.emplace_back(classes.substr(at, end - at));
                    at = end;
                }
            } else if (name == "style") {
                extra.style = declarations(attribute.value);
            } else {
                // Any attribute may be passed on: apply_property ignores the names it does not
                // know.
                apply_property(extra.attributes, name, attribute.value);
            }
            const bool href = name == "href" || name.ends_with(":href");
            if (href && node.kind == SvgNodeKind::Image) {
                // The SVG type is tested first because it begins with "data:" as well. An image
                // with neither mark costs one node and no pixels in the walk.
                const std::string_view value = trim_xml_white_space(attribute.value);
                if (starts_with_ascii_ci(value, "data:image/svg+xml"))
                    node.svg_document = true;
                else if (starts_with_ascii_ci(value, "data:"))
                    node.raster = true;
            }
        }
        // The parent records the index that the node is about to get. Both vectors are pushed
        // together, so that one index serves for both.
        const std::size_t index = tree.nodes.size();
        if (!open.empty())
            tree.nodes[open.back()].children.push_back(index);
        tree.nodes.push_back(std::move(node));
        build.push_back(std::move(extra));
        // A self-closing element cannot have children and is not put on the stack; as the root it
        // ends the document at once.
        if (!token.self_closing)
            open.push_back(index);
        else if (open.empty())
            root_done = true;
    }

    // Styles and ids wait until the whole document is read, because a style element or a
    // referenced mask may come after the element that uses it.
    StyleIndex styles;
    styles.add_sheet(sheet);
    std::unordered_map<std::string, std::size_t> ids;
    for (std::size_t i = 0; i < build.size(); ++i) {
        if (!build[i].id.empty())
            ids.emplace(build[i].id, i);  // the first element of an id wins
    }
    const auto resolve = [&](const std::optional<std::string>& value,
                             SvgNodeKind kind) -> std::optional<std::size_t> {
        if (!value)
            return std::nullopt;
        const std::optional<std::string> id = url_fragment(*value);
        if (!id)
            return std::nullopt;
        const auto found = ids.find(*id);
        // A reference counts only when it finds an element of the wanted kind: a mask property
        // that points at a clipPath gives none, and then asks for no layer either.
        if (found == ids.end() || tree.nodes[found->second].kind != kind)
            return std::nullopt;
        return found->second;
    };
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        SvgNode& node = tree.nodes[i];
        const BuildNode& extra = build[i];
        // Presentation attributes, then stylesheet rules, then the style attribute.
        LayerProperties properties = extra.attributes;
        properties.merge(styles.all);
        // A later merge can replace the references of an earlier one, so the order of these
        // look-ups is their precedence: class rules override tag rules, and id rules override
        // both.
        if (const auto found = styles.by_tag.find(node.name); found != styles.by_tag.end())
            properties.merge(found->second);
        for (const std::string& name : extra.classes) {
            if (const auto found = styles.by_class.find(name); found != styles.by_class.end())
                properties.merge(found->second);
        }
        if (!extra.id.empty()) {
            if (const auto found = styles.by_id.find(extra.id); found != styles.by_id.end())
                properties.merge(found->second);
        }
        properties.merge(extra.style);
        // Mask and clip elements are nodes too and get their own references here, which the walk
        // follows as chains.
        node.mask = resolve(properties.mask, SvgNodeKind::Mask);
        node.clip_path = resolve(properties.clip_path, SvgNodeKind::ClipPath);
        node.needs_layer = properties.layer || node.mask || node.clip_path;
        // A filter function such as "blur(2px)" has no url and counts as a filter; "none" and an
        // empty value do not.
        if (properties.filter && !properties.filter->empty() && *properties.filter != "none") {
            // A link to a filter that does not exist leaves the element undrawn, not filtered.
            if (const std::optional<std::string> id = url_fragment(*properties.filter)) {
                const auto found = ids.find(*id);
                node.has_filter = found != ids.end() && tree.nodes[found->second].name == "filter";
            } else {
                node.has_filter = true;
            }
        }
    }
    // Children come after their parents, so one backward pass gathers every bounds.
    for (std::size_t i = tree.nodes.size(); i-- > 0;) {
        SvgNode& node = tree.nodes[i];
        for (const std::size_t child : node.children) {
            const SvgNode& inner = tree.nodes[child];
            // Each box is in its node's own coordinates, so the child's transform takes it into
            // the parent's. Hidden elements, masks and clips are left out, as they draw nothing
            // where they stand.
            if (inner.kind == SvgNodeKind::Group || inner.kind == SvgNodeKind::Path ||
                inner.kind == SvgNodeKind::Image) {
                node.bounds.add(inner.bounds.mapped(inner.transform));
            }
        }
    }
    return tree;
}

Expected<void, std::string> walk_svg_group(SvgBudget& budget, const SvgTree& tree,
                                           std::size_t group, const SvgTransform& parent,
                                           std::uint32_t depth) {
    // The group is counted before the test, so a count equal to the limit still passes.
    // saturating_add holds the count at its maximum instead of letting it wrap back under the
    // limit.
    budget.nodes = saturating_add(budget.nodes, 1);
    if (depth > kSvgGroupDepthLimit || budget.nodes > kSvgNodeLimit)
        return svg_refusal(kTooLarge);
    const SvgNode& node = tree.nodes[group];
    const SvgTransform transform = parent * node.transform;
    if (node.has_filter)
        return svg_refusal("SVG filters require the generic fallback");
    if (node.needs_layer) {
        // The box goes through the transforms of the ancestors as well, so a small shape inside a
        // strongly scaled parent is judged by its scaled size.
        const SvgBox bounds = node.bounds.mapped(transform);
        if (!bounds.finite)
            return svg_refusal("Invalid SVG layer bounds");
        const double width = bounds.right - bounds.left;
        const double height = bounds.bottom - bounds.top;
        // Width and height are tested as well as the edges, because two finite edges can overflow
        // when subtracted: 1e308 minus -1e308 is infinity.
        for (const double value : {bounds.left, bounds.top, width, height}) {
            if (!std::isfinite(value) || std::fabs(value) > kSvgDimensionLimit)
                return svg_refusal("SVG layer bounds exceed safe renderer coordinates");
        }
        // A layer costs the same amount whatever its box; the box only decides whether the layer
        // is allowed.
        budget.pixel_bytes = saturating_add(budget.pixel_bytes, kSvgLayerBytes);
        if (over_budget(budget))
            return svg_refusal(kOverBudget);
    }
    if (auto children = walk_svg_children(budget, tree, group, transform, depth); !children)
        return children;
    // Masks and clips are walked anew for each group that uses them, under that group's transform.
    // A mask whose content refers back to it still ends: depth grows on each round until a limit
    // refuses it.
    if (node.mask) {
        if (auto mask = walk_svg_mask(budget, tree, *node.mask, transform, depth + 1); !mask)
            return mask;
    }
    if (node.clip_path) {
        if (auto clip = walk_svg_clip(budget, tree, *node.clip_path, transform, depth + 1); !clip)
            return clip;
    }
    return {};
}

Expected<void, std::string> walk_svg_children(SvgBudget& budget, const SvgTree& tree,
                                              std::size_t group, const SvgTransform& transform,
                                              std::uint32_t depth) {
    for (const std::size_t child : tree.nodes[group].children) {
        const SvgNode& node = tree.nodes[child];
        // What draws nothing is not in a renderer's tree: hidden elements, and groups
        // without any shape inside.
        const bool drawn = node.kind == SvgNodeKind::Path || node.kind == SvgNodeKind::Image ||
                           (node.kind == SvgNodeKind::Group && !node.bounds.empty) ||
                           (node.kind == SvgNodeKind::Group && !node.bounds.finite);
        // A group whose bounds are not finite stays in even if its box is empty, so that
        // walk_svg_group can refuse it when it needs a layer.
        if (!drawn)
            continue;
        // A leaf takes a level of its own, so a container at the depth limit may hold only
        // children that draw nothing.
        if (depth >= kSvgGroupDepthLimit)
            return svg_refusal(kTooLarge);
        if (node.kind == SvgNodeKind::Group) {
            // walk_svg_group counts the group itself, so the count for leaves below is skipped.
            if (auto inner = walk_svg_group(budget, tree, child, transform, depth + 1); !inner)
                return inner;
            continue;
        }
        budget.nodes = saturating_add(budget.nodes, 1);
        if (budget.nodes > kSvgNodeLimit)
            return svg_refusal(kTooLarge);
        if (node.kind == SvgNodeKind::Image) {
            if (node.svg_document)
                return svg_refusal("Nested SVG images require the generic fallback");
            // An embedded raster costs a fixed amount, since nothing is decoded here that would
            // give its real size.
            if (node.raster) {
                budget.pixel_bytes = saturating_add(budget.pixel_bytes, kSvgRasterImageBytes);
                if (over_budget(budget))
                    return svg_refusal(kOverBudget);
            }
        }
    }
    return {};
}

Expected<void, std::string> walk_svg_mask(SvgBudget& budget, const SvgTree& tree, std::size_t mask,
                                          const SvgTransform& transform, std::uint32_t depth) {
    // Charges the mask itself, then its content, then the mask it carries, one level deeper. A
    // mask that names itself is charged round after round until a limit refuses it.
    budget.nodes = saturating_add(budget.nodes, 1);
    if (depth > kSvgGroupDepthLimit || budget.nodes > kSvgNodeLimit)
        return svg_refusal(kTooLarge);
    budget.pixel_bytes = saturating_add(budget.pixel_bytes, kSvgMaskBytes);
    if (over_budget(budget))
        return svg_refusal(kOverBudget);
    if (auto children = walk_svg_children(budget, tree, mask, transform, depth); !children)
        return children;
    if (const std::optional<std::size_t> nested = tree.nodes[mask].mask)
        return walk_svg_mask(budget, tree, *nested, transform, depth + 1);
    return {};
}

Expected<void, std::string> walk_svg_clip(SvgBudget& budget, const SvgTree& tree, std::size_t clip,
                                          const SvgTransform& transform, std::uint32_t depth) {
    budget.nodes = saturating_add(budget.nodes, 1);
    if (depth > kSvgGroupDepthLimit || budget.nodes > kSvgNodeLimit)
        return svg_refusal(kTooLarge);
    // The charge is made per use, so a clip shared by ten walked groups costs ten times
    // kSvgClipBytes.
    budget.pixel_bytes = saturating_add(budget.pixel_bytes, kSvgClipBytes);
    if (over_budget(budget))
        return svg_refusal(kOverBudget);
    const SvgNode& node = tree.nodes[clip];
    // The clip's own transform acts on its shapes first, then the transform handed in by its user.
    if (auto children = walk_svg_children(budget, tree, clip, transform * node.transform, depth);
        !children) {
        return children;
    }
    // A chain of clips goes one level deeper per link, so a clip that refers to itself is stopped
    // by the limits as well.
    if (node.clip_path)
        return walk_svg_clip(budget, tree, *node.clip_path, transform, depth + 1);
    return {};
}

}  // namespace qm
