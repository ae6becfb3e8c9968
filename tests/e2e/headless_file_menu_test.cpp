// The file menu's custom paths and the pickers over the loopback API of the real program,
// started headless on a data root whose configuration holds only the earlier edition's
// FileMenuCustomPaths.json: the first start takes its lines into FileMenuConfig.json, the routes
// read and change them on disk, and every picker answers cancelled without a dialog.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

Json stored_config(const std::filesystem::path& configs) {
    std::ifstream in(configs / "FileMenuConfig.json");
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(HeadlessFileMenu, TheEarlierListIsTakenOnceAndTheRoutesChangeItOnDisk) {
    test::TempFolder folder;
    const std::filesystem::path configs = folder / "data" / "Configs";
    std::filesystem::create_directories(configs);
    const std::filesystem::path work = std::filesystem::canonical(folder.path()) / "中文 work";
    std::filesystem::create_directories(work);
    std::ofstream(configs / "FileMenuCustomPaths.json")
        << R"({"lines": ["# mine", "/srv/a", "---"], "openedFolders": ["/srv/open"]})";

    test::ProgramHost host(folder / "data", {"--headless"});
    ASSERT_TRUE(host.ready());

    test::RouteReply reply = host.request("GET", "/api/file-menu/custom-paths");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              R"({"lines":["# mine","/srv/a","---"],"paths":["/srv/a"],"openedFolders":[]})");
    Json stored = stored_config(configs);
    EXPECT_EQ(stored.at("CorvoCustomPathsVersion"), 1);
    EXPECT_EQ(stored.at("Files"), "# mine\r\n/srv/a\r\n---");
    EXPECT_EQ(stored.at("CorvoOpenedFolders"), Json::array({"/srv/open"}));

    reply = host.request("POST", "/api/file-menu/custom-paths/add",
                         Json{{"path", "\"" + work.string() + "\""}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body).at("paths"), Json::array({"/srv/a", work.string()}));
    reply = host.request("POST", "/api/file-menu/custom-paths/move",
                         Json{{"path", work.string()}, {"delta", -3}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(stored_config(configs).at("Files"), work.string() + "\r\n/srv/a\r\n---\r\n# mine");

    // A headless process shows no dialog: every picker answers cancelled, and picking folders
    // for the file menu adds nothing.
    for (const auto& [path, cancelled] : std::vector<std::pair<std::string, std::string>>{
             {"/api/clip/ui/pick-folder", R"({"path":null,"cancelled":true})"},
             {"/api/clip/ui/pick-files", R"({"paths":[],"cancelled":true})"},
             {"/api/clip/ui/pick-directories", R"({"paths":[],"cancelled":true})"},
             {"/api/clip/ui/pick-image-file", R"({"path":null,"cancelled":true})"}}) {
        reply = host.request("POST", path);
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.body, cancelled) << path;
    }
    reply = host.request("POST", "/api/file-menu/custom-paths/pick-folders");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Json::parse(reply.body).at("lines").size(), 4U);

    // The earlier file is read only once: a restart keeps the list as the routes left it.
    std::ofstream(configs / "FileMenuCustomPaths.json") << R"({"lines": ["/srv/other"]})";
    host.process().send_signal(SIGTERM);
    ASSERT_TRUE(host.process().exit_status(test::kExitBound)) << "no exit after SIGTERM";
    test::ProgramHost again(folder / "data", {"--headless"});
    ASSERT_TRUE(again.ready());
    reply = again.request("GET", "/api/file-menu/custom-paths");
    EXPECT_EQ(Json::parse(reply.body).at("paths"), Json::array({work.string(), "/srv/a"}));
}

}  // namespace
}  // namespace qm
