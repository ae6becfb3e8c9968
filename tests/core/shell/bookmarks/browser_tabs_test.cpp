#include "core/shell/bookmarks/browser_tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

TEST(OpenTabsReply, TabsOrTheReasonThereAreNone) {
    struct Case {
        const char* name;
        Expected<Json, std::string> reply;
        OpenBrowserTabs tabs;
    };
    const std::string unavailable = open_tabs_unavailable_text();
    const std::vector<Case> cases = {
        {"the link's error is the failure",
         std::unexpected(std::string("调用超时")),
         {{}, "调用超时"}},
        {"an object instead of an array",
         Json::parse(R"({"url":"https://a/"})"),
         {{}, unavailable}},
        {"null", Json(nullptr), {{}, unavailable}},
        {"a string", Json("[]"), {{}, unavailable}},
        {"no tabs open", Json::array(), {{}, std::nullopt}},
        {"elements without a url are skipped, the others keep their order",
         Json::parse(R"([{"url":" https://b/ ","title":"B","icon":"i"}, {"title":"no url"},
                         "https://c/", {"Url":"https://d/","Title":"D"}, {"url":7},
                         {"url":"https://a/"}])"),
         {{BrowserTab{"B", "https://b/", "i"}, BrowserTab{"D", "https://d/", ""},
           BrowserTab{"https://a/", "https://a/", ""}},
          std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_open_tabs_reply(c.reply), c.tabs) << c.name;
    }
}

}  // namespace
}  // namespace qm
