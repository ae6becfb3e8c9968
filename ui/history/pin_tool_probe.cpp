#include "ui/history/pin_tool_probe.h"

#include <memory>
#include <utility>

#include "ui/history/clipboard_preview.h"

namespace qm {
namespace {

bool json_true(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

uikit::Task<void> pin_probe_task(std::shared_ptr<const HistoryHostOperations> operations,
                                 uikit::WeakEntity<ClipboardPreview> view, uikit::AsyncApp cx) {
    auto job = [operations = std::move(operations)] { return read_pin_tool_status(*operations); };
    uikit::BackgroundTask<ActionResult> pending = cx.app().background().spawn(std::move(job));
    const ActionResult status = co_await pending;
    (void)view.update(cx.app(), [&](ClipboardPreview& v, uikit::Context<ClipboardPreview>& vcx) {
        const bool before_snipaste = v.snipaste_available;
        const bool before_pix_pin = v.pix_pin_available;
        apply_pin_tool_status(v, status);
        if (v.snipaste_available != before_snipaste || v.pix_pin_available != before_pix_pin)
            vcx.notify();
    });
}

}  // namespace

ActionResult read_pin_tool_status(const HistoryHostOperations& operations) {
    return call_guarded([&] { return operations.pin_tool_status(); });
}

void apply_pin_tool_status(ClipboardPreview& view, const ActionResult& status) {
    const bool object = status.has_value() && status->is_object();
    view.snipaste_available = object && json_true(*status, "snipasteAvailable");
    view.pix_pin_available = object && json_true(*status, "pixPinAvailable");
}

void probe_pin_tools(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    cx.app()
        .spawn([operations = view.host_operations,
                weak = cx.weak_entity()](uikit::AsyncApp& acx) mutable {
            return pin_probe_task(std::move(operations), std::move(weak), acx);
        })
        .detach();
}

}  // namespace qm
