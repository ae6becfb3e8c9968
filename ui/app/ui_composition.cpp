#include "ui/app/ui_composition.h"

#include <thread>
#include <utility>

#include "core/host/host_core.h"
#include "ui/app/favorites_page.h"
#include "ui/history/host_tick.h"
#include "ui/text_prompt/uikit_text_prompt.h"

namespace qm {

InstalledTextPrompt::InstalledTextPrompt(std::shared_ptr<TextPromptSlot> slot,
                                         std::shared_ptr<const TextPrompt> prompt)
    : slot_(std::move(slot)), prompt_(std::move(prompt)) {
    slot_->install(prompt_);
}

InstalledTextPrompt::InstalledTextPrompt(InstalledTextPrompt&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), prompt_(std::exchange(other.prompt_, nullptr)) {}

InstalledTextPrompt& InstalledTextPrompt::operator=(InstalledTextPrompt&& other) noexcept {
    if (this != &other) {
        withdraw();
        slot_ = std::exchange(other.slot_, nullptr);
        prompt_ = std::exchange(other.prompt_, nullptr);
    }
    return *this;
}

InstalledTextPrompt::~InstalledTextPrompt() {
    withdraw();
}

void InstalledTextPrompt::withdraw() {
    if (slot_ && slot_->installed() == prompt_) {
        slot_->install(nullptr);
    }
    slot_.reset();
    prompt_.reset();
}

UiServices compose_ui_services(uikit::App& app, const HostCore* host,
                               const DesignTokens& tokens) {
    auto requests = std::make_shared<WindowRequestRegistry>();
    register_history_window_requests(*requests);
    std::shared_ptr<QuickPasteWindow> quick_paste;
    if (host != nullptr) {
        quick_paste = std::make_shared<QuickPasteWindow>(app, *host, tokens);
        register_quick_paste_window_requests(*requests, quick_paste);
    }
    if (host != nullptr) {
        // This process has no favorite panel window: the show that queued the request has
        // marked the panel shown (it would take the keys), so the refusal hides it again before
        // it tells the user.
        requests->add(SurfaceRequestKind::ShowPanel, "favorite panel (not built)",
                      [favorites = host->services->favorites](
                          const SurfaceRequestEnvelope& envelope, WindowRequestDrain& drain) {
                          (void)favorites->hide_favor_panel();
                          drain.refuse(envelope.request, *window_asked_by(envelope.request.kind));
                      });
    }

    UiServices services{
        .window_requests = std::move(requests),
        .history_pages = favorites_history_pages(unavailable_history_window_pages()),
        .quick_paste = std::move(quick_paste),
    };
    if (host != nullptr) {
        services.text_prompt = InstalledTextPrompt(
            host->services->text_prompt,
            std::make_shared<const UikitTextPrompt>(app.poster(), std::this_thread::get_id()));
    }
    return services;
}

}  // namespace qm
