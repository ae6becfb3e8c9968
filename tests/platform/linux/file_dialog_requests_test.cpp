// What a file-open request becomes for the desktop portal, zenity and kdialog, and how their
// answers become items.
#include "platform/linux/file_dialog_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::platform {
namespace {

using Strings = std::vector<std::string>;

OpenDialogRequest image_request() {
    OpenDialogRequest request;
    request.title = "选择背景图片";
    request.file_types = {{"图片文件", "*.png;*.JPG"}, {"所有文件", "*.*"}};
    request.start_folder = "/home/u/Pictures";
    request.file_name = "old.png";
    return request;
}

OpenDialogRequest folders_request() {
    OpenDialogRequest request;
    request.title = "选择文件夹";
    request.pick_folders = true;
    request.multiple_selection = true;
    request.file_types = {{"ignored", "*.txt"}};
    return request;
}

TEST(FileDialogRequests, FilterGlobs) {
    struct Case {
        std::string pattern;
        Strings globs;
    };
    const std::vector<Case> cases = {
        {"*.png;*.jpg", {"*.png", "*.jpg"}},
        {" *.png ; ;*.jpg ", {"*.png", "*.jpg"}},
        {"*.*", {"*"}},
        {"*.txt;*.*", {"*.txt", "*"}},
        {"", {}},
        {";;", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_globs({"name", c.pattern}), c.globs) << c.pattern;
    }
}

TEST(FileDialogRequests, CaseBlindGlob) {
    EXPECT_EQ(case_blind_glob("*.png"), "*.[pP][nN][gG]");
    EXPECT_EQ(case_blind_glob("*.JPG"), "*.[jJ][pP][gG]");
    EXPECT_EQ(case_blind_glob("a1_?*"), "[aA]1_?*");
    EXPECT_EQ(case_blind_glob("图*.md"), "图*.[mM][dD]");
    EXPECT_EQ(case_blind_glob("*"), "*");
}

TEST(FileDialogRequests, PortalCall) {
    OpenDialogRequest request = image_request();
    request.owner = 0x3a00007;
    PortalOpenFileCall expected;
    expected.parent_window = "x11:3a00007";
    expected.title = "选择背景图片";
    expected.handle_token = "tok1";
    expected.filters = {{"图片文件", {"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}}, {"所有文件", {"*"}}};
    expected.current_folder = "/home/u/Pictures";
    EXPECT_EQ(portal_open_file_call(request, "tok1"), expected);

    // Folders: no file types (as on Windows, a folder picker ignores them), no parent.
    PortalOpenFileCall folders;
    folders.title = "选择文件夹";
    folders.handle_token = "t";
    folders.multiple = true;
    folders.directory = true;
    EXPECT_EQ(portal_open_file_call(folders_request(), "t"), folders);
}

TEST(FileDialogRequests, PathFromFileUri) {
    struct Case {
        std::string uri;
        DialogItem path;
    };
    const std::vector<Case> cases = {
        {"file:///home/u/a%20b.png", "/home/u/a b.png"},
        {"file:///tmp/%E4%B8%AD%e6%96%87", "/tmp/中文"},
        {"file://localhost/etc/x", "/etc/x"},
        {"FILE:///x", "/x"},
        {"file:/x%25y", "/x%y"},
        {"file:///bad%ff", std::string("/bad\xff")},
        {"file://server/share/x", std::nullopt},
        {"https://example.org/x", std::nullopt},
        {"file:///cut%2", std::nullopt},
        {"file:///cut%zz", std::nullopt},
        {"file:relative", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
    }
}

TEST(FileDialogRequests, ZenityArguments) {
    struct Case {
        const char* what;
        OpenDialogRequest request;
        Strings args;
    };
    OpenDialogRequest plain;
    plain.title = "选择文件";
    plain.multiple_selection = true;
    plain.start_folder = "/";
    OpenDialogRequest owned = plain;
    owned.title = "Select files";
    owned.owner = 0x3a00007;
    const std::vector<Case> cases = {
        {"one image, a start file, filters",
         image_request(),
         {"--file-selection", "--title=选择背景图片", "--filename=/home/u/Pictures/old.png",
          "--file-filter=图片文件 | *.[pP][nN][gG] *.[jJ][pP][gG]", "--file-filter=所有文件 | *"}},
        {"several folders",
         folders_request(),
         {"--file-selection", "--title=选择文件夹", "--directory", "--multiple", "--separator=\n"}},
        {"several files in the root folder",
         plain,
         {"--file-selection", "--title=选择文件", "--multiple", "--separator=\n", "--filename=/"}},
        {"owned by a window: modal, attached to it",
         owned,
         {"--file-selection", "--title=Select files", "--modal", "--attach=60817415", "--multiple",
          "--separator=\n", "--filename=/"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zenity_arguments(c.request), c.args) << c.what;
    }
}

TEST(FileDialogRequests, KdialogArguments) {
    struct Case {
        const char* what;
        OpenDialogRequest request;
        Strings args;
    };
    OpenDialogRequest files;
    files.title = "选择文件";
    files.multiple_selection = true;
    OpenDialogRequest owned = files;
    owned.owner = 77;
    OpenDialogRequest dashed = folders_request();
    dashed.start_folder = "-rf";
    const std::vector<Case> cases = {
        {"one image, a start file, filters",
         image_request(),
         {"--title", "选择背景图片", "--getopenfilename", "/home/u/Pictures/old.png",
          "*.png *.JPG|图片文件\n*|所有文件"}},
        {"folders: kdialog chooses one",
         folders_request(),
         {"--title", "选择文件夹", "--getexistingdirectory", ""}},
        {"several files, no start",
         files,
         {"--title", "选择文件", "--multiple", "--separate-output", "--getopenfilename", ""}},
        {"owned by a window: attached to it",
         owned,
         {"--title", "选择文件", "--attach", "77", "--multiple", "--separate-output",
          "--getopenfilename", ""}},
        {"a start that would read as an option",
         dashed,
         {"--title", "选择文件夹", "--getexistingdirectory", "./-rf"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kdialog_arguments(c.request), c.args) << c.what;
    }
}

TEST(FileDialogRequests, DialogProgramItems) {
    struct Case {
        std::string output;
        std::vector<DialogItem> items;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"\n", {}},
        {"/a b\n", {"/a b"}},
        {"/a\n/b|c\n", {"/a", "/b|c"}},
        {"/a\n\n/b", {"/a", "", "/b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog_program_items(c.output), c.items) << c.output;
    }
}

TEST(FileDialogRequests, FolderBrowserOpensInThePreselectedFolder) {
    const FolderBrowserRequest browse{"选择文件夹", "/home/u/Music", 77};
    OpenDialogRequest expected;
    expected.title = "选择文件夹";
    expected.pick_folders = true;
    expected.start_folder = "/home/u/Music";
    expected.owner = 77;
    EXPECT_EQ(folder_browser_as_open_request(browse), expected);
}

}  // namespace
}  // namespace qm::platform
