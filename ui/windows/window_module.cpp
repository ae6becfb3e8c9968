#include "ui/windows/window_module.h"

#include <utility>

namespace qm {

WindowModule::~WindowModule() = default;

void WindowModule::register_requests(WindowRequestRegistry&) {}

void WindowModule::provide_openers(WindowOpeners&) {}

void WindowModule::history_opened(bool) {}

void WindowModule::follow_host_batch(uikit::App&, const HostBatchFollow&) {}

void WindowModule::report(Json&, uikit::App&) {}

std::vector<WindowLeaveAnswer> WindowModule::leave_for_quit(uikit::App&) {
    return {};
}

std::size_t WindowModule::open_editors() const {
    return 0;
}

WindowModules::WindowModules() : requests_(std::make_shared<WindowRequestRegistry>()) {}

void WindowModules::add(std::shared_ptr<WindowModule> module) {
    if (!module)
        return;
    module->register_requests(*requests_);
    module->provide_openers(openers_);
    modules_.push_back(std::move(module));
}

void WindowModules::history_opened(bool dark) const {
    for (const std::shared_ptr<WindowModule>& module : modules_)
        module->history_opened(dark);
}

void WindowModules::follow_host_batch(uikit::App& app, const HostBatchFollow& batch) const {
    for (const std::shared_ptr<WindowModule>& module : modules_)
        module->follow_host_batch(app, batch);
}

void WindowModules::report(Json& document, uikit::App& app) const {
    for (const std::shared_ptr<WindowModule>& module : modules_)
        module->report(document, app);
}

std::vector<WindowLeaveAnswer> WindowModules::leave_for_quit(uikit::App& app) const {
    std::vector<WindowLeaveAnswer> answers;
    for (const std::shared_ptr<WindowModule>& module : modules_) {
        for (WindowLeaveAnswer& answer : module->leave_for_quit(app))
            answers.push_back(std::move(answer));
    }
    return answers;
}

std::size_t WindowModules::open_editors() const {
    std::size_t open = 0;
    for (const std::shared_ptr<WindowModule>& module : modules_)
        open += module->open_editors();
    return open;
}

namespace {

// Filled by static registrations before main runs, read only after.
std::vector<WindowModuleFactory>& factories() {
    static std::vector<WindowModuleFactory> registered;
    return registered;
}

}  // namespace

WindowModuleRegistration::WindowModuleRegistration(WindowModuleFactory factory) {
    factories().push_back(std::move(factory));
}

const std::vector<WindowModuleFactory>& registered_window_modules() {
    return factories();
}

}  // namespace qm
