#include "core/shell/explorer/location_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

struct LocationCase {
    const char* url;
    const char* path;
};

TEST(LocationPaths, LocationUrlsBecomeLocalFolders) {
    const LocationCase cases[] = {
        {"  file:///home/u/My%20Files \n", "/home/u/My Files"},
        {"FILE:///home/u/x", "/home/u/x"},
        {"file://localhost/home/u/x", "/home/u/x"},
        {"file://LOCALHOST/srv", "/srv"},
        {"file:///home/u/%E6%96%87%E6%A1%A3", "/home/u/文档"},
        {"file:///home/u/-rf", "/home/u/-rf"},
        {"file:///home/u/a?query#fragment", "/home/u/a"},
        // A remote host is no local folder, and an unusable file URL is never passed on as is.
        {"file://server/share/dir/a%20b", ""},
        {"file:///home/a%2Fb", ""},
        {"file:///home/a%2fb", ""},
        {"file:///home/a%5Cb", ""},
        {"file:///home/a%00b", ""},
        {"file:///home/%FF", ""},
        {"file:home/u", ""},
        {"file:", ""},
        {"", ""},
        {" \t ", ""},
        // Any other text is the caller's to judge, trimmed.
        {" ::{20D04FE0-3AEA-1069-A2D8-08002B30309D} ", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {"trash:///", "trash:///"},
        {"/already/a/path", "/already/a/path"},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(path_from_location_url(c.url), c.path) << c.url;
    }
}

TEST(LocationPaths, WellKnownVirtualFoldersByTheirExactName) {
    const LocationCase cases[] = {
        {"Home", "shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}"},
        {"主文件夹", "shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}"},
        {"快速访问", "shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}"},
        {"Quick access", "shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}"},
        {"This PC ", "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {"Computer", "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {"此电脑", "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {"Network", "shell:::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"},
        {"网络", "shell:::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"},
        {"Recycle Bin", "shell:::{645FF040-5081-101B-9F08-00AA002F954E}"},
        {"回收站", "shell:::{645FF040-5081-101B-9F08-00AA002F954E}"},
        {"this pc", ""},
        {"This PC 2", ""},
        {"Documents", ""},
        {"", ""},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(special_folder_for_title(c.url), c.path) << c.url;
    }
    EXPECT_EQ(special_folder_for_title("Home").size(), 46u);
}

}  // namespace
}  // namespace qm
