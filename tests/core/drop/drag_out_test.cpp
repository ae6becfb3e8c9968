/*
 * Drives the two entry points that drag stored items out to other applications,
 * start_native_drag_out and begin_outgoing_drag_by_ids, against a test host. Both turn ids into a
 * DragPayload and hand it to a runner: the first uses the one installed in the host's slot, the
 * second gets it as an argument. The recording runner keeps the payload and answers through a
 * test's callback, so tests can see what travels and what a failure leaves behind. Both entry
 * points share the outgoing_drag_active flag, which has to be down again after success and failure
 * alike. Rows, and the runner where one is wanted, go in before the drag starts.
 */
#include "core/drop/service/drag_out.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/menu/super_menu_state_record.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

// The runner a window would install: records what it was handed and answers as told.
class RecordingRunner final : public OutgoingDragRunner {
public:
    // Left empty, the runner reports success with an empty object.
    std::function<Expected<Json, std::string>(const OutgoingDragRequest&)> answer;
    std::vector<DragPayload> payloads;

    Expected<Json, std::string> run(OutgoingDragRequest request) override {
        // Recorded before the answer is asked for, so a drag that then fails still counts as
        // having reached the runner.
        payloads.push_back(request.payload);
        if (answer) {
            return answer(request);
        }
        return Json::object();
    }
};

// Gives each test a fresh host, with a process mode that is not headless and an empty runner slot.
class DragOut : public ::testing::Test {
protected:
    void SetUp() override {
        host_.core.process_mode = std::make_shared<ProcessMode>(nullptr);
        host_.core.outgoing_drag_runner = std::make_shared<OutgoingDragRunnerSlot>();
    }

    // Kept out of SetUp so that a test can leave the slot empty or pass the runner to the route
    // directly.
    void install_runner() { install_outgoing_drag_runner(host_.core.outgoing_drag_runner, runner_); }

    void insert_text(const std::string& id, const std::string& text) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.body_text = text;
        host_.insert(record);
    }

    // Takes the record by value so it can stamp both times on its own copy. The braces form a
    // range of one record from a pointer and a count. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void insert_favorite(FavorRecord favorite) {
        favorite.create_time = Instant{1714550950, 0};
        favorite.update_time = favorite.create_time;
        auto inserted = insert_favor_items(*host_.store->lock(), {&favorite, 1}, 0);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    bool drag_flag() { return host_.core.state->lock()->outgoing_drag_active; }

    // Without a token the key is left out altogether, not sent as null.
    static Json request(std::vector<std::string> ids, std::string kind,
                        std::optional<std::string> token = std::nullopt) {
        Json body = Json::object();
        body["ids"] = ids;
        body["sourceKind"] = kind;
        if (token) {
            body["internalDragToken"] = *token;
        }
        return body;
    }

    test::ClipItemTestHost host_;
    std::shared_ptr<RecordingRunner> runner_ = std::make_shared<RecordingRunner>();
};

TEST_F(DragOut, AHistoryItemGoesThroughTheWindowsRunnerWithItsToken) {
    insert_text("c1", "hello");
    install_runner();
    // Read beforehand so that the later check is for one step up, whatever number the host starts
    // with.
    const std::uint64_t menu_generation = host_.core.services->super_menu->lock()->menu_generation;
    auto result = start_native_drag_out(host_.core, request({"c1"}, "history", "drag-1"));
    ASSERT_TRUE(result.has_value()) << result.error();
    // Comparing the dumped text pins the order of the keys as well as their values.
    EXPECT_EQ(result->dump(), R"({"ok":true,"started":true,"count":1})");
    ASSERT_EQ(runner_->payloads.size(), 1u);
    EXPECT_EQ(runner_->payloads.front().plain_text, "hello");
    EXPECT_EQ(runner_->payloads.front().internal_drag_token, "drag-1");
    // The drag ended the menu session; the flag is down again.
    EXPECT_EQ(host_.core.services->super_menu->lock()->menu_generation, menu_generation + 1);
    EXPECT_FALSE(drag_flag());
}

TEST_F(DragOut, OneDragAtATime) {
    insert_text("c1", "hello");
    install_runner();
    Expected<Json, std::string> nested = Json();
    Expected<Json, ClipboardDragFailure> nested_route = Json();
    // Both nested attempts are made from inside the runner, while the outer drag holds the flag
    // up, so the overlap needs no second thread.
    runner_->answer = [&](const OutgoingDragRequest&) -> Expected<Json, std::string> {
        EXPECT_TRUE(drag_flag());
        nested = start_native_drag_out(host_.core, request({"c1"}, "history"));
        // The runner is null here, yet the answer is the drag in progress: that refusal comes
        // ahead of any complaint about a missing runner.
        nested_route = begin_outgoing_drag_by_ids(host_.core, request({"c1"}, "history"), nullptr);
        return Json::object();
    };
    ASSERT_TRUE(start_native_drag_out(host_.core, request({"c1"}, "history")).has_value());
    EXPECT_EQ(nested.error(), "A clipboard drag is already in progress.");
    ASSERT_FALSE(nested_route.has_value());
    // A refusal the caller can act on is not internal; a store failure is.
    EXPECT_FALSE(nested_route.error().internal);
    EXPECT_EQ(nested_route.error().message, "A clipboard drag is already in progress.");
    // Only the outer drag reached the runner.
    EXPECT_EQ(runner_->payloads.size(), 1u);

    // The running drag's end let the next one start.
    runner_->answer = nullptr;
    EXPECT_TRUE(start_native_drag_out(host_.core, request({"c1"}, "history")).has_value());
    EXPECT_EQ(runner_->payloads.size(), 2u);
}

TEST_F(DragOut, AMissingFileRefusesTheDragAndALaterOneWorks) {
    // The path is only named, never created, so the stored clip points at a file that does not
    // exist.
    const std::filesystem::path gone = host_.folder.path() / "gone.png";
    ClipRecord image = test::test_clip("img", ClipKind::ImageClipItem);
    image.image_path = gone.string();
    host_.insert(image);
    insert_text("c1", "hello");
    install_runner();
    EXPECT_EQ(start_native_drag_out(host_.core, request({"img"}, "history")).error(),
              "Dragged file no longer exists: " + gone.string());
    // A refusal while the payload is being built must also lower the flag, or the text drag below
    // would be told that one is in progress.
    EXPECT_FALSE(drag_flag());
    EXPECT_TRUE(runner_->payloads.empty());
    EXPECT_TRUE(start_native_drag_out(host_.core, request({"c1"}, "history")).has_value());
}

TEST_F(DragOut, HistoryIdsMustAllExist) {
    insert_text("c1", "hello");
    install_runner();
    // One unknown id refuses the whole drag, even though c1 exists. The route by ids differs: it
    // skips unknown ids.
    auto result = start_native_drag_out(host_.core, request({"c1", "nope"}, "history"));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("not found: ")) << result.error();
    EXPECT_TRUE(runner_->payloads.empty());
    EXPECT_FALSE(drag_flag());
}

TEST_F(DragOut, FavoritesSkipFoldersAndMissingIdsAndThenKeepOnlyTheToken) {
    FavorRecord folder;
    folder.id = "f-folder";
    folder.is_folder = true;
    folder.name = "Folder";
    insert_favorite(folder);
    FavorRecord note;
    note.id = "f-note";
    note.name = "Note";
    note.body_text = "note text";
    insert_favorite(note);
    install_runner();

    // "History" with a capital H reads favorites.
    auto result = start_native_drag_out(
        host_.core, request({"f-folder", "f-gone", "f-note"}, "History", "drag-2"));
    ASSERT_TRUE(result.has_value()) << result.error();
    // The default of -1 makes a missing count fail the check. Of three ids the folder and the
    // unknown one are skipped, which leaves 1.
    EXPECT_EQ(result->value("count", -1), 1);
    ASSERT_EQ(runner_->payloads.size(), 1u);
    // The note is counted but its text does not travel, because a drag of favorites with a token
    // carries the token alone.
    EXPECT_TRUE(runner_->payloads.front().plain_text.empty());
    EXPECT_EQ(runner_->payloads.front().internal_drag_token, "drag-2");

    // Without a token the favorite itself travels.
    ASSERT_TRUE(start_native_drag_out(host_.core, request({"f-gone", "f-note"}, "favorite")));
    EXPECT_EQ(runner_->payloads.back().plain_text, "note text");
}

TEST_F(DragOut, NothingToDragAndTokenOnlyDrags) {
    install_runner();
    auto nothing = start_native_drag_out(host_.core, request({}, "history"));
    ASSERT_TRUE(nothing.has_value());
    // With neither items nor token the call succeeds without starting, and the reply has no count.
    EXPECT_EQ(nothing->dump(), R"({"ok":true,"started":false})");
    EXPECT_TRUE(runner_->payloads.empty());

    // A token is enough to start a drag, even with a count of 0.
    auto token_only = start_native_drag_out(host_.core, request({}, "history", "drag-3"));
    ASSERT_TRUE(token_only.has_value()) << token_only.error();
    EXPECT_EQ(token_only->dump(), R"({"ok":true,"started":true,"count":0})");
    ASSERT_EQ(runner_->payloads.size(), 1u);
    // Comparing the whole payload shows that every other compared field is still at its default.
    EXPECT_EQ(runner_->payloads.front(), DragPayload{.internal_drag_token = "drag-3"});
}

TEST_F(DragOut, WithoutARunner) {
    insert_text("c1", "hello");
    // A desktop process without a window that runs drags refuses.
    EXPECT_EQ(start_native_drag_out(host_.core, request({"c1"}, "history")).error(),
              "Dragging to other applications is not available in this process.");
    // Headless, nothing is dragged but every check ran.
    host_.core.process_mode->set_headless();
    auto headless = start_native_drag_out(host_.core, request({"c1"}, "history"));
    ASSERT_TRUE(headless.has_value());
    // The count of 1 sets this reply apart from the one for nothing to drag, which also has
    // started false but no count.
    EXPECT_EQ(headless->dump(), R"({"ok":true,"started":false,"count":1})");
    EXPECT_FALSE(drag_flag());
}

TEST_F(DragOut, TheRunnersErrorIsTheDragsError) {
    insert_text("c1", "hello");
    install_runner();
    runner_->answer = [](const OutgoingDragRequest&) -> Expected<Json, std::string> {
        return std::unexpected(std::string("Drag gesture ended before OLE was ready."));
    };
    // The runner's message comes back word for word, with nothing put in front.
    EXPECT_EQ(start_native_drag_out(host_.core, request({"c1"}, "history")).error(),
              "Drag gesture ended before OLE was ready.");
    EXPECT_FALSE(drag_flag());
}

TEST_F(DragOut, ThePayloadIsShapedForTheRememberedPasteTarget) {
    // The ampersand is there to show escaping: a&b.png has to appear as a&amp;b.png in the rich
    // text.
    const std::filesystem::path png = host_.folder.path() / "a&b.png";
    // The file must exist or the drag would be refused, but its bytes need not be an image. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // drag.
    std::ofstream(png) << "not really a picture";
    ClipRecord image = test::test_clip("img", ClipKind::ImageClipItem);
    image.image_path = png.string();
    host_.insert(image);
    // The target is found in steps: the remembered window 0x500 belongs to process 77, whose
    // executable name selects the payload's shape.
    host_.desktop.processes().add_process({.id = 77, .executable_name = "QQ.exe"},
                                          "/opt/qq/QQ.exe");
    host_.desktop.add_window({.handle = 0x500, .rect = {0, 0, 100, 100}, .process_id = 77});
    host_.core.state->lock()->input_routing.last_external_window = 0x500;
    install_runner();
    ASSERT_TRUE(start_native_drag_out(host_.core, request({"img"}, "history")).has_value());
    ASSERT_EQ(runner_->payloads.size(), 1u);
    const DragPayload& payload = runner_->payloads.front();
    // For this target the image is named inside the rich text, and the plain file list stays
    // empty.
    EXPECT_TRUE(payload.file_paths.empty());
    ASSERT_TRUE(payload.qq_rich_text);
    EXPECT_NE(payload.qq_rich_text->find("a&amp;b.png"), std::string::npos)
        << *payload.qq_rich_text;
}

// The loopback API's drag by ids.
TEST_F(DragOut, TheRouteDragsStoredHistoryItems) {
    insert_text("c1", "one");
    insert_text("c2", "two");
    // A string of spaces and a number are both passed over as ids, which leaves nothing to drag
    // and no error.
    auto blank = begin_outgoing_drag_by_ids(host_.core, Json::parse(R"({"ids": ["  ", 5]})"), runner_);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->dump(), R"({"ok":true,"started":false})");
    // An id with no stored item is not an error on this route; when it is the only one, the drag
    // just does not start.
    auto deleted = begin_outgoing_drag_by_ids(host_.core, Json::parse(R"({"ids": ["gone"]})"), runner_);
    ASSERT_TRUE(deleted.has_value());
    EXPECT_EQ(deleted->dump(), R"({"ok":true,"started":false})");
    EXPECT_TRUE(runner_->payloads.empty());
    EXPECT_FALSE(drag_flag());

    auto both =
        begin_outgoing_drag_by_ids(host_.core, Json::parse(R"({"ids": ["c2", "gone", "c1"]})"), runner_);
    ASSERT_TRUE(both.has_value()) << both.error().message;
    EXPECT_EQ(both->dump(), R"({"ok":true,"started":true,"count":2})");
    ASSERT_EQ(runner_->payloads.size(), 1u);
    // The text follows the order of the request, c2 before c1, joined by a newline, with the
    // unknown id between them skipped.
    EXPECT_EQ(runner_->payloads.front().plain_text, "two\none");
    EXPECT_FALSE(runner_->payloads.front().internal_drag_token);

    runner_->answer = [](const OutgoingDragRequest&) -> Expected<Json, std::string> {
        return std::unexpected(std::string("the drag gesture ended before the drag started"));
    };
    auto failed = begin_outgoing_drag_by_ids(host_.core, Json::parse(R"({"ids": ["c1"]})"), runner_);
    ASSERT_FALSE(failed.has_value());
    // A drag that the runner gives up on is reported as an ordinary failure, not an internal one.
    EXPECT_FALSE(failed.error().internal);
    EXPECT_EQ(failed.error().message, "the drag gesture ended before the drag started");
    EXPECT_FALSE(drag_flag());

    host_.core.process_mode->set_headless();
    // A null runner is accepted here because a headless process stops before it would need one.
    auto headless = begin_outgoing_drag_by_ids(host_.core, Json::parse(R"({"ids": ["c1"]})"), nullptr);
    ASSERT_TRUE(headless.has_value());
    EXPECT_EQ(headless->dump(), R"({"ok":true,"started":false,"count":1})");
}

TEST_F(DragOut, TheRoutesStoreFailureIsInternal) {
    insert_text("c1", "one");
    // Dropping the table after the insert makes the lookup itself fail, which is different from an
    // id that is not found.
    host_.run_sql("DROP TABLE clip_item;");
    auto failed = begin_outgoing_drag_by_ids(host_.core, Json::parse(R"({"ids": ["c1"]})"), runner_);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().internal);
    // Only the prefix is checked, as the rest of the message is the database's own wording.
    EXPECT_TRUE(failed.error().message.starts_with("sqlite: ")) << failed.error().message;
}

}  // namespace
}  // namespace qm
