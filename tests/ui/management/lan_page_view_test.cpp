// The LAN page's header, notices, conversation rail and pane header texts, its opening
// animation keys and its animation timing, from host results that may be malformed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/management/lan/lan_page_view.h"

namespace qm {
namespace {

// Checks the functions that turn host JSON into the LAN page's texts and timing, calling them
// directly with no window. Displayed texts depend on a process-wide language, so tests that
// compare them first create this guard: it saves the current language, sets the wanted one and
// puts the old one back at scope end. The JSON cases mix well-formed values with wrong types,
// which must read as absent instead of failing. The animation tests need no language and check
// plain values.
class LanPageLanguage {
public:
    explicit LanPageLanguage(UiLanguageCode code) : saved_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    ~LanPageLanguage() { set_process_resolved_ui_language(saved_); }

private:
    UiLanguageCode saved_;
};

// The list holds two entries more than paired + unpaired, both malformed, so a count that trusts
// the list's size or accepts the string "true" gives a wrong number. With (3, 2) there are 7
// entries and 3 count as paired.
std::vector<Json> lan_peers(int paired, int unpaired) {
    std::vector<Json> list;
    for (int i = 0; i < paired; ++i)
        list.push_back(Json{{"deviceId", "p" + std::to_string(i)}, {"paired", true}});
    for (int i = 0; i < unpaired; ++i)
        list.push_back(Json{{"deviceId", "u" + std::to_string(i)}, {"paired", false}});
    list.push_back(Json{{"paired", "true"}});  // not a boolean: not paired
    list.push_back(Json("not a peer"));
    return list;
}

// Only real booleans count: the string "true" and the number 1 both read as false, and a status
// that is an array reads as off. Enabled but not running is an error, while not enabled is simply
// "Off".
TEST(LanPageStatus, StatusTextFollowsEnabledAndRunning) {
    const LanPageLanguage english(UiLanguageCode::English);
    struct Case {
        Json status;
        bool enabled;
        bool running;
        const char* text;
        const char* switch_label;
    };
    const std::vector<Case> cases{
        {Json{{"enabled", true}, {"running", true}}, true, true, "Connected", "On"},
        {Json{{"enabled", true}, {"running", false}}, true, false, "Connection error", "On"},
        {Json{{"enabled", false}}, false, false, "Off", "Enable"},
        {Json{{"enabled", "true"}, {"running", 1}}, false, false, "Off", "Enable"},
        {Json::array({true}), false, false, "Off", "Enable"},
    };
    for (const Case& c : cases) {
        const LanStatusSummary summary = summarize_lan_status(c.status, {});
        EXPECT_EQ(summary.enabled, c.enabled) << c.status.dump();
        EXPECT_EQ(summary.running, c.running) << c.status.dump();
        EXPECT_EQ(summary.status_text, c.text) << c.status.dump();
        EXPECT_EQ(lan_switch_label(summary.enabled), c.switch_label) << c.status.dump();
    }
}

TEST(LanPageStatus, PairedCountInTheDevicesButtonAndGroupSubtitle) {
    const LanPageLanguage english(UiLanguageCode::English);
    const std::vector<Json> conversations{
        Json{{"id", "all"}, {"kind", "group"}, {"title", "All devices"}}};
    const std::vector<Json> three = lan_peers(3, 2);
    // An empty status object is enough here, because the paired count comes from the peers alone.
    const std::size_t paired = summarize_lan_status(Json::object(), three).paired_count;
    EXPECT_EQ(paired, 3u);
    EXPECT_EQ(lan_devices_label(paired), "Devices 3");
    EXPECT_EQ(lan_pane_header(conversations, "all", paired).subtitle, "Send to 3 devices");
    // Counts 3, 1 and 0 cover the plural, the singular and the separate text for none; the devices
    // button drops its number at 0.
    EXPECT_EQ(lan_pane_header(conversations, "all", 1).subtitle, "Send to 1 device");
    EXPECT_EQ(lan_devices_label(0), "Devices");
    EXPECT_EQ(lan_pane_header(conversations, "all", 0).subtitle, "No available devices");

    // This guard is created while the English one still lives. Destruction runs in reverse order,
    // so it restores English first and the outer guard then restores the language from before the
    // test.
    const LanPageLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(lan_devices_label(3), "设备 3");
    EXPECT_EQ(lan_pane_header(conversations, "all", 3).subtitle, "向 3 台设备发送");
}

// The notice comes first and the status error second, and an error equal to the notice is not
// listed twice. An empty string, a number as error or a status that is no object adds no entry.
TEST(LanPageNotices, StatusErrorJoinsTheNoticeOnceAndEmptyTextsShowNothing) {
    const Json status{{"error", "port in use"}};
    EXPECT_EQ(lan_notice_texts(std::string("port in use"), status),
              std::vector<std::string>{"port in use"});
    EXPECT_EQ(lan_notice_texts(std::string("pair failed"), status),
              (std::vector<std::string>{"pair failed", "port in use"}));
    EXPECT_EQ(lan_notice_texts(std::string(), status), std::vector<std::string>{"port in use"});
    EXPECT_TRUE(lan_notice_texts(std::nullopt, Json{{"error", ""}}).empty());
    EXPECT_TRUE(lan_notice_texts(std::nullopt, Json{{"error", 5}}).empty());
    EXPECT_TRUE(lan_notice_texts(std::nullopt, Json::array()).empty());
}

TEST(LanPageRail, ConversationRowsReadLeniently) {
    const LanPageLanguage english(UiLanguageCode::English);
    // An unread count is present only for a positive integer: 4 gives 4, while 0, -3, "2" and 2.5
    // give none. A string lastMessage wins as subtitle; otherwise the kind decides, and a missing
    // kind reads like a device.
    struct Case {
        Json conversation;
        std::optional<std::uint64_t> unread;
        const char* subtitle;
    };
    const std::vector<Case> cases{
        {Json{{"kind", "group"}, {"unreadCount", 4}}, 4, "Send to all paired devices"},
        {Json{{"kind", "group"}, {"lastMessage", "hi"}}, std::nullopt, "hi"},
        {Json{{"kind", "device"}, {"unreadCount", 0}}, std::nullopt, "No messages"},
        {Json{{"unreadCount", -3}}, std::nullopt, "No messages"},
        {Json{{"unreadCount", "2"}}, std::nullopt, "No messages"},
        {Json{{"unreadCount", 2.5}, {"lastMessage", 9}}, std::nullopt, "No messages"},
    };
    for (const Case& c : cases) {
        const LanConversationRow row = read_lan_conversation(c.conversation);
        EXPECT_EQ(row.unread, c.unread) << c.conversation.dump();
        EXPECT_EQ(row.subtitle, c.subtitle) << c.conversation.dump();
    }
    // One bad field does not spoil the row: the numeric title becomes empty while id and online
    // are still read.
    const LanConversationRow row =
        read_lan_conversation(Json{{"id", "d1"}, {"title", 3}, {"online", true}});
    EXPECT_EQ(row.id, "d1");
    EXPECT_EQ(row.title, "");
    EXPECT_TRUE(row.online);
}

TEST(LanPagePane, HeaderOfTheSelectedOrFirstConversation) {
    const LanPageLanguage english(UiLanguageCode::English);
    const std::string offline = "Offline · sends automatically when online";
    const std::vector<Json> conversations{
        Json{{"id", "d1"}, {"kind", "device"}, {"title", "Desk"}, {"online", true}},
        Json{{"id", "d2"}, {"kind", "device"}, {"title", "Laptop"}},
        Json{{"id", "d3"}, {"title", 7}, {"online", "yes"}}};
    EXPECT_EQ(lan_pane_header(conversations, "d2", 1), (LanPaneHeader{"Laptop", offline}));
    // An id that is not in the list falls back to the first conversation, here "Desk".
    EXPECT_EQ(lan_pane_header(conversations, "gone", 1), (LanPaneHeader{"Desk", "Online"}));
    // A matching id is kept even when its fields are malformed: title 7 becomes empty and online
    // "yes" counts as offline.
    EXPECT_EQ(lan_pane_header(conversations, "d3", 1), (LanPaneHeader{"", offline}));
    // With no conversations the title is a fixed text and the subtitle is the offline one, even
    // though the paired count is 2.
    EXPECT_EQ(lan_pane_header({}, "all", 2), (LanPaneHeader{"All devices", offline}));
}

TEST(LanPageFailedSends, TitleListsTheClipItems) {
    const LanPageLanguage english(UiLanguageCode::English);
    const std::vector<std::string> ids{"c1", "c2"};
    EXPECT_EQ(lan_failed_send_title(ids), "Send failed: c1, c2");
    const LanPageLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(lan_failed_send_title(ids), "发送失败: c1, c2");
}

// The function compares open with was_open, raises the key only on a change from closed to open,
// and then stores open in was_open for the next call. The five calls give keys 1, 1, 1, 2, 2;
// closing leaves the key alone.
TEST(LanPageAnimation, KeyRisesOncePerOpening) {
    bool was_open = false;
    std::uint64_t key = 0;
    // open, stays open (re-render), closed, open again, stays open
    for (const bool open : {true, true, false, true, true})
        advance_lan_animation_key(open, was_open, key);
    EXPECT_EQ(key, 2u);
    EXPECT_TRUE(was_open);
    advance_lan_animation_key(false, was_open, key);
    EXPECT_FALSE(was_open);
    EXPECT_EQ(key, 2u);
}

TEST(LanPageAnimation, ReducedMotionEndsAtOnce) {
    using namespace std::chrono_literals;
    const uikit::Animation normal = lan_motion(180ms, kLanEaseOut, false);
    EXPECT_EQ(normal.duration, 180ms);
    EXPECT_FALSE(normal.repeat);
    // Reduced motion shortens the animation to 1 ms, not to zero.
    EXPECT_EQ(lan_motion(180ms, kLanEaseOut, true).duration, 1ms);
    // The ease-out curve: starts at 0, ends at 1, runs ahead of linear time.
    EXPECT_FLOAT_EQ(normal.easing(0), 0.0f);
    EXPECT_FLOAT_EQ(normal.easing(1), 1.0f);
    EXPECT_GT(normal.easing(0.5f), 0.5f);
    // The duration is given in nanoseconds, so 120'000'000 is 120 ms. No reduced-motion flag is
    // passed here, so the test accepts both the full and the shortened duration.
    const uikit::Animation shipped = with_motion_duration(0, 120'000'000, kLanEaseOut);
    EXPECT_TRUE(shipped.duration == 120ms || shipped.duration == 1ms);
}

}  // namespace
}  // namespace qm
