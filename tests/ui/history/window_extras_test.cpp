#include "ui/history/window_extras.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/unavailable.h"
#include "core/host/host_core.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/surface/surface_requests.h"
#include "core/util/image/rgba_image.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/history/history_test_support.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/clip_config_writes.h"
#include "ui/history/clipboard_preview.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"

namespace qm {
namespace {

using runtime::UiEvent;

// A PNG of `width` x `height` pixels all of one RGBA colour.
std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                    std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    RgbaImage image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        image.pixels.push_back(static_cast<char>(r));
        image.pixels.push_back(static_cast<char>(g));
        image.pixels.push_back(static_cast<char>(b));
        image.pixels.push_back(static_cast<char>(a));
    }
    const auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    return std::vector<std::uint8_t>(png->begin(), png->end());
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A PNG one pixel high with one pixel of each RGBA colour.
std::vector<std::uint8_t> pixels_png(const std::vector<std::array<std::uint8_t, 4>>& pixels) {
    RgbaImage image{static_cast<std::uint32_t>(pixels.size()), 1, {}};
    for (const auto& pixel : pixels)
        for (const std::uint8_t channel : pixel)
            image.pixels.push_back(static_cast<char>(channel));
    const auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    return std::vector<std::uint8_t>(png->begin(), png->end());
}

// Where blocking jobs of the code under test wait: call n (from 1) returns once the test
// released it. Each arrival and return wakes the UI thread's loop, so that a test can wait for
// them; the most calls inside at once are counted.
class TicketGate {
public:
    explicit TicketGate(uikit::Poster poster) : poster_(std::move(poster)) {}
    ~TicketGate() { release_all(); }

    // Blocks until this call is released; its number.
    std::size_t pass() {
        std::unique_lock lock(mutex_);
        const std::size_t call = ++arrivals_;
        ++inside_;
        most_inside_ = std::max(most_inside_, inside_);
        poster_.post([](uikit::App&) {});
        changed_.wait(lock, [&] { return all_ || released_.contains(call); });
        --inside_;
        ++returned_;
        poster_.post([](uikit::App&) {});
        return call;
    }
    void release(std::size_t call) {
        std::lock_guard lock(mutex_);
        released_.insert(call);
        changed_.notify_all();
    }
    void release_all() {
        std::lock_guard lock(mutex_);
        all_ = true;
        changed_.notify_all();
    }
    std::size_t arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    std::size_t returned() const {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    std::size_t most_inside() const {
        std::lock_guard lock(mutex_);
        return most_inside_;
    }

private:
    uikit::Poster poster_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::size_t> released_;
    bool all_ = false;
    std::size_t arrivals_ = 0;
    std::size_t inside_ = 0;
    std::size_t most_inside_ = 0;
    std::size_t returned_ = 0;
};

TEST(ProcessIcons, SizeFollowsTheScale) {
    struct Case {
        double scale;
        std::uint32_t size;
    };
    const std::vector<Case> cases{
        {1.0, 16},
        {1.5, 24},
        {2.0, 32},
        {1.25, 20},
        {1.03125, 17},  // 16.5: halves away from zero
        {0.0, 16},
        {-2.0, 16},
        {std::numeric_limits<double>::infinity(), 16},
        {std::numeric_limits<double>::quiet_NaN(), 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(process_icon_size(c.scale), c.size) << c.scale;
}

TEST(ProcessIcons, DarkFlagWeighsOpaquePixelsByAlpha) {
    EXPECT_TRUE(is_dark_icon(solid_png(4, 4, 20, 20, 20, 255)));
    EXPECT_FALSE(is_dark_icon(solid_png(4, 4, 240, 240, 240, 255)));
    // Pixels at alpha 32 or less do not count: fully or nearly transparent icons are not dark.
    EXPECT_FALSE(is_dark_icon(solid_png(4, 4, 0, 0, 0, 0)));
    EXPECT_FALSE(is_dark_icon(solid_png(4, 4, 0, 0, 0, 32)));
    EXPECT_TRUE(is_dark_icon(solid_png(4, 4, 0, 0, 0, 33)));
    // Luma uses the Rec. 709 weights: pure blue is dark, pure green is not.
    EXPECT_TRUE(is_dark_icon(solid_png(2, 2, 0, 0, 255, 255)));
    EXPECT_FALSE(is_dark_icon(solid_png(2, 2, 0, 255, 0, 255)));
    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_FALSE(is_dark_icon(garbage));
}

TEST(ProcessIcons, MeasuredToneWeighsPixelsAboveAlpha32ByTheirAlpha) {
    using Pixels = std::vector<std::array<std::uint8_t, 4>>;
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> icon;  // none: the icon cannot be loaded
        ProcessIconTone tone;
    };
    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    const std::vector<Case> cases{
        {"no icon", std::nullopt, ProcessIconTone::Failed},
        {"black", pixels_png(Pixels{{0, 0, 0, 255}}), ProcessIconTone::Dark},
        {"white", pixels_png(Pixels{{255, 255, 255, 255}}), ProcessIconTone::Light},
        {"fully transparent", pixels_png(Pixels{{0, 0, 0, 0}, {0, 0, 0, 0}}),
         ProcessIconTone::Light},
        {"every pixel at alpha 32", pixels_png(Pixels{{0, 0, 0, 32}, {10, 10, 10, 32}}),
         ProcessIconTone::Light},
        // Unweighted these average 0.5 (light); weighted by alpha the opaque black wins.
        {"opaque black, faint white", pixels_png(Pixels{{0, 0, 0, 255}, {255, 255, 255, 100}}),
         ProcessIconTone::Dark},
        {"faint black, opaque white", pixels_png(Pixels{{0, 0, 0, 100}, {255, 255, 255, 255}}),
         ProcessIconTone::Light},
        // A pixel at alpha 32 does not count at all, however dark.
        {"ignored black", pixels_png(Pixels{{0, 0, 0, 32}, {0, 0, 0, 32}, {200, 200, 200, 40}}),
         ProcessIconTone::Light},
        {"one counted black", pixels_png(Pixels{{0, 0, 0, 33}, {255, 255, 255, 32}}),
         ProcessIconTone::Dark},
        // Loaded bytes that do not decode keep their icon and count as light.
        {"undecodable", garbage, ProcessIconTone::Light},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const ProcessIconSource source = [&](std::string_view process, std::uint32_t size) {
            asked.push_back(std::string(process) + "@" + std::to_string(size));
            return c.icon;
        };
        const ProcessIconResult result = measure_process_icon_body(source, "editor.exe", 24);
        EXPECT_EQ(result.tone, c.tone) << c.name;
        EXPECT_EQ(result.png, c.icon) << c.name;
        EXPECT_EQ(asked, std::vector<std::string>{"editor.exe@24"}) << c.name;
    }
}

TEST(ProcessIcons, DesktopLookupFindsEntryIconsAndThemeFiles) {
    test::TempFolder root;
    const auto home = root / "home";
    const auto system = root / "system";
    test::ScopedEnv data_home("XDG_DATA_HOME", home.string());
    test::ScopedEnv data_dirs("XDG_DATA_DIRS", system.string());

    // A theme icon named like the process, at a size below the wanted one.
    test::write_test_file(system / "icons/hicolor/32x32/apps/xterm.png",
                          as_text(solid_png(32, 32, 200, 10, 10, 255)));
    // A desktop entry whose command is the process names another icon.
    test::write_test_file(system / "applications/org.example.Editor.desktop",
                          "[Desktop Entry]\nName=Editor\nExec=/opt/editor/bin/edit %F\n"
                          "Icon=org.example.editor\n[Desktop Action new]\nIcon=wrong\n");
    test::write_test_file(system / "icons/hicolor/48x48/apps/org.example.editor.png",
                          as_text(solid_png(48, 48, 10, 10, 200, 255)));
    // A desktop entry with an absolute icon path, found through its window class.
    test::write_test_file(home / "applications/org.example.Viewer.desktop",
                          "[Desktop Entry]\nExec=view\nStartupWMClass=Viewer\nIcon=" +
                              (root / "viewer.png").string() + "\n");
    test::write_test_file(root / "viewer.png", as_text(solid_png(8, 4, 10, 200, 10, 255)));
    // A pixmap of the process.
    test::write_test_file(system / "pixmaps/tool.png", as_text(solid_png(16, 16, 1, 2, 3, 255)));

    struct Case {
        const char* process;
        std::uint32_t size;
        std::uint32_t width;
        std::uint32_t height;
    };
    const std::vector<Case> found{
        {"xterm.exe", 24, 24, 24},  {"XTERM.EXE", 16, 16, 16}, {"edit.exe", 16, 16, 16},
        {"viewer.exe", 32, 32, 16}, {"tool.exe", 20, 20, 20},
    };
    for (const Case& c : found) {
        const auto png = desktop_process_icon(c.process, c.size);
        ASSERT_TRUE(png.has_value()) << c.process;
        const auto image = rgba_from_image(as_text(*png), 1024);
        ASSERT_TRUE(image.has_value()) << c.process;
        EXPECT_EQ(image->width, c.width) << c.process;
        EXPECT_EQ(image->height, c.height) << c.process;
    }
    // The entry's icon wins over one named like the process: edit's icon is the blue one.
    EXPECT_TRUE(is_dark_icon(*desktop_process_icon("edit.exe", 16)));
    // Unknown processes, names that would leave the icon folders, and an empty name give none.
    for (const char* process : {"missing.exe", "../system/pixmaps/tool", "", ".exe", "a/b.exe"})
        EXPECT_FALSE(desktop_process_icon(process, 16).has_value()) << process;
}

TEST(ProcessPresets, ReadHoldsTheWriteQueueAndPassesErrorsOn) {
    ProcessPresetWriteQueue queue;
    const Json reply{{"revision", "r1"},
                     {"initialized", true},
                     {"presets", Json::array({Json{{"id", "p"},
                                                   {"displayName", "Editors"},
                                                   {"includeExeNames", Json::array({"a.exe"})}}})}};
    const auto snapshot =
        read_process_presets_body(queue, [&] { return Expected<Json, std::string>(reply); });
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    EXPECT_EQ(snapshot->revision, "r1");
    EXPECT_TRUE(snapshot->initialized);
    ASSERT_EQ(snapshot->presets.size(), 1u);
    EXPECT_EQ(snapshot->presets[0].id, "p");

    EXPECT_EQ(
        read_process_presets_body(
            queue, [] { return Expected<Json, std::string>(std::unexpected("store is closed")); })
            .error(),
        "store is closed");
    EXPECT_EQ(read_process_presets_body(
                  queue,
                  [] {
                      return Expected<Json, std::string>(Json{{"presets", Json::array()}});
                  })
                  .error(),
              "Process preset revision is unavailable.");

    // A reader that throws while holding the queue breaks it; later loads say so.
    EXPECT_THROW((void)read_process_presets_body(
                     queue, []() -> Expected<Json, std::string> { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(read_process_presets_body(queue, [&] { return Expected<Json, std::string>(reply); })
                  .error(),
              "Process preset write queue is unavailable.");
}

TEST(DisplaySettings, OverridesWinOverTheConfiguration) {
    const Json overrides{{"clipListExecuteMode", 3}, {"windowBackgroundImage", "/p.png"}};
    struct Case {
        const char* name;
        Json config;
        Json overrides;
        std::string merged;  // dumped, member order included
    };
    const std::vector<Case> cases{
        {"replaced in place, new keys at the end",
         Json{{"clipListExecuteMode", 1}, {"autoSortAfterPaste", true}}, overrides,
         R"({"clipListExecuteMode":3,"autoSortAfterPaste":true,"windowBackgroundImage":"/p.png"})"},
        {"no overrides", Json{{"clipListExecuteMode", 1}}, Json::object(),
         R"({"clipListExecuteMode":1})"},
        {"overrides that are no object", Json{{"clipListExecuteMode", 1}}, Json::array({1}),
         R"({"clipListExecuteMode":1})"},
        {"configuration array", Json::array({1, 2}), overrides,
         R"({"clipListExecuteMode":3,"windowBackgroundImage":"/p.png"})"},
        {"configuration null", Json(), overrides,
         R"({"clipListExecuteMode":3,"windowBackgroundImage":"/p.png"})"},
        {"configuration text", Json("clip"), Json::object(), "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merge_setting_overrides(c.config, c.overrides).dump(), c.merged) << c.name;
}

// ----- the view's loads

// A live history window over the test host in an offscreen window; its own start-up loads (the
// presets of a host without a store) have ended and the error line is clear.
class ExtrasWindowTest : public history_test::HistoryWindowTest {
protected:
    void SetUp() override {
        HistoryWindowTest::SetUp();
        open_live();
        settle_start_up_loads();
    }

    template <class F>
    void with_view(F&& fn) {
        with_window(std::forward<F>(fn));
    }
    template <class F>
    void with_list(F&& fn) {
        with_view([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>& cx) {
            v.list->update(cx.app(), std::forward<F>(fn));
        });
    }
    // A gate released when the test ends, so that a failed test never leaves a background job
    // waiting in it while the App joins its threads.
    std::shared_ptr<TicketGate> make_gate() {
        gates_.push_back(std::make_shared<TicketGate>(app_.foreground().poster()));
        return gates_.back();
    }
    void TearDown() override {
        for (const auto& gate : gates_)
            gate->release_all();
        HistoryWindowTest::TearDown();
    }

private:
    std::vector<std::shared_ptr<TicketGate>> gates_;
};

// An icon source whose loads wait until the test lets them go, counting how many run at once.
class GatedIconSource {
public:
    std::optional<std::vector<std::uint8_t>> load(std::string_view process) {
        std::unique_lock lock(mutex_);
        ++running_;
        most_at_once_ = std::max(most_at_once_, running_);
        asked_.emplace_back(process);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --running_;
        if (process.starts_with("none"))
            return std::nullopt;
        return solid_png(16, 16, 250, 250, 250, 255);
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::size_t most_at_once() {
        std::lock_guard lock(mutex_);
        return most_at_once_;
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::size_t running_ = 0;
    std::size_t most_at_once_ = 0;
    std::vector<std::string> asked_;
};

TEST_F(ExtrasWindowTest, IconLoadsRunAtMostFourAtOnce) {
    auto source = std::make_shared<GatedIconSource>();
    with_list([](HistoryListView& list, uikit::Context<HistoryListView>&) {
        // Twenty rows, the first twelve count as visible until the list measured them; two
        // share a process, one has none.
        list.list.page.rows.clear();
        list.process_icons.clear();
        for (int i = 0; i < 20; ++i) {
            HistoryRow row;
            row.item.id = "id" + std::to_string(i);
            row.item.source_process_name = i == 3 ? "p2.exe" : "p" + std::to_string(i) + ".exe";
            if (i == 5)
                row.item.source_process_name.clear();
            if (i == 7)
                row.item.source_process_name = "none.exe";
            list.list.page.rows.push_back(std::move(row));
        }
        list.list.list_state.reset(list.list.page.rows.size());  // nothing measured yet
    });
    ASSERT_TRUE(
        resolve_row_appearance(read_list_appearance(list().config.user_settings)).show_process);
    with_view([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.extras.icon_source = [source](std::string_view process, std::uint32_t) {
            return source->load(process);
        };
    });
    auto step = [&] {
        with_view([](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
            load_process_icons_step(v, w, cx);
        });
    };
    step();
    // Four loads are asked for (as many run at once as the background pool has threads).
    ASSERT_TRUE(app_.foreground().run_until([&] { return !source->asked().empty(); },
                                            std::chrono::seconds(10)));
    for (int i = 0; i < 3; ++i)
        step();  // further ticks start nothing while four run
    EXPECT_EQ(view().extras.icon_loads_in_flight.size(), 4u);
    EXPECT_LE(source->asked().size(), 4u);
    EXPECT_EQ(view().extras.icon_size_px, 16u);
    source->open();
    // Every tick tops the loads up again until each visible process has its entry.
    const std::set<std::string> expected{"p0.exe",   "p1.exe", "p2.exe", "p4.exe",  "p6.exe",
                                         "none.exe", "p8.exe", "p9.exe", "p10.exe", "p11.exe"};
    ASSERT_TRUE(app_.foreground().run_until(
        [&] {
            step();
            return list().process_icons.size() == expected.size() &&
                   view().extras.icon_loads_in_flight.empty();
        },
        std::chrono::seconds(10)));
    EXPECT_LE(source->most_at_once(), 4u);
    std::set<std::string> cached;
    for (const auto& [name, entry] : list().process_icons)
        cached.insert(name);
    EXPECT_EQ(cached, expected);
    EXPECT_EQ(source->asked().size(), expected.size());  // each once, rows beyond 12 not asked
    EXPECT_TRUE(list().process_icons.at("none.exe").missing);
    EXPECT_FALSE(list().process_icons.at("p0.exe").missing);
    EXPECT_FALSE(list().process_icons.at("p0.exe").recolor);  // a light icon
}

TEST_F(ExtrasWindowTest, PresetsApplyAndTheOverlayAnswersThatItsEditorIsMissing) {
    auto reads = std::make_shared<int>(0);
    const Json reply{{"revision", "r2"},
                     {"initialized", true},
                     {"presets", Json::array({Json{{"id", "kept"},
                                                   {"displayName", "Kept"},
                                                   {"includeExeNames", Json::array({"a.exe"})}}})}};
    with_view([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.extras.preset_reader = [reads, reply]() -> Expected<Json, std::string> {
            ++*reads;
            return reply;
        };
    });
    with_list([](HistoryListView& list, uikit::Context<HistoryListView>&) {
        list.active_process_preset_id = "deleted";
    });
    // The overlay opens only in a shown window: the tick closes a pending one in a hidden one.
    with_view([this](ClipboardPreview&, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        live_host().host.state->lock()->input_routing.history_window_visible = true;
    });
    // Asked to open twice quickly: one refresh, one generation step, and the overlay is
    // prepared meanwhile (the host is told an overlay is open).
    const std::uint64_t generation = view().extras.overlay_generation;
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        set_spa_overlay_open(v, true, w, cx);
        set_spa_overlay_open(v, true, w, cx);
        EXPECT_TRUE(live_host().host.state->lock()->input_routing.clipboard_spa_overlay_open);
        EXPECT_TRUE(v.modal_pending);
        EXPECT_TRUE(v.extras.overlay_refresh_pending);
        EXPECT_EQ(v.extras.overlay_generation, generation + 1);
        // A refresh without an open request while one runs changes nothing.
        set_spa_overlay_open(v, false, w, cx);
        EXPECT_TRUE(v.modal_pending);
        EXPECT_EQ(v.extras.overlay_generation, generation + 1);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().extras.overlay_refresh_pending; },
                                            std::chrono::seconds(10)));
    EXPECT_EQ(*reads, 1);
    EXPECT_TRUE(view().extras.presets_loaded);
    EXPECT_TRUE(view().extras.presets_initialized);
    ASSERT_EQ(list().config.process_presets.size(), 1u);
    EXPECT_EQ(list().config.process_presets[0].id, "kept");
    EXPECT_EQ(list().active_process_preset_id, std::nullopt);  // its preset is gone
    EXPECT_FALSE(view().modal_pending);
    EXPECT_FALSE(view().modal_open);
    EXPECT_EQ(view().error_message, "The process filter editor is not available in this process.");

    // A load that the overlay's closing made stale changes nothing; the next one shows its
    // failure, and a refresh without an open request opens nothing.
    auto stale_reads = std::make_shared<std::atomic<int>>(0);
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        v.error_message.reset();
        v.extras.preset_reader = [stale_reads] {
            ++*stale_reads;
            return Expected<Json, std::string>(std::unexpected("stale failure"));
        };
        set_spa_overlay_open(v, true, w, cx);
        ++v.extras.overlay_generation;  // the overlay closed
        v.extras.overlay_refresh_pending = false;
        v.modal_pending = false;
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return stale_reads->load() == 1; },
                                            std::chrono::seconds(10)));
    EXPECT_EQ(view().error_message, std::nullopt);
    with_view([](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        v.extras.preset_reader = [] {
            return Expected<Json, std::string>(std::unexpected("late failure"));
        };
        set_spa_overlay_open(v, false, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().error_message.has_value(); },
                                            std::chrono::seconds(10)));
    EXPECT_EQ(view().error_message, "late failure");
    EXPECT_FALSE(view().modal_pending);
}

TEST_F(ExtrasWindowTest, BackgroundLoadAcceptsOnlyTheCurrentSetting) {
    test::TempFolder folder;
    const auto first = (folder / "first.png").string();
    const auto second = (folder / "second.png").string();
    test::write_test_file(first, as_text(solid_png(8, 8, 255, 0, 0, 255)));
    test::write_test_file(second, as_text(solid_png(6, 4, 0, 0, 255, 255)));

    // The first picture is asked for; before its load ends the setting names the second (the
    // window's copy of the setting with white space around it).
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        live_host().host.state->lock()->clip_config.window_background_image = first;
        v.ui_preferences = Json{{"windowBackgroundImage", first}};
        sync_window_background(v, v.ui_preferences, w, cx);
        ASSERT_TRUE(v.extras.background_load_task.is_valid());
        live_host().host.state->lock()->clip_config.window_background_image = second;
        v.ui_preferences = Json{{"windowBackgroundImage", "  " + second + "\n"}};
        sync_window_background(v, v.ui_preferences, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until(
        [&] {
            const auto& background = view().extras.window_background;
            return background.loaded && !background.pending &&
                   !view().extras.background_load_task.is_valid();
        },
        std::chrono::seconds(10)))
        << int(view().extras.window_background.status) << " pending "
        << view().extras.window_background.pending.has_value() << " task "
        << view().extras.background_load_task.is_valid() << " loaded "
        << (view().extras.window_background.loaded != nullptr);
    const auto& background = view().extras.window_background;
    ASSERT_TRUE(background.loaded);
    EXPECT_EQ(background.loaded->path, second);
    // The second picture's proportions (6 x 4), not the first's (square).
    EXPECT_FLOAT_EQ(background.loaded->size.width, 1.5f * background.loaded->size.height);
    EXPECT_EQ(background.status, kBackgroundStatusOk);

    // A missing file: the failure is recorded and the picture goes.
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        const std::string missing = (folder / "missing.png").string();
        live_host().host.state->lock()->clip_config.window_background_image = missing;
        v.ui_preferences = Json{{"windowBackgroundImage", missing}};
        sync_window_background(v, v.ui_preferences, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return !view().extras.background_load_task.is_valid(); }, std::chrono::seconds(10)));
    EXPECT_EQ(view().extras.window_background.loaded, nullptr);
    EXPECT_EQ(view().extras.window_background.status, std::uint8_t(BackgroundFailure::NoBytes));
}

// The in-window overlay is open (the editor's flag, which only a test can set here) while two
// refreshes run one after the other: the older one ends after the newer started and hands
// nothing over; the newer one hands the keyboard focus to the window through the host. A
// refresh with the overlay closed hands nothing over.
TEST_F(ExtrasWindowTest, OnlyTheNewestRefreshHandsTheFocusToTheOpenOverlay) {
    auto gate = make_gate();
    const Json reply{{"revision", "r1"}, {"initialized", true}, {"presets", Json::array()}};
    const auto focus_surface = [&] {
        return live_->with_state(
            [](HostState& state) { return state.input_routing.keyboard_focus_surface; });
    };
    std::uint64_t first = 0;
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        {
            auto state = live_host().host.state->lock();
            state->input_routing.history_window_visible = true;
            state->input_routing.keyboard_focus_surface.reset();
        }
        v.modal_open = true;
        v.extras.preset_reader = [gate, reply]() -> Expected<Json, std::string> {
            (void)gate->pass();
            return reply;
        };
        set_spa_overlay_open(v, false, w, cx);
        first = v.extras.overlay_generation;
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate->arrivals() == 1; }));
    // The overlay closed and opened again meanwhile: a newer refresh starts (its read waits for
    // the older one, which holds the preset write queue).
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        v.extras.overlay_refresh_pending = false;
        set_spa_overlay_open(v, false, w, cx);
        EXPECT_EQ(v.extras.overlay_generation, first + 1);
    });

    gate->release(1);
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate->arrivals() == 2; }));
    EXPECT_EQ(focus_surface(), std::nullopt);
    EXPECT_TRUE(view().extras.overlay_refresh_pending);  // the older result changed nothing

    // The hand-off runs right after the update that ended the refresh.
    gate->release(2);
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return !view().extras.overlay_refresh_pending; }));
    EXPECT_EQ(focus_surface(), std::optional<std::string>("clipboard"));
    EXPECT_TRUE(view().modal_open);

    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        live_host().host.state->lock()->input_routing.keyboard_focus_surface.reset();
        v.modal_open = false;
        set_spa_overlay_open(v, false, w, cx);
    });
    gate->release_all();
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return !view().extras.overlay_refresh_pending; }));
    EXPECT_EQ(focus_surface(), std::nullopt);
}

TEST_F(ExtrasWindowTest, AHostThatCannotHideTheWindowIsNotAnError) {
    with_view([this](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        auto services = std::make_shared<HostServices>(*live_host().host.services);
        services->surfaces = std::make_shared<const UnavailableSurfaceRequests>();
        live_host().host.services = services;
        hide_history_window_view(v, w, cx);
    });
    draw();
    EXPECT_TRUE(window_open());
    EXPECT_EQ(view().error_message, std::nullopt);
}

TEST_F(ExtrasWindowTest, APictureChangedDuringALoadIsLoadedNextWithOneLoadAtATime) {
    test::TempFolder folder;
    const auto first = (folder / "first.png").string();
    const auto second = (folder / "second.png").string();
    test::write_test_file(first, as_text(solid_png(8, 8, 255, 0, 0, 255)));
    test::write_test_file(second, as_text(solid_png(6, 4, 0, 0, 255, 255)));
    auto gate = make_gate();
    auto paths = std::make_shared<std::vector<std::string>>();  // written by the one load
    const auto set_picture = [&](const std::string& path) {
        with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
            live_host().host.state->lock()->clip_config.window_background_image = path;
            v.ui_preferences = Json{{"windowBackgroundImage", path}};
            sync_window_background(v, v.ui_preferences, w, cx);
        });
    };
    with_view([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.extras.background_loader =
            [gate, paths, host = v.live->operations](const BackgroundLoadRequest& request) {
                paths->push_back(request.path);
                (void)gate->pass();
                return host->load_window_background(request);
            };
    });
    set_picture(first);
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate->arrivals() == 1; }));
    // The running load is not joined by a second one (most_inside below would count it).
    set_picture(second);
    gate->release(1);
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate->arrivals() == 2; }));
    EXPECT_EQ(*paths, (std::vector<std::string>{first, second}));
    EXPECT_EQ(view().extras.window_background.loaded, nullptr);  // the first never shows
    gate->release(2);
    ASSERT_TRUE(app_.foreground().run_until([&] {
        return view().extras.window_background.loaded &&
               !view().extras.background_load_task.is_valid();
    }));
    EXPECT_EQ(view().extras.window_background.loaded->path, second);
    EXPECT_EQ(gate->most_inside(), 1u);
}

class WindowBackgroundStartTest : public history_test::HistoryWindowTest {};

TEST_F(WindowBackgroundStartTest, TheStartAndAConfigurationChangeLoadTheConfiguredPicture) {
    test::TempFolder folder;
    const auto first = (folder / "first.png").string();
    const auto second = (folder / "second.png").string();
    test::write_test_file(first, as_text(solid_png(8, 8, 255, 0, 0, 255)));
    test::write_test_file(second, as_text(solid_png(6, 4, 0, 0, 255, 255)));
    // The host keeps the picture in both records: the settings snapshot reads the global one.
    const auto set_picture = [&](const std::string& path) {
        live_->with_state([&](HostState& state) {
            state.clip_config.window_background_image = path;
            state.global_config.app.window_background_image_path = path;
        });
    };
    ClipboardPreviewOptions options = live_options();
    set_picture(first);
    open_window(std::move(options));
    const auto loaded_path = [&]() -> std::string {
        const auto& loaded = view().extras.window_background.loaded;
        return loaded ? loaded->path : std::string();
    };
    ASSERT_TRUE(settle([&] { return loaded_path() == first; }));

    set_picture(second);
    live_->ui_events.send(UiEvent{"clipConfigChanged", Json::object()});
    ASSERT_TRUE(settle([&] { return loaded_path() == second; }));
    EXPECT_EQ(view().ui_preferences.value("windowBackgroundImage", ""), second);
}

// ----- clip configuration writes and the display settings they refresh

// A live list source over the test host's rows whose configuration writes are logged and pass
// a ticket gate; the window's read-backs are logged beside them. Writes do not reach the host's
// configuration, so every read-back shows the host's own values.
class GatedConfigSource final : public HistoryListSource {
public:
    GatedConfigSource(std::shared_ptr<HistoryListSource> rows, std::shared_ptr<TicketGate> gate)
        : rows_(std::move(rows)), gate_(std::move(gate)) {}

    bool is_live() const override { return true; }
    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                 std::string_view search_text, std::uint64_t skip,
                                                 std::uint64_t take) override {
        return rows_->load_page(query, search_text, skip, take);
    }
    Expected<void, std::string> update_clip_config(const Json& fields) override {
        note("write " + fields.dump());
        (void)gate_->pass();
        std::lock_guard lock(mutex_);
        if (failing_keys_.contains(fields.begin().key()))
            return std::unexpected(std::string("ClipConfig.json is read-only."));
        return {};
    }

    // Writes whose first key is `key` fail.
    void fail_key(std::string key) {
        std::lock_guard lock(mutex_);
        failing_keys_.insert(std::move(key));
    }
    void note(std::string line) {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(line));
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    std::shared_ptr<HistoryListSource> rows_;
    std::shared_ptr<TicketGate> gate_;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::set<std::string> failing_keys_;
};

class ClipConfigWriteWindowTest : public ExtrasWindowTest {
protected:
    void SetUp() override {
        history_test::HistoryWindowTest::SetUp();
        ClipboardPreviewOptions options = live_options();
        gate_ = make_gate();
        source_ = std::make_shared<GatedConfigSource>(options.host->list_source, gate_);
        options.host->list_source = source_;
        open_window(std::move(options));
        settle_start_up_loads();
        // Every read-back is logged where it runs, then the window's own runs.
        with_list([&](HistoryListView& list, uikit::Context<HistoryListView>&) {
            ASSERT_TRUE(list.config.clip_config_written);
            list.config.clip_config_written = [source = source_,
                                               refresh = list.config.clip_config_written](
                                                  const Json& fields, uikit::App& app) {
                source->note("refresh " + fields.dump());
                refresh(fields, app);
            };
        });
    }
    void queue(Json fields) {
        with_list([&](HistoryListView& list, uikit::Context<HistoryListView>& cx) {
            queue_clip_config_write(list, std::move(fields), cx);
        });
    }
    bool wait_for_log(std::size_t lines) {
        return app_.foreground().run_until([&] { return source_->log().size() >= lines; });
    }

    std::shared_ptr<TicketGate> gate_;
    std::shared_ptr<GatedConfigSource> source_;
};

TEST_F(ClipConfigWriteWindowTest, WritesQueuedWhileOneRunsFollowItInOrderEachWithAReadBack) {
    source_->fail_key("clipListExecuteMode");
    queue(Json{{"autoSortAfterPaste", true}});
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->arrivals() == 1; }));
    queue(Json{{"clipListExecuteMode", 2}});
    queue(Json{{"clipListSeparatePinnedUi", true}});
    queue(Json{{"autoSortAfterPaste", false}});
    gate_->release_all();
    ASSERT_TRUE(wait_for_log(8));
    // The second write failed: the task went on, and the read-back after it decided.
    const std::vector<std::string> expected{
        R"(write {"autoSortAfterPaste":true})",
        R"(refresh {"autoSortAfterPaste":true})",
        R"(write {"clipListExecuteMode":2})",
        R"(refresh {"clipListExecuteMode":2})",
        R"(write {"clipListSeparatePinnedUi":true})",
        R"(refresh {"clipListSeparatePinnedUi":true})",
        R"(write {"autoSortAfterPaste":false})",
        R"(refresh {"autoSortAfterPaste":false})",
    };
    EXPECT_EQ(source_->log(), expected);
    EXPECT_EQ(gate_->most_inside(), 1u);
    EXPECT_EQ(view().ui_preferences.value("clipListExecuteMode", 0), 1);
    ASSERT_TRUE(settle([&] { return list().list.load_error.has_value(); }));
    EXPECT_EQ(list().list.load_error, "ClipConfig.json is read-only.");

    // A write queued after the task found the queue empty is written by a new one.
    queue(Json{{"clipListSeparatePinnedUi", false}});
    ASSERT_TRUE(wait_for_log(10));
    EXPECT_EQ(source_->log()[8], R"(write {"clipListSeparatePinnedUi":false})");
    EXPECT_EQ(source_->log()[9], R"(refresh {"clipListSeparatePinnedUi":false})");
}

TEST_F(ClipConfigWriteWindowTest, APendingWriteWinsOverTheConfigurationUntilItEnds) {
    ASSERT_EQ(view().ui_preferences.value("clipListExecuteMode", 0), 1);
    queue(Json{{"clipListExecuteMode", 3}});
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->arrivals() == 1; }));
    // A configuration change read while the write is held: the pending value stays on screen,
    // for the window and for the list.
    live_->ui_events.send(UiEvent{"clipConfigChanged", Json::object()});
    ASSERT_TRUE(
        settle([&] { return list().config.user_settings.value("clipListExecuteMode", 0) == 3; }));
    EXPECT_EQ(view().ui_preferences.value("clipListExecuteMode", 0), 3);
    // A configuration that is no object leaves the overrides alone.
    with_view([](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        refresh_display_settings(v, Json::array({1}), w, cx);
    });
    EXPECT_EQ(view().ui_preferences, (Json{{"clipListExecuteMode", 3}}));

    // Once the write ended, the configuration read back decides (the host kept its value).
    gate_->release_all();
    ASSERT_TRUE(
        settle([&] { return list().config.user_settings.value("clipListExecuteMode", 0) == 1; }));
    EXPECT_EQ(view().ui_preferences.value("clipListExecuteMode", 0), 1);
    EXPECT_TRUE(view().ui_preferences.contains("autoSortAfterPaste"));
}

TEST_F(ClipConfigWriteWindowTest, AWriteBringsTheListBackToItsTopUnlessOnlyItsAppearanceChanged) {
    gate_->release_all();
    struct Case {
        Json fields;
        std::size_t top;  // the list's top row after the read-back
    };
    const std::vector<Case> cases{
        {Json{{"autoSortAfterPaste", true}}, 0},
        {Json{{"clipListLayoutDensity", "compact"}}, 10},
        {Json{{"clipListAppearanceSlot", "simple"}, {"clipListExecuteMode", 2}}, 0},
    };
    for (const Case& c : cases) {
        with_list([](HistoryListView& list, uikit::Context<HistoryListView>&) {
            list.list.list_state.scroll_to(uikit::ListOffset{10, 0});
        });
        draw();
        const std::size_t lines = source_->log().size();
        queue(c.fields);
        ASSERT_TRUE(wait_for_log(lines + 2)) << c.fields.dump();
        EXPECT_EQ(list().list.list_state.logical_scroll_top().item_ix, c.top) << c.fields.dump();
    }
}

}  // namespace
}  // namespace qm
