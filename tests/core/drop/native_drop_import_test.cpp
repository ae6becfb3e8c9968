#include "core/drop/service/native_drop_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/drop/native_binding.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/surface/surface_queue.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/large_png.h"

namespace qm {
namespace {

constexpr WindowHandle kHistoryWindow = 0x4100001;
constexpr WindowHandle kPanelWindow = 0x4200001;

// A whole PNG of 2 x 2 pixels.
const std::string kSmallPng = test::two_colour_png(2, 2);

// A host whose history window and favorite panel show live pages that take drops.
struct DropHost : test::ClipItemTestHost {
    DropHost() {
        auto state = core.state->lock();
        state->history_window = kHistoryWindow;
        state->panel_window = kPanelWindow;
        state->history_window_active = true;
        state->history_surface_live = true;
        state->input_routing.history_window_visible = true;
        state->surface_bookkeeping.panel_window_open = true;
        core.panel->lock()->window_visible = true;
    }

    // A route of the kind, as the drop routing builds it on a live page.
    DropRoute route(DropRouteKind kind, std::optional<std::string> target = std::nullopt) {
        const WindowHandle window = kind == DropRouteKind::Panel ? kPanelWindow : kHistoryWindow;
        binding = make_native_binding(window);
        set_binding(*binding, 3, true);
        DropRoute built;
        built.kind = kind;
        built.target_folder = std::move(target);
        built.window = window;
        built.snapshot = issue_binding_snapshot(binding).value();
        built.session = surface_session_values(*core.state->lock(), kind);
        built.host = std::make_shared<const HostCore>(core);
        return built;
    }

    std::vector<FavorRecord> favorites() {
        auto records = select_all_favor_items(*store->lock());
        EXPECT_TRUE(records.has_value());
        return records.value_or(std::vector<FavorRecord>{});
    }

    std::vector<std::uint8_t> queued_kinds() {
        std::vector<std::uint8_t> kinds;
        for (const SurfaceQueueEntry& entry :
             core.state->lock()->surface_bookkeeping.surface_queue) {
            kinds.push_back(entry.request.kind);
        }
        return kinds;
    }

    std::shared_ptr<NativeBinding> binding;
};

ClipboardSnapshot text_snapshot(std::string text) {
    ClipboardSnapshot snapshot;
    snapshot.text = std::move(text);
    return snapshot;
}

TEST(IncomingNativeDrop, MapsTheSurfaceNamesExactlyAndRecordsTheWindowWithItsSequence) {
    struct SurfaceCase {
        std::string surface;
        WindowHandle window;
        std::optional<std::string> recorded;  // none: refused as an unsupported source
    };
    const SurfaceCase cases[] = {
        {"clipboard", kHistoryWindow, "clipboard"}, {"history", kHistoryWindow, "clipboard"},
        {"favorites", kHistoryWindow, "clipboard"}, {"favor", kHistoryWindow, "clipboard"},
        {"panel", kPanelWindow, "panel"},           {"Favorites", kHistoryWindow, std::nullopt},
        {"Panel", kPanelWindow, std::nullopt},      {"", kHistoryWindow, std::nullopt},
    };
    DropHost fixture;
    std::uint64_t expected_sequence = 0;
    for (const SurfaceCase& c : cases) {
        const auto sequence = begin_incoming_native_drop(fixture.core, c.surface, c.window);
        if (!c.recorded) {
            ASSERT_FALSE(sequence.has_value()) << c.surface;
            EXPECT_EQ(sequence.error(), kUnsupportedDropSourceText);
            continue;
        }
        ASSERT_TRUE(sequence.has_value()) << c.surface << ": " << sequence.error();
        EXPECT_EQ(*sequence, ++expected_sequence) << c.surface;
        EXPECT_EQ(incoming_native_drop(fixture.core),
                  (IncomingDropRecord{*c.recorded, expected_sequence}))
            << c.surface;
    }
}

TEST(IncomingNativeDrop, MakesOnlyThePanelsRoutedKeysStale) {
    DropHost fixture;
    const SurfaceSessionValues history_before =
        surface_session_values(*fixture.core.state->lock(), DropRouteKind::History);
    const SurfaceSessionValues panel_before =
        surface_session_values(*fixture.core.state->lock(), DropRouteKind::Panel);

    // The history window's page is keyed by its counters: a drag entering it leaves them.
    ASSERT_TRUE(begin_incoming_native_drop(fixture.core, "clipboard", kHistoryWindow));
    EXPECT_EQ(surface_session_values(*fixture.core.state->lock(), DropRouteKind::History),
              history_before);
    EXPECT_EQ(surface_session_values(*fixture.core.state->lock(), DropRouteKind::Panel),
              panel_before);

    ASSERT_TRUE(begin_incoming_native_drop(fixture.core, "panel", kPanelWindow));
    EXPECT_EQ(surface_session_values(*fixture.core.state->lock(), DropRouteKind::Panel).second,
              panel_before.second + 1);
    EXPECT_EQ(surface_session_values(*fixture.core.state->lock(), DropRouteKind::History),
              history_before);
}

TEST(IncomingNativeDrop, RefusesAWindowThatNoLongerShowsALivePage) {
    struct RetiredCase {
        const char* what;
        std::string surface;
        WindowHandle window;
        void (*change)(HostCore&);
    };
    const RetiredCase cases[] = {
        {"no window", "clipboard", 0, [](HostCore&) {}},
        {"another window", "clipboard", kPanelWindow, [](HostCore&) {}},
        {"history window inactive", "clipboard", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->history_window_active = false; }},
        {"history surface detached", "favorites", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->history_surface_live = false; }},
        {"history window hidden", "clipboard", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->input_routing.history_window_visible = false; }},
        {"history window collapsed", "clipboard", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->input_routing.clipboard_collapsed = true; }},
        {"modal open", "favorites", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->input_routing.clipboard_spa_modal_open = true; }},
        {"overlay open", "clipboard", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->input_routing.clipboard_spa_overlay_open = true; }},
        {"history window owns the keys", "clipboard", kHistoryWindow,
         [](HostCore& h) { h.state->lock()->input_routing.route_owner_surface = "clipboard"; }},
        {"panel closed", "panel", kPanelWindow,
         [](HostCore& h) { h.state->lock()->surface_bookkeeping.panel_window_open = false; }},
        {"panel hidden", "panel", kPanelWindow,
         [](HostCore& h) { h.panel->lock()->window_visible = false; }},
        {"panel overlay open", "panel", kPanelWindow,
         [](HostCore& h) { h.panel->lock()->spa_overlay_open = true; }},
        {"panel owns the keys", "panel", kPanelWindow,
         [](HostCore& h) { h.state->lock()->input_routing.route_owner_surface = "panel"; }},
        {"panel without the history window", "panel", kPanelWindow,
         [](HostCore& h) { h.state->lock()->history_window_active = false; }},
    };
    for (const RetiredCase& c : cases) {
        DropHost fixture;
        c.change(fixture.core);
        const auto sequence = begin_incoming_native_drop(fixture.core, c.surface, c.window);
        ASSERT_FALSE(sequence.has_value()) << c.what;
        EXPECT_EQ(sequence.error(), kRetiredPageText) << c.what;
        EXPECT_EQ(incoming_native_drop(fixture.core), std::nullopt) << c.what;
        EXPECT_EQ(fixture.core.state->lock()->input_routing.incoming_drag_sequence, 0u) << c.what;
    }
}

TEST(IncomingNativeDrop, RefusesOnceTheSequenceIsExhausted) {
    DropHost fixture;
    fixture.core.state->lock()->input_routing.incoming_drag_sequence = UINT64_MAX;
    const auto sequence = begin_incoming_native_drop(fixture.core, "clipboard", kHistoryWindow);
    ASSERT_FALSE(sequence.has_value());
    EXPECT_EQ(sequence.error(), kIncomingSequenceExhaustedText);
    EXPECT_EQ(incoming_native_drop(fixture.core), std::nullopt);
}

TEST(IncomingNativeDrop, EndingAnOlderDropLeavesTheNewerOne) {
    DropHost fixture;
    const std::uint64_t first =
        begin_incoming_native_drop(fixture.core, "clipboard", kHistoryWindow).value();
    const std::uint64_t second =
        begin_incoming_native_drop(fixture.core, "panel", kPanelWindow).value();
    end_incoming_native_drop(fixture.core, first);
    EXPECT_EQ(incoming_native_drop(fixture.core), (IncomingDropRecord{"panel", second}));
    end_incoming_native_drop(fixture.core, second);
    EXPECT_EQ(incoming_native_drop(fixture.core), std::nullopt);
    EXPECT_TRUE(fixture.core.state->lock()->input_routing.native_drop_route.empty());
}

TEST(NativeDropRequestCurrent, HoldsOnlyWhileHostSnapshotWindowAndSessionAllStay) {
    DropHost fixture;
    EXPECT_TRUE(
        is_native_drop_request_current(fixture.core, fixture.route(DropRouteKind::History)));
    EXPECT_TRUE(is_native_drop_request_current(fixture.core, fixture.route(DropRouteKind::Panel)));

    DropHost other;
    EXPECT_FALSE(is_native_drop_request_current(other.core, fixture.route(DropRouteKind::History)));

    DropRoute stale_snapshot = fixture.route(DropRouteKind::History);
    (void)issue_binding_snapshot(fixture.binding);
    EXPECT_FALSE(is_native_drop_request_current(fixture.core, stale_snapshot));

    const DropRoute moved_session = fixture.route(DropRouteKind::Panel);
    ASSERT_TRUE(begin_incoming_native_drop(fixture.core, "panel", kPanelWindow));
    EXPECT_FALSE(is_native_drop_request_current(fixture.core, moved_session));
    const DropRoute history_session = fixture.route(DropRouteKind::Favorites);
    ++fixture.core.state->lock()->surface_bookkeeping.clipboard_generation.routed_gen;
    EXPECT_FALSE(is_native_drop_request_current(fixture.core, history_session));

    const DropRoute hidden = fixture.route(DropRouteKind::Panel);
    fixture.core.panel->lock()->window_visible = false;
    EXPECT_FALSE(is_native_drop_request_current(fixture.core, hidden));
}

TEST(ImportNativeDrop, StoresADroppedTextAsOneHistoryItem) {
    DropHost fixture;
    const auto imported = import_native_drop(fixture.core, text_snapshot("dropped words"),
                                             fixture.route(DropRouteKind::History));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    ASSERT_EQ(imported->count, 1u);
    ASSERT_EQ(imported->ids.size(), 1u);
    const ClipRecord stored = fixture.read(imported->ids.front());
    EXPECT_EQ(stored.kind, ClipKind::TextClipItem);
    EXPECT_EQ(stored.body_text, "dropped words");
    EXPECT_TRUE(fixture.core.state->lock()->retention_cleanup_due);
    EXPECT_TRUE(fixture.favorites().empty());
}

TEST(ImportNativeDrop, AHistoryDropEndsAnArmedSequentialPasteButAFavoriteDoesNot) {
    for (const DropRouteKind kind : {DropRouteKind::History, DropRouteKind::Favorites}) {
        DropHost fixture;
        {
            const auto sequential_paste = fixture.core.services->sequential_paste->session->lock();
            sequential_paste->queue = std::vector<std::string>{"q1", "q2"};
            sequential_paste->generation = 5;
            sequential_paste->total_count = 2;
            sequential_paste->armed_at = std::chrono::steady_clock::now();
        }
        ASSERT_TRUE(import_native_drop(fixture.core, text_snapshot("new"), fixture.route(kind)));
        const auto sequential_paste = fixture.core.services->sequential_paste->session->lock();
        const bool history = kind == DropRouteKind::History;
        EXPECT_EQ(sequential_paste->queue.has_value(), !history);
        EXPECT_EQ(sequential_paste->generation, history ? 6u : 5u);
    }
}

TEST(ImportNativeDrop, ImportsARouteOnceEvenAfterAFailure) {
    DropHost fixture;
    const DropRoute route = fixture.route(DropRouteKind::History);
    ASSERT_TRUE(import_native_drop(fixture.core, text_snapshot("once"), route));
    const auto again = import_native_drop(fixture.core, text_snapshot("twice"), route);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kDropAlreadyAcceptedText);
    EXPECT_EQ(fixture.history().size(), 1u);

    ClipboardSnapshot excluded = text_snapshot("secret");
    excluded.excluded = true;
    const DropRoute failing = fixture.route(DropRouteKind::History);
    EXPECT_EQ(import_native_drop(fixture.core, excluded, failing).error(), kExcludedDropText);
    EXPECT_EQ(import_native_drop(fixture.core, text_snapshot("retry"), failing).error(),
              kDropAlreadyAcceptedText);
    EXPECT_EQ(fixture.history().size(), 1u);
}

TEST(ImportNativeDrop, RefusesWhatCannotBeStoredAndStoresNothing) {
    ClipboardSnapshot blank_messenger = text_snapshot("plain words");
    blank_messenger.qq_rich_edit = "   ";
    ClipboardSnapshot html_without_text;
    html_without_text.html = "<b>x</b>";
    ClipboardSnapshot bad_action = text_snapshot("beside");
    bad_action.action_item = "[1, 2]";
    ClipboardSnapshot action_without_id;
    action_without_id.action_item = R"({"Title": "no id"})";
    ClipboardSnapshot excluded_files;
    excluded_files.files = {"/tmp/a.txt"};
    excluded_files.excluded = true;
    struct RefusalCase {
        const char* what;
        ClipboardSnapshot snapshot;
        std::string error;
    };
    const RefusalCase cases[] = {
        {"nothing", ClipboardSnapshot{}, std::string(kCannotImportDropText)},
        {"an empty text", text_snapshot(""), std::string(kCannotImportDropText)},
        {"messenger text that is only plain text", blank_messenger,
         std::string(kRichDropNotRetainedText)},
        {"HTML without text", html_without_text, std::string(kCannotImportDropText)},
        {"action data that is not an object", bad_action, "The Ulvoran action data must be an object."},
        {"action data without an id", action_without_id, "No Ulvoran launcher action ID is set."},
        {"excluded data", excluded_files, std::string(kExcludedDropText)},
    };
    for (const RefusalCase& c : cases) {
        DropHost fixture;
        const auto imported =
            import_native_drop(fixture.core, c.snapshot, fixture.route(DropRouteKind::History));
        ASSERT_FALSE(imported.has_value()) << c.what;
        EXPECT_EQ(imported.error(), c.error) << c.what;
        EXPECT_TRUE(fixture.history().empty()) << c.what;
    }
}

TEST(ImportNativeDrop, TheFirstRuleThatAppliesDecidesTheKind) {
    ClipboardSnapshot action_and_files;
    action_and_files.action_item = R"({"Id": "act-1", "Title": "Open"})";
    action_and_files.files = {"/tmp/one.txt"};
    ClipboardSnapshot files_and_text = text_snapshot("/tmp/one.txt\n/tmp/two.txt");
    files_and_text.files = {"/tmp/one.txt", "/tmp/two.txt"};
    ClipboardSnapshot html_and_png = text_snapshot("caption");
    html_and_png.html = "<img src=x>";
    html_and_png.image_png = kSmallPng;
    ClipboardSnapshot html = text_snapshot("bold words");
    html.html = "<b>bold words</b>";
    ClipboardSnapshot png;
    png.image_png = kSmallPng;
    struct KindCase {
        const char* what;
        ClipboardSnapshot snapshot;
        bool from_browser;
        ClipKind kind;
    };
    const KindCase cases[] = {
        {"action data beside files", action_and_files, false, ClipKind::ActionClipItem},
        {"files beside their names", files_and_text, false, ClipKind::FileClipItem},
        // A browser's order tries the picture first; it is a rich kind.
        {"HTML with a picture from a browser", html_and_png, true, ClipKind::ImageClipItem},
        {"HTML with a picture from elsewhere", html_and_png, false, ClipKind::HtmlClipItem},
        {"HTML", html, false, ClipKind::HtmlClipItem},
        {"a picture", png, false, ClipKind::ImageClipItem},
    };
    constexpr platform::WindowId kBrowserWindow = 0x5100001;
    for (const KindCase& c : cases) {
        DropHost fixture;
        fixture.desktop.add_window({.handle = kBrowserWindow, .process_id = 4242});
        fixture.desktop.processes().add_process({.id = 4242, .executable_name = "firefox-esr"},
                                                "/usr/lib/firefox-esr/firefox-esr");
        DropRoute route = fixture.route(DropRouteKind::History);
        if (c.from_browser) {
            route.source_window = kBrowserWindow;
        }
        const auto imported = import_native_drop(fixture.core, c.snapshot, route);
        ASSERT_TRUE(imported.has_value()) << c.what << ": " << imported.error();
        const ClipRecord stored = fixture.read(imported->ids.front());
        EXPECT_EQ(stored.kind, c.kind) << c.what;
        EXPECT_EQ(stored.source_process_name, c.from_browser ? "firefox-esr.exe" : "") << c.what;
    }
}

TEST(ImportNativeDrop, StoresAFavoriteInTheRoutesFolderAndRefreshesOnlyThePanel) {
    DropHost fixture;
    FavorRecord folder = new_favor_record(ClipKind::FavoriteClipItem, std::nullopt);
    folder.is_folder = true;
    folder.name = "Inbox";
    ASSERT_TRUE(insert_favor_items(*fixture.store->lock(), std::span(&folder, 1), -1));

    const auto into_folder = import_native_drop(fixture.core, text_snapshot("kept"),
                                                fixture.route(DropRouteKind::Favorites, folder.id));
    ASSERT_TRUE(into_folder.has_value()) << into_folder.error();
    ASSERT_EQ(into_folder->ids.size(), 1u);
    const FavorRecord stored =
        select_favor_item_by_id(*fixture.store->lock(), into_folder->ids.front()).value();
    EXPECT_EQ(stored.parent_id, folder.id);
    EXPECT_EQ(stored.body_text, "kept");
    EXPECT_TRUE(fixture.queued_kinds().empty());
    EXPECT_TRUE(fixture.history().empty());

    const auto on_panel = import_native_drop(fixture.core, text_snapshot("panel"),
                                             fixture.route(DropRouteKind::Panel, folder.id));
    ASSERT_TRUE(on_panel.has_value()) << on_panel.error();
    EXPECT_EQ(fixture.queued_kinds(),
              std::vector<std::uint8_t>{kind_byte(SurfaceRequestKind::PanelRefresh)});

    const auto missing = import_native_drop(fixture.core, text_snapshot("lost"),
                                            fixture.route(DropRouteKind::Favorites, "no-such"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(fixture.favorites().size(), 3u);  // the folder and the two favorites
}

TEST(ImportNativeDrop, AnActionFavoriteIsNamedAfterTheActionsTitle) {
    DropHost fixture;
    ClipboardSnapshot action;
    action.action_item = R"({"Id": "act-7", "Title": "Translate"})";
    const auto imported =
        import_native_drop(fixture.core, action, fixture.route(DropRouteKind::Favorites));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    const FavorRecord stored =
        select_favor_item_by_id(*fixture.store->lock(), imported->ids.front()).value();
    EXPECT_EQ(stored.kind, ClipKind::ActionClipItem);
    EXPECT_EQ(stored.name, "Translate");
    EXPECT_EQ(stored.parent_id, std::nullopt);
}

TEST(ImportNativeDrop, ADroppedPictureFavoriteKeepsItsCopyInTheImageLibrary) {
    DropHost fixture;
    ClipboardSnapshot png;
    png.image_png = kSmallPng;
    const auto imported =
        import_native_drop(fixture.core, png, fixture.route(DropRouteKind::Favorites));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    const FavorRecord stored =
        select_favor_item_by_id(*fixture.store->lock(), imported->ids.front()).value();
    ASSERT_TRUE(stored.image_path.has_value());
    const std::filesystem::path image(*stored.image_path);
    EXPECT_EQ(image.parent_path(), fixture.core.layout->images);
    EXPECT_TRUE(std::filesystem::is_regular_file(image));
}

TEST(ImportNativeDrop, AMessengerPictureThatCannotBeKeptInTheLibraryIsRefused) {
    DropHost fixture;
    // Named like a picture but holding none: it is never copied into the library.
    const std::filesystem::path fake = fixture.folder.path() / "fake.png";
    std::ofstream(fake) << "not a picture";
    ClipboardSnapshot messenger = text_snapshot("hello");
    messenger.qq_rich_edit =
        "<QQRichEditFormat><Info version='1001'/>"
        "<EditElement type='0'>hello</EditElement>"
        "<EditElement type='1' filepath='" +
        fake.string() + "'/></QQRichEditFormat>";
    const auto refused =
        import_native_drop(fixture.core, messenger, fixture.route(DropRouteKind::Favorites));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::string(kDroppedImageNotRetainedText) + fake.string());
    EXPECT_TRUE(fixture.favorites().empty());

    // The same drop on the history is kept as it is.
    const auto kept =
        import_native_drop(fixture.core, messenger, fixture.route(DropRouteKind::History));
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(fixture.read(kept->ids.front()).kind, ClipKind::QQRichTextItem);
}

TEST(ImportNativeDrop, ARouteOfAnotherHostIsRetired) {
    DropHost fixture;
    DropHost other;
    const DropRoute foreign = other.route(DropRouteKind::History);
    const auto imported = import_native_drop(fixture.core, text_snapshot("x"), foreign);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error(), kRetiredPageText);
    EXPECT_TRUE(fixture.history().empty());
    // The route was not claimed: its own host still imports it.
    EXPECT_TRUE(import_native_drop(other.core, text_snapshot("x"), foreign));
}

}  // namespace
}  // namespace qm
