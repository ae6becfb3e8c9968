#include "ui/super_menu/clipboard_hub_actions.h"

#include <exception>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/unavailable.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/util/json_params.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"

namespace qm {
namespace {

constexpr std::string_view kSessionNotFound = "Session not found";

bool job_session_live(const ClipboardHubActionJob& job) {
    return job.host->session_current(job.session) &&
           validate_menu_session(job.host->menu_opening(), job.request).has_value();
}

// One of the host's operations: the unavailable text without them, and whatever escapes the
// operation is its failure.
template <typename Operation>
Expected<Json, std::string> call_host(const ClipboardHubActionJob& job, Operation&& operation) {
    if (!job.operations) {
        return std::unexpected(super_menu_operations_unavailable_text());
    }
    try {
        return operation(*job.operations);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

Expected<Json, std::string> open_item(const ClipboardHubActionJob& job) {
    auto detail = job.host->item_detail(job.item_id);
    if (!detail) {
        return std::unexpected(std::move(detail.error()));
    }
    // Reading the detail may take a while: the menu may have closed meanwhile.
    if (!job_session_live(job)) {
        return std::unexpected(std::string(kSessionNotFound));
    }
    switch (job.open_target.kind) {
        case OpenTargetKind::None:
            return call_host(job, [&](const SuperMenuHostOperations& host) {
                return host.open_uri(string_member(*detail, "linkUrl").value_or(""));
            });
        case OpenTargetKind::Url:
            return call_host(job, [&](const SuperMenuHostOperations& host) {
                return host.open_uri(job.open_target.value);
            });
        case OpenTargetKind::LocalPath:
            if (string_member(job.item, "kind").value_or("") == "FileClipItem") {
                return call_host(job, [&](const SuperMenuHostOperations& host) {
                    return host.open_item_path(job.item_id, job.open_target.value);
                });
            }
            return call_host(job, [&](const SuperMenuHostOperations& host) {
                return host.open_path(job.open_target.value);
            });
    }
    return std::unexpected(std::string(kSessionNotFound));
}

}  // namespace

std::string super_menu_operations_unavailable_text() {
    return operation_unavailable_message("The super menu's host operations");
}

Expected<Json, std::string> run_clipboard_hub_action(const ClipboardHubActionJob& job) {
    if (!job_session_live(job)) {
        return std::unexpected(std::string(kSessionNotFound));
    }
    const std::string& action = job.action;
    if (action == "pin") {
        return call_host(job, [&](const SuperMenuHostOperations& host) {
            return host.pin_items({job.item_id}, job.provider.value_or("snipaste"));
        });
    }
    if (action == "copy") {
        return call_host(job, [&](const SuperMenuHostOperations& host) {
            return host.copy_items({job.item_id});
        });
    }
    if (action == "open") {
        return open_item(job);
    }
    if (action == "paste" || action == "simulate") {
        // The hub never starts these without a captured target; a job without one is refused
        // rather than typed into whatever has the focus.
        if (!job.paste_target) {
            return std::unexpected(std::string(kSessionNotFound));
        }
        return action == "paste"
                   ? job.host->paste_item(job.item_id, *job.paste_target)
                   : job.host->type_item(job.item_id, *job.paste_target);
    }
    if (action == "delete") {
        return job.host->delete_item(job.item_id);
    }
    return std::unexpected(std::string(process_ui_text("操作不可用", "Action unavailable")));
}

SuperMenuTaskWork clipboard_hub_action_work(const SuperMenuView& view, MenuSession session,
                                            std::optional<MenuSession> paste_target,
                                            std::string action, Json item) {
    ClipboardHubActionJob job{
        .session = view.core.session.value_or(SuperMenuSessionRef{}),
        .host = view.host,
        .request = std::move(session),
        .paste_target = std::move(paste_target),
        .action = std::move(action),
        .item_id = string_member(item, "id").value_or(""),
        .item = Json(),
        .open_target = clip_item_open_target(item),
        .provider = view.clipboard.pin_provider,
        .operations = view.host_operations,
    };
    job.item = std::move(item);
    return [job = std::move(job)]() -> Expected<Json, std::string> {
        return run_clipboard_hub_action(job);
    };
}

uikit::Task<void> clipboard_preview_load_task(uikit::WeakEntity<SuperMenuView> view,
                                              ClipboardPreviewLoad load, uikit::AsyncApp cx) {
    auto job = [item = load.item, host = load.host,
                registry = load.registry]() -> Expected<ClipboardHubPreview, std::string> {
        try {
            return clipboard_preview_job(item, *host, registry);
        } catch (const std::exception& error) {
            return std::unexpected(std::string(error.what()));
        }
    };
    Expected<ClipboardHubPreview, std::string> outcome =
        co_await cx.app().background().spawn(std::move(job));
    (void)view.update(cx.app(), [&](SuperMenuView& self, uikit::Context<SuperMenuView>& vcx) {
        if (!super_menu_result_applies(self, load.session, load.reset_generation) ||
            self.clipboard.clipboard_preview_id != load.item_id) {
            return;
        }
        // The task ends with this step; its handle leaves the slot.
        self.clipboard.clipboard_preview_task.reset();
        if (!outcome) {
            self.core.message = std::move(outcome.error());
        } else {
            self.clipboard.clipboard_preview = std::move(*outcome);
        }
        vcx.notify();
    });
}

}  // namespace qm
