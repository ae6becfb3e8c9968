/*
 * Checks the router's method table from both ends: which names it serves, and that a request sent
 * by name reaches its operation with the right params. The fixture fills a host with five clips;
 * tests send requests as JSON text through run_host_request, then look at the reply, the stored
 * history or the host's state. For methods that only read, the expected reply is built by
 * reply_for from a direct call, so both ways must agree. PanelMethods adds favorites to the same
 * setup. gtest builds a new fixture for each test, so changes do not carry over.
 */
#include "bridge/method_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/clip_item_methods.h"
#include "bridge/cloud_sync_methods.h"
#include "bridge/history_shape_methods.h"
#include "bridge/host_ping.h"
#include "bridge/router.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/settings_form_service.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/history_search.h"
#include "core/history/service/item_detail.h"
#include "core/history/service/sequential_paste.h"
#include "core/history/service/source_processes.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/cloud_sync.h"
#include "core/lan/pairing/pair_with_peer.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/lan/service/lan_presence.h"
#include "core/lan/service/lan_sending.h"
#include "core/launcher/cloud/service/launcher_cloud_state.h"
#include "core/model/clip_record.h"
#include "core/model/tables/favor_table.h"
#include "core/search/service/process_filter_presets.h"
#include "core/shell/service/pickers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/lan_test_context.h"

namespace qm {
namespace {

// The methods this build serves, each reaching an operation that exists here.
const std::set<std::string_view> kServed = {
    "clip.config.get",
    "clip.config.update",
    "clip.fifo.arm",
    "clip.fifo.cancel",
    "clip.fifo.preview",
    "clip.fifo.status",
    "clip.filterView.get",
    "clip.filters.get",
    "clip.items.addText",
    "clip.items.clear.all",
    "clip.items.clear.cancel",
    "clip.items.clear.nonTop",
    "clip.items.clear.pending.get",
    "clip.items.copy",
    "clip.items.copyGif",
    "clip.items.delete",
    "clip.items.detail.get",
    "clip.items.distinct",
    "clip.items.favorite",
    "clip.items.files.list",
    "clip.items.getByIds",
    "clip.items.openPath",
    "clip.items.paste",
    "clip.items.paste.batch",
    "clip.items.paste.plainText",
    "clip.items.paste.standardText",
    "clip.items.patch",
    "clip.items.pin.toggle",
    "clip.items.pinOverlay",
    "clip.items.reveal",
    "clip.items.search",
    "clip.items.splitFiles",
    "clip.items.splitLines",
    "clip.pathExistence.get",
    "clip.pinOverlay.status.get",
    "clip.processFilterPresets.get",
    "clip.processFilterPresets.import",
    "clip.processFilterPresets.save",
    "clip.shell.openPath",
    "clip.shell.openUri",
    "clip.shell.revealPath",
    "clip.sourceProcesses.list",
    "clip.ui.pickDirectories",
    "clip.ui.pickFiles",
    "clip.ui.pickFolder",
    "clip.webSession.create",
    "clip.webSession.delete",
    "clip.window.hide",
    "favor.addText",
    "favor.batchDelete",
    "favor.clipboardPasteOptions.get",
    "favor.cloudSync.cleanup",
    "favor.cloudSync.logs.get",
    "favor.cloudSync.progress.get",
    "favor.cloudSync.purge",
    "favor.cloudSync.run",
    "favor.cloudSync.status.get",
    "favor.collectDraft.commit",
    "favor.collectDraft.discard",
    "favor.collectDraft.get",
    "favor.folder.create",
    "favor.fromClipboard.add",
    "favor.item.copy",
    "favor.item.delete",
    "favor.item.get",
    "favor.item.getByIds",
    "favor.item.paste",
    "favor.item.update",
    "favor.link.add",
    "favor.paths.add",
    "favor.search",
    "favor.textItems.add",
    "favor.tree.get",
    "host.ping",
    "lan.attachment.open",
    "lan.attachment.reveal",
    "lan.clipItems.send",
    "lan.config.update",
    "lan.conversation.read",
    "lan.conversations.list",
    "lan.message.cancel",
    "lan.message.retry",
    "lan.message.send",
    "lan.messages.list",
    "lan.pairingCode.refresh",
    "lan.peer.forget",
    "lan.peer.pair",
    "lan.peers.discover",
    "lan.peers.list",
    "lan.status.get",
    "mobileSync.client.forget",
    "mobileSync.config.update",
    "mobileSync.invitation.get",
    "mobileSync.status.get",
    "panel.catalog.get",
    "panel.contextMenu",
    "panel.item.invoke",
    "panel.layout.get",
    "panel.move",
    "panel.page.get",
    "panel.reorder",
    "panel.show",
    "settings.catalog.get",
    "settings.form.get",
    "settings.form.update",
    "settings.processOptions.search",
    "textAction.item.delete",
    "textAction.item.upsert",
    "textAction.list.get",
    "ulvoran.action.metadata.batch.get",
    "ulvoran.steps.presentation.get",
    "ulvoran.steps.summary.get",
};

// The plain success value of operations that only act.
Json ok_reply() {
    return Json{{"ok", true}};
}

// The reply the router gives for an operation's outcome.
Json reply_for(std::string_view id, const HostOperationResult& outcome) {
    // Follows the same steps as a routed request: a success carries the operation's value, and a
    // failure is first turned by classify_host_error into the code and text that clients see.
    HostResponse response;
    response.id = std::string(id);
    response.ok = outcome.has_value();
    if (outcome) {
        response.result = *outcome;
    } else {
        auto [code, text] = classify_host_error(outcome.error());
        response.error = HostError{code, std::move(text)};
    }
    return host_response_json(response);
}

// The fixed id "t" must match the one given to reply_for, or whole replies would differ by their
// id alone.
Json request_body(std::string_view method, const Json& params) {
    Json body = Json{{"id", "t"}, {"method", method}};
    // Null stands for no params: the member is left out, not sent as null.
    if (!params.is_null()) {
        body["params"] = params;
    }
    return body;
}

// A host with five clips, t1, t2, t3, lines and f1, reached through the router with call() or,
// where success is expected, result_of(). The counts in the tests below start from these five, so
// adding a clip here changes them.
class MethodTable : public ::testing::Test {
protected:
    MethodTable() {
        (void)test::install_lan_test_context(fixture_.core);
        host_.api_port = 28965;
        add_text("t1", "alpha one", 100);
        add_text("t2", "beta two", 200);
        add_text("t3", "alpha one", 300);  // same content as t1
        // Holds two lines with text and an empty one between them, for the split test.
        add_text("lines", "first\r\n\r\n second ", 400);
        ClipRecord files = test::test_clip("f1", ClipKind::FileClipItem);
        // The paths lead nowhere, so tests on this clip work from the stored list and need no
        // files on disk.
        files.file_paths = {"/no/such/a.txt", "/no/such/b.txt"};
        // The hash is taken from the paths, so it has to be computed after they are set.
        files.content_hash = file_list_content_hash(files.file_paths);
        files.create_time = Instant{500, 0};
        fixture_.insert(files);
        // Discards the events caused by these inserts, so that a test sees just those of its own
        // requests.
        fixture_.take_events();
        // The search asks which application is in front.
        fixture_.fakes.paste->on_foreground_process_name = [](const HostCore&) {
            return std::string("editor");
        };
    }

    void add_text(std::string id, std::string text, std::int64_t created, bool pinned = false) {
        ClipRecord record = new_text_clip(std::move(text), "editor");
        record.id = std::move(id);
        // The second argument marks the clip as coming from "editor", which keeps these clips
        // apart from those a test adds through a method.
        record.create_time = Instant{created, 0};
        record.update_time = record.create_time;
        record.is_top = pinned;
        fixture_.insert(record);
    }

    // The method called through the router with the params (absent when null).
    Json call(std::string_view method, const Json& params = Json()) {
        return run_host_request(host_, request_body(method, params).dump());
    }
    // The result of a call that must succeed.
    Json result_of(std::string_view method, const Json& params = Json()) {
        const Json reply = call(method, params);
        EXPECT_EQ(reply.at("ok"), true) << method << ": " << reply.dump();
        // A method that answers with nothing gives null here. A failed call is reported by the
        // check above, and the test then goes on with null.
        return reply.value("result", Json());
    }

    test::ClipItemTestHost fixture_;
    // Must stay below fixture_, into which it refers.
    HostCore& host_ = fixture_.core;
};

TEST_F(MethodTable, ServesExactlyTheMethodsOfThisBuildInNameOrder) {
    std::vector<std::string_view> names;
    for (const HostMethod& method : host_methods()) {
        names.push_back(method.name);
        EXPECT_NE(method.operation, nullptr) << method.name;
        // Compares addresses: the lookup must return the table's own entry, not another one with
        // an equal name.
        EXPECT_EQ(find_host_method(method.name), &method) << method.name;
    }
    // is_sorted lets equal neighbours pass, and the set below folds them into one. The size
    // comparison after it is what catches a name entered twice.
    EXPECT_TRUE(std::ranges::is_sorted(names));
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()), kServed);
    EXPECT_EQ(names.size(), kServed.size());
    // The whole vocabulary of 112.
    EXPECT_EQ(kServed.size(), 112u);
}

// The phone-sync methods: the router reads the forget's device id itself (any JSON string, the
// empty one included), and every other outcome is the operation's. This host has no phone sync,
// so each change reaches the operation and fails on its save.
TEST_F(MethodTable, PhoneSyncMethodsReachTheirOperations) {
    // A host without phone sync still answers the status request, as disabled and with no clients.
    const Json status = result_of("mobileSync.status.get");
    EXPECT_EQ(status.at("version"), 1);
    EXPECT_EQ(status.at("enabled"), false);
    EXPECT_EQ(status.at("clients"), Json::array());

    const Json unavailable =
        Json{{"code", "INTERNAL_ERROR"},
             {"message", "Phone clipboard sync is not available in this process."}};
    const Json required = Json{{"code", "BAD_REQUEST"}, {"message", "deviceId is required"}};
    struct Case {
        const char* method;
        Json params;
        Json error;
    };
    // The first four cases are refused before the operation runs: no params, an array, a number as
    // the id, and the id under another key. The empty string is a string, so it goes through and
    // fails with the operation's own error. Likewise "yes" is refused for its type, while false
    // gets as far as the save.
    for (const Case& c : {
             Case{"mobileSync.client.forget", Json(), required},
             Case{"mobileSync.client.forget", Json::array({"d1"}), required},
             Case{"mobileSync.client.forget", Json{{"deviceId", 5}}, required},
             Case{"mobileSync.client.forget", Json{{"id", "d1"}}, required},
             Case{"mobileSync.client.forget", Json{{"deviceId", ""}}, unavailable},
             Case{"mobileSync.config.update", Json{{"enabled", "yes"}},
                  Json{{"code", "BAD_REQUEST"}, {"message", "enabled must be a boolean."}}},
             Case{"mobileSync.config.update", Json{{"enabled", false}}, unavailable},
         }) {
        EXPECT_EQ(call(c.method, c.params).at("error"), c.error) << c.method << c.params.dump();
    }
    // A change that was not saved is not announced.
    for (const HostEvent& event : fixture_.take_events()) {
        EXPECT_NE(event.name, "clipboardSyncChanged");
    }
}

TEST_F(MethodTable, CopyMethodsPutItemsOnTheClipboardAndReportFailuresByKind) {
    EXPECT_EQ(result_of("clip.items.copy", Json{{"ids", {"t2"}}}), ok_reply());
    const auto copied = fixture_.desktop.clipboard().read_format("CF_UNICODETEXT");
    ASSERT_TRUE(copied.has_value());
    // The clipboard holds UTF-16 with the low byte first: 8 characters make 16 bytes and the
    // closing zero 2 more, 18 in all. Without the explicit length the string would end at the
    // first zero byte, after "b".
    EXPECT_EQ(copied->value_or(""), std::string("b\0e\0t\0a\0 \0t\0w\0o\0\0\0", 18));

    struct Case {
        const char* method;
        Json params;
        Json error;
    };
    // The same missing id gives different errors: copy reports a general failure, while copyGif
    // says that the item was not found.
    for (const Case& c : {
             Case{"clip.items.copy", Json{{"ids", {"gone"}}},
                  Json{{"code", "INTERNAL_ERROR"}, {"message", "Operation failed."}}},
             // A text clip has no picture to convert: the request is refused, no fault.
             Case{"clip.items.copyGif", Json{{"id", "t2"}},
                  Json{{"code", "BAD_REQUEST"}, {"message", "Not an image."}}},
             Case{"clip.items.copyGif", Json{{"id", "gone"}},
                  Json{{"code", "NOT_FOUND"}, {"message", "Item not found."}}},
         }) {
        EXPECT_EQ(call(c.method, c.params).at("error"), c.error) << c.method << c.params.dump();
    }
}

// Makes near misses of every served name and expects no match for them, so the lookup must not
// trim, ignore case or accept a prefix. For "host.ping" they include "host.pin", "Host.ping",
// "hostxping" and "host.Ping".
TEST_F(MethodTable, NamesDifferingInOneCharacterOrInCaseMatchNothing) {
    for (const HostMethod& method : host_methods()) {
        const std::string name(method.name);
        std::vector<std::string> near = {
            name + ".",
            name.substr(0, name.size() - 1),
            " " + name,
            name + " ",
            std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))) +
                name.substr(1),
        };
        // One letter changed, one letter's case changed, in the middle of the name.
        std::string changed = name;
        const std::size_t middle = name.size() / 2;
        // An x becomes y, so the character really changes whatever it was. In "host.ping" the
        // middle index is 9 / 2 = 4, which is the dot.
        changed[middle] = changed[middle] == 'x' ? 'y' : 'x';
        near.push_back(changed);
        for (std::size_t i = name.size() / 2; i < name.size(); ++i) {
            // Skips dots and capitals, for which a change to upper case would leave the served
            // name itself in the list. One changed letter is enough, so the loop ends there.
            if (std::islower(static_cast<unsigned char>(name[i]))) {
                std::string cased = name;
                cased[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
                near.push_back(cased);
                break;
            }
        }
        for (const std::string& other : near) {
            EXPECT_EQ(find_host_method(other), nullptr) << other;
        }
    }
    // A family name alone, or a launcher method under another first component, is no method.
    for (const std::string_view name :
         {"clip", "clip.", "host.", "", "steps.summary.get", "launcher.steps.summary.get"}) {
        EXPECT_EQ(find_host_method(name), nullptr) << name;
    }
}

// A method whose operation only reads (or fails before doing anything): its reply through the
// router equals the reply built from a direct call. Operations that take no params are sent
// params anyway, which they must not see.
struct DirectCase {
    std::string_view method;
    Json params;
    // Returns the bare outcome of the operation; the test wraps it with reply_for before
    // comparing.
    std::function<HostOperationResult(const HostCore&)> direct;
};

TEST_F(MethodTable, EachReadingMethodAnswersWhatItsOperationAnswers) {
    // The search case names an open session, so one is made first and its id goes into the params.
    const std::string session = create_web_session(host_).at("sessionId").get<std::string>();
    // The keys are ones that other operations do read. If the router handed them to an operation
    // that takes no params, its answer could change and the comparison would show it.
    const Json junk = Json{{"id", "t1"}, {"ids", {"t1", "t2"}}, {"configId", "clip"}, {"limit", 1}};
    const Json search = Json{{"query", "alpha"}, {"webSessionId", session}};
    // Where the direct call passes Json() or nothing while the request carries junk, the case
    // shows that the router drops the params. Several cases fail on purpose, such as an unknown
    // configId, so error replies are compared as well as results.
    const DirectCase cases[] = {
        {"clip.config.get", junk, [](const HostCore& h) { return get_clip_config_request(h); }},
        {"clip.config.update", Json(),
         [](const HostCore& h) { return update_clip_config_request(h, Json()); }},
        {"clip.fifo.status", junk, [](const HostCore& h) { return get_sequential_paste_status(h); }},
        {"clip.fifo.preview", Json{{"ids", {"t2", "t1"}}},
         [](const HostCore& h) {
             return preview_sequential_paste_items(h, Json{{"ids", {"t2", "t1"}}});
         }},
        {"clip.filterView.get", junk, [](const HostCore& h) { return get_filter_view(h, Json()); }},
        {"clip.filters.get", junk, [](const HostCore& h) { return get_clip_filters(h); }},
        {"clip.items.clear.pending.get", junk,
         [](const HostCore& h) { return get_pending_clear_status(h); }},
        {"clip.items.detail.get", Json{{"id", "t2"}},
         [](const HostCore& h) {
             return get_clip_item_detail(h, Json{{"id", "t2"}});
         }},
        {"clip.items.files.list", Json{{"id", "f1"}},
         [](const HostCore& h) {
             return list_clip_item_files(h, Json{{"id", "f1"}});
         }},
        {"clip.items.getByIds", Json{{"ids", {"t2", "f1", "t2"}}},
         [](const HostCore& h) {
             // "t2" is asked for twice, so the handling of a repeated id must be the same on both
             // ways.
             return get_clip_items_by_ids(h, Json{{"ids", {"t2", "f1", "t2"}}});
         }},
        {"clip.items.search", search,
         [search](const HostCore& h) { return search_clip_items(h, &search); }},
        {"clip.items.search", Json(),
         [](const HostCore& h) { return search_clip_items(h, nullptr); }},
        {"clip.processFilterPresets.get", junk,
         [](const HostCore& h) { return get_process_filter_presets(h, Json()); }},
        {"clip.processFilterPresets.save", Json{{"x", 1}},
         [](const HostCore& h) {
             // An object without the expected content compares the error path and leaves the
             // stored presets alone.
             return save_process_filter_presets(h, Json{{"x", 1}});
         }},
        {"clip.processFilterPresets.import", Json{{"x", 1}},
         [](const HostCore& h) {
             return import_legacy_process_filter_presets(h, Json{{"x", 1}});
         }},
        {"clip.sourceProcesses.list", junk,
         [](const HostCore& h) { return list_clip_source_processes(h, Json()); }},
        {"clip.ui.pickDirectories", Json{{"initialPath", "/tmp"}},
         [](const HostCore& h) {
             return pick_directories(*h.services->shell, Json{{"initialPath", "/tmp"}});
         }},
        {"clip.ui.pickFiles", Json{{"initialPath", "/tmp"}},
         [](const HostCore& h) {
             return pick_files(*h.services->shell, Json{{"initialPath", "/tmp"}});
         }},
        {"clip.ui.pickFolder", Json{{"initialPath", "/tmp"}},
         [](const HostCore& h) {
             return pick_folder(*h.services->shell, Json{{"initialPath", "/tmp"}});
         }},
        {"clip.window.hide", junk, [](const HostCore& h) { return hide_history_window(h); }},
        {"favor.cloudSync.logs.get", Json{{"limit", 3}},
         [](const HostCore& h) {
             return get_cloud_sync_logs(h, Json{{"limit", 3}});
         }},
        {"favor.cloudSync.progress.get", junk,
         [](const HostCore& h) { return get_cloud_sync_progress(h); }},
        {"favor.cloudSync.status.get", junk,
         [](const HostCore& h) { return get_cloud_sync_status(*h.services->launcher_link); }},
        {"host.ping", junk, [](const HostCore& h) { return ping_host(h); }},
        {"lan.clipItems.send", Json{{"ids", {"t2"}}},
         [](const HostCore& h) {
             return send_clip_items_over_lan(*h.services->lan, Json{{"ids", {"t2"}}});
         }},
        {"lan.clipItems.send", Json{{"ids", {"nope"}}},
         [](const HostCore& h) {
             return send_clip_items_over_lan(*h.services->lan, Json{{"ids", {"nope"}}});
         }},
        {"lan.conversations.list", junk,
         [](const HostCore& h) -> HostOperationResult {
             return list_lan_conversations(*h.services->lan);
         }},
        {"lan.message.send", Json{{"text", "hi"}},
         [](const HostCore& h) {
             return send_lan_message(*h.services->lan, Json{{"text", "hi"}});
         }},
        {"lan.messages.list", Json{{"conversationId", "all"}},
         [](const HostCore& h) {
             return list_lan_messages(*h.services->lan, Json{{"conversationId", "all"}});
         }},
        {"lan.messages.list", Json(),
         [](const HostCore& h) { return list_lan_messages(*h.services->lan, Json()); }},
        {"lan.peer.pair", Json{{"deviceId", "nobody"}, {"code", "123456"}},
         [](const HostCore& h) -> HostOperationResult {
             return pair_lan_peer_operation(*h.services->lan->state,
                                            Json{{"deviceId", "nobody"}, {"code", "123456"}});
         }},
        {"lan.peers.discover", junk,
         [](const HostCore& h) -> HostOperationResult {
             return discover_lan_peers(*h.services->lan);
         }},
        {"lan.peers.list", junk,
         [](const HostCore& h) -> HostOperationResult { return list_lan_peers(*h.services->lan); }},
        {"settings.form.get", Json{{"configId", "quickPaste"}},
         [](const HostCore& h) {
             return get_settings_form(h, Json{{"configId", "quickPaste"}});
         }},
        {"settings.form.get", Json{{"configId", "nope"}},
         [](const HostCore& h) {
             return get_settings_form(h, Json{{"configId", "nope"}});
         }},
        {"settings.processOptions.search", Json{{"q", "edit"}},
         [](const HostCore& h) {
             return search_process_options(h, Json{{"q", "edit"}});
         }},
    };
    for (const DirectCase& c : cases) {
        // C++ does not fix which of the two arguments is evaluated first, so the request and the
        // direct call may run in either order. A case belongs in this list only if running its
        // operation once does not alter its next answer.
        EXPECT_EQ(call(c.method, c.params).dump(), reply_for("t", c.direct(host_)).dump())
            << c.method << " " << c.params.dump();
    }
    // The search is compared on a real answer: the two items holding "alpha".
    EXPECT_EQ(result_of("clip.items.search", search).at("total"), 2);
}

TEST_F(MethodTable, AddTextMethodsShareOneOperation) {
    // With lineByLine the text makes two clips, "x" and "y". Sent once under each method name, it
    // makes four.
    const Json params = Json{{"text", "x\ny"}, {"lineByLine", true}};
    const Json from_clip = result_of("clip.items.addText", params);
    const Json from_favor = result_of("favor.addText", params);
    EXPECT_EQ(from_clip.at("count"), 2);
    EXPECT_EQ(from_favor.at("count"), 2);
    EXPECT_EQ(from_clip.size(), from_favor.size());
    // A multiset, because repeats matter: the second call must add its own "x" and "y" and not
    // reuse the first ones.
    std::multiset<std::string> texts;
    for (const ClipRecord& record : fixture_.history()) {
        // Clips added by these methods have the source "manual", which leaves the fixture's own
        // clips out of the comparison.
        if (record.source_process_name == "manual") {
            texts.insert(record.body_text.value_or(""));
        }
    }
    EXPECT_EQ(texts, (std::multiset<std::string>{"x", "x", "y", "y"}));
}

TEST_F(MethodTable, ItemMethodsChangeTheNamedItem) {
    EXPECT_EQ(result_of("clip.items.pin.toggle", Json{{"id", "t2"}}), ok_reply());
    EXPECT_TRUE(fixture_.read("t2").is_top);

    // The returned value is not needed, but result_of still checks that the call succeeded.
    result_of("clip.items.patch", Json{{"id", "t2"}, {"title", "renamed"}});
    EXPECT_EQ(fixture_.read("t2").title, "renamed");

    // "first\r\n\r\n second " gives 2 clips, not 3, because the empty line in the middle makes
    // none.
    EXPECT_EQ(result_of("clip.items.splitLines", Json{{"id", "lines"}}).at("count"), 2);
    EXPECT_EQ(result_of("clip.items.splitFiles", Json{{"id", "f1"}}).at("count"), 2);
    // Splitting keeps the original: 5 clips, plus 2 lines, plus 2 files, make 9.
    EXPECT_EQ(fixture_.history().size(), 9u);

    EXPECT_EQ(result_of("clip.items.delete", Json{{"id", "t2"}}), ok_reply());
    // t1 and t3 hold the same text, so one of them is removed and the count is 1.
    EXPECT_EQ(result_of("clip.items.distinct", Json{{"scope", "selected"}, {"ids", {"t1", "t3"}}})
                  .at("count"),
              1);
    const auto ids = fixture_.history_ids();
    EXPECT_EQ(std::ranges::count(ids, "t2"), 0);
    // Adds the two counts because the test leaves open which of the equal clips survives.
    EXPECT_EQ(std::ranges::count(ids, "t1") + std::ranges::count(ids, "t3"), 1);
}

TEST_F(MethodTable, ClearMethodsPassTheirOwnFlagAndIgnoreParams) {
    // A sixth clip, and the only pinned one, which makes the two kinds of clearing differ: 6 items
    // for all, 5 for nonTop.
    add_text("pinned", "kept", 600, true);
    const Json search = Json{{"webSessionId", create_web_session(host_).at("sessionId")}};
    // Params that would mean something to an operation that read them.
    const Json params = Json{{"mode", "nonTop"}, {"clearId", "x"}, {"sparePinned", true}};

    EXPECT_EQ(result_of("clip.items.search", search).at("total"), 6);
    // The params ask for "nonTop", yet the mode is "all" and the count 6: the method's name alone
    // decides.
    const Json all = result_of("clip.items.clear.all", params);
    EXPECT_EQ(all.at("mode"), "all");
    EXPECT_EQ(all.at("itemCount"), 6);
    EXPECT_EQ(result_of("clip.items.clear.pending.get", params), all);
    // Hidden at once, deleted later.
    EXPECT_EQ(result_of("clip.items.search", search).at("total"), 0);

    // Takes the place of the clear that is still waiting. It counts 5, the six clips less the
    // pinned one, although the search above no longer showed any: the hidden clips are still
    // stored.
    const Json non_top = result_of("clip.items.clear.nonTop", Json{{"mode", "all"}});
    EXPECT_EQ(non_top.at("mode"), "nonTop");
    EXPECT_EQ(non_top.at("itemCount"), 5);
    // A new clear gets a new id, so the cancel below has to name this one.
    EXPECT_NE(non_top.at("clearId"), all.at("clearId"));

    EXPECT_EQ(result_of("clip.items.clear.cancel", Json{{"clearId", non_top.at("clearId")}}),
              ok_reply());
    // Null means that no clear is waiting. The first one does not come back when the second is
    // cancelled.
    EXPECT_TRUE(result_of("clip.items.clear.pending.get").is_null());
    // Neither clear deleted anything, so all six clips are still stored, and the search shows them
    // again.
    EXPECT_EQ(fixture_.history().size(), 6u);
    EXPECT_EQ(result_of("clip.items.search", search).at("total"), 6);
}

TEST_F(MethodTable, SequentialPasteMethodsArmAndCancel) {
    const Json armed = result_of("clip.fifo.arm", Json{{"ids", {"t1", "t2"}}});
    EXPECT_EQ(armed.at("armed"), true);
    // The empty id list must not be read: the status has to equal the reply of the arm call.
    EXPECT_EQ(result_of("clip.fifo.status", Json{{"ids", Json::array()}}), armed);
    // Cancelling ends the whole sequence, even though the params name just one of its two clips.
    const Json cancelled = result_of("clip.fifo.cancel", Json{{"ids", {"t1"}}});
    EXPECT_EQ(cancelled.at("armed"), false);
    EXPECT_EQ(cancelled, get_sequential_paste_status(host_));
}

TEST_F(MethodTable, WebSessionMethodsOpenAndCloseSessions) {
    // The client cannot choose the id: "mine" is ignored, and the new id has 32 characters.
    const Json created = result_of("clip.webSession.create", Json{{"sessionId", "mine"}});
    const std::string id = created.at("sessionId").get<std::string>();
    EXPECT_EQ(id.size(), 32u);
    // The temporary lock is released at the end of the statement, before the next request runs.
    EXPECT_EQ(host_.state->lock()->web_sessions.count(id), 1u);

    EXPECT_EQ(result_of("clip.webSession.delete", Json{{"sessionId", id}}), ok_reply());
    // The second deletion goes through call(), because result_of would count the expected error as
    // a failure.
    EXPECT_EQ(call("clip.webSession.delete", Json{{"sessionId", id}}).at("error").dump(),
              R"({"code":"NOT_FOUND","message":"Unknown session."})");
}

TEST_F(MethodTable, SettingsMethodsWriteThroughTheirOperations) {
    // An empty object is a valid update.
    EXPECT_EQ(result_of("clip.config.update", Json::object()), ok_reply());
    // The form's name for the setting is MaxQueueLength; in the host's state it is
    // max_queue_length.
    const Json values = Json{{"MaxQueueLength", 7}};
    const Json updated =
        call("settings.form.update", Json{{"configId", "quickPaste"}, {"values", values}});
    EXPECT_EQ(updated.at("ok"), true) << updated.dump();
    EXPECT_EQ(updated.at("result").at("configId"), "quickPaste");
    // Reads the live state, so a method that merely replied with success would not pass.
    EXPECT_EQ(host_.state->lock()->quick_paste_config.max_queue_length, 7);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The panel and favorite methods through the router on a store whose only favorites are a
// folder "pf" holding the text "pt" and a detached text "po".
class PanelMethods : public MethodTable {
protected:
    // The MethodTable constructor has already run, so the clips are there too. The link between
    // "pf" and "pt" is written on both sides, as child and as parent, while "po" has neither and
    // is therefore detached.
    PanelMethods() {
        // Also succeeds when the folder exists already.
        std::filesystem::create_directories(host_.layout->configs);
        FavorRecord folder = test::favorite("pf", std::nullopt, true, 1'000, {"pt"});
        folder.name = "Folder";
        for (const FavorRecord& record : {folder, test::favorite("pt", "pf", false, 2'000),
                                          test::favorite("po", std::nullopt, false, 3'000)}) {
            // A constructor cannot use gtest's ASSERT macros, which return from the function, so a
            // failed insert is reported with EXPECT and the setup goes on.
            EXPECT_TRUE(insert_favor_item_row(*fixture_.store->lock(), record, -1).has_value());
        }
    }
};

TEST_F(PanelMethods, AnswersAndErrorCodes) {
    // The catalog lists the folder alone: neither "pt" inside it nor the detached "po" is a panel.
    EXPECT_EQ(result_of("panel.catalog.get").dump(),
              R"({"panels":[{"favorItemId":"pf","title":"Folder","icon":"fa:Light_Folder"}]})");
    const Json layout = result_of("panel.layout.get");
    EXPECT_EQ(layout["mode"], "single");
    // "po" is the one favorite outside any folder.
    EXPECT_EQ(layout["detachedOrphansCount"], 1);
    // Only folderId: the folder is both ids.
    const Json page = result_of("panel.page.get", Json{{"folderId", "pf"}});
    EXPECT_EQ(page["rootFavorId"], "pf");
    // The page is its own root, so there is nothing to go back to. Below, the root is empty and
    // differs from the folder, and the answer becomes true.
    EXPECT_EQ(page["canGoBack"], false);
    EXPECT_EQ(page["items"][0]["id"], "pt");
    EXPECT_EQ(page["appearance"]["panelStyle"], "PanelStyle2");
    // A favorId that is not a text is empty; the folder id still names the page.
    EXPECT_EQ(result_of("panel.page.get", Json{{"favorId", 5}, {"folderId", "pf"}})["canGoBack"],
              true);
    // The key is accepted with a capital F, and "x" names no favorite, so the method does not
    // insist on an existing one.
    EXPECT_EQ(result_of("panel.contextMenu", Json{{"FavorId", "x"}}), ok_reply());

    struct Case {
        std::string method;
        Json params;
        std::string code;
        std::string message;
    };
    // Spaces alone count as a missing favorId. "pt" and "pf" exist but are of the wrong kind for
    // their requests: a text has no page, and a folder cannot be copied as an item. Both are
    // answered as not found.
    const std::vector<Case> cases{
        {"panel.page.get", Json{{"favorId", "pt"}}, "NOT_FOUND", "Panel page not found."},
        {"panel.contextMenu", Json(), "BAD_REQUEST", "Request body is required."},
        {"panel.contextMenu", Json{{"favorId", "  "}}, "BAD_REQUEST", "favorId is required."},
        {"panel.move", Json{{"itemId", "nope"}, {"targetFolderId", "pf"}}, "NOT_FOUND",
         "Panel item not found."},
        {"panel.move", Json{{"itemId", "pt"}, {"targetFolderId", "ROOT"}}, "BAD_REQUEST",
         "Operation failed."},
        {"panel.reorder", Json{{"folderId", "nope"}, {"orderedChildIds", Json::array({"a"})}},
         "NOT_FOUND", "Panel folder not found."},
        {"panel.item.invoke", Json{{"itemId", "pt"}}, "BAD_REQUEST", "favorId is required."},
        {"favor.item.copy", Json{{"id", "pf"}}, "NOT_FOUND", "Item not found."},
        {"favor.item.paste", Json{{"id", "missing"}}, "NOT_FOUND", "Item not found."},
    };
    for (const Case& c : cases) {
        const Json reply = call(c.method, c.params);
        // Compares the dumped text, so "code" must come before "message".
        EXPECT_EQ(reply.at("error").dump(), Json({{"code", c.code}, {"message", c.message}}).dump())
            << c.method << " " << c.params.dump();
    }
    // Invoking a folder pastes nothing: the reply names the folder for the client to go to.
    EXPECT_EQ(result_of("panel.item.invoke", Json{{"favorId", "pf"}, {"itemId", "pf"}}).dump(),
              R"({"action":"navigate","navigateFolderId":"pf"})");
    // Comes last because it succeeds and moves "po" into the folder, which would change the
    // detached count of 1 checked above. The refused requests left the favorites as they were.
    EXPECT_EQ(result_of("panel.move", Json{{"itemId", "po"}, {"targetFolderId", "pf"}}),
              ok_reply());
}

TEST_F(PanelMethods, WithoutFavoritesTheCatalogIsEmptyAndTheLayoutNotFound) {
    // Deleting the subtree of "pf" takes "pt" with it, so two ids empty the store of favorites.
    // ASSERT stops the test if that fails, as the replies below depend on it.
    ASSERT_TRUE(
        delete_favor_subtrees(*fixture_.store->lock(), std::vector<std::string>{"pf", "po"}));
    EXPECT_EQ(result_of("panel.catalog.get").dump(), R"({"panels":[]})");
    // With no panels, the catalog is still a success with an empty list, while asking for a layout
    // or for a panel to be shown is an error, each with its own code.
    EXPECT_EQ(call("panel.layout.get").at("error").dump(),
              R"({"code":"NOT_FOUND","message":"Panel layout not found."})");
    EXPECT_EQ(call("panel.show").at("error").dump(),
              R"({"code":"INTERNAL_ERROR","message":"Panel not found."})");
}

}  // namespace
}  // namespace qm
