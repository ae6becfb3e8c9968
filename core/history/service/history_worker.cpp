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
// fixed failure text, and the worker goes on with the next job.
HistoryOperationReply run_guarded(const HistoryOperationRunner& run, const HostCore& host,
                                  const HistoryOperation& operation) {
    try {
        return run(host, operation);
    } catch (...) {
        return std::unexpected(std::string(host_ui_language_is_chinese(host)
                                               ? "历史操作线程失败"
                                               : "History operation worker failed"));
    }
}

void handle_run(const HistoryOperationRunner& runner, HistoryJob::Run run,
                Guarded<HistoryWorkerState>& state) {
    HistoryOperationReply outcome = run_guarded(runner, run.host, run.operation);
    {
        auto shared = state.lock();
        if (shared->in_flight > 0) {
            --shared->in_flight;
        }
        // The failure this run replaces is resolved whatever this run's outcome.
        if (run.retry_of) {
            shared->failures.erase(*run.retry_of);
        }
        if (!outcome) {
            shared->failures.insert_or_assign(
                run.sequence, HistoryOperationFailure{outcome.error(), run.operation});
        }
    }
    // A window that stopped waiting has dropped its receiver; the outcome is dropped with it.
    if (run.reply) {
        run.reply(std::move(outcome));
    }
}

void handle_probe(HistoryJob::Probe probe, Guarded<HistoryWorkerState>& state) {
    std::optional<std::string> text;
    {
        auto shared = state.lock();
        if (!shared->failures.empty()) {
            text = shared->failures.begin()->second.text;
        }
    }
    if (probe.reply) {
        probe.reply(std::move(text));
    }
}

}  // namespace

HistoryOperationReply run_history_operation(const HostCore& host,
                                            const HistoryOperation& operation) {
    return std::visit(
        [&](const auto& op) -> HistoryOperationReply {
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

void run_history_operation_worker(ChannelReceiver<HistoryJob> receiver,
                                  std::shared_ptr<Guarded<HistoryWorkerState>> state,
                                  HistoryOperationRunner run) {
    while (std::optional<HistoryJob> job = receiver.receive()) {
        if (auto* job_run = std::get_if<HistoryJob::Run>(&job->value)) {
            handle_run(run, std::move(*job_run), *state);
        } else {
            handle_probe(std::move(std::get<HistoryJob::Probe>(job->value)), *state);
        }
        // The job (its host handle, operation and replies) goes before the next one is taken.
    }
}

}  // namespace qm
