// The window background picture: the settings as a window reads them, the state that decides
// when a picture is (re)loaded, the load with its limits against real files, the acceptance of
// results only for the current setting (generation), and the layer painted under the content.
#include "ui/native/window_background.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/records/clip_config.h"
#include "core/host/host_core.h"
#include "tests/support/shell_test_context.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/uikit/view_window_fixture.h"
#include "uikit/app.h"
#include "uikit/task.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Window;

// Follows a picture from a configured path to painted pixels: sync turns the window's config into
// a load request or nothing, load reads and decodes the file, and apply decides whether the state
// takes the result. Two paths are in play, the one in the Json given to sync and apply and the one
// in the host's configuration that load checks; BackgroundHost keeps them equal, and the tests
// pull them apart to get superseded results. Pictures are encoded into real files, so the real
// decoders run.
std::string encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// RGB32 has no alpha channel, so the same image can be written as JPEG and as PNG.
std::string solid_image(int width, int height, QColor color, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encoded(image, format);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// callers have to check for that.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path test_gif() {
    return std::filesystem::path(test::source_file(QM_UIKIT_TEST_DATA)) / "three_frames.gif";
}

// Carries the picture key alone; the blend and the frosted switch then take their defaults, 70 and
// on.
Json config_for(const std::string& path) {
    return Json{{"windowBackgroundImage", path}};
}

// A host whose configuration names a picture, and files to put there.
class BackgroundHost {
public:
    // The host starts from an empty state, so it names no picture until configure() is called.
    BackgroundHost() : host(assemble_host_core(HostState{}, 0)) {
        test::install_shell_test_context(host);
    }

    // Returns the full path, ready to go into a configuration. Writing the same name again
    // replaces the earlier file.
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = folder.path() / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Changes the host's side only; a window state learns of a path through sync. nullopt stands
    // for no picture configured.
    void configure(const std::optional<std::string>& path) {
        host.state->lock()->clip_config.window_background_image = path;
    }
    // Syncs the state with the configuration of `path` and runs the load it asks for.
    std::optional<BackgroundLoadResult> sync_and_load(WindowBackgroundState& state,
                                                      const std::string& path) {
        // Has to come before the load, which compares the host's path with the request and would
        // otherwise report the load as superseded.
        configure(path);
        auto request = sync_window_background_image(state, config_for(path));
        // nullopt means that sync asked for no load, as for a path that already failed; it does
        // not mean a failed load.
        if (!request)
            return std::nullopt;
        // Runs on the calling thread, so the result is there on return; applying it is left to the
        // test.
        return load_window_background_image(host, *request);
    }

    // Declared before host, so the folder is constructed first and outlives it.
    test::TempFolder folder;
    HostCore host;
};

TEST(WindowBackgroundSettings, ReadsEachKeyWithItsDefault) {
    struct Case {
        Json config;
        WindowBackgroundSettings expected;
    };
    // Values of the wrong type fall back to the default instead of being converted: the text "80"
    // leaves 70, and the number 0 does not switch the glass off. Numbers are rounded (70.5 gives
    // 71) and clamped to 0 to 100. A config that is no object reads like an empty one.
    const std::vector<Case> cases{
        {Json::object(), {"", true, 70}},
        {Json::array(), {"", true, 70}},
        {Json{{"windowBackgroundBlend", 70.5}}, {"", true, 71}},
        {Json{{"windowBackgroundBlend", 70.4}}, {"", true, 70}},
        {Json{{"windowBackgroundBlend", -3}}, {"", true, 0}},
        {Json{{"windowBackgroundBlend", 250}}, {"", true, 100}},
        {Json{{"windowBackgroundBlend", "80"}}, {"", true, 70}},
        {Json{{"windowBackgroundFrostedGlass", nullptr}}, {"", true, 70}},
        {Json{{"windowBackgroundFrostedGlass", false}}, {"", false, 70}},
        {Json{{"windowBackgroundFrostedGlass", 0}}, {"", true, 70}},
        {Json{{"windowBackgroundImage", "\u3000 /a/b.png\uFEFF\n"}}, {"/a/b.png", true, 70}},
        {Json{{"windowBackgroundImage", 5}}, {"", true, 70}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_window_background_settings(c.config), c.expected) << c.config.dump();
}

// The client configuration as the host keeps it carries the three keys.
TEST(WindowBackgroundSettings, ReadsTheHostsClientConfiguration) {
    // Goes through the real serializer, so writer and reader have to agree on the key names. The
    // blend and the switch differ from their defaults, otherwise a key that was not found would go
    // unnoticed.
    ClipConfigDto config;
    config.window_background_image = " /pictures/lake.jpg ";
    config.window_background_blend = 35;
    config.window_background_frosted_glass = false;
    EXPECT_EQ(read_window_background_settings(serialize_clip_config_dto(config)),
              (WindowBackgroundSettings{"/pictures/lake.jpg", false, 35}));
}

TEST(WindowBackgroundState, AFailedPathIsNotRetriedUntilThePathChanges) {
    BackgroundHost fixture;
    // The name says PNG but the content does not, so the failure comes from decoding and not from
    // a missing file.
    const std::string broken = fixture.write("broken.png", "not an image at all");
    const std::string other = fixture.write("other.png", solid_image(8, 8, Qt::red, "png"));
    WindowBackgroundState state;

    auto first = fixture.sync_and_load(state, broken);
    ASSERT_TRUE(first.has_value());
    // True although the load failed: the result belongs to the current request, so it is accepted
    // and its failure goes into status.
    EXPECT_TRUE(apply_window_background_result(state, std::move(*first), config_for(broken)));
    EXPECT_EQ(state.status, std::uint8_t(BackgroundFailure::NotAnImage));
    EXPECT_EQ(state.loaded, nullptr);

    // The same path again: no new load.
    EXPECT_FALSE(sync_window_background_image(state, config_for(broken)).has_value());
    // Another path and back: each starts a load.
    EXPECT_TRUE(sync_window_background_image(state, config_for(other)).has_value());
    // Asking for another path in between drops the memory of the failure, so the broken path is
    // tried afresh. The load of the other path need not have run for that.
    EXPECT_TRUE(sync_window_background_image(state, config_for(broken)).has_value());
    // A new request resets the old failure, so status does not speak for a load that is still
    // under way.
    EXPECT_EQ(state.status, kBackgroundStatusOk);
}

TEST(WindowBackgroundState, ClearingThePathSupersedesTheRunningLoad) {
    BackgroundHost fixture;
    const std::string path = fixture.write("lake.png", solid_image(8, 8, Qt::blue, "png"));
    fixture.configure(path);
    WindowBackgroundState state;
    auto request = sync_window_background_image(state, config_for(path));
    ASSERT_TRUE(request.has_value());

    // No request comes back, as there is nothing to load, but the request handed out before is now
    // out of date.
    EXPECT_FALSE(sync_window_background_image(state, config_for("")).has_value());
    // The host still names the path, so the path check would let this load through; what stops it
    // is the sync that cleared the picture.
    BackgroundLoadResult result = load_window_background_image(fixture.host, *request);
    EXPECT_TRUE(std::holds_alternative<BackgroundSuperseded>(result.outcome));
    // The config passed here matches the loaded path again, and the result is refused all the
    // same.
    EXPECT_FALSE(apply_window_background_result(state, std::move(result), config_for(path)));
    EXPECT_EQ(state.loaded, nullptr);
    EXPECT_FALSE(state.pending.has_value());
}

TEST(WindowBackgroundState, ResultsOfAnOlderGenerationOrPathAreDropped) {
    BackgroundHost fixture;
    const std::string first = fixture.write("first.png", solid_image(8, 8, Qt::red, "png"));
    const std::string second = fixture.write("second.png", solid_image(8, 8, Qt::green, "png"));
    const std::string typed = fixture.write("typed.png", solid_image(8, 8, Qt::blue, "png"));
    WindowBackgroundState state;

    // Gives the window a picture to keep, so the rest can tell a dropped result from one that
    // replaced it.
    auto loaded = fixture.sync_and_load(state, first);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(apply_window_background_result(state, std::move(*loaded), config_for(first)));
    ASSERT_NE(state.loaded, nullptr);
    // A second owner of the picture; comparing the pointers later shows that it is the same object
    // and not an equal one loaded again.
    const auto shown = state.loaded;

    // A load for `second` whose result arrives after the user typed yet another path: dropped,
    // the window keeps its picture, and the load stays pending for the next sync to decide.
    auto stale = fixture.sync_and_load(state, second);
    ASSERT_TRUE(stale.has_value());
    // Passed as a copy, because the same result is offered a second time further down.
    EXPECT_FALSE(apply_window_background_result(state, *stale, config_for(typed)));
    EXPECT_EQ(state.loaded, shown);

    // Switching back to the shown picture cancels the pending load: its result is dropped.
    EXPECT_FALSE(sync_window_background_image(state, config_for(first)).has_value());
    EXPECT_FALSE(state.pending.has_value());
    // The config names the result's own path, so the path check cannot be the reason for the
    // refusal; the cancelled request is.
    EXPECT_FALSE(apply_window_background_result(state, std::move(*stale), config_for(second)));
    EXPECT_EQ(state.loaded, shown);

    // A result for a generation that has been passed is dropped even with a matching path.
    auto older = sync_window_background_image(state, config_for(second));
    ASSERT_TRUE(older.has_value());
    fixture.configure(second);
    // This load finishes while its request is still current, so it holds a real result. It becomes
    // outdated by the two syncs that follow, before it is applied.
    BackgroundLoadResult early = load_window_background_image(fixture.host, *older);
    auto newer = sync_window_background_image(state, config_for(typed));
    ASSERT_TRUE(newer.has_value());
    // The state now wants the same path as at the first request but in a later generation.
    // Comparing paths alone would accept the early result here.
    auto again = sync_window_background_image(state, config_for(second));
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(apply_window_background_result(state, std::move(early), config_for(second)));
    EXPECT_EQ(state.loaded, shown);
}

// The load against files: size limits, the decoder's limits and what a picture becomes.
TEST(WindowBackgroundLoad, KeepsToTheLimitsAndFitsStillImages) {
    BackgroundHost fixture;
    struct Case {
        std::string name;
        std::string path;
        std::variant<BackgroundFailure, uikit::Size> expected;
    };
    const std::string huge = (fixture.folder.path() / "huge.jpg").string();
    // Starts with the JPEG signature, so the content gives no reason to call it no picture; the
    // size is what counts.
    std::ofstream(huge, std::ios::binary) << "\xFF\xD8\xFF";
    std::filesystem::resize_file(huge, 60'000'000);  // sparse: never read
    // One bit per pixel keeps the file small enough for the file limit, while 5000 x 4000 pixels
    // at four bytes make 80 MB once decoded. The two limits are thus tested apart.
    QImage mono(5000, 4000, QImage::Format_Mono);
    mono.fill(0);
    // Still pictures are scaled until the longer side is 1536, keeping the proportions, and small
    // ones are enlarged: 4000 x 3000 shrinks by 0.384 and 800 x 600 grows by 1.92, both to 1536 x
    // 1152; 300 x 900 becomes 512 x 1536. A missing and an empty file count as the same failure.
    const std::vector<Case> cases{
        {"missing", (fixture.folder.path() / "missing.png").string(), BackgroundFailure::NoBytes},
        {"empty", fixture.write("empty.png", ""), BackgroundFailure::NoBytes},
        {"corrupt", fixture.write("corrupt.png", "\x89PNG\r\n\x1a\nbroken"),
         BackgroundFailure::NotAnImage},
        {"text", fixture.write("notes.png", "just some words"), BackgroundFailure::NotAnImage},
        {"60 MB", huge, BackgroundFailure::FileTooLarge},
        {"80 MB of pixels", fixture.write("wide.png", encoded(mono, "png")),
         BackgroundFailure::DecoderLimits},
        {"photo", fixture.write("photo.jpg", solid_image(4000, 3000, Qt::gray, "jpeg")),
         uikit::Size{1536, 1152}},
        {"small", fixture.write("small.png", solid_image(800, 600, Qt::gray, "png")),
         uikit::Size{1536, 1152}},
        {"tall", fixture.write("tall.png", solid_image(300, 900, Qt::gray, "png")),
         uikit::Size{512, 1536}},
    };
    for (const Case& c : cases) {
        // A new state for each row, so no failure or generation carries over from the row before.
        WindowBackgroundState state;
        auto result = fixture.sync_and_load(state, c.path);
        ASSERT_TRUE(result.has_value()) << c.name;
        if (const auto* failure = std::get_if<BackgroundFailure>(&c.expected)) {
            // Fatal on purpose: std::get on the wrong alternative in the next line would throw.
            ASSERT_TRUE(std::holds_alternative<BackgroundFailure>(result->outcome)) << c.name;
            EXPECT_EQ(std::get<BackgroundFailure>(result->outcome), *failure) << c.name;
            EXPECT_TRUE(
                apply_window_background_result(state, std::move(*result), config_for(c.path)));
            EXPECT_EQ(state.status, std::uint8_t(*failure)) << c.name;
            EXPECT_EQ(state.loaded, nullptr) << c.name;
            continue;
        }
        // Two things can be missing, the alternative itself and the object behind the shared
        // pointer, so both are checked before the pointer is followed.
        const auto* loaded = std::get_if<std::shared_ptr<const LoadedBackground>>(&result->outcome);
        ASSERT_TRUE(loaded != nullptr && *loaded != nullptr) << c.name;
        EXPECT_EQ((*loaded)->size, std::get<uikit::Size>(c.expected)) << c.name;
        // Still pictures are stored as PNG whatever they came from, the JPEG photo included.
        EXPECT_EQ((*loaded)->image.format(), uikit::ImageFormat::Png) << c.name;
        EXPECT_EQ((*loaded)->path, c.path);
        // The stored PNG has the recorded size.
        const QImage stored =
            QImage::fromData((*loaded)->image.bytes().data(), int((*loaded)->image.bytes().size()));
        EXPECT_EQ(stored.width(), int((*loaded)->size.width)) << c.name;
        EXPECT_EQ(stored.height(), int((*loaded)->size.height)) << c.name;
        ASSERT_NE((*loaded)->decoded, nullptr) << c.name;
        // The decoded form has to match the recorded size as well, not just the stored bytes.
        EXPECT_EQ((*loaded)->decoded->size(), (*loaded)->size) << c.name;
    }
}

TEST(WindowBackgroundLoad, AGifKeepsItsBytesAndItsOwnSize) {
    BackgroundHost fixture;
    const std::string bytes = read_file(test_gif());
    // With an empty read the comparison of bytes below would say nothing.
    ASSERT_FALSE(bytes.empty());
    const std::string path = fixture.write("moving.gif", bytes);
    WindowBackgroundState state;
    auto result = fixture.sync_and_load(state, path);
    ASSERT_TRUE(result.has_value());
    const auto* loaded = std::get_if<std::shared_ptr<const LoadedBackground>>(&result->outcome);
    ASSERT_TRUE(loaded != nullptr && *loaded != nullptr);
    EXPECT_EQ((*loaded)->image.format(), uikit::ImageFormat::Gif);
    // Byte for byte the same: encoding it again as a still picture would lose the other frames.
    EXPECT_EQ(std::string((*loaded)->image.bytes().begin(), (*loaded)->image.bytes().end()), bytes);
    // Qt decodes the first frame here to get the expected size from the file itself, with no
    // scaling to 1536.
    const QImage first_frame =
        QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    EXPECT_EQ((*loaded)->size,
              (uikit::Size{float(first_frame.width()), float(first_frame.height())}));
}

// A configured path that changed between the request and the read: superseded, no failure
// recorded.
TEST(WindowBackgroundLoad, AHostPathThatChangedSupersedesTheLoad) {
    BackgroundHost fixture;
    const std::string path = fixture.write("a.png", solid_image(4, 4, Qt::red, "png"));
    WindowBackgroundState state;
    fixture.configure(path);
    auto request = sync_window_background_image(state, config_for(path));
    ASSERT_TRUE(request.has_value());
    // The window state is left alone, so the request is still current and only the host's path
    // differs from it.
    fixture.configure(std::string("/elsewhere.png"));
    EXPECT_TRUE(std::holds_alternative<BackgroundSuperseded>(
        load_window_background_image(fixture.host, *request).outcome));
    fixture.configure(std::nullopt);
    EXPECT_TRUE(std::holds_alternative<BackgroundSuperseded>(
        load_window_background_image(fixture.host, *request).outcome));
    // The configured path is compared trimmed.
    fixture.configure("  " + path + "\t");
    // The same request is used for the third time: being superseded does not use it up, and it
    // loads once the host's path fits again.
    EXPECT_FALSE(std::holds_alternative<BackgroundSuperseded>(
        load_window_background_image(fixture.host, *request).outcome));
}

// The view's path: the load on the background executor, the result applied on the UI thread,
// and the layer painted under the content at the blend's opacity.
class WindowBackgroundLayer : public uikit::test_support::ViewWindowTest {};

TEST_F(WindowBackgroundLayer, LoadsOffTheUiThreadAndPaintsUnderTheContent) {
    BackgroundHost fixture;
    const std::string path = fixture.write("red.png", solid_image(16, 16, Qt::red, "png"));
    fixture.configure(path);
    Json config = config_for(path);
    // The lowest blend, set before the sync, since the settings used for painting later come from
    // this config.
    config["windowBackgroundBlend"] = 0;
    WindowBackgroundState state;
    auto request = sync_window_background_image(state, config);
    ASSERT_TRUE(request.has_value());
    bool applied = false;
    // The coroutine refers to locals of the test, so the test must not go on to its end before the
    // task is done.
    auto task = app_.spawn([&](uikit::AsyncApp&) -> uikit::Task<void> {
        auto job = spawn_window_background_load(app_, fixture.host, std::move(*request));
        // The wait hands the thread back to the dispatcher; the state is touched after the resume,
        // not by the background job.
        BackgroundLoadResult result = co_await std::move(job);
        applied = apply_window_background_result(state, std::move(result), config);
    });
    // Drives the foreground until the coroutine has finished; without it neither applied nor
    // state.loaded would be set.
    ASSERT_TRUE(app_.foreground().run_until([&] { return task.is_done(); }));
    ASSERT_TRUE(applied);
    ASSERT_NE(state.loaded, nullptr);

    using namespace uikit;
    // The view reads state by reference, so the changes to blend and picture further down show at
    // the next draw.
    open_view(
        [&](Window&, App&) -> AnyElement {
            Div root = div().id("root").size_full().relative().bg(rgb(0xFFFFFF));
            // Added before the content, because later children paint over earlier ones.
            if (state.loaded)
                root.child(render_window_background_layer(*state.loaded, state.settings));
            return std::move(root).child(
                div().id("content").absolute().left(px(40)).top(px(40)).size(px(20)).bg(
                    rgb(0x0000FF)));
        },
        {120, 80});
    draw_window();
    // Bounds and pixels are taken in one visit, so both describe the same draw.
    auto [elements, image] = with_window(
        [](Window& window) { return std::pair(window.inspect(), window.render_to_image()); });
    std::optional<Bounds> layer;
    for (const auto& element : elements)
        if (element.id == "root/window-background")
            layer = element.bounds;
    ASSERT_TRUE(layer.has_value());
    // The layer covers the whole window, not the 16 x 16 of the picture.
    EXPECT_EQ(*layer, (Bounds{{0, 0}, {120, 80}}));
    EXPECT_FLOAT_EQ(window_background_layer_opacity(state.settings), 0.15f);
    // Blend 0: the picture shows at 15 % over the white window; the content stays on top.
    const auto scale_x = float(image.width) / 120;
    // The rendered image may have more pixels than the window has units, so the sample points are
    // scaled.
    const auto scale_y = float(image.height) / 80;
    // The point (5, 5) lies outside the content box. Red over white at 0.15 keeps red at 1 and
    // leaves green and blue at 1 - 0.15 = 0.85.
    const Rgba under = image.color_at(int(5 * scale_x), int(5 * scale_y));
    EXPECT_NEAR(under.r, 1.0, 0.01);
    EXPECT_NEAR(under.g, 0.85, 0.02);
    EXPECT_NEAR(under.b, 0.85, 0.02);
    // The point (50, 50) is the middle of the box from 40 to 60. Its blue has to be exact, since
    // any tint would mean the picture lies on top; the mask leaves out the top byte.
    EXPECT_EQ(image.pixel(int(50 * scale_x), int(50 * scale_y)) & 0xFFFFFFu, 0x0000FFu);

    // Blend 100: fully opaque picture.
    state.settings.blend = 100;
    draw_window();
    const RgbaImage opaque = with_window([](Window& window) { return window.render_to_image(); });
    // Exact red this time: at full opacity nothing of the white window shows through.
    EXPECT_EQ(opaque.pixel(int(5 * scale_x), int(5 * scale_y)) & 0xFFFFFFu, 0xFF0000u);

    // A failed load leaves no picture: no layer at all.
    state.loaded.reset();
    // Draws again first, since the element list would otherwise still be that of the last frame
    // with a layer.
    draw_window();
    for (const auto& element : with_window([](Window& window) { return window.inspect(); }))
        EXPECT_NE(element.id, "root/window-background");
}

}  // namespace
}  // namespace qm
