#include "core/drop/service/native_drop_import.h"

namespace qm {

namespace {
constexpr std::string_view kDropImportNotBuilt = "Native drop imports are not built yet.";
}

Expected<NativeDropImport, std::string> import_native_drop(const HostCore&,
                                                           const ClipboardSnapshot&,
                                                           const DropRoute&) {
    return std::unexpected(std::string(kDropImportNotBuilt));
}

bool is_native_drop_request_current(const HostCore&, const DropRoute&) {
    return false;
}

Expected<std::uint64_t, std::string> begin_incoming_native_drop(const HostCore&, std::string_view,
                                                                WindowHandle) {
    return std::unexpected(std::string(kDropImportNotBuilt));
}

bool end_incoming_native_drop(const HostCore&, std::uint64_t) {
    return false;
}

}  // namespace qm
