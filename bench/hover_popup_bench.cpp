// The hover popup on a real X server, from the moment a preview is due to the popup mapped (the
// X server's MapNotify, seen by a client of its own): a text; a 4000 x 3000 PNG that the image
// cache has not seen (cold) and one it holds (cached); and a preview that the owner's UI thread
// asked for just before it blocked for 2 s, which the delayed showing must bring up on time
// anyway (its counter is how late the popup mapped after the half-second deadline); and the
// PNG's decode alone, in process, beside Qt's reader. Runs against the display named by DISPLAY, e.g.
//   scripts/with-xvfb build/bench/qm_hover_popup_bench
// and is skipped without one.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_handle.h"
#include "core/runtime/async_runtime.h"
#include "core/util/image/rgba_image.h"
#include "core/util/text.h"
#include "platform/x11/x11_popup_window.h"
#include "tests/support/blank_host.h"
#include "ui/app/window_hosts/core_hover_host.h"
#include "ui/hover/hover_execution.h"
#include "ui/hover/hover_registry.h"
#include "ui/native_popup/hover_frames.h"
#include "ui/native_popup/hover_popup.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPngWidth = 4000;
constexpr std::uint32_t kPngHeight = 3000;

// A client of its own that sees every top-level window of the screen being mapped and unmapped,
// and the owner window the popup is shown for.
class Witness {
public:
    Witness() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0)
            return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t root_mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &root_mask);
        owner_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen_->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner_, screen_->root, 100, 100, 420,
                          640, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, owner_);
        xcb_flush(connection_);
        ok_ = wait_for(XCB_MAP_NOTIFY, owner_);
    }
    ~Witness() { xcb_disconnect(connection_); }
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;

    bool ok() const { return ok_; }
    std::uint32_t owner() const { return owner_; }

    // Blocks until the window is mapped (XCB_MAP_NOTIFY) or unmapped (XCB_UNMAP_NOTIFY); false
    // when the connection broke.
    bool wait_for(std::uint8_t type, std::uint32_t window) {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const std::uint8_t kind = event->response_type & 0x7F;
            bool seen = false;
            if (kind == XCB_MAP_NOTIFY)
                seen = reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window;
            if (kind == XCB_UNMAP_NOTIFY)
                seen = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
            std::free(event);
            if (seen && kind == type)
                return true;
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    std::uint32_t owner_ = 0;
    bool ok_ = false;
};

// The owner window as the registry sees it: the witness's window, with its client origin
// where the witness created it.
class BenchOwnerWindows final : public HoverOwnerWindows {
public:
    Expected<void, std::string> check_own_window(WindowHandle) const override { return {}; }
    std::optional<ScreenPoint> client_origin(WindowHandle) const override {
        return ScreenPoint{100, 100};
    }
    std::optional<std::weak_ptr<HoverRegistry>> cleanup_hook(WindowHandle) const override {
        return std::nullopt;
    }
    bool remove_cleanup_hook(WindowHandle) override { return true; }
    bool install_cleanup_hook(WindowHandle, std::weak_ptr<HoverRegistry>) override { return true; }
};

// The popup service on its X11 window, the host's runtime for its blocking jobs, and the
// witness with the owner window.
struct Rig {
    std::unique_ptr<runtime::AsyncRuntime> runtime;
    std::shared_ptr<NativeHoverService> service;
    std::unique_ptr<Witness> witness;
    std::uint64_t ticket = 0;
    std::string error;

    Rig() {
        auto started = runtime::AsyncRuntime::start();
        if (!started) {
            error = started.error();
            return;
        }
        runtime = std::move(*started);
        witness = std::make_unique<Witness>();
        if (!witness->ok()) {
            error = "the owner window was not mapped";
            return;
        }
        NativeHoverServiceParts parts;
        parts.open_window = [](const platform::PopupWindowSpec& spec) {
            return platform::x11::open_x11_popup_window("", spec);
        };
        parts.host = core_hover_popup_host(test::blank_host_core(0));
        runtime::AsyncRuntime* pool = runtime.get();
        parts.run_blocking = [pool](std::move_only_function<void()> job) {
            auto shared = std::make_shared<std::move_only_function<void()>>(std::move(job));
            return pool->post_blocking([shared] { (*shared)(); });
        };
        auto service_started = start_native_hover_service(std::move(parts));
        if (!service_started) {
            error = service_started.error();
            return;
        }
        service = std::move(*service_started);
        if (auto linked = service->link_owner_window(witness->owner()); !linked)
            error = linked.error();
    }

    NativeHoverRequest request(NativeHoverKind kind) {
        NativeHoverRequest request;
        request.kind = kind;
        request.owner = witness->owner();
        request.ticket = ++ticket;
        request.anchor = {110, 140, 510, 180};
        return request;
    }

    // Shows the request and waits for the map; the error text of a failed show.
    std::optional<std::string> show_and_wait(NativeHoverRequest request) {
        std::promise<Expected<void, std::string>> done;
        auto answer = done.get_future();
        service->submit_show(std::move(request), [&done](Expected<void, std::string> result) {
            done.set_value(std::move(result));
        });
        if (!witness->wait_for(XCB_MAP_NOTIFY, static_cast<std::uint32_t>(service->window())))
            return "the witness lost its connection";
        if (auto result = answer.get(); !result)
            return result.error();
        return std::nullopt;
    }

    // One iteration's time: the show until the map; the popup is hidden again after it. False
    // (the benchmark skipped with the error) when the show failed.
    bool time_show(benchmark::State& state, NativeHoverRequest request) {
        const auto start = Clock::now();
        if (auto failed = show_and_wait(std::move(request))) {
            state.SkipWithError(failed->c_str());
            return false;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        hide_and_wait();
        return true;
    }

    void hide_and_wait() {
        const NativeHoverRequest hide = request(NativeHoverKind::hide);
        (void)service->submit_hide({hide.owner, hide.ticket, HoverHideReason::owner_cleared});
        witness->wait_for(XCB_UNMAP_NOTIFY, static_cast<std::uint32_t>(service->window()));
    }
};

Rig* rig_or_skip(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("DISPLAY is not set: no X server to show the popup on");
        return nullptr;
    }
    static Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return nullptr;
    }
    return &rig;
}

// A 4000 x 3000 PNG with a gradient, so the file has the size of a real picture.
const std::filesystem::path& large_png_file() {
    static const std::filesystem::path path = [] {
        RgbaImage image{kPngWidth, kPngHeight,
                        std::string(std::size_t{kPngWidth} * kPngHeight * 4, '\0')};
        for (std::uint32_t y = 0; y < kPngHeight; ++y) {
            for (std::uint32_t x = 0; x < kPngWidth; ++x) {
                char* pixel = image.pixels.data() + (std::size_t{y} * kPngWidth + x) * 4;
                pixel[0] = static_cast<char>(x * 255 / kPngWidth);
                pixel[1] = static_cast<char>(y * 255 / kPngHeight);
                pixel[2] = static_cast<char>((x ^ y) & 0xFF);
                pixel[3] = static_cast<char>(0xFF);
            }
        }
        const auto file = std::filesystem::temp_directory_path() / "qm-hover-bench-4000x3000.png";
        std::ofstream(file, std::ios::binary) << png_from_rgba(image).value_or(std::string());
        return file;
    }();
    return path;
}

void BM_HoverTextDueToMapped(benchmark::State& state) {
    Rig* rig = rig_or_skip(state);
    if (rig == nullptr)
        return;
    for (auto _ : state) {
        NativeHoverRequest request = rig->request(NativeHoverKind::text);
        request.text = "A clip of a few lines\nwith a link https://example.com/a\nand more text.";
        if (!rig->time_show(state, std::move(request)))
            return;
    }
}
BENCHMARK(BM_HoverTextDueToMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// cold: the file's modification time changes before each show, so its cache key is new.
void BM_HoverPngDueToMapped(benchmark::State& state) {
    Rig* rig = rig_or_skip(state);
    if (rig == nullptr)
        return;
    const bool cold = state.range(0) != 0;
    const std::filesystem::path& file = large_png_file();
    const std::string address =
        "/api/clip/local-image?path=" + percent_encode_component(file.string());
    std::int64_t stamp = 1'000'000'000;
    for (auto _ : state) {
        if (cold) {
            const timespec times[2] = {{stamp, 0}, {stamp, 0}};
            ++stamp;
            ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        }
        NativeHoverRequest request = rig->request(NativeHoverKind::image);
        request.image_path = address;
        request.caption = "4000 x 3000";
        if (!rig->time_show(state, std::move(request)))
            return;
    }
}
BENCHMARK(BM_HoverPngDueToMapped)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The decode alone, in process and without an X server: the same 4000 x 3000 PNG's bytes
// fitted into the popup's 1600 x 1200 frame (what the cold show spends most of its time on).
void BM_HoverPngDecode(benchmark::State& state) {
    std::ifstream file(large_png_file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        auto decoded = decode_hover_image(bytes, false, [] { return true; });
        if (!decoded || !*decoded || (*decoded)->width != 1600) {
            state.SkipWithError("the PNG was not decoded to 1600 x 1200");
            return;
        }
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_HoverPngDecode)->Unit(benchmark::kMillisecond)->Iterations(10);

// For comparison, the way the popup decoded before its PNG rows were read by their own reader:
// Qt's reader decodes the whole 48 MB frame, which is then fitted.
void BM_HoverPngDecodeWithQtsReader(benchmark::State& state) {
    std::ifstream file(large_png_file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        HoverFrame frame;
        auto decoded = decode_still_image(bytes, {kHoverDecoderMaxSide, kHoverDecoderAllocation},
                                          [&](const RgbaView& whole) {
                                              frame = prepare_hover_frame(whole, false);
                                          });
        if (!decoded || frame.width != 1600) {
            state.SkipWithError("the PNG was not decoded to 1600 x 1200");
            return;
        }
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_HoverPngDecodeWithQtsReader)->Unit(benchmark::kMillisecond)->Iterations(10);

// The registry's delayed showing while the thread that asked is blocked for 2 s: the time is
// from the request's deadline to the map.
void BM_HoverWhileTheUiThreadIsBlocked(benchmark::State& state) {
    Rig* rig = rig_or_skip(state);
    if (rig == nullptr)
        return;
    auto execution = std::make_shared<HoverExecution>();
    execution->runtime = rig->runtime.get();
    const HostCore host = test::blank_host_core(0);
    execution->host = core_hover_host(host);
    execution->log = host.log;
    HoverRegistryParts parts;
    parts.windows = std::make_shared<BenchOwnerWindows>();
    parts.start_request = hover_request_start(execution);
    std::shared_ptr<HoverPopupService> popup = rig->service;
    auto registry = create_hover_registry(std::move(parts), [popup] {
        return Expected<std::shared_ptr<HoverPopupService>, std::string>(popup);
    });
    if (!registry) {
        state.SkipWithError(registry.error().c_str());
        return;
    }
    auto owner = (*registry)->register_hover_owner(rig->witness->owner(), 1);
    if (!owner) {
        state.SkipWithError(owner.error().c_str());
        return;
    }
    double late_ms = 0;
    for (auto _ : state) {
        HoverRequest request{
            HoverTarget::text("Shown while the UI thread is busy"), 10, 40, 400, 40, 1, false};
        const auto deadline = Clock::now() + kHoverDelay;
        auto asked = (*registry)->request_hover(*owner, request);
        if (!asked || !*asked) {
            state.SkipWithError("the registry refused the request");
            return;
        }
        // The witness waits for the map on a thread of its own while this thread, the owner's
        // UI thread, is blocked.
        auto mapped = std::async(std::launch::async, [rig] {
            rig->witness->wait_for(XCB_MAP_NOTIFY,
                                   static_cast<std::uint32_t>(rig->service->window()));
            return Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto at = mapped.get();
        const double late = std::chrono::duration<double>(at - deadline).count();
        late_ms = std::max(late_ms, late * 1000);
        state.SetIterationTime(std::max(late, 0.0));
        (*registry)->cancel_owner_hover(*owner);
        rig->witness->wait_for(XCB_UNMAP_NOTIFY,
                               static_cast<std::uint32_t>(rig->service->window()));
    }
    state.counters["worst_ms_after_deadline"] = late_ms;
    (*registry)->close_hover_registry();
}
BENCHMARK(BM_HoverWhileTheUiThreadIsBlocked)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace qm
