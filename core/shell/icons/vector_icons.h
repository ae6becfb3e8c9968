#pragma once
// The built-in vector icon table: one row per icon key ("Solid_Wrench", "Light_FileAlt"), with
// its SVG path data drawn in a box `width` x `height` (height 512 for every row), and the
// lookup of an icon name's glyph in it. The outlines are the glyphs of the icon font the system
// installs (docs/icons.md names the package and how the keys map onto its glyph names); they
// are read once, on the first lookup, and shared read-only by every thread afterwards.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct VectorIconEntry {
    std::string name;   // style, "_" and the PascalCase icon name: "Solid_Wrench"
    std::string style;  // "Light", "Regular", "Solid" or "Brands"
    std::string path;   // SVG path data in the box
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const VectorIconEntry&) const = default;
};

// Where the icon font's files are read from: the SVG font (glyph outlines and advances) and the
// style sheet that names each glyph (the names and their aliases).
struct VectorIconFontFiles {
    std::filesystem::path svg_font;
    std::filesystem::path style_sheet;
};

// The installed font's files (fonts-font-awesome).
VectorIconFontFiles installed_vector_icon_font();

// The table made from the font's files, ordered by name; the reason when a file cannot be read
// or holds no glyph. Each call reads the files (the lookup below reads them once).
Expected<std::vector<VectorIconEntry>, std::string> read_vector_icon_table(
    const VectorIconFontFiles& files);

// The process's table and index, built on the first call from the installed font (an empty
// table when it cannot be read; the reason is logged once). Thread-safe.
const std::vector<VectorIconEntry>& vector_icon_table();

// The row whose name equals `name` ignoring ASCII letter case; none when the table has none.
const VectorIconEntry* lookup_vector_icon(std::string_view name);

// The drawing of an icon name: {"path", "width", "height", "fill", "icon", "style"} in this order,
// the fill from its tone; none when the name does not parse or names no row.
std::optional<Json> build_fa_vector_svg(std::string_view spec);

// SVG path data of a glyph in font units (y upwards from the baseline) moved into the icon
// box: every coordinate scaled by `scale`, y flipped about `ascent`, all commands made
// absolute. None when the data does not parse.
std::optional<std::string> glyph_path_to_box(std::string_view glyph_path, double ascent,
                                             double scale);

}  // namespace qm
