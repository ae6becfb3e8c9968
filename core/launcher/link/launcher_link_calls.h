#pragma once
// Calls from this program to the launcher over a session: one blocking request-and-answer, and
// the choice of the session a feature calls. A call must not run on the thread that runs the
// connection's reader and writer (the writer would not run while it waits).

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/launcher/link/launcher_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

inline constexpr UiTextPair kLauncherSessionClosedText{"Ulvoran RPC 连接已断开。",
                                                       "The Ulvoran RPC connection was lost."};
inline constexpr UiTextPair kLauncherPendingFullText{"Ulvoran RPC 请求队列已满。",
                                                     "The Ulvoran RPC request queue is full."};
inline constexpr UiTextPair kLauncherOutboundUnavailableText{
    "Ulvoran RPC 发送队列不可用。", "The Ulvoran RPC send queue is unavailable."};

// "Ulvoran RPC 调用超时：{method}（{seconds} 秒）。" in the UI language of the moment, the seconds
// as a 32-bit float in its shortest form (2 s as "2", 500 ms as "0.5").
std::string launcher_call_timeout_text(std::string_view method, std::chrono::nanoseconds timeout);

// Sends {Version 1, "request", next id, method, params} on the session and waits at most
// `timeout` for its answer: the launcher's Payload (null when it has none) or an error text (the
// launcher's error, the session's close, a full wait list or queue, or the time-out, after which
// a cancel for the id is queued). Exactly one result per call, whatever races it.
Expected<Json, std::string> call_launcher_method(LauncherSession& session, std::string_view method,
                                                 Json params, std::chrono::milliseconds timeout);

// The session a feature should call: the newest ready and open session on the primary pipe
// name, else the newest ready and open one on any name, else none.
std::shared_ptr<LauncherSession> pick_launcher_session(const LauncherSessionRegistry& registry);

}  // namespace qm
