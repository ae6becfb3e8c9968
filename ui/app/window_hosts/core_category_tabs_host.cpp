/*
 * Serves the category-tab editor from a host handle that the object holds by value. It keeps no
 * copy of the settings: each read goes back to the host, so a read after a save does not come from
 * a cache here.
 */
#include "ui/app/window_hosts/core_category_tabs_host.h"

#include <utility>

#include "core/config/data_layout.h"
#include "core/config/service/clip_filters_read.h"
#include "core/config/service/settings_form_service.h"
#include "core/util/operation_error.h"
#include "core/util/path.h"

namespace qm {
namespace {

class CoreCategoryTabsHost final : public CategoryTabsHost {
public:
    explicit CoreCategoryTabsHost(HostCore host) : host_(std::move(host)) {}

    Json stored_filter_items() const override { return clip_filter_items_json(host_); }
    std::string data_root_text() const override {
        // The layout is fixed when the host is built: no lock is needed to read it.
        return path_utf8_text(host_.layout->root);
    }
    // The qm:: prefix is needed: the plain name would find this member, which hides the free
    // function. The service's error is turned into text.
    Expected<Json, std::string> update_settings_form(const Json& request) const override {
        return with_error_text(qm::update_settings_form(host_, request));
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const CategoryTabsHost> core_category_tabs_host(const HostCore& host) {
    return std::make_shared<CoreCategoryTabsHost>(host);
}

}  // namespace qm
