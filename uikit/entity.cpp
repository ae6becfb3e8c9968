#include "uikit/entity.h"

namespace qm::uikit::detail {

void EntityRefs::push_released(EntityId id) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return;
        if (released_.empty())
            wake = wake_;
        released_.push_back(id);
    }
    if (wake)
        wake();
}

std::vector<EntityId> EntityRefs::take_released() {
    std::lock_guard lock(mutex_);
    return std::exchange(released_, {});
}

bool EntityRefs::has_released() const {
    std::lock_guard lock(mutex_);
    return !released_.empty();
}

void EntityRefs::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void EntityRefs::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    released_.clear();
    wake_ = {};
}

EntityHandle::~EntityHandle() {
    if (auto refs = refs_.lock())
        refs->push_released(id_);
}

}  // namespace qm::uikit::detail
