/*
 * Checks what the panel shows for one favorite, its title, kind name and icon, and the appearance
 * values taken from the settings. Title and icon fall through several sources in a fixed order, so
 * the cases blank out one source at a time and look for the next. Some answers depend on what is
 * on disk at the moment of the call; the fixture makes real files for those, and the other tests
 * use paths as plain text.
 */
#include "core/favorites/panel/panel_presentation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/model/favor_item_views.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

// A top-level item of the given kind with nothing to show but its name.
FavorRecord item(ClipKind kind, std::string name = "") {
    FavorRecord record = test::favorite("id", std::nullopt, false);
    record.kind = kind;
    record.name = std::move(name);
    // The shared helper fills in a text. It is removed so that a title can come only from what the
    // test sets.
    record.body_text.reset();
    return record;
}

// A folder of its own under the system's temporary folder, with an image file and a
// sub-folder.
class PanelPresentationFiles : public ::testing::Test {
protected:
    // Must stay the first member, as the two paths below are initialized from it. The process id
    // keeps test processes running side by side out of each other's folder.
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("qm-panel-presentation-" + std::to_string(::getpid()));
    std::filesystem::path image = root / "shot.png";
    std::filesystem::path folder = root / "docs";

    void SetUp() override {
        // Creates the root as well, being its parent; the image below needs it. The stream closes
        // at the end of SetUp, so the file is complete before the test body runs.
        std::filesystem::create_directories(folder);
        std::ofstream out(image);
        out << "png";
    }
    // Also works when the test has already removed the image or the folder.
    void TearDown() override { std::filesystem::remove_all(root); }
};

TEST(PanelPresentation, TitleFromTheTrimmedNameElseByKind) {
    // A name of blanks counts as no name, so the title comes from the content. For an image that
    // is the path as stored, with its leading blank.
    FavorRecord image = item(ClipKind::ImageClipItem, " \t ");
    image.image_path = " /gone/shot.png";
    FavorRecord no_image = item(ClipKind::ImageClipItem);
    FavorRecord file = item(ClipKind::FileClipItem);
    // Only the first path gives the title. Backslashes and slashes both separate, so the Windows
    // path gives report.pdf on any platform, and "C:\\" has no last part and gives an empty title.
    file.file_paths = {"C:\\Data\\report.pdf", "/other"};
    FavorRecord drive = item(ClipKind::FileClipItem);
    drive.file_paths = {"C:\\"};
    FavorRecord posix = item(ClipKind::FileClipItem);
    posix.file_paths = {"/home/me/notes.txt"};
    FavorRecord no_files = item(ClipKind::FileClipItem);
    FavorRecord action = item(ClipKind::ActionClipItem);
    action.body_text = R"({"Title":"Rename","Icon":"fa:Pen"})";
    // The label is the title, a colon and the first line of the parameter, without its carriage
    // return: "Rename:first line".
    action.execute_param = "first line\r\r\nsecond\r\n";
    FavorRecord bad_action = item(ClipKind::ActionClipItem, "  ");
    bad_action.body_text = "{not json";
    FavorRecord folder = test::favorite("f", std::nullopt, true);
    folder.name = "   ";
    FavorRecord text = item(ClipKind::TextClipItem, "  Hello  ");

    struct Case {
        // A reference to the records above, which outlive the loop.
        const FavorRecord& record;
        std::string title;
    };
    for (const Case& c : {Case{image, " /gone/shot.png"}, Case{no_image, ""},
                          Case{file, "report.pdf"}, Case{drive, ""}, Case{posix, "notes.txt"},
                          Case{no_files, ""}, Case{action, "Rename:first line"},
                          Case{text, "Hello"}, Case{folder, derive_favorite_display_text(folder)}}) {
        EXPECT_EQ(favorite_display_title(c.record), c.title) << c.title;
    }
    // Action data that does not parse: the name as stored, nothing else without a parameter.
    EXPECT_EQ(favorite_action_label(bad_action), "  ");
    // With name and parameter both empty there is no source left, and the title is empty instead
    // of an error.
    bad_action.name = "";
    bad_action.execute_param = "";
    EXPECT_EQ(favorite_display_title(bad_action), "");
    EXPECT_EQ(favorite_kind_name(folder), "Favorites");
}

TEST(PanelPresentation, IconRulesOwnThenContentThenKindDefault) {
    UserIcon icons;
    FavorRecord folder = test::favorite("f", std::nullopt, true);
    // Blank icons count as unset at each level: a blank user icon gives the built-in folder icon,
    // and further down a blank icon on the folder gives the user's. The icon that wins is trimmed.
    icons.favorites = "   ";
    EXPECT_EQ(favorite_item_icon(folder, icons), "fa:Light_Folder");
    icons.favorites = "  fa:Star ";
    EXPECT_EQ(favorite_item_icon(folder, icons), "fa:Star");
    folder.icon = "   ";
    EXPECT_EQ(favorite_item_icon(folder, icons), "fa:Star");
    folder.icon = " own ";
    EXPECT_EQ(favorite_item_icon(folder, icons), "own");

    FavorRecord file = item(ClipKind::FileClipItem);
    // The path is trimmed and marked with the prefix "icon:". It need not exist: no directory is
    // found there, so the kind stays File.
    file.file_paths = {" C:\\Data\\report.pdf "};
    EXPECT_EQ(favorite_item_icon(file, icons), "icon:C:\\Data\\report.pdf");
    EXPECT_EQ(favorite_kind_name(file), "File");
    // A blank path gives no content icon, and the user's icon for the kind takes over.
    file.file_paths = {"  "};
    icons.file = "file-icon";
    EXPECT_EQ(favorite_item_icon(file, icons), "file-icon");

    FavorRecord gone = item(ClipKind::ImageClipItem);
    // Unlike a file path, an image path is used only if the file exists. Images have no built-in
    // icon either, so the result is empty until the user sets one.
    gone.image_path = "/no/such/image.png";
    EXPECT_EQ(favorite_icon_source(gone), "");
    EXPECT_EQ(favorite_item_icon(gone, icons), "");
    icons.image = "img";
    EXPECT_EQ(favorite_item_icon(gone, icons), "img");

    FavorRecord action = item(ClipKind::ActionClipItem);
    action.body_text = R"({"Title":"Rename","Icon":" fa:Pen "})";
    EXPECT_EQ(favorite_item_icon(action, icons), "fa:Pen");

    // Names without a field, and kinds without a built-in icon.
    EXPECT_EQ(default_kind_icon(icons, "Unknown"), "");
    // Only some kinds have a built-in icon: with default settings Link has none, while Directory
    // has the folder icon.
    EXPECT_EQ(default_kind_icon(UserIcon{}, "Link"), "");
    EXPECT_EQ(default_kind_icon(UserIcon{}, "Directory"), "fa:Light_Folder");
}

TEST_F(PanelPresentationFiles, ProbesTheFileSystemOnEveryCall) {
    FavorRecord file = item(ClipKind::FileClipItem);
    // The same kind of record is File or Directory depending on what the path points to at the
    // time of the call.
    file.file_paths = {folder.string()};
    EXPECT_EQ(favorite_kind_name(file), "Directory");
    UserIcon icons;
    file.file_paths = {folder.string()};
    // The content's icon comes before the kind's folder icon.
    EXPECT_EQ(favorite_item_icon(file, icons), "icon:" + folder.string());
    EXPECT_EQ(default_kind_icon(icons, favorite_kind_name(file)), "fa:Light_Folder");
    icons.directory = "dir";
    EXPECT_EQ(default_kind_icon(icons, favorite_kind_name(file)), "dir");

    FavorRecord picture = item(ClipKind::ImageClipItem);
    // The path is trimmed before the file is looked for; with its blanks it would not be found.
    picture.image_path = " " + image.string() + " ";
    EXPECT_EQ(favorite_item_icon(picture, icons), image.string());
    // The record is not touched between the two calls, only the disk is. A remembered answer would
    // still give the path.
    std::filesystem::remove(image);
    EXPECT_EQ(favorite_item_icon(picture, icons), "");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(favorite_kind_name(file), "File");
}

TEST(PanelPresentation, AppearanceFromTheSettings) {
    // Pins the defaults together with the key order and the number format; the sizes are doubles
    // and print as 60.0.
    EXPECT_EQ(build_panel_appearance(PanelSettings{}).dump(),
              R"({"panelStyle":"PanelStyle2","windowBackground":"#FFFFFFFF",)"
              R"("fontColor":"#FF000000","defaultClickAction":"OpenMenu",)"
              R"("folderDefaultClickAction":"Open","fileDefaultClickAction":"Open",)"
              R"("bigIconWidth":60.0,"bigIconHeight":60.0,"bigIconFontSize":14.0,)"
              R"("smallIconFontSize":15.0,"smallWidth":100.0,"smallMinHeight":20.0,)"
              R"("onlyIconSize":30.0})");

    PanelSettings settings;
    // The folder and file actions are trimmed and matched without regard to case, then written in
    // their standard spelling: "  PASTE " gives Paste. An unknown word such as "launch" gives
    // Open. The general click action is passed on as stored, blanks included.
    settings.folder_default_click_action = "  PASTE ";
    settings.file_default_click_action = "launch";
    settings.default_click_action = " EnterFavorite ";
    settings.big_icon_width = 48.5;
    // JSON has no infinity and no NaN. Such sizes must be null in the object itself, which is_null
    // checks before anything is printed.
    settings.big_icon_height = std::numeric_limits<double>::infinity();
    settings.only_icon_size = std::numeric_limits<double>::quiet_NaN();
    const Json appearance = build_panel_appearance(settings);
    EXPECT_EQ(appearance["folderDefaultClickAction"], "Paste");
    EXPECT_EQ(appearance["fileDefaultClickAction"], "Open");
    EXPECT_EQ(appearance["defaultClickAction"], " EnterFavorite ");
    EXPECT_EQ(appearance["bigIconWidth"], 48.5);
    EXPECT_TRUE(appearance["bigIconHeight"].is_null());
    EXPECT_TRUE(appearance["onlyIconSize"].is_null());
    settings.file_default_click_action = "copy";
    EXPECT_EQ(build_panel_appearance(settings)["fileDefaultClickAction"], "Copy");
}

}  // namespace
}  // namespace qm
