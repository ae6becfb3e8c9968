#pragma once
// The router's vocabulary: every method name a local client can call, each bound to the host
// operation it reaches and the way that operation is called. Fixed at build time; a name that is
// not here is an unknown method. Only the methods whose operations this build provides are
// listed.

#include <span>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// What an operation answers: its result value, or its failure, whose kind gives the reply's code.
using HostOperationResult = OperationResult<Json>;

// An operation as the router calls it: the host and the request's params (null when absent).
// Entries whose operation takes no params ignore them; the two clear methods pass their fixed
// flag instead.
using HostOperation = HostOperationResult (*)(const HostCore& host, const Json& params);

// The same operation writing its result as compact JSON text at the end of `out` (exactly the
// bytes dump_json_compact gives for the operation's value), for a reply too large to build as
// a value first; on failure it writes nothing.
using HostTextOperation = OperationResult<void> (*)(const HostCore& host, const Json& params,
                                                    std::string& out);

struct HostMethod {
    std::string_view name;  // dotted lower-camel-case path, e.g. "clip.items.search"
    HostOperation operation;
    HostTextOperation write_result = nullptr;  // set for the few methods with a text form
};

// The entry whose name equals `name` byte for byte (case-sensitive, nothing trimmed); null when
// no entry has it. No allocation, no set-up.
const HostMethod* find_host_method(std::string_view name);

// Calls the method's operation in process, as the windows do for their own actions: its result,
// or its failure's message ("Unknown method: " and the name for a name no entry has).
Expected<Json, std::string> call_host_method(const HostCore& host, std::string_view name,
                                             const Json& params);

// Every entry, ordered by name.
std::span<const HostMethod> host_methods();

// The phone-sync entry that settings.catalog.get appends to the catalogue's "configs" (its label
// is this text whatever the UI language).
inline constexpr std::string_view kMobileSyncCatalogId = "mobileSync";
inline constexpr std::string_view kMobileSyncCatalogLabel = "手机同步";

}  // namespace qm
