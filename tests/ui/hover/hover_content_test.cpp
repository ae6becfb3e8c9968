/*
 * Checks how a row's fields become hover content, how an item's detail becomes preview text, and
 * how a pointer position becomes a hit on what was painted. Content from build_hover_content holds
 * a target, image candidates and rich segments; the hit tests combine it with painted rectangles
 * and a generation number. Each hit test may store the new hit in the state passed to it, so calls
 * within one test build on each other and must keep their order. A registry is created just for
 * the test in which an owner's registration ends, with two stubs as its windows and popup.
 */
#include "ui/hover/hover_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "ui/hover/hover_registry.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The extension counts in either letter case and with whitespace around the path, and a bare name
// such as x.gif passes. A URL or blob scheme is refused even when the text ends in .png, and the
// extension must belong to the last component: C:\dir.png\file is no image.
TEST(HoverImagePath, AcceptsImageFilesOnly) {
    struct Case {
        std::string_view text;
        bool image;
    };
    for (const Case& c : {Case{"C:\\a\\b.PNG", true}, Case{"\\\\server\\share\\x.webp", true},
                          Case{"  /home/u/p.jpeg \n", true}, Case{"x.gif", true},
                          Case{"a.b/c.BMP", true}, Case{"photo.JpG", true},
                          Case{"https://host/x.png", false}, Case{"data:image/png", false},
                          Case{"BLOB:x.png", false}, Case{"C:\\dir.png\\file", false},
                          Case{"C:\\a\\b", false}, Case{"C:\\a\\b.", false},
                          Case{"x.tiff", false}, Case{"   ", false}, Case{"", false}}) {
        EXPECT_EQ(is_hover_image_path(c.text), c.image) << c.text;
    }
}

// Cases name just the members they care about and leave the others empty. When a temporary Row is
// used, keep fields() inside the call that consumes it, because the temporary lives only until the
// end of that full expression.
struct Row {
    std::string id, kind, title, summary, display_text;
    std::vector<std::string> file_paths;
    std::vector<Json> segments;

    // The values are positional and the first five have the same type, so two swapped names would
    // still compile and quietly feed, say, the summary in as the title.
    HoverRowFields fields() const {
        return {id, kind, title, summary, display_text, file_paths, segments};
    }
};

// The default index 0 serves the text_path candidates, which come from a single text rather than
// from a list.
HoverImageCandidate local(std::string path, HoverImageOrigin origin, std::uint64_t index = 0) {
    return {HoverTarget::local_image(std::move(path)), origin, index};
}

// An id makes the target an item or a favorite, depending on the owner. Without one the target is
// a text taken from the row, skipping blank fields: a title of two spaces and the summary "shot"
// give "shot", and a row with nothing but whitespace gives an empty text.
TEST(HoverContentRules, EachRowKindGivesItsTargetAndCandidates) {
    // The home case depends on this value: ~/cat.JPG has to come out as /home/u/cat.JPG whatever
    // machine the test runs on.
    const test::ScopedEnv home("HOME", "/home/u");
    // Placed last of four segments in its case, where it is the one that yields a candidate. Its
    // expected index is 3, so the index is the position in the whole segment list and not a count
    // of images.
    const Json image_segment = Json{{"kind", "image"}, {"path", "D:\\pic.png"}};
    struct Case {
        const char* name;
        HoverOwnerKind owner;
        Row row;
        HoverTarget target;
        std::vector<HoverImageCandidate> images;
    };
    // A file candidate keeps its position in file_paths: with a.txt at 0, b.png is 1 and c.gif is
    // 2. Text paths differ by form: a Windows path may be followed by more lines and its first
    // line is used, while a Linux path must be the whole text apart from surrounding whitespace.
    const std::vector<Case> cases = {
        {"image item", HoverOwnerKind::history, Row{.id = "i1", .kind = "Image"},
         HoverTarget::history_item("i1"),
         {{HoverTarget::history_image("i1"), HoverImageOrigin::item_image, 0}}},
        {"favorite image", HoverOwnerKind::favorite, Row{.id = "f1", .kind = "ImageClipItem"},
         HoverTarget::favorite_item("f1"),
         {{HoverTarget::favorite_image("f1"), HoverImageOrigin::item_image, 0}}},
        {"image without id", HoverOwnerKind::history,
         Row{.kind = "image", .title = "  ", .summary = "shot"}, HoverTarget::text("shot"), {}},
        {"blank row", HoverOwnerKind::history, Row{.title = " ", .summary = "\t"},
         HoverTarget::text(""), {}},
        {"file list", HoverOwnerKind::history,
         Row{.id = "i2", .kind = "file", .file_paths = {"C:\\a.txt", "C:\\b.png", "C:\\c.gif"}},
         HoverTarget::history_item("i2"),
         {local("C:\\b.png", HoverImageOrigin::file_path, 1),
          local("C:\\c.gif", HoverImageOrigin::file_path, 2)}},
        {"file paths of a text row are not read", HoverOwnerKind::history,
         Row{.id = "i3", .kind = "text", .display_text = "hi", .file_paths = {"C:\\b.png"}},
         HoverTarget::history_item("i3"), {}},
        {"rich segments, any kind", HoverOwnerKind::history,
         Row{.id = "i4",
             .kind = "file",
             .segments = {Json{{"kind", "text"}, {"path", "x.png"}}, Json("image"),
                          Json{{"kind", "Image"}, {"path", "y.png"}}, image_segment}},
         HoverTarget::history_item("i4"), {local("D:\\pic.png", HoverImageOrigin::rich_segment, 3)}},
        {"text path", HoverOwnerKind::history,
         Row{.id = "i5", .kind = "text", .title = "t", .display_text = "  C:\\x\\y.webp\r\nmore"},
         HoverTarget::history_item("i5"), {local("C:\\x\\y.webp", HoverImageOrigin::text_path)}},
        {"UNC text path", HoverOwnerKind::favorite,
         Row{.kind = "html", .summary = "\\\\srv\\share\\a.jpg"},
         HoverTarget::text("\\\\srv\\share\\a.jpg"),
         {local("\\\\srv\\share\\a.jpg", HoverImageOrigin::text_path)}},
        {"UNC path without a server", HoverOwnerKind::history,
         Row{.kind = "text", .title = "\\\\\\share\\a.jpg"}, HoverTarget::text("\\\\\\share\\a.jpg"),
         {}},
        {"UNC server with a space", HoverOwnerKind::history,
         Row{.kind = "text", .title = "\\\\s v\\share\\a.jpg"},
         HoverTarget::text("\\\\s v\\share\\a.jpg"), {}},
        {"Linux text path", HoverOwnerKind::history,
         Row{.id = "i6", .kind = "text", .display_text = " /home/u/Pictures/cat.png\n"},
         HoverTarget::history_item("i6"),
         {local("/home/u/Pictures/cat.png", HoverImageOrigin::text_path)}},
        {"home text path", HoverOwnerKind::history,
         Row{.id = "i7", .kind = "text", .display_text = "~/cat.JPG"},
         HoverTarget::history_item("i7"), {local("/home/u/cat.JPG", HoverImageOrigin::text_path)}},
        {"local file URL", HoverOwnerKind::history,
         Row{.id = "i8", .kind = "text", .display_text = "file:///home/u/My%20Pictures/a.gif"},
         HoverTarget::history_item("i8"),
         {local("/home/u/My Pictures/a.gif", HoverImageOrigin::text_path)}},
        {"sentence that starts with a Linux path", HoverOwnerKind::history,
         Row{.id = "i9", .kind = "text", .display_text = "/home/u/cat.png is the one"},
         HoverTarget::history_item("i9"), {}},
        {"Linux path and more lines", HoverOwnerKind::history,
         Row{.id = "i10", .kind = "text", .display_text = "/home/u/cat.png\nmore"},
         HoverTarget::history_item("i10"), {}},
        {"relative path", HoverOwnerKind::history, Row{.kind = "text", .title = "pics/a.png"},
         HoverTarget::text("pics/a.png"), {}},
        {"carriage return inside the line", HoverOwnerKind::history,
         Row{.kind = "text", .title = "C:\\a\rb.png"}, HoverTarget::text("C:\\a\rb.png"), {}},
        {"text path of an image row is not read", HoverOwnerKind::history,
         Row{.kind = "image", .title = "C:\\a.png"}, HoverTarget::text("C:\\a.png"), {}},
    };
    for (const Case& c : cases) {
        const HoverContent content = build_hover_content(c.owner, c.row.fields());
        EXPECT_EQ(content.target, c.target) << c.name;
        // Compares the candidates in order, with origin and index, so a right path at a wrong
        // position fails too.
        EXPECT_EQ(content.images, c.images) << c.name;
        // The segments must come through unchanged in every case, including those that gave no
        // candidate, such as the bare string "image".
        EXPECT_EQ(content.rich_segments, c.row.segments) << c.name;
    }
}

// The limit is counted in UTF-16 units, not in bytes or characters, and 520 itself is still
// accepted.
TEST(HoverContentRules, TheTextPathLineIsCappedAt520Units) {
    const std::string prefix = "C:\\";
    const std::string suffix = ".png";
    // For 520 the line has 3 + 511 + 2 + 4 units but 522 bytes, so a limit on bytes would wrongly
    // refuse it. For 521 there is one more letter, which makes 520 characters, so a limit on
    // characters would wrongly accept it.
    for (const std::size_t length : {std::size_t{520}, std::size_t{521}}) {
        // Two-unit characters count twice: 4 bytes, 2 UTF-16 units each.
        std::string line = prefix + std::string(length - prefix.size() - suffix.size() - 2, 'a') +
                           "\xF0\x9F\x98\x80" + suffix;
        const HoverContent content = build_hover_content(
            HoverOwnerKind::history, Row{.kind = "text", .title = line}.fields());
        EXPECT_EQ(content.images.size(), length == 520 ? 1u : 0u) << length;
    }
}

// bind_hover_target keeps a row's binding while its content is unchanged, so a difference that
// equality missed would leave the old content in use.
TEST(HoverContentRules, EqualityComparesEveryField) {
    const Row row{.id = "i", .kind = "file", .file_paths = {"a.png"},
                  .segments = {Json{{"kind", "image"}, {"path", "b.png"}}}};
    const HoverContent base = build_hover_content(HoverOwnerKind::history, row.fields());
    EXPECT_EQ(base, build_hover_content(HoverOwnerKind::history, row.fields()));
    // The same fields under another owner give a favorite target instead of a history one.
    EXPECT_NE(base, build_hover_content(HoverOwnerKind::favorite, row.fields()));
    Row moved = row;
    // The same picture, now at position 1 behind a file that is no image.
    moved.file_paths = {"x.txt", "a.png"};
    EXPECT_NE(base, build_hover_content(HoverOwnerKind::history, moved.fields()));
    Row segment = row;
    // Neither the segment's kind nor its path changes, so this difference is visible only because
    // the segments themselves are compared.
    segment.segments[0]["width"] = 4;
    EXPECT_NE(base, build_hover_content(HoverOwnerKind::history, segment.fields()));
}

// The detail's kind decides which field is read first, and blank fields are passed over for the
// next one. Text that is chosen keeps its own spaces, as " shown " does.
TEST(HoverDetailText, FollowsTheKindOfTheDetail) {
    struct Case {
        const char* name;
        Json detail;
        std::string text;
    };
    // An empty bodyText that is a string still counts as the body and gives an empty result,
    // whereas a missing one, or a number in its place, falls back to displayText. An action
    // ignores its bodyText and shows the title. In a file list the entry 3 is skipped, which
    // leaves "a" and "b" on two lines. Step lines are used when the step's previewText is blank: a
    // summary equal to the title is not repeated, a suffix takes the summary's place ("Run (2)"),
    // displayText wins over both, and an entry with nothing to show adds no line.
    const std::vector<Case> cases = {
        {"not an object", Json::array({"a"}), ""},
        {"files", Json{{"kind", "File"}, {"filePaths", {"a", 3, "b"}}, {"summary", "s"}}, "a\nb"},
        {"files without a list", Json{{"kind", "directory"}, {"filePaths", Json::array()},
                                      {"title", " "}, {"displayText", "d"}},
         "d"},
        {"text body", Json{{"kind", "TextClipItem"}, {"bodyText", "body"}, {"summary", "s"}},
         "body"},
        {"text body skips non-strings", Json{{"kind", "html"}, {"bodyText", 1},
                                             {"displayText", " shown "}},
         " shown "},
        {"no kind, empty body", Json{{"bodyText", ""}, {"displayText", "d"}}, ""},
        {"no kind, no body", Json{{"displayText", "d"}}, "d"},
        {"kind not a string", Json{{"kind", 5}, {"title", "t"}}, "t"},
        {"action", Json{{"kind", "action"}, {"bodyText", "b"}, {"title", "t"}}, "t"},
        {"other kind", Json{{"kind", "image"}, {"summary", "  "}, {"title", "pic"}}, "pic"},
        {"step preview text",
         Json{{"kind", "step"}, {"stepPresentation", {{"previewText", " all "}}}}, " all "},
        {"step lines",
         Json{{"kind", "StepClipItem"},
              {"stepPresentation",
               {{"previewText", " "},
                {"previewLines",
                 {Json{{"title", "Run"}, {"summary", "Run"}},
                  Json{{"title", "Run"}, {"summary", "x"}},
                  Json{{"title", "Run"}, {"summary", "x"}, {"summarySuffix", " (2)"}},
                  Json{{"displayText", "typed"}, {"title", "ignored"}},
                  Json{{"title", " "}, {"summary", "only"}}, Json{{"summarySuffix", "x"}},
                  Json(3)}}}}},
         "Run\nRun: x\nRun (2)\ntyped\nonly"},
        {"step without lines",
         Json{{"kind", "ulvoranactionsteps"}, {"stepPresentation", {{"previewLines", {Json(1)}}}},
              {"summary", "fallback"}},
         "fallback"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_hover_detail_text(c.detail), c.text) << c.name;
}

// A row 200 x 40 at (10, 100) with a thumbnail (item image) and a file image inside it.
HoverBindingState painted_row() {
    HoverBindingState state;
    // An image row with an id gives one candidate, the item_image at index 0; the file image has
    // to be added by hand below.
    state.content = build_hover_content(
        HoverOwnerKind::history,
        Row{.id = "i1", .kind = "image"}.fields());
    // Index 2 must match the region painted for it, since a region finds its candidate by origin
    // and index.
    state.content.images.push_back(local("C:\\b.png", HoverImageOrigin::file_path, 2));
    state.visible_bounds = HoverRect{10, 100, 200, 40};
    // Listed in paint order. The first spans x from 12 to 48 and the second from 40 to 60, so a
    // pointer at x = 45 is in both. The third has index 9, for which the content has no candidate.
    state.regions = {{HoverImageOrigin::item_image, 0, HoverRect{12, 102, 36, 36}},
                     {HoverImageOrigin::file_path, 2, HoverRect{40, 102, 20, 20}},
                     {HoverImageOrigin::file_path, 9, HoverRect{100, 102, 20, 20}}};
    // Hit tests must pass this same number, or they are taken as belonging to another frame.
    state.generation = 3;
    return state;
}

// A result comes back just when the hit differs from the one stored in the state, so an empty
// result below means "same as before", not "nothing there".
TEST(HoverHitTest, ReportsEachChangeOfWhatIsUnderThePointer) {
    HoverBindingState state = painted_row();
    // Passes no owner, so the comparison with the stored hit alone decides whether there is
    // something to report.
    auto move = [&](float x, float y, bool inside = true) {
        return hit_test_hover_binding(state, 3, HoverPointerEvent{inside, x, y}, nullptr);
    };

    auto hit = move(20, 110);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.region, HoverHitRegion::item_image);
    EXPECT_EQ(hit->hit.target, HoverTarget::history_image("i1"));
    EXPECT_EQ(hit->hit.rect, (HoverRect{12, 102, 36, 36}));
    EXPECT_EQ(hit->generation, 3u);
    EXPECT_FALSE(move(22, 112));  // the same image region

    // Overlapping regions: the last painted wins.
    hit = move(45, 110);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.region, HoverHitRegion::file_path);
    EXPECT_EQ(hit->hit.index, 2u);
    EXPECT_EQ(hit->hit.target, HoverTarget::local_image("C:\\b.png"));

    // A region without a candidate is passed over: the row itself.
    hit = move(110, 110);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.region, HoverHitRegion::whole_row);
    EXPECT_EQ(hit->hit.target, HoverTarget::history_item("i1"));
    EXPECT_EQ(hit->hit.rect, (HoverRect{10, 100, 200, 40}));
    EXPECT_FALSE(move(150, 139));
    // The edges are inside.
    EXPECT_FALSE(move(210, 140));

    // The coordinates still lie within the row; the event's inside flag alone makes this a leave.
    hit = move(150, 120, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.region, HoverHitRegion::nothing);
    EXPECT_FALSE(hit->hit.target);
    EXPECT_FALSE(move(150, 120, false));
    // Here the pointer is inside by its flag but left of the row's edge at x = 10. That is nothing
    // again, so there is no change to report.
    EXPECT_FALSE(move(5, 120));
}

TEST(HoverHitTest, StaleRetiredOrDisabledStatesAreHandled) {
    HoverBindingState state = painted_row();
    // Generation 2 against the state's 3: the event is dropped, and the stored hit must stay
    // untouched, or the next valid event would be compared with a wrong one.
    EXPECT_FALSE(hit_test_hover_binding(state, 2, {true, 20, 110}, nullptr));
    EXPECT_EQ(state.current.region, HoverHitRegion::nothing);

    // The point is over the thumbnail, but with image regions off it falls through to the row.
    state.image_regions_enabled = false;
    auto hit = hit_test_hover_binding(state, 3, {true, 20, 110}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.region, HoverHitRegion::whole_row);

    // Without visible bounds the row cannot be hit. It is still reported, because the stored hit
    // was the whole row until now.
    state.visible_bounds.reset();
    hit = hit_test_hover_binding(state, 3, {true, 20, 110}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.region, HoverHitRegion::nothing);

    state.retired = true;
    // The bounds are put back so that only the retired flag can explain the empty result;
    // otherwise the move from nothing to the row would be reported.
    state.visible_bounds = HoverRect{10, 100, 200, 40};
    EXPECT_FALSE(hit_test_hover_binding(state, 3, {true, 20, 110}, nullptr));
}

// Windows and a popup that accept everything, for an owner registration to retire.
class AcceptingWindows final : public HoverOwnerWindows {
public:
    // An empty expected<void> is a success, so any window handle passes as the program's own.
    Expected<void, std::string> check_own_window(WindowHandle) const override { return {}; }
    std::optional<ScreenPoint> client_origin(WindowHandle) const override { return ScreenPoint{}; }
    // Reports that no hook is present, and the two methods below claim success without keeping
    // anything.
    std::optional<std::weak_ptr<HoverRegistry>> cleanup_hook(WindowHandle) const override {
        return std::nullopt;
    }
    bool remove_cleanup_hook(WindowHandle) override { return true; }
    bool install_cleanup_hook(WindowHandle, std::weak_ptr<HoverRegistry>) override { return true; }
};

// Answers at once and with success except for shows, which no test here asks for.
class AcceptingPopup final : public HoverPopupService {
public:
    Expected<void, std::string> link_owner_window(WindowHandle) override { return {}; }
    Expected<HoverSubmitState, std::string> submit_hide(const HoverHideRequest&) override {
        return HoverSubmitState::done;
    }
    void submit_show(NativeHoverRequest, HoverShowDone done) override {
        // The completion is still called, with an error, so an unexpected show ends as a failure
        // instead of staying unanswered.
        done(std::unexpected(std::string("not expected by these tests")));
    }
    void hide_for_owner_quietly(WindowHandle) override {}
    void request_shutdown() override {}
};

// An unchanged hit is held back only while the owner's registration is current. Once that has
// ended, the same hit is reported again, so that the caller gets an event to act on.
TEST(HoverHitTest, ARetiredRegistrationRepeatsTheSameHit) {
    const auto registry = create_hover_registry(
        HoverRegistryParts{.windows = std::make_shared<AcceptingWindows>()},
        []() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
            return std::make_shared<AcceptingPopup>();
        });
    ASSERT_TRUE(registry);
    const auto owner = (*registry)->register_hover_owner(5, 1);
    ASSERT_TRUE(owner);

    HoverBindingState state = painted_row();
    ASSERT_TRUE(hit_test_hover_binding(state, 3, {true, 150, 120}, &*owner));
    // One pixel further is still the whole row, and the registration is current, so nothing is
    // reported.
    EXPECT_FALSE(hit_test_hover_binding(state, 3, {true, 151, 120}, &*owner));
    (*registry)->close_hover_registry();
    // The same position as before the registry was closed; the registration is the one thing that
    // changed.
    const auto again = hit_test_hover_binding(state, 3, {true, 151, 120}, &*owner);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->hit.region, HoverHitRegion::whole_row);
}

TEST(HoverHitTest, HitEqualityComparesRegionIndexRectangleAndTarget) {
    const HoverHit base{HoverHitRegion::file_path, 1, HoverTarget::local_image("a.png"),
                        HoverRect{1, 2, 3, 4}};
    EXPECT_TRUE(hover_hit_equals(base, base));
    // Each variant starts again from base, so exactly one field differs and a failure points to
    // that field.
    HoverHit other = base;
    other.index = 2;
    EXPECT_FALSE(hover_hit_equals(base, other));
    other = base;
    other.rect.width = 3.5f;
    EXPECT_FALSE(hover_hit_equals(base, other));
    other = base;
    // The path is equal and only the caption differs, which is enough to make it another target.
    other.target = HoverTarget::local_image("a.png", "caption");
    EXPECT_FALSE(hover_hit_equals(base, other));
    other = base;
    other.region = HoverHitRegion::whole_row;
    EXPECT_FALSE(hover_hit_equals(base, other));
    // The index of a region that carries none is not compared.
    HoverHit item{HoverHitRegion::item_image, 0, HoverTarget::history_image("i"), {}};
    // An item_image with index 0 equals one with index 4, while the same kind of change made two
    // file_path hits differ above.
    HoverHit item_other = item;
    item_other.index = 4;
    EXPECT_TRUE(hover_hit_equals(item, item_other));
}

}  // namespace
}  // namespace qm
