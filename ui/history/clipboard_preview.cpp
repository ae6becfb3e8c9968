#include "ui/history/clipboard_preview.h"

#include "uikit/div.h"

namespace qm {

ClipboardPreview::ClipboardPreview(ClipboardPreviewOptions options, uikit::Window&,
                                   uikit::Context<ClipboardPreview>& cx)
    : fixture(std::move(options.fixture)),
      live(std::move(options.host)),
      tokens(options.tokens),
      dark(options.dark),
      start_no_focus(options.start_no_focus),
      start_snapshot(options.start_snapshot),
      report_present(options.report_present),
      pages(options.pages ? std::move(options.pages) : unavailable_history_window_pages()),
      focus_handle(cx.app()),
      start_instant(options.start_instant) {}

uikit::AnyElement ClipboardPreview::render(uikit::Window&, uikit::Context<ClipboardPreview>&) {
    return uikit::div().id("clipboard-preview");
}

}  // namespace qm
