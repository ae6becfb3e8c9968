#include "core/surface/service/surface_typing.h"

#include "core/host/host_input_desktop.h"
#include "core/model/clip_kind.h"
#include "core/model/clip_text_forms.h"
#include "core/util/text.h"

namespace qm {
namespace {

// How many characters of an item's summary it types when it has no body text.
constexpr std::size_t kTypingSummaryLimit = 4000;

}  // namespace

std::string clip_text_for_typing(const ClipRecord& item) {
    if (item.kind == ClipKind::LinkClipItem) {
        if (item.body_text && !is_blank(*item.body_text)) {
            return *item.body_text;
        }
        return item.title.value_or(std::string());
    }
    if (item.body_text) {
        return *item.body_text;
    }
    return item_display_title(item, kTypingSummaryLimit);
}

Expected<void, std::string> prepare_target_for_typing(const InputDesktop& desktop,
                                                      const SurfaceGuard& guard,
                                                      const InputTarget& target) {
    return wait_for_modifier_release(desktop, InputJob{.guard = guard, .target = target});
}

Expected<void, std::string> prepare_target_for_typing(const HostCore& host,
                                                      const SurfaceGuard& guard,
                                                      const InputTarget& target) {
    return prepare_target_for_typing(host_input_desktop(host), guard, target);
}

Expected<void, std::string> type_text_into_target(const HostCore& host, std::string_view text,
                                                  const SurfaceGuard& guard,
                                                  const InputTarget& target) {
    return type_text_with_guard(host_input_desktop(host), text, guard, target);
}

}  // namespace qm
