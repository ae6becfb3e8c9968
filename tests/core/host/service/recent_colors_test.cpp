/*
 * Checks how a picked colour reaches both the host's preferences and the preferences file, through
 * remember_picked_color, get_recent_colors and update_ui_preferences. Each test builds its own
 * StatusHost, makes its picks and then compares the list in memory with what lies on disk. After a
 * success the two must agree. A text that is no colour changes neither, and a failed write leaves
 * the list in memory as it was.
 */
#include "core/host/service/recent_colors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/json.h"
#include "tests/core/host/service/status_test_host.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::preferences_file;
using test::read_test_file;
using test::StatusHost;
using Colors = std::vector<std::string>;

// Parses the file anew on each call, so a second call in one test sees the later write.
Json stored_preferences(const StatusHost& fixture) {
    return Json::parse(read_test_file(preferences_file(fixture)));
}

TEST(RememberPickedColor, StoresTheColourFirstInTheHostAndTheFile) {
    StatusHost fixture;
    {
        // The lock ends with this block, so the state is free again before remember_picked_color
        // works on it.
        const auto state = fixture.host.state->lock();
        state->ui_preferences.close_behavior = "ExitApplication";
        state->ui_preferences.show_tray_icon = false;
        state->ui_preferences.recent_colors = {"#FF112233", "#80AABBCC"};
    }

    const auto picked = remember_picked_color(fixture.host, "#a0b1c2");

    ASSERT_TRUE(picked) << picked.error();
    // Six digits gain the alpha FF and the letters become upper case, so "#a0b1c2" is stored as
    // "#FFA0B1C2"; the two older colours move one place back.
    const Colors expected = {"#FFA0B1C2", "#FF112233", "#80AABBCC"};
    EXPECT_EQ(get_recent_colors(fixture.host), expected);
    // The file carries the host's other preferences, not the defaults.
    EXPECT_EQ(dump_json_compact(stored_preferences(fixture)),
              R"({"closeBehavior":"ExitApplication","showTrayIcon":false,)"
              R"("recentColors":["#FFA0B1C2","#FF112233","#80AABBCC"]})");

    // Picking a colour already in the list moves it to the front in both places.
    ASSERT_TRUE(remember_picked_color(fixture.host, "#80aabbcc"));
    // The lower-case "#80aabbcc" matches the stored "#80AABBCC", so the list keeps three entries
    // instead of growing to four.
    const Colors moved = {"#80AABBCC", "#FFA0B1C2", "#FF112233"};
    EXPECT_EQ(get_recent_colors(fixture.host), moved);
    EXPECT_EQ(stored_preferences(fixture)["recentColors"], Json(moved));
}

TEST(RememberPickedColor, ATextThatIsNoColourWritesNothingAndSucceeds) {
    // Near misses as well as words: five, seven and ten digits, letters past F, no leading #, and
    // a valid colour with a tail.
    const char* texts[] = {"",        "red",         "#12345", "#1234567",
                           "#GGHHII", "#AABBCCDDEE", "AABBCC", "#aabbcc;x"};
    StatusHost fixture;
    fixture.host.state->lock()->ui_preferences.recent_colors = {"#FF112233"};
    for (const char* text : texts) {
        const auto picked = remember_picked_color(fixture.host, text);
        EXPECT_TRUE(picked) << text;
        EXPECT_EQ(get_recent_colors(fixture.host), Colors{"#FF112233"}) << text;
    }
    // The seed changed only the memory, so a file found here could only come from one of the
    // picks.
    EXPECT_FALSE(fs::exists(preferences_file(fixture)));
}

TEST(RememberPickedColor, AFailedWriteKeepsTheOldListAndAnswersTheError) {
    StatusHost fixture;
    fixture.host.state->lock()->ui_preferences.recent_colors = {"#FF112233"};
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directories(preferences_file(fixture));

    const auto picked = remember_picked_color(fixture.host, "#00FF00");

    ASSERT_FALSE(picked);
    EXPECT_NE(picked.error().find("stow-lark-ui-preferences.json"), std::string::npos)
        << picked.error();
    EXPECT_EQ(get_recent_colors(fixture.host), Colors{"#FF112233"});
}

TEST(RememberPickedColor, ConcurrentWritersOfThePreferencesLoseNothing) {
    StatusHost fixture;
    // Eight different colours, so a lost update shows as a gap in the final list.
    const Colors first = {"#FF000001", "#FF000002", "#FF000003", "#FF000004"};
    const Colors second = {"#FF0000A1", "#FF0000A2", "#FF0000A3", "#FF0000A4"};
    const auto pick_all = [&fixture](const Colors& colors) {
        for (const std::string& color : colors) {
            EXPECT_TRUE(remember_picked_color(fixture.host, color));
        }
    };
    {
        // Each jthread joins at the end of the block, so every writer has finished before the
        // results are read.
        std::jthread a(pick_all, first);
        std::jthread b(pick_all, second);
        // A writer of the other preferences keeps the colours it did not change.
        std::jthread c([&fixture] {
            // This thread alone sets the tray switch, so its last value, false, must be in the
            // file however the picks interleave.
            for (const bool tray : {false, true, false}) {
                EXPECT_TRUE(update_ui_preferences(fixture.host, "ExitApplication", tray));
            }
        });
    }

    Colors host_colors = get_recent_colors(fixture.host);
    const Json file = stored_preferences(fixture);
    // Compared before the sort below, so the file must also have the host's order.
    EXPECT_EQ(file["recentColors"], Json(host_colors));
    EXPECT_EQ(file["closeBehavior"], "ExitApplication");
    EXPECT_EQ(file["showTrayIcon"], false);
    std::ranges::sort(host_colors);
    // Which thread comes first is open, so both sides are sorted and only their contents are
    // compared.
    Colors all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::ranges::sort(all);
    EXPECT_EQ(host_colors, all);
}

}  // namespace
}  // namespace qm
