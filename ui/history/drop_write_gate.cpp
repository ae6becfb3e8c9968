#include "ui/history/drop_write_gate.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {
namespace {

constexpr std::chrono::milliseconds kDropWritePollInterval{10};

uikit::Task<void> wait_for_drop_writes(AcceptedWriteRegistry* registry, LeaveReplySender sender,
                                       uikit::AsyncApp cx) {
    const std::vector<std::shared_ptr<AcceptedDropWrite>> writes = registry->writes();
    for (const std::shared_ptr<AcceptedDropWrite>& write : writes) {
        // A worker that goes without an outcome fails its write, so this wait always ends.
        while (write->outcome().state == AcceptedWriteOutcome::State::Pending)
            co_await cx.app().foreground().timer(kDropWritePollInterval);
    }
    std::optional<std::string> failed = join_failed_drop_writes(writes);
    registry->remove(writes);
    if (failed) {
        sender.send(std::unexpected(std::move(*failed)));
    } else {
        sender.send(LeaveOutcome{});
    }
}

}  // namespace

QuitWriter accepted_drop_writes_quit_writer(AcceptedWriteRegistry& registry) {
    QuitWriter writer;
    writer.name = "accepted drop writes";
    writer.set_exit_lock = [registry = &registry](bool locked) {
        registry->set_exit_pending(locked);
    };
    writer.flush = [registry = &registry](uikit::App& app) -> LeaveReplyReceiver {
        LeaveReply reply = make_leave_reply(app);
        app.spawn([registry, sender = std::move(reply.sender)](uikit::AsyncApp& acx) mutable {
               return wait_for_drop_writes(registry, std::move(sender), acx);
           })
            .detach();
        return std::move(reply.receiver);
    };
    return writer;
}

}  // namespace qm
