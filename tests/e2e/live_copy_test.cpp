// The real program started live on a private X server (the desktop run of this binary), putting
// stored items on the clipboard; xclip, as the program that pastes, reads them back.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/e2e/stored_html_clip.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::Child;

// What another program pastes from the clipboard for the target.
std::string paste_target(const std::string& target) {
    Child xclip({"xclip", "-selection", "clipboard", "-o", "-t", target});
    std::string out = xclip.finished_out();
    EXPECT_EQ(xclip.exit_code(), 0) << target << ": " << xclip.err();
    return out;
}

TEST(LiveDesktop, CopiedItemsArePastedByOtherProgramsInEveryTargetOfTheirKind) {
    if (std::getenv("QM_LIVE_E2E") == nullptr) {
        GTEST_SKIP() << "runs only on the private X server of the desktop run";
    }
    test::TempFolder folder;
    test::ProgramHost host(folder / "data", {"--test-instance"});
    ASSERT_TRUE(host.ready());

    const Json added = host.ok("clip.items.addText", {{"text", "grüße\nzwei"}});
    ASSERT_EQ(added.at("createdIds").size(), 1u);
    const std::string text_id = added.at("createdIds")[0];
    // An HTML item, stored as the capture keeps one.
    ASSERT_TRUE(test::sqlite_output(folder / "data" / "userdata.db", test::stored_html_clip_sql(false)));

    host.ok("clip.items.copy", {{"ids", {text_id}}});
    for (const std::string target : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        EXPECT_EQ(paste_target(target), "grüße\nzwei") << target;
    }

    host.ok("clip.items.copy", {{"ids", {"html-item"}}});
    EXPECT_EQ(paste_target("UTF8_STRING"), "bold words");
    EXPECT_NE(paste_target("text/html").find("<p><b>bold</b> words</p>"), std::string::npos);

    // Two items: their texts joined by a line feed, as this desktop's programs break lines.
    host.ok("clip.items.copy", {{"ids", {"html-item", text_id}}});
    EXPECT_EQ(paste_target("UTF8_STRING"), "bold words\ngrüße\nzwei");

    // A copy that finds nothing leaves what the clipboard held.
    const Json refused = host.rpc("clip.items.copy", {{"ids", {"missing"}}});
    EXPECT_EQ(refused.at("error").value("message", ""), "Operation failed.") << refused.dump();
    EXPECT_EQ(paste_target("UTF8_STRING"), "bold words\ngrüße\nzwei");

    host.process().send_signal(SIGTERM);
    EXPECT_EQ(host.process().exit_code(), 0) << host.process().err();
}

}  // namespace
}  // namespace qm
