#include "ui/history/window_extras.h"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/host/host_core.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/util/image/rgba_image.h"
#include "core/util/unavailable.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/history/history_test_support.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/clipboard_preview.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"

namespace qm {
namespace {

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

TEST(ProcessPresets, LoadHoldsTheWriteQueueAndPassesErrorsOn) {
    ProcessPresetWriteQueue queue;
    const Json reply{{"revision", "r1"},
                     {"initialized", true},
                     {"presets", Json::array({Json{{"id", "p"},
                                                   {"displayName", "Editors"},
                                                   {"includeExeNames", Json::array({"a.exe"})}}})}};
    const auto snapshot =
        load_process_presets(queue, [&] { return Expected<Json, std::string>(reply); });
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    EXPECT_EQ(snapshot->revision, "r1");
    EXPECT_TRUE(snapshot->initialized);
    ASSERT_EQ(snapshot->presets.size(), 1u);
    EXPECT_EQ(snapshot->presets[0].id, "p");

    EXPECT_EQ(
        load_process_presets(
            queue, [] { return Expected<Json, std::string>(std::unexpected("store is closed")); })
            .error(),
        "store is closed");
    EXPECT_EQ(load_process_presets(
                  queue,
                  [] {
                      return Expected<Json, std::string>(Json{{"presets", Json::array()}});
                  })
                  .error(),
              "Process preset revision is unavailable.");

    // A reader that throws while holding the queue breaks it; later loads say so.
    EXPECT_THROW((void)load_process_presets(
                     queue, []() -> Expected<Json, std::string> { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(
        load_process_presets(queue, [&] { return Expected<Json, std::string>(reply); }).error(),
        "Process preset write queue is unavailable.");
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
    with_view([](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.live->host.state->lock()->input_routing.clipboard_window_visible = true;
    });
    // Asked to open twice quickly: one load, and the overlay is prepared meanwhile.
    with_view([](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        start_process_presets_load(v, true, w, cx);
        start_process_presets_load(v, true, w, cx);
        EXPECT_TRUE(v.modal_pending);
        EXPECT_TRUE(v.extras.presets_load_pending);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().extras.presets_load_pending; },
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

    // A load that the overlay's closing made stale changes nothing.
    // A load that the overlay's closing made stale changes nothing; the next one shows its
    // failure, and a refresh without an open request opens nothing.
    auto stale_reads = std::make_shared<std::atomic<int>>(0);
    with_view([&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        v.error_message.reset();
        v.extras.preset_reader = [stale_reads] {
            ++*stale_reads;
            return Expected<Json, std::string>(std::unexpected("stale failure"));
        };
        start_process_presets_load(v, true, w, cx);
        ++v.extras.presets_generation;  // the overlay closed
        v.extras.presets_load_pending = false;
        v.modal_pending = false;
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return stale_reads->load() == 1; },
                                            std::chrono::seconds(10)));
    EXPECT_EQ(view().error_message, std::nullopt);
    with_view([](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        v.extras.preset_reader = [] {
            return Expected<Json, std::string>(std::unexpected("late failure"));
        };
        start_process_presets_load(v, false, w, cx);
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
        v.live->host.state->lock()->clip_config.window_background_image = first;
        v.ui_preferences = Json{{"windowBackgroundImage", first}};
        sync_window_background(v, v.ui_preferences, w, cx);
        ASSERT_TRUE(v.extras.background_load_task.is_valid());
        v.live->host.state->lock()->clip_config.window_background_image = second;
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
        v.live->host.state->lock()->clip_config.window_background_image = missing;
        v.ui_preferences = Json{{"windowBackgroundImage", missing}};
        sync_window_background(v, v.ui_preferences, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return !view().extras.background_load_task.is_valid(); }, std::chrono::seconds(10)));
    EXPECT_EQ(view().extras.window_background.loaded, nullptr);
    EXPECT_EQ(view().extras.window_background.status, std::uint8_t(BackgroundFailure::NoBytes));
}
}  // namespace
}  // namespace qm
