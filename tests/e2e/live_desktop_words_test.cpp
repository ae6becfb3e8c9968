// The words of this desktop, from the live program on the private X server: a path that is not
// absolute is refused with an example path of this desktop in the UI language, when a file is
// revealed or opened over the loopback API; and the messenger's words for what its text leaves
// out (a picture, a file) are drawn in the UI language in the super menu's clipboard, whose
// entries and preview the window's report lists with their texts, while the stored text keeps
// the messenger's own words.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_super_menu_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm::test {
namespace {

class LiveDesktopWords : public LiveSuperMenuWindow {
protected:
    // Switches the UI language and waits until the window speaks it.
    void use_language(const std::string& language) {
        host_->ok("clip.config.update", {{"uiLanguage", language}});
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return r.value("language", "") == language; }, &last))
            << last.value("language", "");
    }

    // The text of a control of the open super menu; empty while it is not drawn.
    static std::string menu_text(const Json& report, const std::string& name) {
        const auto menu = report.find("superMenu");
        if (menu == report.end() || !menu->is_object() || !menu->contains("controls") ||
            !menu->at("controls").contains(name)) {
            return "";
        }
        return menu->at("controls").at(name).value("text", "");
    }
};

// The example of the refusal is a path of this desktop, in either language, for a reveal and
// an open alike.
TEST_F(LiveDesktopWords, ARelativePathIsRefusedWithAnExamplePathOfThisDesktop) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    struct Case {
        std::string language;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"en", "An absolute path is needed (for example /home/user/file.txt)."},
        {"zh-CN", "需要绝对路径（例如 /home/user/file.txt）。"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(use_language(c.language));
        for (const char* method : {"clip.shell.revealPath", "clip.shell.openPath"}) {
            SCOPED_TRACE(c.language + " " + method);
            const Json reply = host_->rpc(method, {{"path", "notes/file.txt"}});
            EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
            EXPECT_NE(reply.dump().find(c.message), std::string::npos) << reply.dump();
            EXPECT_EQ(reply.dump().find("D:\\\\"), std::string::npos) << reply.dump();
        }
    }
}

// A messenger's copy of a text, a picture that is no longer there and a file: the super menu's
// clipboard shows its entry and preview with the messenger's words for the picture and the file
// in English in the English UI, and in Chinese in the Chinese one; the item's stored text keeps
// the messenger's words.
TEST_F(LiveDesktopWords, AMessengersWordsAreDrawnInTheUiLanguageInTheSuperMenusClipboard) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string rich =
        "<QQRichEditFormat><EditElement type='0'>hi</EditElement>"
        "<EditElement type='3' filepath='/gone/picture.png'/>"
        "<EditElement type='4' filepath=''/></QQRichEditFormat>";
    const auto offered = folder_.path() / "rich.xml";
    const auto plain = folder_.path() / "plain.txt";
    write_test_file(offered, rich);
    write_test_file(plain, "hi");
    Child owner({"/usr/bin/python3", source_file(QM_MULTI_TARGET_COPY),
                 "QQ_Unicode_RichEdit_Format", offered.string(), "UTF8_STRING", plain.string()});
    ASSERT_TRUE(owner.wait_for_out("ready\n")) << owner.err();
    ASSERT_TRUE(poll_until([&] {
        const std::vector<Json> rows = items();
        return !rows.empty() && rows.front().value("kind", "") == "QQRichTextItem";
    })) << dump_json_compact(Json(items())) << program_state();
    const Json stored = items().front();
    EXPECT_NE(stored.value("displayText", "").find("[图片]"), std::string::npos)
        << stored.dump();

    struct Case {
        std::string language;
        std::string picture;
        std::string file;
        std::string other_picture;
    };
    const std::vector<Case> cases = {
        {"en", "[Image]", "[File]", "[图片]"},
        {"zh-CN", "[图片]", "[文件]", "[Image]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_NO_FATAL_FAILURE(use_language(c.language));
        const std::string reply = post("/api/host/verb", Json{{"line", "menu clipboard"}});
        EXPECT_EQ(reply.find(R"("ok":false)"), std::string::npos) << reply;
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                return !menu_text(r, "super-clip.0").empty() &&
                       !menu_text(r, "super-clipboard-preview").empty() &&
                       menu_text(r, "super-clipboard-preview").find("hi") != std::string::npos;
            },
            &last))
            << last.value("superMenu", Json()).dump();
        const std::string entry = menu_text(last, "super-clip.0");
        const std::string preview = menu_text(last, "super-clipboard-preview");
        EXPECT_NE(entry.find("hi" + c.picture + c.file), std::string::npos) << entry;
        EXPECT_EQ(entry.find(c.other_picture), std::string::npos) << entry;
        // The picture that is gone is told as such; the file without a path by its word.
        EXPECT_NE(preview.find(c.file), std::string::npos) << preview;
        EXPECT_EQ(preview.find(c.other_picture), std::string::npos) << preview;
        press("Escape");
        ASSERT_TRUE(poll_until([] { return shown_overlay() == 0; })) << program_state();
    }
    // The stored text is the messenger's, whatever the UI language.
    EXPECT_EQ(items().front().value("displayText", ""), stored.value("displayText", ""));
}

}  // namespace
}  // namespace qm::test
