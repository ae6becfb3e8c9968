/*
 * Feeds icon texts to parse_icon_spec and compares the kind and text it returns with an expected
 * IconSpec, one table row per text. The rows cover blank input, glyph names, addresses and the
 * icon: prefix, whose remainder stays local even when it reads like a glyph name. Small helpers
 * build the expected values, and the stream operator lets gtest print a mismatch as kind and text.
 */
#include "ui/content/icon_reference.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Kept out of the unnamed namespace so that gtest's printer can find it by argument-dependent
// lookup.
std::ostream& operator<<(std::ostream& out, const IconSpec& icon) {
    // Indexed by the numeric value of the kind, so the order must follow the enumerators of
    // IconSpecKind; a change there needs the same change here.
    constexpr const char* kKinds[] = {"FontIcon", "Local", "Remote"};
    return out << kKinds[static_cast<int>(icon.kind)] << " `" << icon.text << "`";
}

namespace {

IconSpec font(std::string text) {
    return {IconSpecKind::FontIcon, std::move(text)};
}
IconSpec local_icon(std::string text) {
    return {IconSpecKind::Local, std::move(text)};
}
IconSpec remote(std::string text) {
    return {IconSpecKind::Remote, std::move(text)};
}

TEST(IconReferences, ParsesEachKind) {
    struct Case {
        std::string_view text;
        IconSpec expected;
    };
    const std::vector<Case> cases{
        {"", font("fa:Light_ListOl")},
        {" \t\xEF\xBB\xBF\xE3\x80\x80", font("fa:Light_ListOl")},
        {"Light_ListOl", font("fa:Light_ListOl")},
        {"  fa:Light_ListOl  ", font("fa:Light_ListOl")},
        {"FA:solid_star", font("FA:solid_star")},
        {"Brands_Github_2", font("fa:Brands_Github_2")},
        {"fa:Regular_Heart:#ff0000", font("fa:Regular_Heart:#ff0000")},
        {"solid_star:red", font("fa:solid_star:red")},
        // Not font icons: they name a local file or program.
        {"fa:Solid_Star:red:big", local_icon("fa:Solid_Star:red:big")},
        {"fa:Solid_Star:", local_icon("fa:Solid_Star:")},
        {"fa:Light_", local_icon("fa:Light_")},
        {"fa:thin_star", local_icon("fa:thin_star")},
        {"fa:solid_st-ar", local_icon("fa:solid_st-ar")},
        {"fa:solid", local_icon("fa:solid")},
        {"notepad.exe", local_icon("notepad.exe")},
        {"/usr/share/icons/app.png", local_icon("/usr/share/icons/app.png")},
        // Addresses.
        {"https://example.com/i.png", remote("https://example.com/i.png")},
        {"http://example.com/i.png", remote("http://example.com/i.png")},
        {"url: https://example.com/i.png", remote("https://example.com/i.png")},
        {"URL:http://x/i.png", remote("http://x/i.png")},
        {"url: ftp://x/i.png", local_icon("url: ftp://x/i.png")},
        {"//cdn.example/i.png", remote("https://cdn.example/i.png")},
        {"url://cdn.example/i.png", remote("https://cdn.example/i.png")},
        {"HTTP://example.com/i.png", local_icon("HTTP://example.com/i.png")},
        // The icon: prefix.
        {"icon:  /opt/app/bin/app  ", local_icon("/opt/app/bin/app")},
        {"ICON:app.desktop", local_icon("app.desktop")},
        {"icon:   ", local_icon("")},
        {"icon:solid_star", local_icon("solid_star")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_icon_spec(c.text), c.expected) << "text: `" << c.text << "`";
    }
}

}  // namespace
}  // namespace qm
