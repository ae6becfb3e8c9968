#pragma once
// The method router: one request of a local client ({"id", "method", "params"}, or the same as
// a three-element array) becomes one call of a host operation and one uniform reply
// {"id", "ok", "result" | "error": {"code", "message"}}. A failure's code follows its kind,
// which the operation set when it failed. Stateless: no lock, no log line, no event of its own.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// Busy is never the router's own: the loopback API answers it when its host-work limit is
// reached and the request was not run, so a client knows it may send it again.
enum class HostErrorCode { BadRequest, NotSupported, NotFound, WriteConflict, InternalError, Busy };

// "BAD_REQUEST", "NOT_SUPPORTED", "NOT_FOUND", "WRITE_CONFLICT", "INTERNAL_ERROR", "BUSY".
std::string_view host_error_code_name(HostErrorCode code);

struct HostError {
    HostErrorCode code = HostErrorCode::InternalError;
    std::string message;
    bool operator==(const HostError&) const = default;
};

struct HostResponse {
    std::string id;
    bool ok = false;
    std::optional<Json> result;  // set exactly when ok (a null value included)
    std::optional<HostError> error;
};

// The code and text of an operation's failure: BAD_REQUEST for a refused request
// (InvalidParams), NOT_FOUND, WRITE_CONFLICT and NOT_SUPPORTED for those kinds, INTERNAL_ERROR
// for a fault (Failed); the text is the message. A message that begins
// with "WRITE_CONFLICT:" loses that prefix, and a plain failure with it is a WRITE_CONFLICT;
// no other words of a message change its code.
std::pair<HostErrorCode, std::string> classify_host_error(OperationError error);

// The whole router; never fails: every outcome is a reply. A body that is no readable envelope
// (not one JSON value, a key given twice anywhere in it, "id" or "method" not a string, an array
// not of three elements, another kind of value) is BAD_REQUEST with an empty id and the fault
// with its line and column; the body null, or a blank id or method, is BAD_REQUEST "Invalid RPC
// request."; a name the method table does not hold is "Unknown method: " + name.
HostResponse dispatch_host_request(const HostCore& host, std::string_view body);

// The reply as JSON with its members in order ("result" or "error" left out when absent).
Json host_response_json(const HostResponse& response);
// The same, moving the result out of the reply instead of copying it.
Json host_response_json(HostResponse&& response);

// dispatch_host_request, then host_response_json.
Json run_host_request(const HostCore& host, std::string_view body);
// The same reply as compact JSON text (dump_json_compact of run_host_request's value, byte for
// byte), with the result of a method that writes its own text (HostMethod::write_result)
// written straight into it: the work item of the RPC endpoint.
std::string run_host_request_text(const HostCore& host, std::string_view body);

}  // namespace qm
