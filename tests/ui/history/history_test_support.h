#pragma once
// What the history list tests share: a list source over N generated rows of mixed kinds (text,
// link, file, picture, messenger rich text, steps) that can put new clips on top, fail, and
// counts what it was asked; a gate for the threads of the code under test and a source whose
// configuration writes pass it; picture files under the test root; the base of every offscreen list
// window fixture; and a window fixture whose root view is the history list itself.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/image/rgba_image.h"
#include "core/util/time.h"
#include "ui/history/history_list_view.h"
#include "ui/lists/history_query.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::history_test {

// The folder of this suite's files under the test root (made when missing).
inline std::filesystem::path history_test_dir() {
    const char* root = std::getenv("STOWLARK_TEST_ROOT");
    std::filesystem::path dir =
        std::filesystem::path(root != nullptr && *root != 0 ? root : ".tmp") / "history-list";
    std::filesystem::create_directories(dir);
    return dir;
}

// A PNG file of one colour (0xRRGGBBAA) under the suite's folder; its path.
inline std::string write_png_file(std::string_view name, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t rgba) {
    RgbaImage image{width, height, {}};
    image.pixels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t i = 0; i < width * height; ++i)
        for (const int shift : {24, 16, 8, 0})
            image.pixels.push_back(static_cast<char>((rgba >> shift) & 0xFF));
    const auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    const std::filesystem::path path = history_test_dir() / std::string(name);
    std::ofstream(path, std::ios::binary) << png.value_or(std::string());
    return path.string();
}

// The kinds the generated rows cycle through, in this order.
inline constexpr std::size_t kGeneratedKinds = 6;

// The page at `skip` of at most `take` rows of `count` text rows, row i with the id `id` + i and
// the text `text` + i.
inline HistoryPage text_rows_page(std::uint64_t count, std::uint64_t skip, std::uint64_t take,
                                  std::string_view id, std::string_view text) {
    HistoryPage page;
    page.total = count;
    page.skip = skip;
    page.take = take;
    for (std::uint64_t i = skip; i < count && page.rows.size() < take; ++i) {
        HistoryRow row;
        row.item.id = std::string(id) + std::to_string(i);
        row.item.kind = "Text";
        row.item.display_text = std::string(text) + std::to_string(i);
        row.preview_text = row.item.display_text;
        page.rows.push_back(std::move(row));
    }
    page.next_skip = skip + page.rows.size();
    return page;
}

// Where threads of the code under test wait while the test holds it. Each arrival wakes the UI
// thread's loop through the poster, when one is given, so that a test can wait for it.
class TestGate {
public:
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void wake_on_arrival(uikit::Poster poster) {
        std::lock_guard lock(mutex_);
        poster_ = std::move(poster);
    }
    // Returns once the gate is open; counted as waiting until then.
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrivals_;
        ++waiting_;
        most_waiting_ = std::max(most_waiting_, waiting_);
        if (poster_)
            poster_->post([](uikit::App&) {});
        changed_.wait(lock, [&] { return !held_; });
        --waiting_;
    }
    int arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // The most callers that were inside the gate at once.
    std::size_t most_waiting() const {
        std::lock_guard lock(mutex_);
        return most_waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int arrivals_ = 0;
    std::size_t waiting_ = 0;
    std::size_t most_waiting_ = 0;
    std::optional<uikit::Poster> poster_;
};

// A list source of `rows` text rows ("i0" "clip 0", ...) that records the clip configuration
// writes it gets. A write passes `gate` first (held: it waits until the test releases it) and
// can be made to fail. Thread-safe: writes run on the background executor.
class GatedWriteSource final : public HistoryListSource {
public:
    explicit GatedWriteSource(bool live = true, std::uint64_t rows = 3)
        : live_(live), rows_(rows) {}

    bool is_live() const override { return live_; }
    Expected<HistoryPage, std::string> load_page(const HistoryQuery&, std::string_view,
                                                 std::uint64_t skip, std::uint64_t take) override {
        return text_rows_page(rows_, skip, take, "i", "clip ");
    }
    Expected<void, std::string> update_clip_config(const Json& fields) override {
        gate.pass();
        std::lock_guard lock(mutex_);
        writes_.push_back(fields);
        if (!failure_ || store_on_failure_) {
            for (const auto& item : fields.items())
                config_[item.key()] = item.value();
        }
        if (failure_)
            return std::unexpected(*failure_);
        return {};
    }
    // The fields of every write that stored them (and those set by set_stored).
    Expected<Json, std::string> read_clip_config() override {
        std::lock_guard lock(mutex_);
        return config_;
    }

    // Every write from now on fails with `text`; none: succeeds again. With `stored`, a failing
    // write stores its fields all the same (a read-back then finds them).
    void fail_with(std::optional<std::string> text, bool stored = false) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
        store_on_failure_ = stored;
    }
    // Stores a value as another writer would.
    void set_stored(const std::string& key, Json value) {
        std::lock_guard lock(mutex_);
        config_[key] = std::move(value);
    }
    std::vector<Json> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    TestGate gate;

private:
    const bool live_;
    const std::uint64_t rows_;
    std::mutex mutex_;
    std::optional<std::string> failure_;
    bool store_on_failure_ = false;
    Json config_ = Json::object();
    std::vector<Json> writes_;
};

// A list source over `count` generated rows (row 0 the newest) plus the clips put on top since.
// Thread-safe: pages are loaded on the background executor.
class GeneratedHistorySource final : public HistoryListSource {
public:
    explicit GeneratedHistorySource(std::size_t count, bool live = true)
        : count_(count), live_(live), epoch_(now_utc().seconds) {}

    // Picture files that the file and rich-text rows name (in turn); none: paths that do not
    // exist.
    void set_picture_files(std::vector<std::string> paths) {
        std::lock_guard lock(mutex_);
        pictures_ = std::move(paths);
    }
    // A new clip captured: it becomes row 0, the others move down by one.
    void add_clip_on_top() {
        std::lock_guard lock(mutex_);
        ++on_top_;
    }
    // The next load fails with `error`.
    void fail_next_load(std::string error) {
        std::lock_guard lock(mutex_);
        next_error_ = std::move(error);
    }
    // Every load_page call: its search text, skip and take.
    struct Load {
        std::string search_text;
        std::uint64_t skip = 0;
        std::uint64_t take = 0;
        std::string type;
    };
    std::vector<Load> loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }
    std::size_t load_count() const {
        std::lock_guard lock(mutex_);
        return loads_.size();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return count_ + on_top_;
    }

    // The row at list position `index` as the source holds it now.
    HistoryRow row_at(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return make_row(index);
    }

    bool is_live() const override { return live_; }

    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                 std::string_view search_text, std::uint64_t skip,
                                                 std::uint64_t take) override {
        std::lock_guard lock(mutex_);
        loads_.push_back({std::string(search_text), skip, take, query.type});
        if (next_error_) {
            std::string error = std::move(*next_error_);
            next_error_.reset();
            return std::unexpected(std::move(error));
        }
        HistoryPage page;
        page.skip = skip;
        page.take = take;
        const std::size_t total = count_ + on_top_;
        if (search_text.empty()) {
            page.total = total;
            for (std::uint64_t i = skip; i < std::min<std::uint64_t>(total, skip + take); ++i)
                page.rows.push_back(make_row(static_cast<std::size_t>(i)));
        } else {
            // Searching walks every row: keep searched sources small.
            std::uint64_t matched = 0;
            for (std::size_t i = 0; i < total; ++i) {
                HistoryRow row = make_row(i);
                if (row.preview_text.find(search_text) == std::string::npos)
                    continue;
                if (matched >= skip && matched < skip + take)
                    page.rows.push_back(std::move(row));
                ++matched;
            }
            page.total = matched;
        }
        page.next_skip = skip + page.rows.size();
        page.has_more = page.next_skip < page.total;
        return page;
    }

    Expected<void, std::string> update_clip_config(const Json&) override { return {}; }

private:
    HistoryRow make_row(std::size_t index) const {
        if (index < on_top_)
            return text_row(fmt::format("new-{}", on_top_ - index),
                            fmt::format("New clip {}", on_top_ - index), count_ + on_top_ - index);
        const std::size_t base = index - on_top_;  // 0 the newest generated row
        const std::size_t number = count_ - base;  // higher for newer clips, stable per clip
        const std::string id = fmt::format("clip-{}", number);
        const std::string picture = pictures_.empty()
                                        ? fmt::format("/nonexistent/pictures/shot-{}.png", base)
                                        : pictures_[base % pictures_.size()];
        switch (base % kGeneratedKinds) {
            case 0:
                return text_row(id,
                                fmt::format("Meeting notes {} — call Alex about the draft", number),
                                number);
            case 1: {
                HistoryRow row =
                    text_row(id, fmt::format("https://example.org/articles/{}", number), number);
                row.item.kind = "LinkClipItem";
                return row;
            }
            case 2: {
                HistoryRow row = text_row(id, picture, number);
                row.item.kind = "FileClipItem";
                row.item.file_paths = {picture};
                row.item.file_count = 1;
                row.item.source_process_name = "files.exe";
                return row;
            }
            case 3: {
                HistoryRow row = text_row(id, "[Image]", number);
                row.item.kind = "ImageClipItem";
                row.item.image_size_bytes = 245'760;
                row.thumbnail = PreviewThumbnail{320, 180, "320×180", "clip-main-thumbnail.png"};
                return row;
            }
            case 4: {
                HistoryRow row = text_row(id, fmt::format("Chat message {}", number), number);
                row.item.kind = "QQRichTextItem";
                row.item.im_rich_segments = {
                    Json{{"kind", "text"}, {"text", fmt::format("Look at this {}", number)}},
                    Json{{"kind", "image"}, {"path", picture}}};
                row.item.source_process_name = "chat.exe";
                return row;
            }
            default: {
                HistoryRow row = text_row(id, "Open the report and mail it", number);
                row.item.kind = "StepClipItem";
                row.item.step_presentation =
                    Json{{"previewLines",
                          Json::array({Json{{"title", "Open"}, {"summary", "report.pdf"}},
                                       Json{{"title", "Mail"}, {"summary", "team"}}})},
                         {"statsLabel", "2 steps"}};
                return row;
            }
        }
    }

    // `number` orders the clips (higher is newer) and gives the capture time: the newest
    // generated clip 90 s before the source was made, each older one 90 s before the next.
    HistoryRow text_row(std::string id, std::string text, std::size_t number) const {
        HistoryRow row;
        row.item.id = std::move(id);
        row.item.kind = "TextClipItem";
        row.item.title = text;
        row.item.summary = text;
        row.item.display_text = text;
        row.item.text_length = static_cast<std::int32_t>(text.size());
        row.item.create_time = Instant{epoch_ - 90 * (static_cast<std::int64_t>(count_) + 1 -
                                                      static_cast<std::int64_t>(number)),
                                       0};
        row.item.source_process_name = "notes.exe";
        row.preview_text = std::move(text);
        return row;
    }

    mutable std::mutex mutex_;
    std::size_t count_ = 0;
    std::size_t on_top_ = 0;
    bool live_ = true;
    std::int64_t epoch_ = 0;
    std::vector<std::string> pictures_;
    std::optional<std::string> next_error_;
    std::vector<Load> loads_;
};

// The category tabs most tests use.
inline std::vector<CategoryTab> test_category_tabs() {
    return {CategoryTab{"all", "All", "all", std::nullopt, ""},
            CategoryTab{"text", "Text", "text", std::nullopt, ""},
            CategoryTab{"image", "Images", "image", std::nullopt, ""},
            CategoryTab{"file", "Files", "file", std::nullopt, ""}};
}

// An offscreen window (not shown, not focused, `size`) whose root view is a history list made
// from `config`; nothing is loaded yet.
inline Expected<uikit::WindowHandle<HistoryListView>, std::string> open_history_list_window(
    uikit::App& app, HistoryListConfig config, uikit::Size size) {
    uikit::WindowOptions options;
    options.centered_size = size;
    options.show = false;
    options.focus = false;
    return app.open_window<HistoryListView>(
        options, [config = std::move(config)](uikit::Window&, uikit::App& owner) {
            return owner.make<HistoryListView>(
                [&](uikit::Context<HistoryListView>& cx) { return HistoryListView(config, cx); });
        });
}

// What every offscreen list window fixture shares: English texts at the start and the end of
// every test, the design tokens, and drawing, inspecting and feeding input to the window whose
// root view is a Root.
template <class Root>
class ListWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_process_resolved_ui_language(UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
    }
    void TearDown() override { set_process_resolved_ui_language(UiLanguageCode::English); }

    // Runs fn(root, window, cx) inside an update of the root view and returns what it returns.
    template <class F>
    auto with_root(F&& fn) {
        auto result =
            window_.update(app_, [&](Root& root, uikit::Window& window, uikit::Context<Root>& cx) {
                return fn(root, window, cx);
            });
        EXPECT_TRUE(result.has_value());
        using R = decltype(fn(std::declval<Root&>(), std::declval<uikit::Window&>(),
                              std::declval<uikit::Context<Root>&>()));
        if constexpr (!std::is_void_v<R>)
            return *result;
    }
    // The root view as it is now (read only); the window must be open.
    const Root& view() {
        auto entity = window_.root_view(app_);
        EXPECT_TRUE(entity.has_value());
        return entity->read(app_);
    }

    void draw() {
        (void)window_.any().update(app_, [](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    std::vector<uikit::InspectedElement> elements() {
        return window_.any()
            .update(app_, [](uikit::Window& w, uikit::App&) { return w.inspect(); })
            .value();
    }
    // The element whose global id is `id` or ends with "/" and `id` (its own id, or the last
    // parts of its path).
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (auto& e : elements()) {
            if (e.id == id || (e.id.size() > id.size() && e.id.ends_with(id) &&
                               e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        }
        return std::nullopt;
    }
    // Feeds an input event and draws the next frame; whether the window handled it.
    bool send(const uikit::InputEvent& event) {
        const bool handled =
            window_.any()
                .update(app_, [&](uikit::Window& w,
                                  uikit::App& app) { return w.dispatch_input(event, app); })
                .value_or(false);
        draw();
        return handled;
    }
    // A key press ("down", "shift-end", "ctrl-f", "space", "escape") through the keymap and the
    // key listeners; `held` for a repeat.
    bool press(std::string_view keys, bool held = false) {
        auto keystroke = uikit::parse_keystroke(keys);
        EXPECT_TRUE(keystroke.has_value()) << keys;
        if (keystroke->key == "space")
            keystroke->key_char = " ";
        return send(uikit::KeyDownEvent{*keystroke, held});
    }
    // The pointer moves to `p` and the left button clicks there.
    void press_at(uikit::Point p) {
        send(uikit::MouseMoveEvent{p, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }

    DesignTokens tokens_;
    uikit::App app_;
    uikit::WindowHandle<Root> window_;
};

// An offscreen window whose root view is a history list over a source.
class HistoryListWindowTest : public ListWindowTest<HistoryListView> {
protected:
    // The configuration open_list starts from.
    HistoryListConfig make_config(std::shared_ptr<HistoryListSource> source) const {
        HistoryListConfig config;
        config.source = std::move(source);
        config.tokens = tokens_;
        config.category_tabs = test_category_tabs();
        config.active_category_id = "all";
        return config;
    }

    // Runs fn(view, window, cx) inside an update of the list and returns what it returns.
    template <class F>
    auto with_view(F&& fn) {
        return with_root(std::forward<F>(fn));
    }
    // Opens the list (not shown, `size`), starts the first load, waits for it and draws.
    void open_list(HistoryListConfig config, uikit::Size size = {420, 640}) {
        auto opened = open_history_list_window(app_, std::move(config), size);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        with_view(
            [](HistoryListView& view, uikit::Window& window, uikit::Context<HistoryListView>& cx) {
                view.focus_handle.focus(window);
                view.reload_history_list(window, cx);
            });
        wait_until_loaded();
        draw();
    }
    void open_list(std::shared_ptr<HistoryListSource> source, uikit::Size size = {420, 640}) {
        open_list(make_config(std::move(source)), size);
    }

    uikit::Window& window() {
        uikit::Window* found = nullptr;
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) { found = &w; });
        return *found;
    }

    // Waits until the newest reload is applied (its rows or its error).
    bool wait_until_loaded() {
        return app_.foreground().run_until([&] {
            const HistoryListView& list = view();
            return !list.list.loading;
        });
    }
    // Waits until `condition` holds, drawing between event turns so that frame-driven work
    // (prefetch, paging after a scroll) runs.
    bool settle(const std::function<bool()>& condition) {
        return app_.foreground().run_until([&] {
            draw();
            return condition();
        });
    }
    void click(uikit::Point p, std::size_t count = 1) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, count, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, count});
    }
    // A wheel turn of `pixels` downwards over `at`.
    void wheel_down(float pixels, uikit::Point at = {200, 320}) {
        send(uikit::ScrollWheelEvent{
            at, uikit::ScrollDelta{uikit::ScrollDelta::Kind::Pixels, {0, -pixels}}, {}});
    }

    // The ids of the rows drawn on screen, top to bottom.
    std::vector<std::string> drawn_row_ids() {
        std::unordered_set<std::string> known;
        for (const HistoryRow& row : view().rows())
            known.insert(row.item.id);
        const auto list = element("history-list");
        std::vector<std::pair<float, std::string>> rows;
        constexpr std::string_view kPrefix = "history-row-";
        for (auto& e : elements()) {
            const std::string own = e.id.substr(e.id.rfind('/') + 1);
            if (!own.starts_with(kPrefix) || !known.contains(own.substr(kPrefix.size())))
                continue;
            // Rows laid out beyond the viewport (overdraw) are not on screen.
            if (list && (e.bounds.bottom() <= list->bounds.top() ||
                         e.bounds.top() >= list->bounds.bottom()))
                continue;
            rows.emplace_back(e.bounds.top(), own.substr(kPrefix.size()));
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> ids;
        for (auto& [top, id] : rows)
            if (ids.empty() || ids.back() != id)
                ids.push_back(id);
        return ids;
    }
};

}  // namespace qm::history_test
