// Which actions the keys 1 and 2 offer on the overlay's active row, read from the row JSON and
// the state's pin-tool flags and shortcut settings.
#include "ui/quick_paste/shortcut_row_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// "kind:detail@slot" per entry, e.g. "pin:snipaste@1", "open:uri https://x.test/@2".
std::vector<std::string> describe_entries(const std::vector<RowActionEntry>& entries) {
    std::vector<std::string> out;
    for (const RowActionEntry& entry : entries) {
        std::string text = entry.action.kind;
        if (entry.action.kind == kShortcutKindPin) {
            text += ":" + entry.action.pin_provider;
        } else if (entry.action.kind == kShortcutKindOpen) {
            text += ":" + entry.action.open_target_kind + " " + entry.action.open_target;
        }
        out.push_back(text + "@" + std::to_string(entry.number));
    }
    return out;
}

using Names = std::vector<std::string>;

Json image_item() {
    return Json{{"id", "i"},
                {"kind", "ImageClipItem"},
                {"filePaths", Json::array({"/pics/cat.png"})},
                {"fileCount", 1}};
}

Json link_item() {
    return Json{{"id", "l"}, {"kind", "TextClipItem"}, {"displayText", "see https://x.test/"}};
}

Json plain_item() {
    return Json{{"id", "p"}, {"kind", "TextClipItem"}, {"displayText", "just words"}};
}

Json state_with(Json snipaste, Json pixpin, Json first = "auto", Json second = "auto") {
    Json state{{"snipasteAvailable", std::move(snipaste)}, {"pixPinAvailable", std::move(pixpin)}};
    if (!first.is_null()) {
        state["shortcut1Action"] = std::move(first);
    }
    if (!second.is_null()) {
        state["shortcut2Action"] = std::move(second);
    }
    return state;
}

TEST(ShortcutRowActions, PinProviderFromTheStateFlags) {
    const struct {
        const char* name;
        Json state;
        Names actions;
    } cases[] = {
        {"both tools: snipaste wins",
         state_with(true, true),
         {"pin:snipaste@1", "open:path /pics/cat.png@2"}},
        {"pixpin only", state_with(false, true), {"pin:pixpin@1", "open:path /pics/cat.png@2"}},
        {"neither", state_with(false, false), {"open:path /pics/cat.png@1"}},
        {"flags that are not booleans", state_with("true", 1), {"open:path /pics/cat.png@1"}},
        {"flags missing", Json{{"shortcut1Action", "auto"}}, {"open:path /pics/cat.png@1"}},
        {"state not an object", Json::array(), {"open:path /pics/cat.png@1"}},
        // The armed action's provider is no source of the offer.
        {"pinProvider of the state ignored",
         Json{{"pinProvider", "snipaste"}, {"snipasteAvailable", false}},
         {"open:path /pics/cat.png@1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_entries(resolve_shortcut_row_actions(image_item(), c.state)), c.actions)
            << c.name;
    }
}

TEST(ShortcutRowActions, SettingsChooseEachSlot) {
    const struct {
        const char* name;
        Json item;
        Json first;
        Json second;
        Names actions;
    } cases[] = {
        {"auto, auto", link_item(), "auto", "auto", {"simulate@1", "open:uri https://x.test/@2"}},
        {"none with blanks and capitals",
         link_item(),
         "  NONE\t",
         "auto",
         {"open:uri https://x.test/@2"}},
        {"Simulate with a capital", link_item(), "none", " Simulate ", {"simulate@2"}},
        {"setting missing is auto", link_item(), nullptr, "none", {"simulate@1"}},
        {"setting not a string is auto", link_item(), 5, "none", {"simulate@1"}},
        {"slot 2 takes the second candidate, never the first",
         link_item(),
         "none",
         "auto",
         {"open:uri https://x.test/@2"}},
        {"open then auto: open twice",
         link_item(),
         "open",
         "auto",
         {"open:uri https://x.test/@1", "open:uri https://x.test/@2"}},
        {"a single candidate fills slot 1 only", plain_item(), "auto", "auto", {"simulate@1"}},
        {"simulate without a simulate candidate", image_item(), "simulate", "none", {}},
        {"open without an open candidate", plain_item(), "open", "open", {}},
        {"unknown words behave as auto",
         link_item(),
         "whatever",
         "",
         {"simulate@1", "open:uri https://x.test/@2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_entries(resolve_shortcut_row_actions(
                      c.item, state_with(false, false, c.first, c.second))),
                  c.actions)
            << c.name;
    }
}

TEST(ShortcutRowActions, PinSettingIsPositionalLikeAuto) {
    const Json state = state_with(true, false, "pin", "pin");
    EXPECT_EQ(describe_entries(resolve_shortcut_row_actions(image_item(), state)),
              (Names{"pin:snipaste@1", "open:path /pics/cat.png@2"}));
    // Slot 2 "pin" on the same item picks its second candidate, not the pin.
    EXPECT_EQ(describe_entries(resolve_shortcut_row_actions(
                  image_item(), state_with(true, false, "none", "pin"))),
              (Names{"open:path /pics/cat.png@2"}));
}

TEST(ShortcutRowActions, MalformedRowsOfferLess) {
    const Json state = state_with(true, true);
    EXPECT_TRUE(resolve_shortcut_row_actions(Json("row"), state).empty());
    EXPECT_TRUE(resolve_shortcut_row_actions(Json::object(), state).empty());
    // Mistyped members count as absent: no paths, so nothing to open or pin.
    const Json mistyped{
        {"kind", "ImageClipItem"}, {"filePaths", "/pics/cat.png"}, {"fileCount", "1"}};
    EXPECT_EQ(describe_entries(resolve_shortcut_row_actions(mistyped, state)),
              (Names{"pin:snipaste@1"}));
    // A text item whose text is a local image path is pinnable and opens the path.
    const Json path_item{{"kind", "TextClipItem"}, {"displayText", "C:\\pics\\cat.png"}};
    EXPECT_EQ(describe_entries(resolve_shortcut_row_actions(path_item, state_with(false, true))),
              (Names{"pin:pixpin@1", "simulate@2"}));
}

}  // namespace
}  // namespace qm
