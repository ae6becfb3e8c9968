#include "ui/copy_toast/copy_toast_card.h"

#include "uikit/div.h"

namespace qm {

uikit::AnyElement render_toast_card(uikit::Window&, const CopyToastOverlay&, const ToastCard&,
                                    uikit::Context<CopyToastOverlay>&) {
    return uikit::div();
}

}  // namespace qm
