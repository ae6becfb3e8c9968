#include "core/menu/file_nodes/file_menu_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Each item as a short text: the role, or the kind for a separator and a role-less node.
std::vector<std::string> shape(const MenuBuildResult& result) {
    std::vector<std::string> out;
    for (const MenuNode& node : result.items) {
        if (node.kind == MenuNodeKind::Separator) {
            out.push_back("---");
        } else if (node.role) {
            out.push_back(*node.role);
        } else {
            out.push_back("(plain) " + node.title);
        }
    }
    return out;
}

MenuBuildContext context_with(std::vector<std::string> lines, std::vector<std::string> extra = {}) {
    MenuBuildContext context;
    context.custom_path_lines = std::move(lines);
    context.extra_paths = std::move(extra);
    return context;
}

TEST(FileMenuRoot, FixedEntriesAroundAnEmptyContext) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    MenuBuildContext context;
    context.file_menu.expand_opened_folder = true;
    const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
    EXPECT_EQ(shape(result), (std::vector<std::string>{"file-add-dir", "file-add-opened-root",
                                                       "---", "recent-files", "---", "setting"}));
    EXPECT_TRUE(result.extra_nodes.empty());
    EXPECT_EQ(result.message, "");

    const MenuNode& add_dir = result.items[0];
    EXPECT_EQ(add_dir.title, "添加目录…");
    EXPECT_EQ(add_dir.icon, "fa:Light_FolderPlus");
    EXPECT_EQ(add_dir.payload, Json::object());
    EXPECT_TRUE(add_dir.keep_open_on_invoke);
    const MenuNode& add_opened = result.items[1];
    EXPECT_EQ(add_opened.kind, MenuNodeKind::Folder);
    EXPECT_EQ(add_opened.loader, MenuNodeLoader(menu_loaders::AddOpenedFolder{}));
    EXPECT_EQ(add_opened.description, "从打开的文件管理器窗口挑选目录加入自定义列表");
    EXPECT_EQ(result.items.back().title, "文件菜单设置");
    EXPECT_EQ(result.items.back().payload, Json::object({{"page", "menu_file"}}));
}

TEST(FileMenuRoot, ClipboardPathAndOpenFolders) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    const std::string open = folder.path().string();
    struct Case {
        std::optional<std::string> clipboard;
        bool expand;
        int open_folders;
        std::vector<std::string> head;  // the items before the recent-files node
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, 0, {"file-add-dir", "file-add-opened-root", "---"}},
        {"", true, 0, {"file-add-dir", "file-add-opened-root", "---"}},
        {"/tmp/x",
         true,
         2,
         {"file-add-dir", "file-add-opened-root", "file-add-clipboard", "---", "opened-folder",
          "opened-folder", "---"}},
        // Off: exactly one "打开的文件夹" folder, whatever is open.
        {std::nullopt, false, 0, {"file-add-dir", "file-add-opened-root", "---", "opened-folder"}},
        {std::nullopt, false, 2, {"file-add-dir", "file-add-opened-root", "---", "opened-folder"}},
    };
    for (const Case& c : cases) {
        MenuBuildContext context;
        context.clipboard_path = c.clipboard;
        context.file_menu.expand_opened_folder = c.expand;
        auto folders = std::make_shared<std::vector<ExplorerWindowEntry>>();
        for (int i = 0; i < c.open_folders; ++i) {
            folders->push_back({open, "Open", static_cast<std::uint64_t>(10 + i)});
        }
        context.explorer_folders = folders;
        const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
        std::vector<std::string> items = shape(result);
        items.resize(items.size() - 3);  // recent files, separator, settings
        EXPECT_EQ(items, c.head) << c.open_folders << c.expand;
        if (c.clipboard && !c.clipboard->empty()) {
            EXPECT_EQ(result.items[2].payload, Json::object({{"path", *c.clipboard}}));
            EXPECT_EQ(result.items[2].title, "粘贴路径添加");
        }
        if (!c.expand) {
            const MenuNode& opened = result.items[3];
            EXPECT_EQ(opened.title, "打开的文件夹");
            EXPECT_EQ(opened.loader, MenuNodeLoader(menu_loaders::OpenedFolders{}));
        }
    }
}

TEST(FileMenuRoot, CustomAndExtraPaths) {
    test::TempFolder folder;
    const std::string present = (folder / "here.txt").string();
    std::ofstream(present) << "x";
    const std::string gone = (folder / "gone.txt").string();
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> extra;
        std::vector<std::string> middle;  // after the first separator, before recent files
    };
    const std::vector<Case> cases = {
        // Separator lines alone give separators but not the closing one.
        {{"---", "", "# note", "-"}, {}, {"---", "---"}},
        {{present, "---", gone}, {}, {"file", "---", "file", "---"}},
        {{}, {present}, {"file", "---"}},
        // An extra path that is gone is plain: no role, payload or context menu.
        {{"---"}, {gone}, {"---", "(plain) gone.txt", "---"}},
    };
    for (const Case& c : cases) {
        MenuBuildContext context = context_with(c.lines, c.extra);
        context.file_menu.expand_opened_folder = true;
        std::vector<std::string> items =
            shape(build_file_menu_root(context, menu_files::FileFacts{}));
        const std::vector<std::string> middle(items.begin() + 3, items.end() - 3);
        EXPECT_EQ(middle, c.middle) << testing::PrintToString(c.lines);
    }

    // A custom path that is gone: disabled, titled by its last component, yet with role, payload
    // and context menu.
    const MenuBuildResult result =
        build_file_menu_root(context_with({gone}), menu_files::FileFacts{});
    const MenuNode& custom = result.items[3];
    EXPECT_EQ(custom.title, "gone.txt");
    EXPECT_FALSE(custom.is_enabled);
    EXPECT_EQ(custom.invoke_mode, MenuInvokeMode::None);
    EXPECT_EQ(custom.role, "file");
    EXPECT_EQ(custom.payload, Json::object({{"path", gone}}));
    EXPECT_TRUE(custom.has_context_menu);
}

// A folder open in the file manager that is also a custom line shows twice: the open window's
// row says so, in the interface's language; the custom line keeps the folder's name.
TEST(FileMenuRoot, AnOpenFolderThatIsACustomLineSaysItIsOpen) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "Pictures");
    std::filesystem::create_directory(folder / "pictures");
    const std::string pictures = (folder / "Pictures").string();
    struct Case {
        UiLanguageCode language;
        std::string lines_path;  // the custom line
        std::string opened_title;
    };
    for (const Case& c : std::vector<Case>{
             {UiLanguageCode::English, pictures, "Pictures · open"},
             {UiLanguageCode::Chinese, pictures + "/", "Pictures · 已打开"},
             // Another folder whose name differs only in letter case is another folder.
             {UiLanguageCode::English, (folder / "pictures").string(), "Pictures"}}) {
        set_process_resolved_ui_language(c.language);
        MenuBuildContext context = context_with({c.lines_path});
        context.file_menu.expand_opened_folder = true;
        context.explorer_folders = std::make_shared<std::vector<ExplorerWindowEntry>>(
            std::vector<ExplorerWindowEntry>{{pictures, "Pictures", 10}});
        const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
        ASSERT_GT(result.items.size(), 5u);
        EXPECT_EQ(result.items[3].role, "opened-folder");
        EXPECT_EQ(result.items[3].title, c.opened_title) << c.lines_path;
        EXPECT_EQ(result.items[5].role, "file");
        EXPECT_EQ(result.items[5].title,
                  std::filesystem::path(c.lines_path).filename() == ""
                      ? "Pictures"
                      : std::filesystem::path(c.lines_path).filename().string());
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
}

TEST(FileMenuRoot, DrivesAfterThePathsWithTheirSeparator) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    const std::string drive = (folder / "disk").string();
    std::filesystem::create_directory(drive);
    menu_files::FileFacts facts;
    facts.drives = {{drive, "Backup"}};
    const MenuBuildResult result = build_file_menu_root(MenuBuildContext{}, facts);
    EXPECT_EQ(shape(result),
              (std::vector<std::string>{"file-add-dir", "file-add-opened-root", "---", "file",
                                        "---", "recent-files", "---", "setting"}));
    EXPECT_EQ(result.items[3].title, "Backup(" + drive + ")");
}

TEST(RecentFilesNode, FixedShapeAndTheListsPlace) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const MenuNode node = build_recent_files_node("/home/ann/.local/share/recently-used.xbel");
    EXPECT_EQ(node.kind, MenuNodeKind::Folder);
    EXPECT_EQ(node.title, "最近使用的文件");
    EXPECT_EQ(node.role, "recent-files");
    EXPECT_EQ(node.description, "最近使用的文件或者文件夹");
    EXPECT_EQ(node.invoke_mode, MenuInvokeMode::None);
    EXPECT_FALSE(node.keep_open_on_invoke);
    EXPECT_TRUE(node.has_children);
    EXPECT_EQ(node.loader, MenuNodeLoader(menu_loaders::RecentFiles{}));
    EXPECT_EQ(node.payload, Json::object({{"path", "/home/ann/.local/share/recently-used.xbel"}}));

    const test::ScopedEnv data("XDG_DATA_HOME", "/data/ann");
    EXPECT_EQ(build_recent_files_node().payload["path"], "/data/ann/recently-used.xbel");
    const test::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    const test::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(build_recent_files_node().payload["path"], "");
}

}  // namespace
}  // namespace qm
