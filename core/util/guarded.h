#pragma once
// A value that is only reached with its lock held: the shared, lock-guarded members of the host
// and of the services that hand data between threads.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qm {

// The lock of a Guarded<T>: std::mutex, unless the type names another with a specialisation
// beside its definition.
template <typename T>
struct GuardedLock {
    using type = std::mutex;
};

template <typename T>
class Guarded {
    using Mutex = typename GuardedLock<T>::type;

public:
    // Access to the value for as long as the access object lives; the lock is released when it
    // goes out of scope.
    class Access {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class Guarded;
        Access(std::unique_lock<Mutex> lock, T* value) : lock_(std::move(lock)), value_(value) {}
        std::unique_lock<Mutex> lock_;
        T* value_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    template <typename... Args>
    explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Waits for the lock.
    Access lock() { return Access(std::unique_lock(mutex_), &value_); }

    // Takes the lock only when it is free at once; none when another thread holds it.
    std::optional<Access> try_lock() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return std::nullopt;
        }
        return Access(std::move(lock), &value_);
    }

private:
    Mutex mutex_;
    T value_{};
};

// A slot holding one shared callable, or none (a null pointer). Callers copy the pointer out
// under the lock and call it after releasing the lock.
template <typename Hook>
using HookSlot = Guarded<std::shared_ptr<const Hook>>;

}  // namespace qm
