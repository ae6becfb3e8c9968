#include "ui/history/history_window_pages.h"

#include "core/util/unavailable.h"
#include "uikit/div.h"

namespace qm {
namespace {

class UnavailablePages final : public HistoryWindowPages {
public:
    Expected<void, std::string> show_favorites(std::string_view) override {
        return refuse("Favorites view");
    }
    uikit::AnyElement render_favorites(const EffectiveTheme&, uikit::Window&,
                                       uikit::App&) override {
        return uikit::div().id("favorites-unavailable");  // never shown: show_favorites refuses
    }
    void leave_favorites() override {}
    Expected<void, std::string> open_item_editor(std::string_view) override {
        return refuse("Editor window");
    }
    bool editor_open() const override { return false; }
    Expected<void, std::string> open_settings(std::string_view) override {
        return refuse("Settings window");
    }
    Expected<bool, std::string> request_settings_close() override { return true; }
    bool settings_open() const override { return false; }
    Expected<void, std::string> open_management(std::string_view) override {
        return refuse("Management window");
    }
    bool management_open() const override { return false; }
    Expected<void, std::string> open_favorite_panel() override { return refuse("Favorite panel"); }
    bool favorite_panel_open() const override { return false; }
    Expected<void, std::string> open_category_tab_editor() override {
        return refuse("Category tab editor");
    }

private:
    static Expected<void, std::string> refuse(std::string_view what) {
        return std::unexpected(operation_unavailable_message(what));
    }
};

}  // namespace

std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages() {
    return std::make_shared<UnavailablePages>();
}

}  // namespace qm
