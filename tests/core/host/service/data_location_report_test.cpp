#include "core/host/service/data_location_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/host/host_core.h"
#include "tests/core/host/service/status_test_host.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::StatusHost;
using test::write_test_file;

void set_layout_root(StatusHost& fixture, const fs::path& root) {
    fixture.host.layout = std::make_shared<const DataLayout>(make_data_layout(root));
}

TEST(DataLocationReport, NamesEveryLocationInOrder) {
    StatusHost fixture;
    const fs::path root = fixture.folder / "data";
    const fs::path default_root = fixture.folder / "local" / "StowLark";

    const Json report = get_data_location_status(fixture.host);

    Json expected = Json::object();
    expected["dataRoot"] = root.native();
    expected["db"] = (root / "userdata.db").native();
    expected["builtInDefaultDataRoot"] = default_root.native();
    expected["sidecarDirectory"] = default_root.native();
    expected["sidecarFilePath"] = (default_root / "application-data-root.json").native();
    expected["sidecarOverridePath"] = "";
    expected["logFolder"] = (root / "logs").native();
    expected["envOverrideActive"] = false;
    expected["legacyDataRoot"] = nullptr;
    expected["legacyDataError"] = nullptr;
    expected["legacyDataRootActive"] = false;
    expected["isolatedFromLegacyEdition"] = true;
    expected["storageFormat"] = "stowlark-sqlite";
    expected["productFolder"] = "StowLark";
    EXPECT_EQ(dump_json_compact(report), dump_json_compact(expected));
}

TEST(DataLocationReport, WithoutLocalAppDataTheDefaultLocationsAreNull) {
    StatusHost fixture;
    fixture.host.state->lock()->data_location.default_root.reset();

    const Json report = get_data_location_status(fixture.host);

    EXPECT_TRUE(report["builtInDefaultDataRoot"].is_null());
    EXPECT_TRUE(report["sidecarDirectory"].is_null());
    EXPECT_TRUE(report["sidecarFilePath"].is_null());
    EXPECT_EQ(report["sidecarOverridePath"], "");
    EXPECT_TRUE(report["legacyDataRoot"].is_null());
    EXPECT_EQ(report["legacyDataError"], data_folder_place_unknown_text());
    EXPECT_EQ(report["legacyDataRootActive"], false);
}

TEST(DataLocationReport, SidecarOverrideOnlyForAFileThatNamesAnotherFolder) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    StatusHost fixture;
    const fs::path default_root = fixture.folder / "local" / "StowLark";
    const std::string elsewhere = (fixture.folder / "elsewhere").native();
    const Case cases[] = {
        {"names a folder", R"({"dataRoot":")" + elsewhere + R"("})", elsewhere},
        {"says useDefault false", R"({"dataRoot":")" + elsewhere + R"(","useDefault":false})",
         elsewhere},
        {"asks for the default",
         R"({"dataRoot":")" + default_root.native() + R"(","useDefault":true})", ""},
        {"does not parse", "{\"dataRoot\":", ""},
        {"has no path", R"({"useDefault":false})", ""},
    };
    for (const Case& c : cases) {
        write_test_file(default_root / "application-data-root.json", c.file);
        const Json report = get_data_location_status(fixture.host);
        EXPECT_EQ(report["sidecarOverridePath"], c.expected) << c.name;
        EXPECT_EQ(report["sidecarFilePath"], (default_root / "application-data-root.json").native())
            << c.name;
    }
}

TEST(DataLocationReport, EnvironmentOverrideIsReported) {
    StatusHost fixture;
    fixture.host.state->lock()->data_location.override_root =
        (fixture.folder / "isolated").native();
    EXPECT_EQ(get_data_location_status(fixture.host)["envOverrideActive"], true);
}

TEST(DataLocationReport, OlderEditionFolderFoundButNotInUse) {
    StatusHost fixture;
    const fs::path legacy = fixture.folder / "local" / "Quillmarsh" / "userdata";
    write_test_file(legacy / "userdata.db", "");

    const Json report = get_data_location_status(fixture.host);

    EXPECT_EQ(report["legacyDataRoot"], legacy.native());
    EXPECT_TRUE(report["legacyDataError"].is_null());
    EXPECT_EQ(report["legacyDataRootActive"], false);
}

TEST(DataLocationReport, OlderEditionFolderInUse) {
    StatusHost fixture;
    const fs::path legacy = fixture.folder / "local" / "Quillmarsh" / "userdata";
    write_test_file(legacy / "userdata.db", "");
    // The same folder written with a trailing separator is still the same folder.
    set_layout_root(fixture, legacy.native() + "/");

    const Json report = get_data_location_status(fixture.host);

    EXPECT_EQ(report["legacyDataRoot"], legacy.native());
    EXPECT_EQ(report["legacyDataRootActive"], true);
}

TEST(DataLocationReport, FailingLegacyLookupReportsItsText) {
    StatusHost fixture;
    fixture.host.state->lock()->data_location.legacy_root_variable = "relative/folder";

    const Json report = get_data_location_status(fixture.host);

    EXPECT_TRUE(report["legacyDataRoot"].is_null());
    ASSERT_TRUE(report["legacyDataError"].is_string());
    EXPECT_NE(report["legacyDataError"].get<std::string>().find("QUILLMARSH_DATA_ROOT"),
              std::string::npos);
    EXPECT_EQ(report["legacyDataRootActive"], false);
}

TEST(DataLocationReport, StoreOnTheOlderEditionsDocuments) {
    StatusHost fixture;
    SharedStore store = fixture.host.store;
    store->lock()->legacy = LegacyBridgePart{};

    const Json report = get_data_location_status(fixture.host);

    EXPECT_EQ(report["isolatedFromLegacyEdition"], false);
    EXPECT_EQ(report["storageFormat"], "legacy-documents");
}

}  // namespace
}  // namespace qm
