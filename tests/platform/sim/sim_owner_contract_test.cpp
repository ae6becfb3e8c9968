// The owner contract against the in-memory desktop: the program's windows are windows the test
// adds, the pointer is where the test puts it.
#include <memory>
#include <string>

#include "platform/sim/sim_desktop.h"
#include "tests/platform/contract/owner_contract.h"

namespace qm::platform {
namespace {

// Supplies the windows and user actions that the shared contract asks for; the expectations
// themselves are not here.
class SimOwnerHarness final : public contract::OwnerHarness {
public:
    WindowSystem& windows() override { return *desktop_.platform()->windows; }

    // Window 11 is tied to 10 as a child by parent, 20 is tied to it by owner, and 30 has neither
    // tie although it shares the process. The returned handles must name these roles correctly.
    contract::DialogProgram open_dialog_program() override {
        constexpr ProcessId kProcess = 4300;
        desktop_.add_window({.handle = 10, .rect = {0, 0, 400, 300}, .process_id = kProcess});
        desktop_.add_window(
            {.handle = 11, .parent = 10, .rect = {4, 24, 396, 296}, .process_id = kProcess});
        desktop_.add_window(
            {.handle = 20, .rect = {100, 100, 300, 200}, .process_id = kProcess, .owner = 10});
        desktop_.add_window({.handle = 30, .rect = {500, 0, 700, 200}, .process_id = kProcess});
        return {.main = 10, .main_child = 11, .dialog = 20, .standalone = 30};
    }
    void program_closes(WindowId window) override { desktop_.remove_window(window); }
    void user_moves_pointer(std::int32_t x, std::int32_t y) override {
        desktop_.set_cursor_position(ScreenPoint{x, y});
    }

private:
    SimDesktop desktop_;
};

using contract::OwnerContract;
// The parameter is a factory, so each call makes a harness with its own desktop. The name function
// returns a constant, which suits a single parameter; a second one would need a distinct name.
INSTANTIATE_TEST_SUITE_P(Sim, OwnerContract, ::testing::Values(contract::OwnerHarnessFactory([] {
                             return std::make_unique<SimOwnerHarness>();
                         })),
                         [](const auto&) { return std::string("Memory"); });

}  // namespace
}  // namespace qm::platform
