#include "core/surface/service/history_item_actions/history_item_actions.h"

#include "core/util/unavailable.h"

// Placeholder bodies for the integration branch; replaced by the real operations.
namespace qm {
namespace {
Expected<Json, std::string> unavailable(std::string_view what) {
    return std::unexpected(operation_unavailable_message(what));
}
}  // namespace

Expected<Json, std::string> copy_items_in_session(const HostCore&, const Json&,
                                                  const ClipboardSessionSnapshot&) {
    return unavailable("Copying clips");
}
Expected<Json, std::string> copy_item_as_gif(const HostCore&, const Json&,
                                             const ClipboardSessionSnapshot&) {
    return unavailable("Copying as GIF");
}
Expected<Json, std::string> pin_items_in_session(const HostCore&, const Json&,
                                                 const ClipboardSessionSnapshot&) {
    return unavailable("Pinning clips");
}
Expected<Json, std::string> paste_item_to_target(const HostCore&, const Json&,
                                                 const ClipboardPasteSession&) {
    return unavailable("Pasting a clip");
}
Expected<Json, std::string> paste_items_to_target(const HostCore&, const Json&,
                                                  const ClipboardPasteSession&, bool) {
    return unavailable("Pasting clips");
}
Expected<Json, std::string> reveal_item_in_session(const HostCore&, const Json&,
                                                   const SurfacePasteContext&) {
    return unavailable("Locating a file");
}
Expected<Json, std::string> open_item_path_in_session(const HostCore&, const Json&,
                                                      const ClipboardSessionSnapshot&) {
    return unavailable("Opening a path");
}

}  // namespace qm
