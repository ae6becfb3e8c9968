// The LAN attachment methods through the router: the attachment's file found in the stored
// messages, then opened or shown by the same desktop steps as the shell methods.
#include "bridge/lan_attachment_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/router.h"
#include "core/model/tables/payload_tables.h"
#include "core/util/json.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class LanAttachmentMethods : public ::testing::Test {
protected:
    LanAttachmentMethods() {
        file_ = fs::canonical(fixture_.folder.path()) / "Photo.png";
        std::ofstream(file_) << "x";
        store("m1", Json::array({Json{{"id", "a1"}, {"localPath", file_.string()}},
                                 Json{{"id", "gone"}, {"localPath", (file_.string() + ".old")}},
                                 Json{{"id", "rel"}, {"localPath", "Photo.png"}}}));
        auto& desktop = *fixture_.fakes.shell_desktop;
        desktop.on_open_target = [this](std::string_view target) -> Expected<void, std::string> {
            log_.push_back("open " + std::string(target));
            return {};
        };
        desktop.on_reveal_item = [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("reveal " + std::string(path));
            return {};
        };
    }

    void store(std::string id, Json attachments) {
        const Json message{{"id", id}, {"attachments", std::move(attachments)}};
        ASSERT_TRUE(insert_lan_message_row(*fixture_.core.store->lock(), id, "all",
                                           dump_json_compact(message))
                        .has_value());
    }

    Json call(std::string_view method, const Json& params) {
        return run_host_request(fixture_.core,
                                Json{{"id", "r"}, {"method", method}, {"params", params}}.dump());
    }

    test::ClipItemTestHost fixture_;
    fs::path file_;
    std::vector<std::string> log_;
};

Json attachment_failure(std::string_view message) {
    return Json{{"code", "INTERNAL_ERROR"}, {"message", message}};
}

TEST_F(LanAttachmentMethods, RequestsAndTheirReplies) {
    const Json ok{{"ok", true}};
    const std::string file = file_.string();
    const struct {
        std::string method;
        Json params;
        Json expected;  // the result, or the error object
        std::vector<std::string> log;
    } cases[] = {
        {"lan.attachment.open", Json{{"attachmentId", "a1"}}, ok, {"open " + file}},
        {"lan.attachment.reveal", Json{{"attachmentId", "a1"}}, ok, {"reveal " + file}},
        // A path is used as sent, with the shell method's own checks.
        {"lan.attachment.open",
         Json{{"path", file}, {"attachmentId", "gone"}},
         ok,
         {"open " + file}},
        {"lan.attachment.open",
         Json{{"path", "Photo.png"}},
         attachment_failure("需要绝对路径（例如 D:\\folder\\file.txt）。"),
         {}},
        {"lan.attachment.open",
         Json{{"messageId", "m1"}},
         attachment_failure("attachmentId is required."),
         {}},
        {"lan.attachment.reveal",
         Json{{"attachmentId", "nope"}},
         attachment_failure("附件记录不存在。"),
         {}},
        {"lan.attachment.open",
         Json{{"attachmentId", "gone"}},
         attachment_failure("附件文件不存在。"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.params.dump());
        log_.clear();
        const Json reply = call(c.method, c.params);
        if (reply.at("ok") == true) {
            EXPECT_EQ(reply.at("result"), c.expected);
        } else {
            EXPECT_EQ(reply.at("error"), c.expected);
        }
        EXPECT_EQ(log_, c.log);
    }
}

}  // namespace
}  // namespace qm
