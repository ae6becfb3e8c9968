// The page's host status loop and its host commands: every 500 ms the page reads the host
// status and the pending clear and redraws when either changed (or while a clear counts down);
// a host command runs on the background executor and its reply is applied while the page is
// still at the generation it was sent in.

#include <chrono>
#include <utility>

#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/history/service/history_clear.h"
#include "core/util/json_params.h"
#include "ui/management/management_page.h"

namespace qm {

namespace {

constexpr std::chrono::milliseconds kStatusPeriod{500};

}  // namespace

bool store_host_status(ManagementPage& page, Json status, Json pending_clear) {
    if (status == page.host_status && pending_clear == page.pending_clear)
        return !page.pending_clear.is_null();
    page.host_status = std::move(status);
    page.pending_clear = std::move(pending_clear);
    return true;
}

void start_host_status_loop(ManagementPage& page, uikit::Context<ManagementPage>& cx) {
    page.status_task = cx.spawn([](uikit::WeakEntity<ManagementPage> self,
                                   uikit::AsyncApp& acx) -> uikit::Task<void> {
        for (;;) {
            co_await acx.app().foreground().timer(kStatusPeriod);
            const auto ticked =
                self.update(acx.app(), [](ManagementPage& p, uikit::Context<ManagementPage>& pcx) {
                    if (store_host_status(p, build_host_status_json(p.host),
                                          get_pending_clear_status(p.host)))
                        pcx.notify();
                });
            if (!ticked)
                co_return;
        }
    });
}

void apply_host_command_reply(ManagementPage& page, const Json& reply, std::uint64_t generation) {
    if (page.load_generation != generation)
        return;
    if (const Json* ok = json_member(reply, "ok"); ok != nullptr && *ok == false) {
        const Json* error = json_member(reply, "error");
        page.notice = ManagementNotice{
            .tone = NoticeTone::Error,
            .text = error != nullptr && error->is_string() ? error->get<std::string>() : ""};
    }
    page.host_status = build_host_status_json(page.host);
}

void run_window_host_command(ManagementPage& page, Json command,
                             uikit::Context<ManagementPage>& cx) {
    if (page.read_only)
        return;
    const std::uint64_t generation = page.load_generation;
    auto task = cx.spawn([host = page.host, command = std::move(command), generation](
                             uikit::WeakEntity<ManagementPage> self,
                             uikit::AsyncApp& acx) -> uikit::Task<void> {
        auto job = [host, command] { return handle_host_command(host, command); };
        const Json reply = co_await acx.app().background().spawn(std::move(job));
        (void)self.update(acx.app(), [&](ManagementPage& p, uikit::Context<ManagementPage>& pcx) {
            if (p.load_generation != generation)
                return;
            apply_host_command_reply(p, reply, generation);
            pcx.notify();
        });
    });
    task.detach();
}

Json management_host_command(std::string_view command) {
    return Json{{"kind", "mainHostCommand"}, {"command", std::string(command)}};
}

}  // namespace qm
