// The help page's state.

#include "ui/management/help_view_state.h"

namespace qm {

HelpViewState build_help_state(uikit::App& app) {
    return HelpViewState{.focus_handle = uikit::FocusHandle(app)};
}

}  // namespace qm
