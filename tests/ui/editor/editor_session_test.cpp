/*
 * Loads history items and favorites through a host over a test store, and checks both the loaded
 * data and the set of web sessions kept in the host's state. A successful load leaves one session
 * in that set, which stays there until release_edit_session is called on its lease; a failed load
 * leaves none behind. The release tests repeat a release and release an id the host does not know,
 * and read the captured process log to see how the delete went. The last tests cover the editing
 * flags in the host's state, which two guards hold together through one shared counter.
 */
#include "ui/editor/model/editor_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/tables/favor_table.h"
#include "core/util/image/rgba_image.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "ui/app/window_hosts/core_editor_host.h"

namespace qm {
namespace {

using test::ClipItemTestHost;
using test::test_clip;

// The process log written to a text for the length of a test.
class SessionLogCapture {
public:
    // The old default logger is taken in the initializer list, before the body installs the new
    // one, so the destructor has the right logger to put back.
    SessionLogCapture() : previous_(spdlog::default_logger()) {
        // The sink holds a reference to text_, not a copy, so this logger may stay the default
        // only while the object lives.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>(
            "editor-session-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)));
    }
    // The destructor body runs before the members are destroyed, so log lines stop going to text_
    // before the stream is gone.
    ~SessionLogCapture() { spdlog::set_default_logger(previous_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Returns a copy, made while the temporary lock is still held. The caller can compare it without a
// lock, but must call again to see later changes.
std::set<std::string> web_sessions(const HostCore& host) {
    return host.state->lock()->web_sessions;
}

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper: after a failed
// insert the calling test still goes on.
void add_favorite(ClipItemTestHost& host, const FavorRecord& record) {
    auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
    ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
}

// A small PNG written into the data root's image folder; its path.
std::string write_png(ClipItemTestHost& host, std::uint32_t width, std::uint32_t height) {
    // Four bytes per pixel, so a 3 by 2 image takes 24 bytes. The width is widened to size_t
    // first, which keeps the product out of 32-bit arithmetic.
    RgbaImage image{width, height, std::string(std::size_t{width} * height * 4, '\x7f')};
    const std::optional<std::string> png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    // An ofstream does not create missing folders, so the image folder has to exist before the
    // write.
    std::filesystem::create_directories(host.core.layout->images);
    // The file name is fixed, so a second call on the same host overwrites the first image.
    const std::filesystem::path path = host.core.layout->images / "shot.png";
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the path is returned. If encoding failed, an empty file is written and the test goes on with
    // the failure recorded.
    std::ofstream(path, std::ios::binary) << png.value_or("");
    return path.string();
}

TEST(EditorSessionLoad, HistoryItemLoadsWithASessionOfItsOwn) {
    ClipItemTestHost host;
    ClipRecord record = test_clip("t1", ClipKind::TextClipItem);
    record.body_text = "body";
    host.insert(record);

    // The flag in the key picks the id space: false looks among the history items, true among the
    // favorites.
    auto loaded = load_edit_item(core_editor_host(host.core), {false, "t1"});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->detail["id"], "t1");
    EXPECT_EQ(loaded->detail["bodyText"], "body");
    EXPECT_TRUE(loaded->folder_children.empty());
    EXPECT_FALSE(loaded->image_bytes.has_value());
    ASSERT_NE(loaded->session, nullptr);
    EXPECT_EQ(loaded->session->session_id.size(), 32u);
    // Comparing whole sets shows that the load made exactly one session and that it is the one the
    // lease names.
    EXPECT_EQ(web_sessions(host.core), std::set<std::string>{loaded->session->session_id});

    // Dropping the lease keeps the session; releasing it gives it back.
    const std::string id = loaded->session->session_id;
    // The second pointer keeps the lease object alive after the loaded result lets go of its own,
    // so it can still be released explicitly below.
    SharedEditSession lease = loaded->session;
    loaded.value().session.reset();
    EXPECT_EQ(web_sessions(host.core), std::set<std::string>{id});
    release_edit_session(*lease);
    EXPECT_TRUE(web_sessions(host.core).empty());
    EXPECT_TRUE(lease->released.load());
}

// The last two rows use ids that do exist, but in the other id space, so a lookup that ignored the
// flag would find them. The session set is checked after each row, which ties a leaked session to
// the load that left it.
TEST(EditorSessionLoad, FailedLoadsGiveTheirSessionBack) {
    ClipItemTestHost host;
    host.insert(test_clip("t1", ClipKind::TextClipItem));
    add_favorite(host, test::favorite("f1", std::nullopt, false));

    struct Case {
        const char* label;
        EditorItemKey key;
        std::string error;
    };
    const Case cases[] = {
        {"unknown history item", {false, "missing"}, "Item not found."},
        {"unknown favorite", {true, "missing"}, "Favorite not found."},
        {"a favorite id is no history item", {false, "f1"}, "Item not found."},
        {"a history id is no favorite", {true, "t1"}, "Favorite not found."},
    };
    for (const Case& c : cases) {
        auto loaded = load_edit_item(core_editor_host(host.core), c.key);
        ASSERT_FALSE(loaded.has_value()) << c.label;
        EXPECT_EQ(loaded.error(), c.error) << c.label;
        EXPECT_TRUE(web_sessions(host.core).empty()) << c.label;
    }
}

// The detail's id must be a JSON string with the same bytes as the request. The number 7 prints as
// "7" and is still refused, and so are a different letter case and a trailing space. A detail that
// is an array, or has no id, names nothing.
TEST(EditorSessionLoad, OnlyAStringIdEqualByteForByteNamesTheItem) {
    struct Case {
        const char* label;
        Json detail;
        const char* requested;
        bool names;
    };
    const Case cases[] = {
        {"same text", {{"id", "7"}}, "7", true},
        {"number of equal value", {{"id", 7}}, "7", false},
        {"other letter case", {{"id", "A7"}}, "a7", false},
        {"trailing space", {{"id", "7 "}}, "7", false},
        {"no id", {{"title", "7"}}, "7", false},
        {"no object", Json::array({"7"}), "7", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_detail_names_item(c.detail, c.requested), c.names) << c.label;
    }
}

TEST(EditorSessionLoad, FavoriteFolderLoadsItsChildrenInTheHostsOrder) {
    ClipItemTestHost host;
    // The children are listed as c2, c1 but inserted below as c1, c2, so the expected order can
    // only come from this list. The id "gone" has no row and is skipped, which leaves two children
    // out of three.
    add_favorite(host, test::favorite("folder", std::nullopt, true, 1'700'000'000'000,
                                      {"c2", "c1", "gone"}));
    add_favorite(host, test::favorite("c1", std::string("folder"), false));
    add_favorite(host, test::favorite("c2", std::string("folder"), false));

    auto loaded = load_edit_item(core_editor_host(host.core), {true, "folder"});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ(loaded->folder_children.size(), 2u);
    EXPECT_EQ(loaded->folder_children[0]["id"], "c2");
    EXPECT_EQ(loaded->folder_children[1]["id"], "c1");
    // Release before loaded is assigned again: the assignment drops the lease pointer, and
    // dropping it is not used here as a way to end the session.
    release_edit_session(*loaded->session);

    // A favorite that is no folder asks for no children.
    loaded = load_edit_item(core_editor_host(host.core), {true, "c1"});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_TRUE(loaded->folder_children.empty());
    release_edit_session(*loaded->session);
}

TEST(EditorSessionLoad, FolderWithoutChildrenAsksWithNullAndGetsNone) {
    ClipItemTestHost host;
    // The favorite exists, so the two empty results below come from the form of "children" and not
    // from a missing row.
    add_favorite(host, test::favorite("c1", std::nullopt, false));
    const Json without_children = {{"id", "folder"}, {"isFolder", true}};
    EXPECT_TRUE(read_folder_children(*core_editor_host(host.core), without_children).empty());
    const Json not_an_array = {{"id", "folder"}, {"isFolder", true}, {"children", "c1"}};
    EXPECT_TRUE(read_folder_children(*core_editor_host(host.core), not_an_array).empty());
    // The same favorite is found once it is listed in an array, although it was stored with
    // nullopt where the folder test passes "folder".
    const Json listed = {{"id", "folder"}, {"isFolder", true}, {"children", {"c1"}}};
    ASSERT_EQ(read_folder_children(*core_editor_host(host.core), listed).size(), 1u);
}

TEST(EditorSessionLoad, ImageItemsLoadTheirBytesAndSizeWhenTheyCan) {
    ClipItemTestHost host;
    ClipRecord present = test_clip("img", ClipKind::ImageClipItem);
    present.image_path = write_png(host, 3, 2);
    host.insert(present);
    ClipRecord missing = test_clip("gone", ClipKind::ImageClipItem);
    // The path lies in the image folder, but no file is ever written there.
    missing.image_path = (host.core.layout->images / "missing.png").string();
    host.insert(missing);

    auto loaded = load_edit_item(core_editor_host(host.core), {false, "img"});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_TRUE(loaded->image_bytes.has_value());
    EXPECT_EQ(loaded->image_format, uikit::ImageFormat::Png);
    // Width and height differ, so swapping them would fail the comparison.
    EXPECT_EQ(loaded->image_size, (EditorImageSize{3, 2}));
    release_edit_session(*loaded->session);

    // A missing file loads the item without an image and without a size.
    loaded = load_edit_item(core_editor_host(host.core), {false, "gone"});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_FALSE(loaded->image_bytes.has_value());
    EXPECT_FALSE(loaded->image_size.has_value());
    release_edit_session(*loaded->session);
}

TEST(EditorSessionRelease, SecondReleaseSendsNoSecondDelete) {
    ClipItemTestHost host;
    // Declared after the host and so destroyed before it: the previous logger is back by the time
    // the host is torn down.
    const SessionLogCapture log;
    // The lease is built by hand around a session made directly on the host, so the test needs no
    // item.
    auto lease = std::make_shared<EditSessionLease>(
        create_web_session(host.core)["sessionId"].get<std::string>(), core_editor_host(host.core));
    release_edit_session(*lease);
    release_edit_session(*lease);
    EXPECT_TRUE(web_sessions(host.core).empty());
    // A second delete would have failed with "Unknown session." and been logged.
    EXPECT_EQ(log.text().find("release failed"), std::string::npos) << log.text();
}

TEST(EditorSessionRelease, FailureIsLoggedAndTheLeaseCountsAsReleased) {
    ClipItemTestHost host;
    const SessionLogCapture log;
    // The id has the usual 32 characters but was never created on this host, so the delete is
    // answered with an error.
    EditSessionLease lease("0123456789abcdef0123456789abcdef", core_editor_host(host.core));
    release_edit_session(lease);
    EXPECT_TRUE(lease.released.load());
    EXPECT_NE(log.text().find("Native editor session release failed: Unknown session."),
              std::string::npos)
        << log.text();
}

TEST(EditingChrome, OnlyTheLastWindowEndsEditing) {
    ClipItemTestHost host;
    auto window_states = std::make_shared<WindowStateStore>();
    const EditingCounter counter = make_editing_counter();
    // Both lambdas take the lock anew on each call, so they read the current flags and not a
    // snapshot.
    const auto editing = [&] { return host.core.state->lock()->input_routing.clipboard_editing; };
    const auto modal = [&] {
        return host.core.state->lock()->input_routing.clipboard_spa_modal_open;
    };

    // The guard is held by pointer so that the test can destroy it at a chosen moment with
    // reset().
    auto first = std::make_shared<EditingChromeGuard>(
        begin_editing_chrome(core_editor_host(host.core), window_states, counter));
    EXPECT_TRUE(editing());
    EXPECT_TRUE(modal());
    auto second = std::make_shared<EditingChromeGuard>(
        begin_editing_chrome(core_editor_host(host.core), window_states, counter));
    EXPECT_EQ(counter->load(), 2u);

    // Destroying a guard counts down just as end_editing_chrome does. The count goes from 2 to 1,
    // and both flags stay on until it reaches 0.
    first.reset();
    EXPECT_EQ(counter->load(), 1u);
    EXPECT_TRUE(editing());
    EXPECT_TRUE(modal());

    end_editing_chrome(*second);
    EXPECT_EQ(counter->load(), 0u);
    EXPECT_FALSE(editing());
    EXPECT_FALSE(modal());
    // Ending it again, or dropping it after, counts nothing more.
    end_editing_chrome(*second);
    second.reset();
    EXPECT_EQ(counter->load(), 0u);
}

TEST(EditingChrome, NoticeCarriesTheHistoryWindowsRoute) {
    // The comparison is on the dumped text, so it fixes the order of the keys as well as their
    // values.
    EXPECT_EQ(editing_chrome_command(true).dump(),
              R"({"kind":"clipboardHostChrome","sourceHostWindow":"clipboard",)"
              R"("route":"/clipboard","isClipboardEditing":true})");
    EXPECT_EQ(editing_chrome_command(false)["isClipboardEditing"], false);
}

}  // namespace
}  // namespace qm
