// The super-menu overlay's columns in an offscreen window (QT_QPA_PLATFORM=offscreen) over a host
// on the simulated desktop whose menu shows a session of the favorites category:
//   BM_SuperMenuLongColumnFrame: one frame of a root column of 5,000 entries that scrolls: the
//     column's scroll position moves on by 37 px (wrapping at its end), then the overlay's tree
//     is built, laid out, painted and rasterised.
//   BM_SuperMenuFirstFrame: a new session of the host (a new generation whose root page has 24
//     entries) adopted by the view the way the window does (its state read, then applied: a
//     reset and the first column) and its first frame drawn.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/blank_host.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_fakes.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

Json bench_root(std::size_t count) {
    Json items = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = "n" + std::to_string(i);
        Json node{{"id", id}, {"title", "Favorite entry number " + std::to_string(i)}};
        if (i % 7 == 3) {
            node["kind"] = "Folder";
        } else {
            node["role"] = i % 2 == 0 ? "text" : "favor-link";
        }
        items.push_back(std::move(node));
    }
    return Json{{"items", std::move(items)},
                {"status", "Ready"},
                {"message", ""},
                {"hasMore", false},
                {"nextCursor", nullptr}};
}

// A host over the service fakes whose menu service knows the sessions the benchmark shows.
struct BenchMenuHost {
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;
    std::shared_ptr<test::FakeMenuSessions> sessions = std::make_shared<test::FakeMenuSessions>();

    BenchMenuHost() {
        host = test::blank_host_core();
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        fakes.install(host);
        host.platform = desktop.platform();
        desktop.display().set_monitors({platform::sim_monitor({0, 0, 1280, 800}, 1.0, 40)});
        test::replace_service(host, &HostServices::menu_sessions,
                              std::shared_ptr<const MenuSessions>(sessions));
    }

    void show(std::uint32_t generation, const Json& root) {
        sessions->open_session("s1", {});
        const SuperMenuAccess state = host.services->super_menu->lock();
        state->super_menu_open = true;
        state->super_menu_session_id = "s1";
        state->super_menu.generation = static_cast<std::int32_t>(generation);
        state->super_menu.session =
            Json{{"action", "favor"}, {"style", Json::object()}, {"root", root}, {"message", ""}};
        state->super_menu.anchor = ScreenPoint{120, 300};
        state->super_menu.work_area = MenuWorkArea{0, 0, 800, 600};
    }
};

struct BenchOverlay {
    uikit::App app;
    BenchMenuHost menu;
    uikit::WindowHandle<SuperMenuView> window;

    bool open() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        if (!tokens) {
            return false;
        }
        uikit::WindowOptions options;
        options.centered_size = {800, 600};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        options.background = uikit::WindowBackground::Transparent;
        auto opened = app.open_window<SuperMenuView>(
            options, [this, &tokens](uikit::Window&, uikit::App& owner) {
                auto view = owner.make<SuperMenuView>([&](uikit::Context<SuperMenuView>&) {
                    return SuperMenuView(core_super_menu_window_host(menu.host), *tokens, false);
                });
                view.update(owner, [&owner, weak = view.downgrade()](
                                       SuperMenuView& made, uikit::Context<SuperMenuView>&) {
                    made.app = &owner;
                    made.self = weak;
                });
                return view;
            });
        if (!opened) {
            return false;
        }
        window = *opened;
        return true;
    }

    // The view adopts the host's state, as the window does after the host's show request.
    void adopt() {
        (void)window.update(
            app, [&](SuperMenuView& view, uikit::Window&, uikit::Context<SuperMenuView>& cx) {
                apply_super_menu_state(view, read_super_menu_state(*menu.host.services->super_menu),
                                       cx);
            });
    }

    uikit::Window& frame() { return *app.window_registry().find(window.window_id()); }
};

void BM_SuperMenuLongColumnFrame(benchmark::State& state) {
    BenchOverlay overlay;
    if (!overlay.open()) {
        state.SkipWithError("no overlay window");
        return;
    }
    overlay.menu.show(7, bench_root(5000));
    overlay.adopt();
    overlay.frame().draw(overlay.app);
    float position = 0;
    for (auto _ : state) {
        (void)overlay.window.update(overlay.app, [&](SuperMenuView& view, uikit::Window&,
                                                     uikit::Context<SuperMenuView>& cx) {
            const float end = view.columns[0].scroll.max_offset().height;
            position = position + 37 > end ? 0 : position + 37;
            view.columns[0].scroll.set_offset({0, -position});
            cx.notify();
        });
        overlay.frame().draw(overlay.app);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SuperMenuLongColumnFrame)->Unit(benchmark::kMillisecond);

void BM_SuperMenuFirstFrame(benchmark::State& state) {
    BenchOverlay overlay;
    if (!overlay.open()) {
        state.SkipWithError("no overlay window");
        return;
    }
    const Json root = bench_root(24);
    std::uint32_t generation = 1;
    for (auto _ : state) {
        overlay.menu.show(++generation, root);
        overlay.adopt();
        overlay.frame().draw(overlay.app);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SuperMenuFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
