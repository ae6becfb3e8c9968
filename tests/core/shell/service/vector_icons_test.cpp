// Vector icon names and the built-in table: the parse with its tone palette, the strict
// recognition pattern, the glyph outlines moved into the 512-high box, and the table read from
// the installed icon font (fonts-font-awesome) with its name mapping.
#include "core/shell/icons/vector_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/shell/icons/fa_icon_names.h"

namespace qm {
namespace {

// The prefix "fa:" is taken off in any letter case, then the key and the tone are trimmed. A
// palette tone matches in any letter case too, so " FA: Solid_Star : Warning " gives the key
// "Solid_Star" and the fill #eab308. A missing or empty tone gives the default #A0A0A0, and a tone
// outside the palette passes through as the fill.
TEST(FaIcon, SplitsKeyAndToneAndMapsThePalette) {
    struct Case {
        std::string spec;
        // No value is expected when nothing is left for the key after trimming. The ideographic
        // space U+3000 counts as blank here.
        std::optional<FaIcon> parsed;
    };
    const std::vector<Case> cases = {
        {"fa:Light_Folder", FaIcon{"Light_Folder", "#A0A0A0"}},
        {"fa:Solid_Cog:#FF1C75E9", FaIcon{"Solid_Cog", "#FF1C75E9"}},
        {" FA: Solid_Star : Warning ", FaIcon{"Solid_Star", "#eab308"}},
        {"Regular_Bell:danger", FaIcon{"Regular_Bell", "#ef4444"}},
        {"Regular_Bell:", FaIcon{"Regular_Bell", "#A0A0A0"}},
        {"fa:Folder:info", FaIcon{"Folder", "#3b82f6"}},
        {"x:TEXT", FaIcon{"x", "#737373"}},
        {"x:link", FaIcon{"x", "#2563eb"}},
        {"x:error", FaIcon{"x", "#ef4444"}},
        {"x:Secondary", FaIcon{"x", "#a3a3a3"}},
        {"x:success", FaIcon{"x", "#22c55e"}},
        {"x:primary", FaIcon{"x", "#171717"}},
        // Everything after the first colon is the tone, kept as written.
        {"Solid_Cog:a:b", FaIcon{"Solid_Cog", "a:b"}},
        {"fa:", std::nullopt},
        {"fa:   ", std::nullopt},
        {":info", std::nullopt},
        {"", std::nullopt},
        {" \u3000 ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_fa_icon_spec(c.spec), c.parsed) << c.spec;
}

// Recognition asks for more than the parse: "fa:Folder" and "fa:Solid_Cog:a:b" parse above, but
// are no vector icon names here.
TEST(FaIcon, TheRecognitionPatternIsTheStrictForm) {
    // The "fa:" prefix is optional, the style may be in any letter case, and the name may hold
    // letters beyond ASCII.
    for (const std::string spec : {"fa:light_folder", "Brands_Github:link", "FA:SOLID_COG:#fff",
                                   "Regular_Bell", "Light_Café"}) {
        EXPECT_TRUE(is_vector_icon_name(spec)) << spec;
    }
    // Blanks are not trimmed here, a colon must be followed by a tone, a second colon is refused,
    // and the style must be a known one with a name behind it.
    for (const std::string spec :
         {"fa:Folder", "fa:Solid_Cog:a:b", "Duotone_Cog", "Solid_", "Solid_Cog:", " fa:Solid_Cog",
          "Solid_Co g", "fa:fa:Solid_Cog"}) {
        EXPECT_FALSE(is_vector_icon_name(spec)) << spec;
    }
}

// Relative commands are resolved against the current point before scaling. In the first case h448
// ends at x = 448 * 0.25 = 112, so "H112", and v1536 ends at y = (1536 - 1536) / 4 = 0, so "V0".
// The box's y axis points down, the glyph's up. That flip also turns an arc round: rotation 30
// becomes -30 and sweep 1 becomes 0, while the radii are merely scaled.
TEST(GlyphPath, MovesEveryCommandIntoTheBoxAsAbsolute) {
    struct Case {
        std::string glyph;
        // A path that is empty, starts without a command, lacks a number or has an unknown command
        // gives no value at all, not the part read so far.
        std::optional<std::string> box;
    };
    // Ascent 1536 and scale 0.25: y' = (1536 - y) / 4.
    const std::vector<Case> cases = {
        {"M0 0h448v1536h-448z", "M0 384H112V0H0Z"},
        {"M100 100l100 -100l-4 4z", "M25 359L50 384L49 383Z"},
        {"M0 0q10 20 30 40t50 60", "M0 384Q2.5 379 7.5 374T20 359"},
        {"M0 0C1 2 3 4 5 6S7 8 9 10", "M0 384C0.25 383.5 0.75 383 1.25 382.5S1.75 382 2.25 381.5"},
        {"M0 0L4 4 8 8", "M0 384L1 383L2 382"},
        {"M0 0A8 8 30 0 1 16 0", "M0 384A2 2-30 0 0 4 384"},
        {"M1e1 0", "M2.5 384"},
        {"", std::nullopt},
        {"10 10", std::nullopt},
        {"M0", std::nullopt},
        {"M0 0X5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyph_path_to_box(c.glyph, 1536, 0.25), c.box) << c.glyph;
}

TEST(VectorIconTable, IsReadFromTheInstalledFontWithTheTableNames) {
    const auto& table = vector_icon_table();
    // The test stops here on an empty table, since the order check and the loop below would both
    // pass on one.
    ASSERT_FALSE(table.empty()) << "fonts-font-awesome is not installed (scripts/setup)";
    EXPECT_TRUE(std::ranges::is_sorted(table, {}, &VectorIconEntry::name));
    // Lookup ignores letter case, so two names that differ only in case would leave it unclear
    // which row is meant.
    std::set<std::string> lowered;
    for (const VectorIconEntry& entry : table) {
        EXPECT_EQ(entry.height, 512u) << entry.name;
        EXPECT_GE(entry.width, 64u) << entry.name;
        EXPECT_LE(entry.width, 3992u) << entry.name;
        // The style is stored both in its own field and as the start of the name, and the two must
        // agree.
        EXPECT_TRUE(entry.name.starts_with(entry.style + "_")) << entry.name;
        EXPECT_TRUE(entry.path.starts_with("M")) << entry.name;
        std::string low = entry.name;
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char may hold for bytes above 127.
        std::ranges::transform(low, low.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(lowered.insert(low).second) << "two rows differ only in case: " << entry.name;
    }
    // The names the program's own icon fields use (those the font draws).
    for (const std::string name :
         {"Light_Folder",     "Light_FolderOpen", "Light_ListOl",     "Solid_Cog",
          "Light_Cog",        "Light_Bookmark",   "Light_Copy",       "Light_Times",
          "Light_Link",       "Light_Keyboard",   "Light_Globe",      "Light_WindowRestore",
          "Light_InfoCircle", "Light_PlusCircle", "Light_PaperPlane", "Light_Clipboard",
          "Solid_Wrench",     "Light_FileAlt",    "Light_Image",      "Regular_Clipboard",
          "Light_History",    "Light_Edit",       "Light_Cut",        "Light_Code",
          "Light_Check",      "Light_Calculator", "Light_Bullhorn",   "Light_File",
          "Solid_Cubes",      "Brands_Github",    "Brands_Windows"}) {
        EXPECT_NE(lookup_vector_icon(name), nullptr) << name;
    }
    // The light and regular styles draw the outline glyph, the solid style the filled one.
    const VectorIconEntry* light = lookup_vector_icon("light_folder");
    // Both lookups use a letter case that differs from the table's "Light_Folder" and
    // "Solid_Folder".
    const VectorIconEntry* solid = lookup_vector_icon("SOLID_FOLDER");
    ASSERT_NE(light, nullptr);
    ASSERT_NE(solid, nullptr);
    EXPECT_NE(light->path, solid->path);
    EXPECT_EQ(lookup_vector_icon("Regular_Folder")->path, light->path);
    // Brands are brands only; the outline suffix is no name of its own; unknown names are none.
    EXPECT_EQ(lookup_vector_icon("Solid_Github"), nullptr);
    EXPECT_EQ(lookup_vector_icon("Light_FolderO"), nullptr);
    EXPECT_EQ(lookup_vector_icon("Light_NoSuchIcon"), nullptr);
    // Lookup needs the style in the name, although the parse accepts a bare "Folder" as a key.
    EXPECT_EQ(lookup_vector_icon("Folder"), nullptr);
}

TEST(VectorIconTable, AFontThatCannotBeReadIsAReasonNotATable) {
    const VectorIconFontFiles installed = installed_vector_icon_font();
    // The style sheet is the installed one, so the font path is what makes this read fail. The
    // error must name that path.
    auto missing = read_vector_icon_table({"/no/such/font.svg", installed.style_sheet});
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("/no/such/font.svg"), std::string::npos);
    // The style sheet given as the font: no glyph in it.
    EXPECT_FALSE(read_vector_icon_table({installed.style_sheet, installed.style_sheet}));
}

// A spec passes through the parse, the lookup and the palette. A spec that fails to parse or names
// no row gives no drawing.
TEST(BuildFaVectorSvg, AnswersTheRowAndTheToneFill) {
    const auto drawing = build_fa_vector_svg("fa:Solid_Wrench:info");
    ASSERT_TRUE(drawing.has_value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : drawing->items())
        keys.push_back(key);
    // The vectors are compared in order, so the drawing must list its keys in this sequence, which
    // is not alphabetical.
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "width", "height", "fill", "icon", "style"}));
    const VectorIconEntry* row = lookup_vector_icon("Solid_Wrench");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*drawing)["path"], row->path);
    EXPECT_EQ((*drawing)["width"], row->width);
    EXPECT_EQ((*drawing)["height"], 512);
    EXPECT_EQ((*drawing)["fill"], "#3b82f6");
    // This is the name as the table spells it, not as the caller wrote it; the cases below check
    // that with "SOLID_WRENCH".
    EXPECT_EQ((*drawing)["icon"], "Solid_Wrench");
    EXPECT_EQ((*drawing)["style"], "Solid");

    struct Case {
        std::string spec;
        // An empty fill stands for a spec that must give no drawing.
        std::optional<std::string> fill;
    };
    const std::vector<Case> cases = {
        {"SOLID_WRENCH", "#A0A0A0"},
        {"solid_wrench:#ff0000", "#ff0000"},
        {"solid_wrench:Danger", "#ef4444"},
        {"wrench", std::nullopt},
        {"fa:", std::nullopt},
        {"fa:Light_NoSuchIcon", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto answer = build_fa_vector_svg(c.spec);
        // Stopping on a mismatch makes sure that c.fill holds a value wherever it is dereferenced
        // below.
        ASSERT_EQ(answer.has_value(), c.fill.has_value()) << c.spec;
        if (answer) {
            EXPECT_EQ((*answer)["fill"], *c.fill) << c.spec;
            EXPECT_EQ((*answer)["icon"], "Solid_Wrench") << c.spec;
        }
    }
}

}  // namespace
}  // namespace qm
