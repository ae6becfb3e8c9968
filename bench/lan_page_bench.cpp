// The LAN page of the management window (offscreen) on a conversation of 5,000 messages: texts of
// various lengths, pictures whose files are on disk (previews), other files, incoming messages
// and outgoing ones in every delivery state (progress bars, counts, failure reasons, Retry and
// Cancel).
//   BM_LanConversationOpen: a click on the conversation in the rail to the first frame drawn with
//     its list (the page's load on the background executor, its apply, render_lan_page, layout,
//     paint and rasterisation); goal: at most 100 ms.
//   BM_LanMessageListWheelFrame: one frame while scrolling: a wheel notch over the message list,
//     then the frame drawn and rasterised; goal: under 16.7 ms (60 frames a second).
// The messages are stored in the host's store and read by its own "lan.messages.list" (the
// newest `limit` of the 5,000, the page asks for 200); the all:1 variants answer with all 5,000
// instead, to load the list with every row. Status, devices and conversations are the bench's.
// The window has its own size (large:0) or 1920 x 1080 (large:1); the offscreen platform's
// screen is 800 x 800 unless a larger one is given:
//   QT_QPA_PLATFORM=offscreen:configfile=bench/support/offscreen_large_screen.json
//   build/bench/qm_lan_page_bench
// Counters: the window's width and height, p50_ms and p95_ms over the iterations (the goals are on
// the median and the p95).

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "bench/support/design_tokens.h"
#include "bench/support/window_bench_host.h"
#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/core_error.h"
#include "core/util/uuid.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/app/core_lan_page_host.h"
#include "ui/app/management_settings_forms.h"
#include "ui/app/window_hosts/core_management_host.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/management_page.h"
#include "ui/management/management_window.h"
#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Window;

// This count is per conversation. fill_lan_bench_host makes two conversations, so the store
// receives 10,000 rows, and an all:1 run waits for exactly 5,000 rows in the page.
constexpr std::size_t kStoredMessages = 5'000;
// Shared by write_pictures, which makes photo-0 to photo-11, and conversation_message, which picks
// one with i % 12. The two must agree, or messages would point at pictures that are not on disk.
constexpr int kPictureFiles = 12;

// ----- The conversation the host holds

std::string iso_time(std::size_t i) {
    // One message a minute, so a higher index is a later time. Message 4,999 falls on day 1 + 4999
    // / 1440 = 4, at 11:19. The zero padding lets the texts sort in time order, which holds until
    // % 28 wraps the day at message 40,320.
    const std::size_t minutes = i;
    char text[40];
    std::snprintf(text, sizeof text, "2026-12-%02zuT%02zu:%02zu:00Z", 1 + (minutes / 1440) % 28,
                  (minutes / 60) % 24, minutes % 60);
    return text;
}

// The text depends on i alone, in a cycle of five lengths. Attachments are chosen separately in
// conversation_message: of the messages with empty text, 9 gets a picture (9 % 7 = 2), 4 gets a
// PDF (4 % 11 = 4) and 14 gets neither.
std::string message_text(std::size_t i) {
    static const std::string kWords =
        "the quick brown fox jumps over the lazy dog while a copied paragraph of notes, a link "
        "https://example.org/some/path?q=1 and a few figures 3.1415 go by on the local network ";
    switch (i % 5) {
        case 0:
            return "ok";
        case 1:
            return "Meeting notes for " + std::to_string(i);
        case 2:
            // Here i % 5 is 2, so the cut falls between 92 characters (i = 2) and 147 (i = 57).
            // Both lie within kWords, and the shortest ones end in the middle of the link.
            return kWords.substr(0, 90 + i % 60);
        case 3:
            return kWords + kWords + kWords;  // several wrapped lines
        default:
            return "";  // attachments only
    }
}

Json delivery(std::string_view status, std::string_view alias, std::uint64_t total,
              std::uint64_t done, std::string_view error = {}) {
    return Json{{"status", status},
                {"targetAlias", alias},
                {"totalBytes", total},
                {"transferredBytes", done},
                {"lastError", error}};
}

// Builds message i from its index without any random source, so each run measures the same
// content. The same i gives the same message in both conversations apart from the ids, which carry
// the conversation as a prefix to stay unique in the store.
Json conversation_message(const std::string& conversation, std::size_t i,
                          const std::filesystem::path& pictures) {
    // Messages 0, 3, 6 and so on are incoming; the other two in three are outgoing and get
    // deliveries below.
    const bool outgoing = i % 3 != 0;
    Json attachments = Json::array();
    // The periods 7 and 11 share no factor, so the two kinds of attachment also meet in one
    // message: first at i = 37, then every 77 messages.
    if (i % 7 == 2) {
        // The name has to match a file from write_pictures. Messages that show the same picture
        // also share its sha256 text, while the attachment id stays their own.
        const int n = static_cast<int>(i % kPictureFiles);
        const std::string name = "photo-" + std::to_string(n) + ".png";
        attachments.push_back(Json{{"id", conversation + "-a" + std::to_string(i)},
                                   {"name", name},
                                   {"mimeType", "image/png"},
                                   {"localPath", (pictures / name).string()},
                                   {"sha256", "sig-" + std::to_string(n)},
                                   {"sizeBytes", 183'422}});
    }
    // The path is only a text in the record: write_pictures creates no file for it, and the sha256
    // stays empty, unlike the pictures above.
    if (i % 11 == 4) {
        attachments.push_back(Json{{"id", conversation + "-f" + std::to_string(i)},
                                   {"name", "quarterly report " + std::to_string(i) + ".pdf"},
                                   {"mimeType", "application/pdf"},
                                   {"localPath", "/srv/files/report-" + std::to_string(i) + ".pdf"},
                                   {"sha256", ""},
                                   {"sizeBytes", 4'812'331}});
    }
    Json deliveries = Json::array();
    std::string status = "received";
    if (outgoing) {
        static constexpr std::string_view kStates[] = {"delivered", "delivered", "sending",
                                                       "partial",   "failed",    "queued",
                                                       "canceled",  "staged"};
        // Eight entries against a direction cycle of three, so outgoing messages reach every
        // entry. Message 10 is outgoing (10 % 3 = 1) and takes entry 10 % 8 = 2, "sending".
        // Incoming messages keep "received" and an empty delivery list.
        status = std::string(kStates[i % std::size(kStates)]);
        if (status == "delivered") {
            deliveries.push_back(delivery("delivered", "Laptop", 100, 100));
            deliveries.push_back(delivery("delivered", "Phone", 100, 100));
        } else if (status == "sending") {
            // Adding i gives each bar its own value. The highest is 1,204,999 of 4,812,331 bytes,
            // about a quarter, so the transfer stays unfinished for every message.
            deliveries.push_back(delivery("sending", "Laptop", 4'812'331, 1'200'000 + i));
            deliveries.push_back(delivery("delivered", "Phone", 4'812'331, 4'812'331));
            deliveries.push_back(delivery("queued", "Tablet", 4'812'331, 0));
        } else if (status == "partial" || status == "failed") {
            // Partial and failed messages carry the same two deliveries, one done and one refused;
            // only the status of the message itself tells them apart.
            deliveries.push_back(delivery("delivered", "Laptop", 10, 10));
            deliveries.push_back(delivery("failed", "Phone", 10, 0, "connection refused"));
        } else {
            // Reached for "queued", "canceled" and "staged": one delivery that repeats the
            // message's status with no byte sent.
            deliveries.push_back(delivery(status, "Laptop", 10, 0));
        }
    }
    return Json{{"id", conversation + "-m" + std::to_string(i)},
                {"conversationId", conversation},
                {"text", message_text(i)},
                {"status", status},
                {"direction", outgoing ? "outgoing" : "incoming"},
                {"createdAtUtc", iso_time(i)},
                {"senderAlias", outgoing ? "Desk" : "Laptop"},
                {"isRead", true},
                {"deliveries", std::move(deliveries)},
                {"attachments", std::move(attachments)}};
}

// What the bench's host methods answer; read by the worker and the page's loads off the UI thread.
struct LanBenchHost {
    Json status{{"enabled", true},
                {"deviceAlias", "Desk"},
                {"port", 29766},
                {"pairingCode", Json{{"code", "123456"}}}};
    Json peers;
    Json conversations;
    // Keyed by conversation id and used twice: store_lan_messages writes these entries to the
    // store, and lan_bench_call answers from them directly while ignore_limit is set. The
    // transparent comparator permits look-ups by string view.
    std::map<std::string, std::vector<Json>, std::less<>> messages;
    // Answer with every message instead of the host's own read of the store.
    std::atomic<bool> ignore_limit{false};
};

// One instance for the whole process, outliving each LanWindow. The JSON fields have no lock, so
// they must be filled before a window starts its loads; BenchHost does that in its constructor.
// Only ignore_limit is atomic.
LanBenchHost& lan_bench_host() {
    static LanBenchHost host;
    return host;
}

// The messages are the host's own operation over the store (the newest `limit`, through `core`),
// or all of them.
Expected<Json, std::string> lan_bench_call(const LanPageHost& core, std::string_view operation,
                                           const Json& params) {
    LanBenchHost& host = lan_bench_host();
    if (operation == "status")
        return host.status;
    if (operation == "peers")
        return host.peers;
    if (operation == "conversations")
        return host.conversations;
    // The normal route: the real page host reads the store, so the cost of the query and of
    // parsing the rows is part of what is measured. A missing limit is passed on as 0.
    if (operation == "messages" && !host.ignore_limit.load())
        return core.messages(params.value("conversationId", std::string()),
                             params.value("limit", std::size_t{0}));
    // Reached only with ignore_limit set. The limit in params is not looked at, the list comes
    // back oldest first as it was filled, and an unknown conversation gives an empty array rather
    // than an error.
    if (operation == "messages") {
        const auto found = host.messages.find(params.value("conversationId", std::string()));
        if (found == host.messages.end())
            return Json::array();
        const std::vector<Json>& all = found->second;
        Json list = Json::array();
        for (const Json& message : all)
            list.push_back(message);
        return list;
    }
    // Any other operation succeeds with a null value, so an action of the page that the bench does
    // not model raises no error.
    return Json();
}

void write_pictures(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (int n = 0; n < kPictureFiles; ++n) {
        // Width and hue change with n, so the twelve files differ in content: photo-0 is 800
        // pixels wide with hue 0, photo-11 is 1,240 wide with hue 319.
        QImage image(800 + 40 * n, 600, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((n * 29) % 360, 160, 220));
        QPainter painter(&image);
        painter.fillRect(40, 40, 300, 200, Qt::white);
        // The painter must let go of the image before it is saved, so that all drawing has reached
        // the pixels.
        painter.end();
        const std::string path = (folder / ("photo-" + std::to_string(n) + ".png")).string();
        image.save(QString::fromStdString(path), "PNG");
    }
}

// Every message of the bench's conversations stored as the host stores them.
std::optional<std::string> store_lan_messages(StoreConnection& store) {
    // One transaction around all 10,000 inserts spares a commit for each row. The error returns
    // below leave before the commit.
    auto transaction = begin_store_transaction(store);
    if (!transaction)
        return transaction.error().message;
    for (const auto& [conversation, list] : lan_bench_host().messages) {
        for (const Json& message : list) {
            // The row holds the whole message as JSON text, with its id and conversation passed
            // separately. The id is taken from the message itself, so the two cannot differ.
            auto inserted = insert_lan_message_row(store, message["id"].get<std::string>(),
                                                   conversation, message.dump());
            if (!inserted)
                return display_core_error(inserted.error());
        }
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error().message;
    return std::nullopt;
}

void fill_lan_bench_host(const std::filesystem::path& pictures) {
    LanBenchHost& host = lan_bench_host();
    host.peers = Json::array({Json{{"deviceId", "p1"},
                                   {"alias", "Laptop"},
                                   {"paired", true},
                                   {"online", true},
                                   {"addresses", Json::array({"192.168.1.20"})}}});
    // These ids are used again elsewhere: as keys of the messages map, in the "lan-conversation:"
    // element ids the benchmarks click, and their number is what LanWindow waits for when it
    // checks for two conversations.
    host.conversations = Json::array(
        {Json{{"id", "all"}, {"kind", "group"}, {"title", "All devices"}, {"unreadCount", 0}},
         Json{{"id", "dm:p1"},
              {"kind", "device"},
              {"title", "Laptop"},
              {"deviceId", "p1"},
              {"unreadCount", 0}}});
    for (const std::string conversation : {"all", "dm:p1"}) {
        std::vector<Json>& list = host.messages[conversation];
        // The host outlives the window, so the list may still hold the messages of an earlier run.
        // Without this, a second window would have 10,000 entries per conversation, with every id
        // twice.
        list.clear();
        for (std::size_t i = 0; i < kStoredMessages; ++i)
            list.push_back(conversation_message(conversation, i, pictures));
    }
}

// ----- The window

// A host on a fresh data root under the test root and the in-memory desktop; the LAN host
// methods are the bench's.
class BenchHost : public bench::WindowBenchHost {
public:
    // The order matters: the messages must exist in memory before store_lan_messages walks them,
    // and the connection is moved into core.store only after the inserts have used it. A failure
    // is kept in error instead of thrown, for LanWindow to pass on.
    BenchHost() : WindowBenchHost("lan-bench") {
        write_pictures(root() / "pictures");
        fill_lan_bench_host(root() / "pictures");
        if (auto opened = open_store_connection(core.layout->database); !opened) {
            error = display_core_error(opened.error());
        } else {
            error = store_lan_messages(*opened);
            core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        }
    }
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    std::optional<std::string> error;
};

// The window's own size (its design tokens), or a large one of 1920 x 1080.
DesignTokens window_tokens(bool large) {
    DesignTokens tokens = bench::design_tokens();
    if (large) {
        tokens.settings.width = 1920;
        tokens.settings.height = 1080;
    }
    return tokens;
}

// Owns a whole application for one benchmark run. The members are built in the order host, app,
// opener, because the opener's arguments use the first two, and are destroyed in reverse. Check
// error() before calling anything else: after a failed start window_ can be empty, and the other
// methods dereference it.
class LanWindow {
public:
    LanWindow(bool all_messages, bool large)
        : opener_(
              app_, core_management_host(host_.core), window_tokens(large),
              live_management_settings_forms(host_.core),
              lan_test::scripted_lan_page_host([core = core_lan_page_host(host_.core)](
                                                   std::string_view operation, const Json& params) {
                  return lan_bench_call(*core, operation, params);
              })) {
        // Set before the window opens, since opening the page starts the loads that read this
        // flag.
        lan_bench_host().ignore_limit = all_messages;
        if (host_.error) {
            error_ = *host_.error;
            return;
        }
        if (auto opened = opener_.open_management("/main/lan"); !opened) {
            error_ = opened.error();
            return;
        }
        window_ = opener_.window();
        if (!window_) {
            error_ = "the opener opened no window";
            return;
        }
        target_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // Waits until status and conversations have both arrived, so that the first timed click
        // does not also pay for the page's own start.
        if (!settle([&] {
                return !page().status.is_null() && page().conversations.size() == 2 &&
                       !page().conversations_loading && !page().status_loading;
            }))
            error_ = "the LAN page did not load its status";
    }
    ~LanWindow() {
        // A failed start leaves no window to close. Otherwise the loop runs until the window is
        // reported closed, while app_ and host_ still exist.
        if (window_) {
            (void)window_->any().update(app_, [](Window& w, App&) { w.remove_window(); });
            (void)app_.foreground().run_until([&] { return !window_->is_open(app_); });
        }
    }

    const std::string& error() const { return error_; }
    App& app() { return app_; }

    const LanManagementPage& page() {
        const auto root = window_->root_view(app_);
        return app_.read(*app_.read(app_.read(*root).page).lan);
    }

    void draw() {
        (void)window_->any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    // The scene as the window shows it, rasterised at the window's size.
    void rasterise() {
        (void)window_->any().update(app_, [&](Window& window, App&) {
            const uikit::Size size = window.viewport_size();
            const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
            // The image is kept between frames and replaced only when the window's size changes,
            // so a steady run has no allocation of the target in its frame times.
            if (target_.width() != w || target_.height() != h)
                target_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            // The kept image still holds the previous frame, which would show through wherever the
            // new scene is transparent.
            target_.fill(Qt::transparent);
            QPainter painter(&target_);
            uikit::render_scene(window.scene(), painter);
        });
    }
    uikit::Size size() {
        return window_->any()
            .update(app_, [](Window& w, App&) { return w.viewport_size(); })
            .value_or(uikit::Size{});
    }
    void dispatch(const uikit::InputEvent& event) {
        (void)window_->any().update(
            app_, [&](Window& w, App& app) { return w.dispatch_input(event, app); });
    }
    std::optional<uikit::Point> center_of(std::string_view id) {
        const auto elements = window_->any()
                                  .update(app_, [](Window& w, App&) { return w.inspect(); })
                                  .value_or(std::vector<uikit::InspectedElement>{});
        for (const uikit::InspectedElement& e : elements) {
            // Accepts the full id or its last part after a slash. The added slash stops
            // "lan-messages" from matching an element called "old-lan-messages". The first match
            // wins.
            if (e.id == id || e.id.ends_with("/" + std::string(id)))
                return e.bounds.center();
        }
        return std::nullopt;
    }
    void click_at(uikit::Point at) {
        // The move comes first so that the pointer is already over the target at the press; press
        // and release share one point and count as a single click.
        dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    }
    // Runs the loop, drawing between turns, until `done` holds.
    bool settle(const std::function<bool()>& done) {
        return app_.foreground().run_until(
            [&] {
                // Drawing is part of the condition, so each check of done() follows a fresh frame.
                // The wait gives up after 30 seconds, and the callers treat false as a failed
                // load.
                draw();
                return done();
            },
            std::chrono::seconds(30));
    }

private:
    BenchHost host_;
    App app_;
    ManagementWindowOpener opener_;
    std::optional<uikit::WindowHandle<ManagementWindow>> window_;
    QImage target_;
    std::string error_;
};

void report_percentiles(benchmark::State& state, std::vector<double> ms, uikit::Size window) {
    state.counters["width"] = window.width;
    state.counters["height"] = window.height;
    if (ms.empty())
        return;
    std::ranges::sort(ms);
    const auto at = [&](double q) {
        // Takes the nearest sample without interpolating. With 40 sorted samples, p50 is index 0.5
        // * 39 + 0.5 = 20 and p95 is index 37 (37.55 cut down); with 1,200 they are 600 and 1,139.
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
}

// Both conversations have the same number of rows, so the count alone could not tell a new list
// from the one before; the selected id is compared as well.
bool loaded(const LanManagementPage& page, std::string_view conversation, std::size_t rows) {
    return page.selected_conversation_id == conversation && !page.conversations_loading &&
           page.messages.size() == rows;
}

// ----- The benchmarks

void BM_LanConversationOpen(benchmark::State& state) {
    const bool all = state.range(0) != 0;
    const std::size_t rows = all ? kStoredMessages : kLanMessageLimit;
    LanWindow window(all, state.range(1) != 0);
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    std::vector<double> ms;
    // Alternating the target makes each click after the first a real change of conversation. With
    // 40 iterations each one is opened 20 times.
    const std::string conversations[] = {"dm:p1", "all"};
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string& target = conversations[turn++ % 2];
        // The search walks the inspected elements of the window, which is no part of opening a
        // conversation, so it runs while the timer is paused.
        const auto at = window.center_of("lan-conversation:" + target);
        if (!at) {
            state.SkipWithError("no conversation in the rail");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        window.click_at(*at);
        // Unlike settle, this condition does not draw. The one explicit draw and rasterisation
        // come after the data has arrived, and the sample ends with them.
        const bool ok = window.app().foreground().run_until(
            [&] { return loaded(window.page(), target, rows); }, std::chrono::seconds(30));
        window.draw();
        window.rasterise();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!ok) {
            state.SkipWithError("the conversation did not load");
            break;
        }
    }
    report_percentiles(state, std::move(ms), window.size());
}
// The product gives four runs, with range(0) as all and range(1) as large. The fixed count also
// keeps the library from calling the function repeatedly to find one, which would rebuild the host
// and its 10,000 rows each time.
BENCHMARK(BM_LanConversationOpen)
    ->ArgNames({"all", "large"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_LanMessageListWheelFrame(benchmark::State& state) {
    const bool all = state.range(0) != 0;
    const std::size_t rows = all ? kStoredMessages : kLanMessageLimit;
    LanWindow window(all, state.range(1) != 0);
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    const auto rail_row = window.center_of("lan-conversation:dm:p1");
    if (!rail_row) {
        state.SkipWithError("no conversation in the rail");
        return;
    }
    window.click_at(*rail_row);
    // Loading through settle also draws, so the message list is laid out before its centre is
    // looked up. None of this set-up is timed.
    if (!window.settle([&] { return loaded(window.page(), "dm:p1", rows); })) {
        state.SkipWithError("the conversation did not load");
        return;
    }
    const auto list = window.center_of("lan-messages");
    if (!list) {
        state.SkipWithError("no message list");
        return;
    }
    // Puts the pointer over the list and draws once, so that any change from hovering is not
    // charged to the first timed frame.
    window.dispatch(uikit::MouseMoveEvent{*list, std::nullopt, {}});
    window.draw();
    std::vector<double> ms;
    // One notch of three lines at a time: up through the list and back down, turning every
    // 300 notches (the list starts at its end).
    std::size_t step = 0;
    for (auto _ : state) {
        // Steps 0 to 299 scroll by +3 lines, 300 to 599 by -3, and so on. The 1,200 iterations
        // therefore make two full trips up and down.
        const float dy = (step++ / 300) % 2 == 0 ? 3.0f : -3.0f;
        const auto start = std::chrono::steady_clock::now();
        window.dispatch(
            uikit::ScrollWheelEvent{*list, {uikit::ScrollDelta::Kind::Lines, {0, dy}}, {}});
        window.draw();
        window.rasterise();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // Picture loads finishing between frames are applied as the window's loop would.
        state.PauseTiming();
        // Handled after the sample is stored and with the timer paused. Work done here stays out
        // of the frame times, though drawing a picture that has just arrived counts in the next
        // frame.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    report_percentiles(state, std::move(ms), window.size());
}
BENCHMARK(BM_LanMessageListWheelFrame)
    ->ArgNames({"all", "large"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1200);

}  // namespace
}  // namespace qm
