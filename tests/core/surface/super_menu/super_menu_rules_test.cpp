// The pure rules of the super menu's requests: which key names move a value node, where a key
// moves its value, and the parts of a path the copy entries copy.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/menu/super_menu_path_names.h"
#include "core/menu/super_menu_value_keys.h"

namespace qm {
namespace {

TEST(MenuValueKeys, NamesOfBothSourcesNormalise) {
    struct Case {
        const char* name;
        std::optional<MenuValueKey> key;
    };
    const Case cases[] = {
        {"left", MenuValueKey::Left},   {"ArrowLeft", MenuValueKey::Left},
        {"right", MenuValueKey::Right}, {"ArrowRight", MenuValueKey::Right},
        {"home", MenuValueKey::Home},   {"Home", MenuValueKey::Home},
        {"end", MenuValueKey::End},     {"End", MenuValueKey::End},
        {"Left", std::nullopt},         {"arrowleft", std::nullopt},
        {"HOME", std::nullopt},         {"up", std::nullopt},
        {"Enter", std::nullopt},        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_menu_value_key(c.name), c.key) << c.name;
    }
    EXPECT_EQ(menu_value_key_name(MenuValueKey::Right), "right");
    EXPECT_EQ(menu_value_key_name(MenuValueKey::End), "end");
}

TEST(MenuValueKeys, RangeDefaultsAndBadSteps) {
    struct Case {
        Json node;
        MenuValueRange range;
    };
    const Case cases[] = {
        {Json{{"value", {{"min", 0}, {"max", 10}, {"step", 3}}}}, {0, 10, 3}},
        {Json{{"value", {{"min", 0}, {"max", 10}, {"step", 0}}}}, {0, 10, 1}},
        {Json{{"value", {{"min", 0}, {"max", 10}, {"step", -2}}}}, {0, 10, 1}},
        {Json{{"value", {{"min", 0}, {"max", 10}}}}, {0, 10, 1}},
        {Json{{"value", {{"min", 26}, {"max", 255}, {"step", 0.5}}}}, {26, 255, 0.5}},
        {Json{{"value", {{"min", 5}, {"max", 1}}}}, {5, 5, 1}},
        {Json{{"value", {{"min", "0"}, {"max", 4}, {"step", "2"}}}}, {0, 4, 1}},
        // Without a max the range ends at 100; a max that is not a number counts as missing.
        {Json{{"value", {{"min", 0}, {"max", nullptr}}}}, {0, 100, 1}},
        {Json{{"value", {{"min", 150}}}}, {150, 150, 1}},
        {Json{{"value", {{"min", std::numeric_limits<double>::infinity()}, {"max", 5}}}},
         {0, 5, 1}},
        {Json{{"value", {{"min", 0}, {"max", 10}, {"step", std::nan("")}}}}, {0, 10, 1}},
        {Json{{"value", 3}}, {0, 100, 1}},
        {Json::object(), {0, 100, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_node_value_range(c.node), c.range) << c.node.dump();
    }
    EXPECT_EQ(menu_node_current_value(Json{{"value", {{"current", 7}}}}), 7.0);
    EXPECT_EQ(menu_node_current_value(Json{{"value", {{"current", 2.5}}}}), 2.5);
    EXPECT_EQ(menu_node_current_value(Json{{"value", {{"current", "7"}}}}), std::nullopt);
    EXPECT_EQ(menu_node_current_value(Json{{"value", nullptr}}), std::nullopt);
}

TEST(MenuValueKeys, StepsSnapToTheGridInsideTheRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        MenuValueRange range;
        double current;
        MenuValueKey key;
        double expected;
    };
    const MenuValueRange three{0, 10, 3};
    const Case cases[] = {
        // 12 clamps to 10, which snaps back to 9.
        {three, 9, MenuValueKey::Right, 9},
        {three, 9, MenuValueKey::End, 9},
        {three, 9, MenuValueKey::Home, 0},
        {three, 9, MenuValueKey::Left, 6},
        {three, 0, MenuValueKey::Left, 0},
        // An off-grid value snaps to the nearest grid point, half away from zero.
        {three, 4, MenuValueKey::Right, 6},
        {three, 1.5, MenuValueKey::Left, 0},
        {{0, 10, 4}, 1, MenuValueKey::Right, 4},
        // The last step overshooting max is clamped back to max.
        {{0, 10, 4}, 8, MenuValueKey::Right, 10},
        // A step of 0 has become 1 in the range.
        {{0, 10, 1}, 5, MenuValueKey::Right, 6},
        {{26, 255, 1}, 255, MenuValueKey::Right, 255},
        {{26, 255, 1}, 30, MenuValueKey::Left, 29},
        // A node without a current value starts at min.
        {three, nan, MenuValueKey::Right, 0},
        {three, nan, MenuValueKey::End, 9},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(step_menu_value(c.current, c.range, c.key), c.expected)
            << c.current << " key " << static_cast<int>(c.key);
    }
}

TEST(MenuValueKeys, SnapClampsThenRoundsHalvesAwayFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        MenuValueRange range;
        double value;
        double expected;
    };
    const Case cases[] = {
        {{0, 100, 10}, 44, 40},
        {{0, 100, 10}, 45, 50},
        {{0, 100, 10}, 170, 100},
        {{0, 10, 3}, 10, 9},
        {{0, 10, 0.5}, 7.4, 7.5},
        {{-50, 50, 1}, -0.5, 0},
        {{10, 10, 1}, 3, 10},
        {{0, 10, 3}, nan, 0},
        {{5, 10, 1}, inf, 5},
        {{5, 10, 1}, -inf, 5},
        // The grid arithmetic overflows: the clamped value is kept.
        {{-1e308, 1e308, 1e308}, 1e308, 1e308},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(snap_menu_value(c.value, c.range), c.expected) << c.value;
    }
}

TEST(MenuPathNames, NameStemAndParent) {
    struct Case {
        const char* path;
        const char* name;
        const char* stem;
        const char* parent;
    };
    const Case cases[] = {
        {"C:\\Users\\me\\report.final.docx", "report.final.docx", "report.final", "C:\\Users\\me"},
        {"C:\\report.txt", "report.txt", "report", "C:\\"},
        {"C:\\", "", "", ""},
        {"C:", "", "", ""},
        {"/home/me/notes.md", "notes.md", "notes", "/home/me"},
        {"/home/me/folder/", "folder", "folder", "/home/me"},
        {"/notes", "notes", "notes", "/"},
        {"/", "", "", ""},
        {"/home/me/.bashrc", ".bashrc", ".bashrc", "/home/me"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar", ""},
        {"README", "README", "README", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_path_file_name(c.path), c.name) << c.path;
        EXPECT_EQ(menu_path_file_stem(c.path), c.stem) << c.path;
        EXPECT_EQ(menu_path_parent(c.path), c.parent) << c.path;
    }
}

}  // namespace
}  // namespace qm
