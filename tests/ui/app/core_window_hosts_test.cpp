// The windows' host operations of the process: each typed operation of the history window, the
// sequential-paste preview and the super menu's clipboard hub answers what the router's method
// of the same action answers for the same values and leaves the history as that method leaves
// it, failure texts included. Each row runs on two hosts with the same history: the router's
// method on one, the typed operation on the other.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/method_table.h"
#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/app/window_hosts/core_super_menu_host.h"

namespace qm {
namespace {

using Reply = Expected<Json, std::string>;

// The same history on every host: two lines of text, a duplicate of one of them, a pinned
// text and a file item of two files.
void fill(test::ClipItemTestHost& host) {
    // Age is counted in seconds back from a fixed instant: "lines" with age 1 gets 1714550949 and
    // "copy" with age 2 gets 1714550948. With a time of its own for each item, the order of the
    // history does not hang on ties.
    const auto text = [&](std::string id, std::string body, int age, bool pinned) {
        ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = body;
        // The hash is derived from the body, so "lines" and "copy" carry the same one and give the
        // duplicate removal something to find. The body is copied into the record above, not
        // moved, because it is still needed here.
        record.content_hash = "hash-" + body;
        record.create_time = Instant{1714550950 - age, 0};
        record.update_time = record.create_time;
        record.is_top = pinned;
        host.insert(record);
    };
    text("lines", "one\ntwo", 1, false);
    text("copy", "one\ntwo", 2, false);
    text("pinned", "kept", 3, true);
    ClipRecord files = test::test_clip("files", ClipKind::FileClipItem);
    files.file_paths = {"/tmp/a.txt", "/tmp/b.txt"};
    // Age 4 makes this the oldest item, continuing the ages 1 to 3 of the texts.
    files.create_time = Instant{1714550950 - 4, 0};
    files.update_time = files.create_time;
    host.insert(files);
}

// What a host's history looks like, ids aside (a split makes new ids of its own): each item's
// kind, text, files and pin, in the history's order.
std::vector<std::string> history_shape(test::ClipItemTestHost& host) {
    std::vector<std::string> shape;
    for (const ClipRecord& record : host.history()) {
        // The pinned text, for example, becomes its kind number followed by "|kept|pinned". File
        // paths are appended after the pin field, so a split or reordered file list changes the
        // row. Fields not written here, such as times and hashes, are not compared.
        std::string row = std::to_string(static_cast<int>(record.kind)) + "|" +
                          record.body_text.value_or("") + "|" + (record.is_top ? "pinned" : "");
        for (const std::string& path : record.file_paths)
            row += "|" + path;
        shape.push_back(std::move(row));
    }
    return shape;
}

void expect_same_reply(const Reply& typed, const Reply& routed) {
    // A failed ASSERT leaves this helper but not its caller, so the history comparison after it
    // still runs. It has to come before the branches, which read the value or the error of both
    // replies after testing just one.
    ASSERT_EQ(typed.has_value(), routed.has_value())
        << (typed ? typed->dump() : typed.error()) << " vs "
        << (routed ? routed->dump() : routed.error());
    if (typed) {
        EXPECT_EQ(*typed, *routed);
    } else {
        EXPECT_FALSE(typed.error().empty());
        EXPECT_EQ(typed.error(), routed.error());
    }
}

// The host is a parameter of call and not a capture, because the rows are built before the hosts
// they run on exist.
struct Row {
    std::string_view method;
    Json params;
    std::function<Reply(const HostCore&)> call;
};

// Every row gets two newly filled hosts. A delete or split therefore happens once on each history
// and cannot change what a later row starts from, so rows may be added or reordered freely.
void expect_rows_answer_as_the_router(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // The params are part of the trace because one method appears in several rows with
        // different ids.
        SCOPED_TRACE(std::string(row.method) + " " + row.params.dump());
        test::ClipItemTestHost routed_host;
        test::ClipItemTestHost typed_host;
        fill(routed_host);
        fill(typed_host);
        const Reply routed = call_host_method(routed_host.core, row.method, row.params);
        const Reply typed = row.call(typed_host.core);
        expect_same_reply(typed, routed);
        // Compared after failed calls as well: a refusal has to leave both histories alike, not
        // just return the same text.
        EXPECT_EQ(history_shape(typed_host), history_shape(routed_host));
    }
}

TEST(CoreHistoryHost, EachOperationAnswersAsTheRoutersMethod) {
    // Makes the operations object from the host handed in at call time, so no row holds on to a
    // host of an earlier one.
    const auto history = [](const HostCore& h) { return core_history_host_operations(h); };
    std::vector<Row> rows;
    // Four ids times five operations give twenty rows. The mix puts each split on the wrong kind
    // of item too, such as splitFiles on "lines", and "missing" covers an id that is not in the
    // history. The lambdas capture id by value because they run long after this loop variable is
    // gone.
    for (const std::string id : {"lines", "pinned", "files", "missing"}) {
        const Json by_id{{"id", id}};
        rows.push_back({"clip.items.favorite", by_id,
                        [=](const HostCore& h) { return history(h)->favorite_item(id); }});
        rows.push_back({"clip.items.delete", by_id,
                        [=](const HostCore& h) { return history(h)->delete_item(id); }});
        rows.push_back({"clip.items.pin.toggle", by_id,
                        [=](const HostCore& h) { return history(h)->toggle_pin(id); }});
        rows.push_back({"clip.items.splitLines", by_id,
                        [=](const HostCore& h) { return history(h)->split_lines(id); }});
        rows.push_back({"clip.items.splitFiles", by_id,
                        [=](const HostCore& h) { return history(h)->split_files(id); }});
    }
    // The typed call takes no scope, so the row has to name "all" for the router to do the same
    // work.
    rows.push_back({"clip.items.distinct", Json{{"scope", "all"}},
                    [=](const HostCore& h) { return history(h)->remove_duplicates(); }});
    rows.push_back({"panel.show", Json{{"favorId", "missing"}},
                    [=](const HostCore& h) { return history(h)->show_favor_panel("missing"); }});
    rows.push_back({"clip.pinOverlay.status.get", Json::object(),
                    [=](const HostCore& h) { return history(h)->pin_tool_status(); }});
    // One JSON request serves both sides: the router takes it as params and preview_items takes it
    // as its argument. The operation comes from a different host factory than the other rows.
    const Json sequential_paste_request{{"ids", Json::array({"copy", "lines"})},
                            {"endId", "copy"},
                            {"visibleIds", Json::array({"copy", "lines"})}};
    rows.push_back({"clip.fifo.preview", sequential_paste_request, [=](const HostCore& h) {
                        return core_sequential_paste_panel_host(h)->preview_items(sequential_paste_request);
                    }});
    expect_rows_answer_as_the_router(rows);
}

TEST(CoreSuperMenuHost, EachOperationAnswersAsTheRoutersMethod) {
    const auto menu = [](const HostCore& h) { return core_super_menu_host_operations(h); };
    std::vector<Row> rows;
    // Each id adds four rows: one copy, one pin per provider and one path. "files" is the item
    // that lists /tmp/a.txt, so the path rows for "lines" and "missing" ask for a path their id
    // does not have.
    for (const std::string id : {"lines", "files", "missing"}) {
        rows.push_back({"clip.items.copy", Json{{"ids", Json::array({id})}},
                        [=](const HostCore& h) { return menu(h)->copy_items({id}); }});
        for (const std::string provider : {"snipaste", "pixpin"}) {
            rows.push_back({"clip.items.pinOverlay",
                            Json{{"ids", Json::array({id})}, {"provider", provider}},
                            [=](const HostCore& h) { return menu(h)->pin_items({id}, provider); }});
        }
        rows.push_back(
            {"clip.items.openPath", Json{{"id", id}, {"path", "/tmp/a.txt"}},
             [=](const HostCore& h) { return menu(h)->open_item_path(id, "/tmp/a.txt"); }});
    }
    for (const std::string uri : {"", "https://a.example", "file:///tmp/a.txt"}) {
        rows.push_back({"clip.shell.openUri", Json{{"uri", uri}},
                        [=](const HostCore& h) { return menu(h)->open_uri(uri); }});
    }
    for (const std::string path : {"", "/tmp/a.txt"}) {
        rows.push_back({"clip.shell.openPath", Json{{"path", path}},
                        [=](const HostCore& h) { return menu(h)->open_path(path); }});
    }
    rows.push_back({"clip.pinOverlay.status.get", Json::object(),
                    [=](const HostCore& h) { return menu(h)->pin_tool_status(); }});
    // The menu's rows go through the same history comparison as the history window's, so a typed
    // operation that changes the history differently from its router method fails here as well.
    expect_rows_answer_as_the_router(rows);
}

}  // namespace
}  // namespace qm
