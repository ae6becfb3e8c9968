// The latest log on the clipboard: the host exports its newest log in the background; the page
// copies the text and says so in its notice, unless it moved on to another page meanwhile.

#include <utility>

#include "core/util/json_params.h"
#include "ui/management/management_page.h"
#include "uikit/clipboard.h"

namespace qm {

void apply_latest_log_export(ManagementPage& page, const Expected<Json, std::string>& exported,
                             std::uint64_t generation, uikit::App& app) {
    if (page.load_generation != generation)
        return;
    if (!exported) {
        page.notice = ManagementNotice{.tone = NoticeTone::Error, .text = exported.error()};
        return;
    }
    const Json* text = json_member(*exported, "text");
    const std::string copied = text != nullptr && text->is_string() ? text->get<std::string>() : "";
    if (auto written = app.clipboard().write_text(copied); !written) {
        page.notice = ManagementNotice{.tone = NoticeTone::Error, .text = written.error()};
        return;
    }
    page.notice = ManagementNotice{
        .tone = NoticeTone::Normal,
        .text = management_text("已复制最新日志到剪贴板", "Latest log copied to the clipboard.")};
}

void start_latest_log_copy(ManagementPage& page, uikit::Context<ManagementPage>& cx) {
    if (page.read_only)
        return;
    const std::uint64_t generation = page.load_generation;
    cx.spawn([host = page.host, generation](uikit::WeakEntity<ManagementPage> self,
                                            uikit::AsyncApp& acx) -> uikit::Task<void> {
          auto job = [host] { return host->export_latest_log(); };
          const Expected<Json, std::string> exported =
              co_await acx.app().background().spawn(std::move(job));
          (void)self.update(acx.app(), [&](ManagementPage& p, uikit::Context<ManagementPage>& pcx) {
              apply_latest_log_export(p, exported, generation, pcx.app());
              pcx.notify();
          });
      }).detach();
}

}  // namespace qm
