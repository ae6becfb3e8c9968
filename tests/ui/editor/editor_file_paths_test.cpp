// The file-paths page of an editor window in an offscreen window: the title count and the rows,
// sort, add, the row buttons, Alt+arrows, Enter and typing in a path input, dragging a row and
// dropping it, the composition guard, the bulk panel, the clipboard import and the collection of
// a file pick; pictures of the page in both themes and languages.
#include "ui/editor/editor_file_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/clipboard_service.h"
#include "core/host/host_services.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_path_import.h"
#include "ui/widgets/search_input.h"

namespace qm {
namespace {

using Paths = std::vector<std::string>;
using uikit::Context;
using uikit::Window;

// The kind matters here: file_pick_allowed refuses the window when it reads "Text" and allows it
// again once "FileClipItem" is back, as the blocker table in the pick test shows. The id matches
// the key show_paths opens.
Json paths_file_detail() {
    return Json{{"id", "file-1"}, {"kind", "FileClipItem"}};
}

// A clipboard that answers what the test put on it.
class PathsTestClipboard final : public ClipboardService {
public:
    // Takes the outcome of the read whole, so one constructor serves a text, a clipboard with
    // nothing usable, and a failed read.
    explicit PathsTestClipboard(Expected<std::optional<std::string>, std::string> answer)
        : answer_(std::move(answer)) {}
    // The two write hooks are empty because the page's import reads the clipboard and the tests
    // here write nothing to it.
    void suppress_capture_until(std::chrono::milliseconds) const override {}
    void capture_before_write(platform::Clipboard&) const override {}
    Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore&) const override {
        // Hands out a copy, so repeated reads get the same answer. A test that wants another
        // answer installs a new service through use_clipboard.
        return answer_;
    }

private:
    // Three outcomes fit in here: a text, an empty optional for a clipboard without text or files,
    // and an error whose text is expected to become the window's notice.
    Expected<std::optional<std::string>, std::string> answer_;
};

// The tests watch two lists that must agree by index: draft.file_paths, which holds the data, and
// file_path_inputs, which holds the widgets. edit_version tells whether an action counted as a
// change, and the inputs' entity ids tell whether the widgets were rebuilt or kept.
class EditorFilePathsTest : public editor_test::EditorWindowFixture {
protected:
    // The pages' picture folder; each draw paints two frames, the second settles what a refresh
    // restyled.
    EditorFilePathsTest() : EditorWindowFixture("editor-pages", 2) {}

    // Puts the paths in a draft built here, so a test starts from exactly the list it names,
    // blanks and trailing spaces included. The closing draw lays the rows out; element and click
    // look rows up by id and need them painted.
    void show_paths(Paths paths, bool dark = false, uikit::Size size = {480, 700}) {
        open({false, "file-1"}, dark, size);
        EditorDraft draft;
        draft.file_paths = std::move(paths);
        show_item({false, "file-1"}, paths_file_detail(), draft);
        draw();
    }

    // Returns a copy, so a list taken before an action stays as it was when the action changes the
    // draft.
    Paths paths() { return editor().draft.file_paths; }

    // Reads the widgets and not the draft. Comparing the result with paths() therefore shows
    // whether the inputs followed a change of the list.
    std::vector<std::string> input_texts() {
        std::vector<std::string> texts;
        for (const FilePathInput& row : editor().file_path_inputs) {
            texts.push_back(row.input.read(app_).text());
        }
        return texts;
    }

    // An input made anew has a new entity id even when its text is the same. Comparing ids before
    // and after an action tells a rebuild from a change in place, which texts alone cannot.
    std::vector<uikit::EntityId> input_ids() {
        std::vector<uikit::EntityId> ids;
        for (const FilePathInput& row : editor().file_path_inputs) {
            ids.push_back(row.input.id());
        }
        return ids;
    }

    // Gives no value when the focus is elsewhere, in the title for instance, so a comparison with
    // an index fails in that case too. The check runs inside a window update because is_focused
    // needs the window.
    std::optional<std::size_t> focused_input() {
        std::optional<std::size_t> focused;
        (void)window_.any().update(app_, [&](Window& w, uikit::App&) {
            const auto& rows = editor().file_path_inputs;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].input.read(app_).focus_handle.is_focused(w)) {
                    focused = i;
                }
            }
        });
        return focused;
    }

    // An index past the last row throws through at() instead of touching memory outside the list.
    // The draw leaves a painted frame with this focus for the keys a test sends next.
    void focus_input(std::size_t index) {
        edit([&](EditorWindow& e, Window& w, Context<EditorWindow>&) {
            e.file_path_inputs.at(index).input.read(app_).focus_handle.focus(w);
        });
        draw();
    }

    // The result is what dispatch_input reports: true when something took the key, false when it
    // was passed on. The tests at the ends of the list depend on that difference. The frame is
    // drawn in both cases.
    bool key(std::string name, uikit::Modifiers modifiers = {}) {
        bool handled = false;
        (void)window_.any().update(app_, [&](Window& w, uikit::App& app) {
            handled = w.dispatch_input(
                uikit::KeyDownEvent{uikit::Keystroke{modifiers, std::move(name), {}}, false}, app);
        });
        draw();
        return handled;
    }

    // Updates the input first and the window inside it, since ime_replace wants both. Without a
    // range the text lands at the caret, which is at the end of the path in these tests: "/b" and
    // " x " give "/b x ".
    void type_text(std::size_t index, const std::string& text) {
        editor().file_path_inputs.at(index).input.update(
            app_, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                // Text committed by the input method, as typing gives it.
                (void)window_.any().update(app_, [&](Window& w, uikit::App&) {
                    input.ime_replace(std::nullopt, text, w, icx);
                });
            });
        draw();
    }

    void mouse(const uikit::InputEvent& event) { dispatch(event); }

    // Tests compare this counter before and after an action; an action that was refused leaves it
    // where it was.
    std::uint64_t edit_version() { return editor().edit_version; }

    // Replaces the clipboard for this window alone. HostServices is copied before its clipboard is
    // set, because the original is shared through a pointer and the fixture's core would change
    // with it. The editor's host is then built again from the altered core, which is how the new
    // service reaches the import.
    void use_clipboard(Expected<std::optional<std::string>, std::string> answer) {
        edit([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
            HostCore core = window_host_core_;
            auto services = std::make_shared<HostServices>(*core.services);
            services->clipboard = std::make_shared<const PathsTestClipboard>(std::move(answer));
            core.services = services;
            e.environment.host = core_editor_host(core);
        });
    }

    // Runs the foreground queue until the condition holds, for at most five seconds. A timeout is
    // recorded as a failure but does not stop the test, so the assertions after it still report
    // the state that was reached.
    void wait_until(const std::function<bool()>& done) {
        EXPECT_TRUE(app_.foreground().run_until(done, std::chrono::seconds(5)));
        draw();
    }

    // A member, so that English holds for the whole test: the has_text expectations are written in
    // English wording.
    test::ScopedProcessLanguage language_{UiLanguageCode::English};
};

// Two of the four entries count: the one of spaces and the empty one do not, though both keep
// their rows. The name is what follows the last separator. "/home/u/dir/" has nothing after it and
// shows "New path", just as an empty entry does.
TEST_F(EditorFilePathsTest, TitleCountsNonBlankPathsAndRowsShowFileNames) {
    show_paths({"C:\\a\\Readme.txt", "  ", "", "/home/u/dir/"});
    EXPECT_TRUE(has_text("File paths  2 items"));
    // The inputs show the entries untouched, blanks included. Row ids and draft positions share
    // one index, so leaving a blank entry out would shift the rows below it.
    EXPECT_EQ(input_texts(), (Paths{"C:\\a\\Readme.txt", "  ", "", "/home/u/dir/"}));
    EXPECT_EQ(texts_in("file-path-row.0/file-path-name"), "Readme.txt");
    EXPECT_EQ(texts_in("file-path-row.2/file-path-name"), "New path");
    EXPECT_EQ(texts_in("file-path-row.3/file-path-name"), "New path");
    for (const char* id :
         {"paths-sort", "paths-bulk", "path-add", "paths-clipboard", "paths-pick",
          "editor-file-path-list", "path-up.0", "path-down.3", "path-remove.1", "path-drag.2"}) {
        EXPECT_TRUE(element(id).has_value()) << id;
    }
    EXPECT_TRUE(has_text("Changing paths affects this record; it does not move or delete files."));
    // Both wordings are kept in the input, Chinese first and English second, so the order in the
    // array matters.
    EXPECT_EQ(editor().file_path_inputs[0].input.read(app_).placeholder_by_language,
              (std::array<std::string, 2>{"文件路径", "File path"}));
}

TEST_F(EditorFilePathsTest, AnEmptyListShowsItsEmptyState) {
    show_paths({});
    EXPECT_TRUE(has_text("No file paths yet"));
    EXPECT_TRUE(has_text("File paths  0 items"));
    EXPECT_TRUE(element("editor-file-paths-empty").has_value());
}

// The file name decides and letter case does not: a.txt comes first although its folder C:\z sorts
// after C:\b. Readme.txt and readme.TXT count as equal and stay in the order they had.
TEST_F(EditorFilePathsTest, SortKeepsEqualNamesInOrderAndRebuildsTheInputs) {
    show_paths({"C:\\b\\Readme.txt", "D:\\a\\readme.TXT", "C:\\z\\a.txt"});
    const auto before = input_ids();
    const std::uint64_t version = edit_version();
    click("paths-sort");
    EXPECT_EQ(paths(), (Paths{"C:\\z\\a.txt", "C:\\b\\Readme.txt", "D:\\a\\readme.TXT"}));
    EXPECT_EQ(input_texts(), paths());
    // The texts were already checked against the draft; this line adds that new inputs were made
    // and not just refilled.
    EXPECT_NE(input_ids(), before);
    EXPECT_EQ(edit_version(), version + 1);
    // A second sort changes no order but still counts as a change of the list.
    click("paths-sort");
    EXPECT_EQ(paths(), (Paths{"C:\\z\\a.txt", "C:\\b\\Readme.txt", "D:\\a\\readme.TXT"}));
    EXPECT_EQ(edit_version(), version + 2);
}

TEST_F(EditorFilePathsTest, AddAppendsAFocusedEmptyRowAndClearsTheNotice) {
    show_paths({"/a"});
    // The notice is set by hand so that the click has something to clear.
    edit([](EditorWindow& e, Window&, Context<EditorWindow>&) { e.notice = "old"; });
    click("path-add");
    // The new row is a real entry of the draft, an empty string, and not just a widget. Its index
    // is the old length of the list, here 1.
    EXPECT_EQ(paths(), (Paths{"/a", ""}));
    EXPECT_EQ(focused_input(), 1u);
    EXPECT_FALSE(editor().notice.has_value());
}

TEST_F(EditorFilePathsTest, RowButtonsMoveAndRemoveInsideTheList) {
    show_paths({"/a", "/b", "/c"});
    // Moving row 1 up swaps it with row 0 and gives /b, /a, /c. Moving row 1 down then takes /a to
    // the end.
    click("path-up.1");
    EXPECT_EQ(paths(), (Paths{"/b", "/a", "/c"}));
    click("path-down.1");
    EXPECT_EQ(paths(), (Paths{"/b", "/c", "/a"}));
    // Read after the two real moves, so that the comparison below covers the two clicks at the
    // ends and nothing else.
    const std::uint64_t version = edit_version();
    click("path-up.0");
    click("path-down.2");
    EXPECT_EQ(paths(), (Paths{"/b", "/c", "/a"}));
    EXPECT_EQ(edit_version(), version) << "an out-of-range move changes nothing";
    click("path-remove.0");
    EXPECT_EQ(paths(), (Paths{"/c", "/a"}));
    EXPECT_EQ(input_texts(), paths());
}

TEST_F(EditorFilePathsTest, AltArrowsMoveTheFocusedRowAndPassOnAtTheEnds) {
    show_paths({"/a", "/b", "/c"});
    focus_input(1);
    EXPECT_TRUE(key("up", {.alt = true}));
    EXPECT_EQ(paths(), (Paths{"/b", "/a", "/c"}));
    // The focus goes with the moved path and does not stay at the old index, so pressing the keys
    // again keeps moving the same row.
    EXPECT_EQ(focused_input(), 0u);
    // Row 0 has no row above it. The key is reported as not taken, which leaves it free for other
    // handlers.
    EXPECT_FALSE(key("up", {.alt = true}));
    EXPECT_EQ(paths(), (Paths{"/b", "/a", "/c"}));
    focus_input(2);
    EXPECT_FALSE(key("down", {.alt = true}));
    // Shift held along with Alt does not stop the move. Row 2 of /b, /a, /c goes up and the list
    // becomes /b, /c, /a with the focus on row 1.
    EXPECT_TRUE(key("up", {.alt = true, .shift = true}));
    EXPECT_EQ(paths(), (Paths{"/b", "/c", "/a"}));
    EXPECT_EQ(focused_input(), 1u);
}

// On a row that has one below it, Enter moves the focus and leaves the list alone. On the last row
// it appends an empty path and focuses that, so a user can type path after path without the mouse.
TEST_F(EditorFilePathsTest, EnterWalksDownAndGrowsTheListAtItsEnd) {
    show_paths({"/a", "/b"});
    focus_input(0);
    key("enter");
    EXPECT_EQ(paths(), (Paths{"/a", "/b"}));
    EXPECT_EQ(focused_input(), 1u);
    key("enter");
    EXPECT_EQ(paths(), (Paths{"/a", "/b", ""}));
    EXPECT_EQ(focused_input(), 2u);
}

// A list longer than the window scrolls inside its own box: the title field and the note below
// the list stay in view, and a row that takes the focus (Enter at the end, Alt+Up, Add) is
// scrolled into the list's view.
TEST_F(EditorFilePathsTest, ALongListScrollsItselfAndKeepsTheFocusedRowInView) {
    Paths many;
    for (int i = 0; i < 14; ++i) {
        many.push_back("/data/file-" + std::to_string(i) + ".txt");
    }
    show_paths(many, false, {480, 500});
    // Compares the vertical edges and allows half a pixel at either end, so that fractional layout
    // positions do not fail the check.
    const auto inside = [](const uikit::Bounds& inner, const uikit::Bounds& outer) {
        return inner.origin.y >= outer.origin.y - 0.5f &&
               inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5f;
    };
    // A row or list missing from the painted frame counts as not shown, so the helper does not
    // fail on an absent element.
    const auto list_shows = [&](std::size_t row) {
        const auto list = element("editor-file-path-list");
        const auto shown = element("file-path-row." + std::to_string(row));
        return list && shown && inside(shown->bounds, list->bounds);
    };
    // Holds when the list box lies inside the page's body, the body itself is not scrolled, and
    // the note below the list is inside too. A list that grew to its full height would push the
    // note out.
    const auto page_fits = [&] {
        const auto scroll = element("editor-scroll");
        const auto list = element("editor-file-path-list");
        if (!scroll || !list || !inside(list->bounds, scroll->bounds) ||
            editor().body_scroll.offset().y != 0) {
            return false;
        }
        for (const uikit::InspectedElement& e : elements()) {
            // Compares the start of the note, since its full wording goes on after these words.
            if (e.text && e.text->starts_with("Changing paths affects this record")) {
                return inside(e.bounds, scroll->bounds);
            }
        }
        // Reached when the note was not painted at all, which counts as a page that does not fit.
        return false;
    };
    EXPECT_TRUE(page_fits());
    EXPECT_FALSE(list_shows(13)) << "fourteen rows do not fit 500 px";

    focus_input(13);
    key("enter");
    ASSERT_EQ(focused_input(), 14u);
    // Draws once more before bounds are read, so that a scroll that came with the new focus shows
    // in the element positions.
    draw();
    EXPECT_TRUE(list_shows(14)) << "the row Enter added is scrolled into view";
    EXPECT_TRUE(page_fits());

    // Enter made it fifteen rows, 0 to 14. Fourteen moves up bring the focused row from 14 to 0.
    for (int i = 0; i < 14; ++i) {
        key("up", {.alt = true});
    }
    ASSERT_EQ(focused_input(), 0u);
    draw();
    EXPECT_TRUE(list_shows(0)) << "the row moved to the top is scrolled into view";

    click("path-add");
    ASSERT_EQ(focused_input(), 15u);
    draw();
    EXPECT_TRUE(list_shows(15));
    EXPECT_TRUE(page_fits());
}

// The path keeps its spaces as typed: "/b" becomes "/b x ". The inputs must stay the same
// entities, because replacing them in the middle of typing would take the caret and the focus
// away.
TEST_F(EditorFilePathsTest, TypingChangesThePathAsTypedWithoutRebuilding) {
    show_paths({"/a", "/b"});
    const auto before = input_ids();
    const std::uint64_t version = edit_version();
    focus_input(1);
    type_text(1, " x ");
    EXPECT_EQ(paths(), (Paths{"/a", "/b x "}));
    EXPECT_EQ(input_ids(), before);
    // Asks for an increase and not for exactly one step, unlike the list actions, where the step
    // is pinned to one.
    EXPECT_GT(edit_version(), version);
    EXPECT_TRUE(has_text("File paths  2 items"));
}

TEST_F(EditorFilePathsTest, DraggingARowOntoTheLowerHalfOfTheNextSwapsThem) {
    show_paths({"/one/a.txt", "/two/b.txt", "/three/c.txt"});
    const auto handle = element("path-drag.0").value();
    const auto target = element("file-path-row.1").value();
    const uikit::Point start = handle.bounds.center();
    // Three quarters of the way down the row is below its middle, which makes the marker side
    // After.
    const uikit::Point lower{target.bounds.center().x,
                             target.bounds.origin.y + target.bounds.size.height * 0.75f};
    mouse(uikit::MouseMoveEvent{start, std::nullopt, {}});
    mouse(uikit::MouseDownEvent{uikit::MouseButton::Left, start, {}, 1, false});
    // The first move with the button down goes ten pixels, so that a drag is under way before the
    // pointer reaches the target row.
    mouse(uikit::MouseMoveEvent{{start.x, start.y + 10}, uikit::MouseButton::Left, {}});
    mouse(uikit::MouseMoveEvent{lower, uikit::MouseButton::Left, {}});
    draw();
    // The marker names the row under the pointer and a side of it, not the index at which the path
    // will be inserted.
    EXPECT_EQ(editor().path_drop_marker, (PathDropMarker{1, PathDropSide::After}));
    // The marked row's border turns to the accent colour.
    save_picture("file-paths-drop-marker");
    mouse(uikit::MouseUpEvent{uikit::MouseButton::Left, lower, {}, 1});
    draw();
    // Row 0 dropped after row 1 ends at index 1: taking it out first moves the rows below it up by
    // one. The marker is then reset and the focus follows the dropped row.
    EXPECT_EQ(paths(), (Paths{"/two/b.txt", "/one/a.txt", "/three/c.txt"}));
    EXPECT_EQ(editor().path_drop_marker, PathDropMarker{});
    EXPECT_EQ(focused_input(), 1u);
}

// Before row 1 and after row 0 are both the place row 0 already has. The order stays, yet the drop
// still goes through: the inputs are new and the dragged row gets the focus.
TEST_F(EditorFilePathsTest, DropsOnTheUpperHalfOrOnItselfKeepTheOrderButRebuild) {
    show_paths({"/a", "/b", "/c"});
    for (const PathDropMarker marker :
         {PathDropMarker{1, PathDropSide::Before}, PathDropMarker{0, PathDropSide::After}}) {
        // Taken anew in each round, because the round before has already replaced the inputs.
        const auto before = input_ids();
        edit([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            e.path_drop_marker = marker;
            file_path_dropped(e, file_path_drag_for_row(e, 0), marker.index, w, cx);
        });
        draw();
        EXPECT_EQ(paths(), (Paths{"/a", "/b", "/c"}));
        EXPECT_NE(input_ids(), before);
        EXPECT_EQ(focused_input(), 0u);
    }
}

// Each of the four drags differs from a valid one in a single field, so every check is tried by
// itself.
TEST_F(EditorFilePathsTest, StaleDropsAreIgnored) {
    show_paths({"/a", "/b"});
    edit([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        const FilePathDrag drag = file_path_drag_for_row(e, 0);
        FilePathDrag typed_since = drag;
        typed_since.edit_version = drag.edit_version - 1;
        FilePathDrag other_window = drag;
        other_window.item_id = "file-2";
        FilePathDrag other_load = drag;
        other_load.load_generation = drag.load_generation + 1;
        FilePathDrag favorite = drag;
        favorite.favorite = true;
        for (const FilePathDrag& stale : {typed_since, other_window, other_load, favorite}) {
            // After row 1 would turn the list into /b, /a if a drop were accepted. An unchanged
            // order therefore shows that all four were refused.
            e.path_drop_marker = PathDropMarker{1, PathDropSide::After};
            file_path_dropped(e, stale, 1, w, cx);
        }
    });
    EXPECT_EQ(paths(), (Paths{"/a", "/b"}));
}

TEST_F(EditorFilePathsTest, GuardedActionsWaitWhileAnInputComposes) {
    show_paths({"/b", "/a"});
    // The composition is in the title and not in a path input: the guard covers the whole window.
    set_composing(editor().title_input, true);
    const std::uint64_t version = edit_version();
    for (const char* id :
         {"paths-sort", "path-add", "path-remove.0", "path-down.0", "paths-bulk", "paths-pick"}) {
        click(id);
    }
    focus_input(0);
    key("enter");
    EXPECT_FALSE(key("down", {.alt = true}));
    EXPECT_EQ(paths(), (Paths{"/b", "/a"}));
    EXPECT_FALSE(editor().bulk_panel_open);
    EXPECT_EQ(edit_version(), version);
    // Typing into a path input is not held back.
    type_text(1, "x");
    EXPECT_EQ(paths(), (Paths{"/b", "/ax"}));
}

// The draft takes the merged path at once, while the inputs stay as they are and path_inputs_stale
// remembers the debt. The first frame drawn after the composition ends rebuilds them and clears
// the flag.
TEST_F(EditorFilePathsTest, AMergeWhileComposingMarksTheInputsStaleForTheNextFrame) {
    show_paths({"/a"});
    set_composing(editor().title_input, true);
    const auto before = input_ids();
    edit([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        merge_file_paths(e, {"/b"}, w, cx);
    });
    EXPECT_EQ(paths(), (Paths{"/a", "/b"}));
    EXPECT_TRUE(editor().path_inputs_stale);
    EXPECT_EQ(input_ids(), before);
    set_composing(editor().title_input, false);
    draw();
    EXPECT_FALSE(editor().path_inputs_stale);
    EXPECT_EQ(input_texts(), (Paths{"/a", "/b"}));
}

TEST_F(EditorFilePathsTest, BulkPanelAddsParsedPathsOnceAndKeepsItsText) {
    show_paths({"c:\\data\\a.txt  "});
    click("paths-bulk");
    EXPECT_TRUE(editor().bulk_panel_open);
    EXPECT_TRUE(element("editor-file-paths-bulk").has_value());
    // The panel takes the place of the list, so no row can be found by id while it is open.
    EXPECT_FALSE(element("editor-file-path-list").has_value());
    EXPECT_TRUE(has_text("One path per line; duplicates are skipped."));
    edit([](EditorWindow& e, Window&, Context<EditorWindow>&) {
        // Commas and both kinds of line end separate the paths, the empty line is skipped and the
        // spaces around c.txt are trimmed. That leaves four paths, of which the first is already
        // listed.
        e.bulk_paths_text = "C:\\Data\\A.txt, B.txt\r\nb.TXT\n\n c.txt ";
    });
    // The drive path repeats the listed one by letter case; b.TXT is another file than B.txt.
    click("paths-apply-bulk");
    // The listed path keeps its own spelling, trailing spaces included; a duplicate does not
    // overwrite it.
    EXPECT_EQ(paths(), (Paths{"c:\\data\\a.txt  ", "B.txt", "b.TXT", "c.txt"}));
    const std::uint64_t version = edit_version();
    click("paths-apply-bulk");
    EXPECT_EQ(paths(), (Paths{"c:\\data\\a.txt  ", "B.txt", "b.TXT", "c.txt"}));
    EXPECT_EQ(edit_version(), version + 1) << "nothing new, still a change of the list";
    EXPECT_TRUE(editor().bulk_panel_open);
    EXPECT_EQ(editor().bulk_paths_text, "C:\\Data\\A.txt, B.txt\r\nb.TXT\n\n c.txt ");
    click("paths-bulk");
    EXPECT_FALSE(editor().bulk_panel_open);
    EXPECT_TRUE(element("editor-file-path-list").has_value());
}

TEST_F(EditorFilePathsTest, ClipboardImportMergesItsPathsAndShowsAReadError) {
    show_paths({"/a"});
    use_clipboard(std::optional<std::string>("/a\n/b\r\n/c"));
    click("paths-clipboard");
    // The click only starts the read, and its answer arrives later on the foreground queue. "/a"
    // is listed already, so three paths mean the merge is done.
    wait_until([&] { return paths().size() == 3; });
    EXPECT_EQ(paths(), (Paths{"/a", "/b", "/c"}));

    // Nothing on the clipboard (an image, say), or a text without paths: nothing changes, the
    // notice stays.
    edit([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        e.notice = "kept";
        const std::uint64_t version = e.edit_version;
        // The job carries the window's present key and generation, so it passes the checks for a
        // late answer. The missing or blank text is then the sole reason why nothing changes.
        const ClipboardImportJob job{.key = e.item_key, .load_generation = e.load_generation};
        complete_clipboard_import(e, job, std::optional<std::string>(), w, cx);
        complete_clipboard_import(e, job, std::optional<std::string>(" \n , \n"), w, cx);
        EXPECT_EQ(e.edit_version, version);
        EXPECT_EQ(e.notice, "kept");
    });
    EXPECT_EQ(paths(), (Paths{"/a", "/b", "/c"}));

    use_clipboard(std::unexpected(std::string("The clipboard could not be read.")));
    click("paths-clipboard");
    // An error leaves the paths as they are, so the test waits for the notice to stop being
    // "kept", the value set above.
    wait_until([&] { return editor().notice != std::optional<std::string>("kept"); });
    EXPECT_EQ(editor().notice, "The clipboard could not be read.");
    EXPECT_EQ(paths(), (Paths{"/a", "/b", "/c"}));
}

// An empty merge returns before it touches anything. A merge of a path that is already listed adds
// nothing, but still raises the version by one and clears the notice. The match ignores letter
// case in a drive path and the trailing spaces.
TEST_F(EditorFilePathsTest, AMergeOfKnownPathsStillCountsAndAnEmptyOneDoesNot) {
    show_paths({"c:\\data\\a.txt  "});
    edit([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        e.notice = "old";
        const std::uint64_t version = e.edit_version;
        merge_file_paths(e, {}, w, cx);
        EXPECT_EQ(e.edit_version, version);
        EXPECT_EQ(e.notice, "old");
        merge_file_paths(e, {"C:\\Data\\A.txt"}, w, cx);
        EXPECT_EQ(e.edit_version, version + 1);
        EXPECT_FALSE(e.notice.has_value());
    });
    EXPECT_EQ(paths(), (Paths{"c:\\data\\a.txt  "}));
}

TEST_F(EditorFilePathsTest, AClipboardAnswerForAnotherLoadIsDropped) {
    show_paths({"/a"});
    edit([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        // The key is right and the generation is one behind, so the generation alone must refuse
        // the answer. The key cannot tell two loads of the same item apart.
        const ClipboardImportJob job{.key = e.item_key, .load_generation = e.load_generation - 1};
        complete_clipboard_import(e, job, std::optional<std::string>("/z"), w, cx);
    });
    EXPECT_EQ(paths(), (Paths{"/a"}));
}

TEST_F(EditorFilePathsTest, APickResultIsCollectedOnceAndOnlyWhileItStillApplies) {
    show_paths({"/a"});
    // Copies the token and the identity of the load out of the window, so it has to be called
    // after the token is in place.
    auto job_for = [&](const EditorWindow& e) {
        return FilePickJob{.token = e.file_pick_token,
                           .key = e.item_key,
                           .load_generation = e.load_generation,
                           .owner_window = 77};
    };
    // "/a" is listed already; "/A" is another file on this file system.
    const Json picked{{"cancelled", false}, {"paths", Json::array({"/b", 5, "/a", "/A", "/c"})}};
    // Builds a pick that would be accepted, lets prepare change one thing about it, and completes
    // it. The owner passed in is the native window at the time of the answer; the job remembers
    // 77.
    auto run = [&](const std::function<void(EditorWindow&, FilePickJob&)>& prepare,
                   Expected<Json, std::string> result, Expected<std::uint32_t, std::string> owner) {
        edit([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            // A fresh token for each run, since a completed pick removes the one before. A true
            // flag means the pick is still wanted.
            e.file_pick_token = std::make_shared<std::atomic<bool>>(true);
            FilePickJob job = job_for(e);
            prepare(e, job);
            complete_file_pick(e, job, result, owner, w, cx);
        });
        draw();
    };
    // Another token in the window: the result is dropped and the window's token stays.
    run([](EditorWindow&,
           FilePickJob& job) { job.token = std::make_shared<std::atomic<bool>>(true); },
        picked, 77u);
    EXPECT_TRUE(editor().file_pick_token);
    EXPECT_TRUE(has_text("Choosing…"));
    // Cancelled from the window (its flag cleared): nothing added, the button reads again.
    run([](EditorWindow& e, FilePickJob&) { e.file_pick_token->store(false); }, picked, 77u);
    EXPECT_FALSE(editor().file_pick_token);
    EXPECT_TRUE(has_text("Choose files"));
    EXPECT_EQ(paths(), (Paths{"/a"}));
    // Another load, another native window, or a window that has no native side: dropped.
    run([](EditorWindow&, FilePickJob& job) { ++job.load_generation; }, picked, 77u);
    run([](EditorWindow&, FilePickJob&) {}, picked, 78u);
    run([](EditorWindow&, FilePickJob&) {}, picked, std::unexpected(std::string("gone")));
    EXPECT_EQ(paths(), (Paths{"/a"}));
    EXPECT_FALSE(editor().notice.has_value());
    // Applied: the string paths are merged; the token's flag is cleared.
    std::shared_ptr<std::atomic<bool>> token;
    // Keeps its own reference to the token, because the window lets go of its one when the pick
    // completes.
    run([&](EditorWindow& e, FilePickJob&) { token = e.file_pick_token; }, picked, 77u);
    EXPECT_EQ(paths(), (Paths{"/a", "/b", "/A", "/c"}));
    EXPECT_FALSE(token->load());
    EXPECT_FALSE(editor().file_pick_token);
    // An error result becomes the notice.
    run([](EditorWindow&, FilePickJob&) {}, std::unexpected(std::string("Dialog refused.")), 77u);
    EXPECT_EQ(editor().notice, "Dialog refused.");
}

TEST_F(EditorFilePathsTest, APickStartsOnlyForALoadedIdleFileItemAndNeedsANativeWindow) {
    show_paths({"/a"});
    // The offscreen window has no X window: the notice says so and no pick runs.
    click("paths-pick");
    EXPECT_FALSE(editor().file_pick_token);
    ASSERT_TRUE(editor().notice.has_value());
    EXPECT_FALSE(editor().notice->empty());
    edit([](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        EXPECT_TRUE(file_pick_allowed(e, cx.app()));
        struct Blocker {
            const char* what;
            std::function<void(EditorWindow&)> set;
            std::function<void(EditorWindow&)> reset;
        };
        // Each round sets one blocker, expects a refusal, undoes it and expects permission again.
        // The second check shows that this blocker caused the refusal and that nothing is left
        // over for the next round.
        for (const Blocker& blocker : {
                 Blocker{"saving", [](EditorWindow& w) { w.saving = true; },
                         [](EditorWindow& w) { w.saving = false; }},
                 Blocker{"loading", [](EditorWindow& w) { w.loading = true; },
                         [](EditorWindow& w) { w.loading = false; }},
                 Blocker{"closing", [](EditorWindow& w) { w.closing = true; },
                         [](EditorWindow& w) { w.closing = false; }},
                 Blocker{"post-save", [](EditorWindow& w) { w.post_save = PostSaveClose{1}; },
                         [](EditorWindow& w) { w.post_save = PostSaveNone{}; }},
                 Blocker{"running pick",
                         [](EditorWindow& w) {
                             // The flag is false here and the pick is refused all the same: having
                             // a token is what counts as a running pick.
                             w.file_pick_token = std::make_shared<std::atomic<bool>>(false);
                         },
                         [](EditorWindow& w) { w.file_pick_token.reset(); }},
                 Blocker{"text item", [](EditorWindow& w) { (*w.item_detail)["kind"] = "Text"; },
                         [](EditorWindow& w) { (*w.item_detail)["kind"] = "FileClipItem"; }},
                 Blocker{"no detail", [](EditorWindow& w) { w.item_detail.reset(); },
                         [](EditorWindow& w) { w.item_detail = paths_file_detail(); }},
             }) {
            blocker.set(e);
            EXPECT_FALSE(file_pick_allowed(e, cx.app())) << blocker.what;
            blocker.reset(e);
            EXPECT_TRUE(file_pick_allowed(e, cx.app())) << blocker.what;
        }
    });
}

TEST_F(EditorFilePathsTest, PicturesInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const auto language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            // Overrides the fixture's English for one round and is gone before the next round sets
            // its own.
            test::ScopedProcessLanguage scoped(language);
            // Gives names such as "file-paths-rows-dark-zh", so the four combinations do not
            // overwrite each other's pictures.
            const std::string suffix = std::string(dark ? "dark" : "light") + "-" +
                                       (language == UiLanguageCode::Chinese ? "zh" : "en");
            show_paths({}, dark);
            save_picture("file-paths-empty-" + suffix);
            show_paths(
                {"C:\\Users\\me\\Documents\\Quarterly report.docx", "/home/me/notes.txt", ""},
                dark);
            save_picture("file-paths-rows-" + suffix);
            click("paths-bulk");
            save_picture("file-paths-bulk-" + suffix);
        }
    }
}

}  // namespace
}  // namespace qm
