/*
 * Adapts a management page entity to the interface the settings window expects of its data page.
 * The factory builds the page, marks it embedded and wraps it. Queries then read the page's state,
 * and setters go through an entity update. Changes travel the other way: a small helper entity
 * observes the page and its path input and passes each change to a relay, which calls the
 * registered observers.
 */
#include "ui/app/settings_data_page_view.h"

#include <utility>
#include <vector>

#include "ui/app/window_hosts/core_management_host.h"
#include "ui/management/management_data_state.h"

namespace qm {

using uikit::Context;

// Calls the settings window's observers after every change of the page or of its path input
// (typing, composition). The observations live in a small entity of their own, since only an
// entity may observe another.
struct ManagementSettingsDataPage::Relay {
    using Observer = std::function<void(uikit::App&)>;
    // Each observer has its own shared pointer, which gives it an identity: std::function values
    // can't be compared, so removal goes by pointer.
    std::vector<std::shared_ptr<Observer>> observers;

    void notify(uikit::App& app) const {
        // Iterates over a copy, since an observer may add or drop observations while it runs,
        // which would invalidate iterators into the member list. One removed during the round
        // still gets that round's call.
        const auto current = observers;
        for (const auto& observer : current)
            (*observer)(app);
    }
};

namespace {

struct RelayView {
    // Weak, so the helper entity doesn't keep the relay alive; once the relay is gone, a late
    // change is ignored.
    std::weak_ptr<ManagementSettingsDataPage::Relay> relay;
    uikit::Subscription page_observation;
    uikit::Subscription input_observation;
};

}  // namespace

ManagementSettingsDataPage::ManagementSettingsDataPage(uikit::Entity<ManagementPage> page,
                                                       uikit::App& app)
    : page_(std::move(page)), app_(&app), relay_(std::make_shared<Relay>()) {
    auto view = app.make<RelayView>([&](Context<RelayView>& cx) {
        RelayView relay_view{.relay = relay_};
        const auto forward = [](RelayView& v, const auto&, Context<RelayView>& rcx) {
            if (auto relay = v.relay.lock())
                relay->notify(rcx.app());
        };
        relay_view.page_observation = cx.observe(page_, forward);
        // Binds to the input present at construction; a page without one is watched through its
        // own changes alone.
        if (const auto& input = page_.read(app).data.path_input)
            relay_view.input_observation = cx.observe(*input, forward);
        return relay_view;
    });
    // Stored as shared_ptr<void> because RelayView is local to this source file and the header
    // can't name it. The pointer still destroys the entity handle with its real type.
    relay_entity_ = std::make_shared<uikit::Entity<RelayView>>(std::move(view));
}

ManagementSettingsDataPage::~ManagementSettingsDataPage() = default;

uikit::AnyElement ManagementSettingsDataPage::render(uikit::Window&, uikit::App&) {
    return uikit::AnyView(page_);
}

bool ManagementSettingsDataPage::path_input_composing(const uikit::App& app) const {
    return data_path_composing(page_.read(app), app);
}

uikit::FocusHandle ManagementSettingsDataPage::path_input_focus(uikit::App& app) {
    return page_.read(app).data.path_input->read(app).focus_handle;
}

bool ManagementSettingsDataPage::folder_choice_open() const {
    return page_.read(*app_).data.choosing;
}

// Takes no App, so it reads through the pointer kept at construction; the App must outlive this
// object.
bool ManagementSettingsDataPage::data_operation_running() const {
    const ManagementPage& page = page_.read(*app_);
    return page.data.saving || page.data.clearing;
}

std::optional<std::string> ManagementSettingsDataPage::messages() const {
    return data_page_error_text(page_.read(*app_));
}

void ManagementSettingsDataPage::set_leave(bool leaving, uikit::App& app) {
    page_.update(app, [leaving](ManagementPage& page, Context<ManagementPage>& cx) {
        set_data_page_read_only(page, leaving, cx);
    });
}

void ManagementSettingsDataPage::set_look(const DesignTokens& tokens, bool dark, uikit::App& app) {
    page_.update(app, [&](ManagementPage& page, Context<ManagementPage>& cx) {
        apply_management_page_theme(page, tokens, dark, cx);
    });
}

void ManagementSettingsDataPage::scroll_with(uikit::ScrollHandle handle, uikit::App& app) {
    // The embedded page draws no scrolling area of its own: its handle becomes the window's.
    page_.update(app, [&](ManagementPage& page, Context<ManagementPage>&) {
        page.content_scroll = std::move(handle);
    });
}

uikit::Subscription ManagementSettingsDataPage::observe(std::function<void(uikit::App&)> changed) {
    auto observer = std::make_shared<Relay::Observer>(std::move(changed));
    relay_->observers.push_back(observer);
    // Holds both the relay and the observer weakly, so a subscription may outlive the page object
    // and then does nothing. The relay's list is what keeps the observer alive.
    return uikit::Subscription([relay = std::weak_ptr(relay_), weak = std::weak_ptr(observer)] {
        if (auto strong = relay.lock())
            std::erase_if(strong->observers, [&](const auto& o) { return o == weak.lock(); });
    });
}

SettingsDataPageFactory management_settings_data_pages(HostCore host) {
    return [host = std::move(host)](
               const DesignTokens& tokens, bool dark, uikit::Window& window,
               uikit::App& app) -> Expected<std::shared_ptr<SettingsDataPage>, std::string> {
        // The closure keeps its own host and passes it on without moving it, so the factory can be
        // called again for another window.
        auto page = create_management_page(tokens, dark, "dataLocation", core_management_host(host),
                                           window, app);
        page.update(app, [](ManagementPage& p, Context<ManagementPage>& cx) {
            p.embedded = true;
            cx.notify();
        });
        return std::make_shared<ManagementSettingsDataPage>(std::move(page), app);
    };
}

}  // namespace qm
