// The editor probe snapshot's JSON: the save state's precedence, the target, the paint object
// and its top-level copies, an unreadable record, non-finite numbers and the controls' order.

#include "ui/editor/editor_probe_json.h"

#include <limits>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Position first, then size: the last two arguments are a width and a height, not the opposite
// corner.
uikit::Bounds probe_rect(float x, float y, float w, float h) {
    return uikit::Bounds{{x, y}, {w, h}};
}

// Collects the names in the order the object yields them, so comparing the result with a list
// checks the order of the members as well as their presence.
std::vector<std::string> probe_member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items())
        names.push_back(name);
    return names;
}

// The record that the tests below share. Its values differ from the defaults and mostly from each
// other, so a member filled from the wrong field shows up. A test that needs a broken or
// unfinished frame changes its own copy.
EditorPaintRecord probe_painted_record() {
    EditorPaintRecord record;
    record.frame_id = 7;
    record.load_generation = 2;
    record.window_handle = 0x400005;
    record.document_kind = "TextClipItem";
    record.visible_tab = "body";
    // 1.5 is exact in binary, so the float still equals the double 1.5 after widening; a factor
    // such as 1.1f would not equal 1.1.
    record.scale_factor = 1.5f;
    record.bounds = probe_rect(0, 0, 480, 600);
    record.paint_completed = true;
    // Painted in the order save, close, props: listed by id.
    record.controls.emplace("editor-save", EditorPaintedControl{probe_rect(1, 2, 3, 4), false});
    record.controls.emplace("editor-close", EditorPaintedControl{probe_rect(5, 6, 7, 8), true});
    record.controls.emplace("editor-props", EditorPaintedControl{probe_rect(0, 0, 1, 1), true});
    return record;
}

TEST(EditorProbeJson, SaveStatePrecedence) {
    struct Case {
        bool closing, notice, saving, loading;
        const char* expected;
    };
    // Each row switches off the flag that won the row before it, so the expected word names the
    // next in rank: closing beats a notice, a notice beats saving, saving beats loading, and with
    // no flag set the state is "editing".
    const Case cases[] = {
        {true, true, true, true, "closed"},      {false, true, true, true, "failed"},
        {false, false, true, true, "saving"},    {false, false, false, true, "loading"},
        {false, false, false, false, "editing"},
    };
    for (const Case& c : cases) {
        EditorProbeInputs inputs;
        inputs.closing = c.closing;
        inputs.has_notice = c.notice;
        inputs.saving = c.saving;
        inputs.loading = c.loading;
        const Json json = editor_probe_json(inputs);
        EXPECT_EQ(json["saveState"], c.expected);
        // The two flags are reported on their own, whatever word won. In the first row the state
        // reads "closed", yet hasError is still true because the notice is set.
        EXPECT_EQ(json["hasError"], c.notice);
        EXPECT_EQ(json["closed"], c.closing);
    }
}

TEST(EditorProbeJson, TopLevelMembersInOrder) {
    EditorProbeInputs inputs;
    inputs.target = EditorItemKey{true, "fav-1"};
    inputs.generation = 3;
    inputs.edit_version = 9;
    // The input's tab differs from the record's visible_tab, "body". The "qq-source" expected
    // below therefore shows that the top-level visibleTab comes from the inputs and not from the
    // painted record.
    inputs.tab = ContentTab::XmlSource;
    inputs.pending_target = "next";
    // Comes out as selectionFollowingPaused. It is separate from has_notice, the flag that drives
    // hasError and the "failed" state.
    inputs.save_failed = true;
    inputs.paint = probe_painted_record();
    const Json json = editor_probe_json(inputs);
    const std::vector<std::string> expected = {"schemaVersion",
                                               "loading",
                                               "saving",
                                               "saveState",
                                               "target",
                                               "generation",
                                               "editVersion",
                                               "documentKind",
                                               "visibleTab",
                                               "visiblePage",
                                               "composing",
                                               "hasError",
                                               "closed",
                                               "pendingSelectionTarget",
                                               "selectionFollowingPaused",
                                               "hwnd",
                                               "paintFrameId",
                                               "paintCompleted",
                                               "paint",
                                               "controls",
                                               "richEditor",
                                               "inputs"};
    // The whole list is compared, so a member that is added, dropped or moved fails here; a new
    // member has to be entered at its place in the list.
    EXPECT_EQ(probe_member_names(json), expected);
    // Compared as text, which also fixes the order inside the target: type before id.
    EXPECT_EQ(dump_json_compact(json["target"]), R"({"type":"favorite","id":"fav-1"})");
    EXPECT_EQ(json["schemaVersion"], 1);
    EXPECT_EQ(json["visibleTab"], "qq-source");
    EXPECT_EQ(json["visiblePage"], "content");
    EXPECT_EQ(json["pendingSelectionTarget"], "next");
    EXPECT_EQ(json["selectionFollowingPaused"], true);
    // The window handle is written as a JSON number, not as a hexadecimal string.
    EXPECT_EQ(json["hwnd"], 0x400005);
    EXPECT_EQ(json["paintFrameId"], 7);
    EXPECT_EQ(json["paintCompleted"], true);
    // The top-level controls repeat those of the paint object in full, each with its frameId.
    EXPECT_EQ(json["controls"], json["paint"]["controls"]);
    EXPECT_EQ(probe_member_names(json["inputs"]),
              (std::vector<std::string>{"title", "body", "linkTitle"}));
}

// The other side of the test above: a false first key member gives "history", no pending target
// gives null rather than an empty string, and showing the properties turns visiblePage from
// "content" to "properties". An unknown document kind stays an empty string, not null.
TEST(EditorProbeJson, HistoryTargetWithoutPendingRequest) {
    EditorProbeInputs inputs;
    inputs.target = EditorItemKey{false, "42"};
    inputs.properties_shown = true;
    const Json json = editor_probe_json(inputs);
    EXPECT_EQ(json["target"]["type"], "history");
    EXPECT_EQ(json["target"]["id"], "42");
    EXPECT_TRUE(json["pendingSelectionTarget"].is_null());
    EXPECT_EQ(json["visiblePage"], "properties");
    EXPECT_EQ(json["documentKind"], "");
}

// Calls editor_paint_json directly, without the surrounding snapshot. The frame number appears
// under two names, frameId and paintFrameId, and both must stay.
TEST(EditorProbeJson, PaintObjectMembersAndControlsById) {
    const Json paint = editor_paint_json(probe_painted_record());
    EXPECT_EQ(probe_member_names(paint),
              (std::vector<std::string>{"frameId", "paintFrameId", "paintCompleted", "hwnd",
                                        "generation", "documentKind", "visibleTab",
                                        "coordinateSpace", "scaleFactor", "bounds", "controls"}));
    EXPECT_EQ(paint["coordinateSpace"], "window-client-logical-pixels");
    EXPECT_EQ(paint["scaleFactor"], 1.5);
    // Checks the type besides the value, so the factor has to be stored as a floating-point
    // number.
    EXPECT_TRUE(paint["scaleFactor"].is_number_float());
    EXPECT_EQ(probe_member_names(paint["controls"]),
              (std::vector<std::string>{"editor-close", "editor-props", "editor-save"}));
    // The coordinates are written as floats, "1.0" and not "1", and each control repeats the
    // record's frame id, here 7, next to its own enabled flag.
    EXPECT_EQ(
        dump_json_compact(paint["controls"]["editor-save"]),
        R"({"bounds":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},"enabled":false,"frameId":7})");
}

TEST(EditorProbeJson, UnreadableRecordGivesOnlyAnIncompletePaint) {
    EditorProbeInputs inputs;
    // An empty optional stands for a record that could not be read. The paint object then keeps a
    // single member, and the top-level copies become null, except paintCompleted, which is false
    // so that it can be tested without a null check.
    inputs.paint = std::nullopt;
    const Json json = editor_probe_json(inputs);
    EXPECT_EQ(dump_json_compact(json["paint"]), R"({"paintCompleted":false})");
    EXPECT_EQ(json["paintCompleted"], false);
    EXPECT_TRUE(json["hwnd"].is_null());
    EXPECT_TRUE(json["paintFrameId"].is_null());
    EXPECT_TRUE(json["controls"].is_null());
}

TEST(EditorProbeJson, NonFiniteFloatsAreNull) {
    EditorPaintRecord record = probe_painted_record();
    // JSON has no NaN and no infinity, so such a number becomes null by itself: x turns null while
    // y beside it keeps its 0.0.
    record.scale_factor = std::numeric_limits<float>::quiet_NaN();
    record.bounds = probe_rect(std::numeric_limits<float>::infinity(), 0, 1, 1);
    record.controls.clear();
    const Json paint = editor_paint_json(record);
    EXPECT_TRUE(paint["scaleFactor"].is_null());
    EXPECT_TRUE(paint["bounds"]["x"].is_null());
    EXPECT_EQ(paint["bounds"]["y"], 0.0);
    // With no bounds at all the whole member is null, not an object of four nulls.
    record.bounds.reset();
    EXPECT_TRUE(editor_paint_json(record)["bounds"].is_null());
}

TEST(EditorProbeJson, IncompleteFrameShowsInBothPlaces) {
    EditorProbeInputs inputs;
    EditorPaintRecord record = probe_painted_record();
    record.paint_completed = false;
    // The record is present here, unlike in the unreadable case, but its frame did not finish. The
    // nested flag and its top-level copy must both follow the record.
    inputs.paint = record;
    const Json json = editor_probe_json(inputs);
    EXPECT_EQ(json["paint"]["paintCompleted"], false);
    EXPECT_EQ(json["paintCompleted"], false);
}

TEST(EditorProbeJson, RichEditorObjectAsItDescribesItself) {
    EditorProbeInputs inputs;
    inputs.rich_editor = Json::object({{"documentKind", "im"}, {"documentValid", false}});
    const Json json = editor_probe_json(inputs);
    // The object is passed through as it is, with no member added or renamed, so its content is up
    // to the editor that filled it.
    EXPECT_EQ(json["richEditor"], inputs.rich_editor);
}

}  // namespace
}  // namespace qm
