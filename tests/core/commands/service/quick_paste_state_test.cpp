// The "quickPasteState" object: its 42 keys in order with their types, the geometry of a
// session without a placement, null for non-finite numbers, the hint by trigger, the FIFO and
// armed-action keys.
#include "core/commands/service/quick_paste/state/quick_paste_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/model/clip_record.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

enum class Type { Bool, Unsigned, Integer, Array, Number, NumberOrNull, String, StringOrNull };

bool has_type(const Json& value, Type type) {
    switch (type) {
        case Type::Bool:
            return value.is_boolean();
        case Type::Unsigned:
            return value.is_number_unsigned();
        case Type::Integer:
            return value.is_number_integer();
        case Type::Array:
            return value.is_array();
        case Type::Number:
            return value.is_number_float();
        case Type::NumberOrNull:
            return value.is_number_float() || value.is_null();
        case Type::String:
            return value.is_string();
        case Type::StringOrNull:
            return value.is_string() || value.is_null();
    }
    return false;
}

struct KeySpec {
    const char* key;
    Type type;
};

constexpr KeySpec kStateKeys[] = {
    {"visible", Type::Bool},
    {"activeIndex", Type::Unsigned},
    {"hoverCancel", Type::Bool},
    {"items", Type::Array},
    {"totalCount", Type::Unsigned},
    {"stateRevision", Type::Integer},
    {"anchorScreenX", Type::Integer},
    {"anchorScreenY", Type::Integer},
    {"panelWidthPx", Type::Integer},
    {"panelHeightPx", Type::Integer},
    {"previewWidthPx", Type::Integer},
    {"previewOnLeft", Type::Bool},
    {"listAnchorRight", Type::Bool},
    {"clusterGapPx", Type::Integer},
    {"clusterOffsetLeftPx", Type::Integer},
    {"clusterOffsetTopPx", Type::Integer},
    {"workAreaLeftPx", Type::NumberOrNull},
    {"workAreaTopPx", Type::NumberOrNull},
    {"workAreaWidthPx", Type::NumberOrNull},
    {"workAreaHeightPx", Type::NumberOrNull},
    {"overlayLeftPx", Type::Number},
    {"overlayTopPx", Type::Number},
    {"overlayWidthPx", Type::Number},
    {"overlayHeightPx", Type::Number},
    {"hostDpiScaleX", Type::NumberOrNull},
    {"hostDpiScaleY", Type::NumberOrNull},
    {"shortcut1Action", Type::String},
    {"shortcut2Action", Type::String},
    {"enableDeleteShortcut", Type::Bool},
    {"enablePasteEnterShortcut", Type::Bool},
    {"overlayHint", Type::String},
    {"fifoArmed", Type::Bool},
    {"fifoRemainingCount", Type::Unsigned},
    {"fifoTotalCount", Type::Integer},
    {"armedItemId", Type::StringOrNull},
    {"armedKind", Type::StringOrNull},
    {"pinProvider", Type::StringOrNull},
    {"openTargetKind", Type::StringOrNull},
    {"openTargetValue", Type::StringOrNull},
    {"snipasteAvailable", Type::Bool},
    {"pixPinAvailable", Type::Bool},
    {"sessionRevision", Type::Integer},
};

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// What the state object is built from: the host state and the host's session.
struct SessionState {
    HostState host;
    SequentialPasteContext sequential_paste;
    QuickPasteSession quick_paste;
};

Json quick_paste_state_json(const SessionState& state) {
    return qm::quick_paste_state_json(state.host, state.sequential_paste, state.quick_paste);
}

// A visible session of two clips, placed on a 150 % monitor left of the primary one, with an
// armed pin action and a sequential paste of three clips, two of them left.
SessionState placed_state() {
    SessionState state;
    QuickPasteSession& session = state.quick_paste;
    session.items = {test::test_clip("a", ClipKind::TextClipItem),
                     test::test_clip("b", ClipKind::TextClipItem)};
    session.visible = true;
    session.active_index = 1;
    session.state_revision = 7;
    session.session_revision = 6;
    session.trigger_kind = kQuickPasteTriggerKeyboard;
    session.snipaste_available = true;
    session.pixpin_available = true;
    QuickPastePlacement placement;
    placement.work_area = WorkArea{-1920, 0, 1920, 1040};
    placement.scale_x = 1.5;
    placement.scale_y = 1.25;
    placement.x = -900;
    placement.y = 100;
    placement.width = 800;
    placement.height = 600;
    placement.panel_width = 360;
    placement.list_height = 352;
    placement.preview_width = 300;
    placement.gap = 12;
    placement.padding_x = 20;
    placement.padding_y = 24;
    placement.anchor_x = -500;
    placement.anchor_y = 300;
    placement.preview_on_left = true;
    session.placement = placement;
    session.anchor = ScreenPoint{-500, 300};
    session.armed_action = ArmedRowAction{.item_id = "b",
                                          .kind = "pin",
                                          .pin_provider = "snipaste",
                                          .open_target_kind = std::nullopt,
                                          .open_target_value = std::nullopt};
    state.host.quick_paste_config.shortcut1_action = "auto";
    state.host.quick_paste_config.shortcut2_action = "open";
    state.host.quick_paste_config.enable_delete_shortcut = true;
    state.host.quick_paste_config.enable_paste_enter_shortcut = false;
    {
        const auto sequential_paste = state.sequential_paste.session->lock();
        sequential_paste->queue = std::vector<std::string>{"a", "b"};
        sequential_paste->total_count = 3;
    }
    return state;
}

TEST(QuickPasteStateJson, HasItsKeysInOrderWithTheirTypes) {
    const SessionState state = placed_state();
    const Json json = quick_paste_state_json(state);

    std::vector<std::string> expected;
    for (const KeySpec& spec : kStateKeys) {
        expected.push_back(spec.key);
    }
    ASSERT_EQ(keys_of(json), expected);
    for (const KeySpec& spec : kStateKeys) {
        EXPECT_TRUE(has_type(json.at(spec.key), spec.type))
            << spec.key << " = " << json.at(spec.key);
    }
}

TEST(QuickPasteStateJson, PlacedSessionCarriesItsPlacementAndSettings) {
    const SessionState state = placed_state();
    const Json json = quick_paste_state_json(state);

    EXPECT_EQ(json["activeIndex"], 1U);
    EXPECT_EQ(json["totalCount"], 2U);
    ASSERT_EQ(json["items"].size(), 2U);
    EXPECT_EQ(json["items"][1]["id"], "b");
    EXPECT_TRUE(json["items"][1]["contentRevision"].is_array());
    EXPECT_EQ(json["anchorScreenX"], -500);
    EXPECT_EQ(json["anchorScreenY"], 300);
    EXPECT_EQ(json["panelWidthPx"], 360);
    EXPECT_EQ(json["panelHeightPx"], 352);
    EXPECT_EQ(json["previewWidthPx"], 300);
    EXPECT_EQ(json["previewOnLeft"], true);
    // The list never anchors to the right, whichever side the preview takes.
    EXPECT_EQ(json["listAnchorRight"], false);
    EXPECT_EQ(json["hoverCancel"], false);
    EXPECT_EQ(json["clusterGapPx"], 12);
    EXPECT_EQ(json["clusterOffsetLeftPx"], 20);
    EXPECT_EQ(json["clusterOffsetTopPx"], 24);
    EXPECT_EQ(json["workAreaLeftPx"], -1920.0);
    EXPECT_EQ(json["workAreaHeightPx"], 1040.0);
    EXPECT_EQ(json["overlayLeftPx"], -900.0);
    EXPECT_EQ(json["overlayHeightPx"], 600.0);
    EXPECT_EQ(json["hostDpiScaleX"], 1.5);
    EXPECT_EQ(json["hostDpiScaleY"], 1.25);
    EXPECT_EQ(json["shortcut1Action"], "auto");
    EXPECT_EQ(json["shortcut2Action"], "open");
    EXPECT_EQ(json["enableDeleteShortcut"], true);
    EXPECT_EQ(json["enablePasteEnterShortcut"], false);
    EXPECT_EQ(json["fifoArmed"], true);
    EXPECT_EQ(json["fifoRemainingCount"], 2U);
    EXPECT_EQ(json["fifoTotalCount"], 3);
    EXPECT_EQ(json["armedItemId"], "b");
    EXPECT_EQ(json["armedKind"], "pin");
    EXPECT_EQ(json["pinProvider"], "snipaste");
    EXPECT_TRUE(json["openTargetKind"].is_null());
    EXPECT_TRUE(json["openTargetValue"].is_null());
    EXPECT_EQ(json["snipasteAvailable"], true);
    EXPECT_EQ(json["pixPinAvailable"], true);
    EXPECT_EQ(json["stateRevision"], 7);
    EXPECT_EQ(json["sessionRevision"], 6);
}

TEST(QuickPasteStateJson, HiddenSessionWithoutPlacementIsAllZeroAndOffersNoPinTool) {
    SessionState state;
    state.quick_paste.snipaste_available = true;
    state.quick_paste.pixpin_available = true;
    // A remembered anchor is no geometry of a hidden session.
    state.quick_paste.anchor = ScreenPoint{40, 50};
    const Json json = quick_paste_state_json(state);

    EXPECT_EQ(json["visible"], false);
    EXPECT_EQ(json["items"], Json::array());
    EXPECT_EQ(json["totalCount"], 0U);
    for (const char* key :
         {"anchorScreenX", "anchorScreenY", "panelWidthPx", "panelHeightPx", "previewWidthPx",
          "clusterGapPx", "clusterOffsetLeftPx", "clusterOffsetTopPx"}) {
        EXPECT_EQ(json[key], 0) << key;
    }
    for (const char* key :
         {"workAreaLeftPx", "workAreaTopPx", "workAreaWidthPx", "workAreaHeightPx", "overlayLeftPx",
          "overlayTopPx", "overlayWidthPx", "overlayHeightPx"}) {
        EXPECT_EQ(json[key], 0.0) << key;
    }
    EXPECT_EQ(json["hostDpiScaleX"], 1.0);
    EXPECT_EQ(json["hostDpiScaleY"], 1.0);
    EXPECT_EQ(json["previewOnLeft"], false);
    EXPECT_EQ(json["listAnchorRight"], false);
    EXPECT_EQ(json["hoverCancel"], false);
    EXPECT_EQ(json["snipasteAvailable"], false);
    EXPECT_EQ(json["pixPinAvailable"], false);
    for (const char* key :
         {"armedItemId", "armedKind", "pinProvider", "openTargetKind", "openTargetValue"}) {
        EXPECT_TRUE(json[key].is_null()) << key;
    }
}

TEST(QuickPasteStateJson, VisibleSessionWithoutPlacementKeepsItsAnchorAndSizesNothing) {
    SessionState state = placed_state();
    state.quick_paste.placement.reset();
    const Json json = quick_paste_state_json(state);

    EXPECT_EQ(json["anchorScreenX"], -500);
    EXPECT_EQ(json["anchorScreenY"], 300);
    EXPECT_EQ(json["panelWidthPx"], 0);
    EXPECT_EQ(json["previewWidthPx"], 0);
    EXPECT_EQ(json["previewOnLeft"], false);
    EXPECT_EQ(json["workAreaWidthPx"], 0.0);
    EXPECT_EQ(json["overlayWidthPx"], 0.0);
    EXPECT_EQ(json["hostDpiScaleX"], 1.0);
    EXPECT_EQ(json["hostDpiScaleY"], 1.0);
    EXPECT_EQ(json["snipasteAvailable"], true);
}

TEST(QuickPasteStateJson, NonFiniteNumbersAreNullAndNegativeRevisionsStayNegative) {
    SessionState state = placed_state();
    state.quick_paste.placement->work_area.left = std::nan("");
    state.quick_paste.placement->work_area.height = std::numeric_limits<double>::infinity();
    state.quick_paste.placement->scale_y = -std::numeric_limits<double>::infinity();
    state.quick_paste.state_revision = -3;
    state.quick_paste.session_revision = std::numeric_limits<std::int32_t>::min();
    const Json json = quick_paste_state_json(state);

    EXPECT_TRUE(json["workAreaLeftPx"].is_null());
    EXPECT_TRUE(json["workAreaHeightPx"].is_null());
    EXPECT_TRUE(json["hostDpiScaleY"].is_null());
    EXPECT_EQ(json["workAreaTopPx"], 0.0);
    EXPECT_EQ(json["workAreaWidthPx"], 1920.0);
    EXPECT_EQ(json["hostDpiScaleX"], 1.5);
    EXPECT_EQ(json["stateRevision"], -3);
    EXPECT_EQ(json["sessionRevision"], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(json.dump().find("NaN"), std::string::npos);
}

TEST(QuickPasteStateJson, HintFollowsTheTrigger) {
    const struct {
        std::uint8_t trigger;
        const char* hint;
    } cases[] = {
        {kQuickPasteTriggerKeyboard,
         "按 1/2 选择操作 · D 删除 · E 粘贴并回车 · Esc 取消 · 松开 Alt 执行 · 连按 ` 切换"},
        {kQuickPasteTriggerX1, "滚轮切换 · 松开后退键粘贴 · 右键 / Esc 取消"},
        {kQuickPasteTriggerX2, "滚轮切换 · 松开前进键粘贴 · 右键 / Esc 取消"},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.quick_paste.trigger_kind = c.trigger;
        EXPECT_EQ(quick_paste_state_json(state)["overlayHint"], c.hint) << int{c.trigger};
    }
}

TEST(QuickPasteStateJson, SequentialPasteAndArmedActionParts) {
    SessionState state = placed_state();
    state.sequential_paste.session->lock()->queue = std::vector<std::string>{};
    state.quick_paste.armed_action = ArmedRowAction{.item_id = "a", .kind = "simulate"};
    Json json = quick_paste_state_json(state);
    EXPECT_EQ(json["fifoArmed"], false);
    EXPECT_EQ(json["fifoRemainingCount"], 0U);
    EXPECT_EQ(json["armedItemId"], "a");
    EXPECT_EQ(json["armedKind"], "simulate");
    EXPECT_TRUE(json["pinProvider"].is_null());
    EXPECT_TRUE(json["openTargetKind"].is_null());

    state.sequential_paste.session->lock()->queue.reset();
    state.quick_paste.armed_action = ArmedRowAction{.item_id = "a",
                                                    .kind = "open",
                                                    .open_target_kind = "uri",
                                                    .open_target_value = "https://x.test/"};
    json = quick_paste_state_json(state);
    EXPECT_EQ(json["fifoArmed"], false);
    EXPECT_EQ(json["fifoRemainingCount"], 0U);
    EXPECT_TRUE(json["pinProvider"].is_null());
    EXPECT_EQ(json["openTargetKind"], "uri");
    EXPECT_EQ(json["openTargetValue"], "https://x.test/");
}

}  // namespace
}  // namespace qm
