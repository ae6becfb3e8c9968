#include "core/history/service/history_worker.h"

#include <string_view>
#include <type_traits>

#include "core/history/service/clip_text_items.h"
#include "core/history/service/history_clear.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/operation_error.h"

namespace qm {

namespace {

// Runs the operation; an operation that breaks down instead of answering gives the worker's
// fixed failure text, and the worker goes on with the next message.
HistoryOperationResult run_guarded(const HistoryOperationRunner& run, const HostCore& host,
                                   const HistoryOperation& operation) {
    try {
        return run(host, operation);
    } catch (...) {
        return std::unexpected(std::string(host_ui_language_is_chinese(host)
                                               ? "历史操作线程失败"
                                               : "History operation worker failed"));
    }
}

void handle_run(const HistoryOperationRunner& runner, HistoryWorkerMessage::Run run,
                Guarded<HistoryWorkerState>& state) {
    HistoryOperationResult result = run_guarded(runner, run.host, run.operation);
    {
        auto shared = state.lock();
        if (shared->pending > 0) {
            --shared->pending;
        }
        if (run.repeats) {
            shared->failures.erase(*run.repeats);
        }
        if (!result) {
            shared->failures.insert_or_assign(run.sequence,
                                              HistoryFailure{result.error(), run.operation});
        }
    }
    // A window that stopped waiting has dropped its receiver; the result is dropped with it.
    (void)run.reply.send(std::move(result));
}

void handle_first_failure(const HistoryWorkerMessage::FirstFailure& query,
                          Guarded<HistoryWorkerState>& state) {
    std::optional<std::string> message;
    {
        auto shared = state.lock();
        if (!shared->failures.empty()) {
            message = shared->failures.begin()->second.message;
        }
    }
    (void)query.reply.send(std::move(message));
}

}  // namespace

HistoryOperationResult run_history_operation(const HostCore& host,
                                             const HistoryOperation& operation) {
    return std::visit(
        [&](const auto& op) -> HistoryOperationResult {
            using Op = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<Op, HistoryOperation::AddText>) {
                Json params = Json::object();
                params["text"] = op.text;
                params["lineByLine"] = op.line_by_line;
                return with_error_text(add_clip_text_items(host, params));
            } else if constexpr (std::is_same_v<Op, HistoryOperation::Clear>) {
                return with_error_text(start_clip_clear(host, op.non_top));
            } else {
                Json params = Json::object();
                params["clearId"] = op.clear_id;
                return with_error_text(cancel_clip_clear(host, params));
            }
        },
        operation.value);
}

void run_history_operation_worker(ChannelReceiver<HistoryWorkerMessage> receiver,
                                  std::shared_ptr<Guarded<HistoryWorkerState>> state,
                                  HistoryOperationRunner run) {
    while (std::optional<HistoryWorkerMessage> message = receiver.receive()) {
        if (auto* message_run = std::get_if<HistoryWorkerMessage::Run>(&message->value)) {
            handle_run(run, std::move(*message_run), *state);
        } else {
            handle_first_failure(std::get<HistoryWorkerMessage::FirstFailure>(message->value),
                                 *state);
        }
    }
}

}  // namespace qm
