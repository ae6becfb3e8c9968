#include "core/drop/native_binding.h"

namespace qm {

std::shared_ptr<NativeBinding> make_native_binding(WindowHandle window) {
    return std::make_shared<NativeBinding>(window);
}

void set_binding(NativeBinding& binding, std::uint64_t presentation_generation, bool active) {
    if (binding.presentation_generation.load() == presentation_generation &&
        binding.active.load() == active) {
        return;
    }
    binding.active.store(false);
    binding.epoch.fetch_add(1);
    binding.presentation_generation.store(presentation_generation);
    binding.active.store(active);
}

void retire_binding(NativeBinding& binding) {
    binding.active.store(false);
    binding.epoch.fetch_add(1);
}

Expected<BindingSnapshot, std::string> issue_binding_snapshot(
    const std::shared_ptr<NativeBinding>& binding) {
    if (!binding) {
        return std::unexpected(std::string(kRetiredPageText));
    }
    const std::uint64_t epoch = binding->epoch.load();
    const std::uint64_t generation = binding->presentation_generation.load();
    const std::uint64_t sequence = binding->sequence.fetch_add(1) + 1;
    BindingSnapshot snapshot{binding, epoch, generation, sequence};
    if (!is_snapshot_current(snapshot)) {
        return std::unexpected(std::string(kRetiredPageText));
    }
    return snapshot;
}

bool is_snapshot_current(const BindingSnapshot& snapshot) {
    const auto& binding = snapshot.binding;
    return binding && binding->active.load() && binding->epoch.load() == snapshot.epoch &&
           binding->presentation_generation.load() == snapshot.presentation_generation &&
           binding->sequence.load() == snapshot.sequence;
}

}  // namespace qm
