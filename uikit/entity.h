#pragma once
// Entities: values owned by the App and reached through handles. A strong handle (Entity<T>)
// keeps the value alive; when the last strong handle goes, the value is released at the end of
// the current effect cycle (its release listeners run, then it is destroyed). A weak handle
// (WeakEntity<T>) can be upgraded while the value lives. Updates go through the App, which hands
// the value and a Context<T> to a callback; updating an entity that is already being updated is
// a programming error and aborts with a message.
//
// The member templates that need the App (update, read, the Context<T> services) are defined in
// uikit/app.h; include that header to use them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/util/expected.h"

namespace qm::uikit {

class App;
class AsyncApp;
class Window;
template <class T>
class Context;
template <class T>
class Task;

// The id of an entity; never reused within one App.
using EntityId = std::uint64_t;

namespace detail {

// Shared by the App and every handle (handles may outlive the App): records the ids whose last
// strong handle went so that the App releases them in its next effect cycle. Thread-safe, since
// a handle may be dropped on any thread.
class EntityRefs {
public:
    // Records a released id; calls the wake function when the list was empty.
    void push_released(EntityId id);
    // Takes the ids recorded so far.
    std::vector<EntityId> take_released();
    bool has_released() const;
    // Sets the function that asks the App for an effect cycle (called without the lock held).
    void set_wake(std::function<void()> wake);
    // The App is gone: further releases are ignored.
    void close();

private:
    mutable std::mutex mutex_;
    std::vector<EntityId> released_;
    std::function<void()> wake_;
    bool open_ = true;
};

// The control block of one entity's handles; alive while a strong handle exists.
class EntityHandle {
public:
    EntityHandle(EntityId id, std::weak_ptr<EntityRefs> refs) : id_(id), refs_(std::move(refs)) {}
    ~EntityHandle();
    EntityHandle(const EntityHandle&) = delete;
    EntityHandle& operator=(const EntityHandle&) = delete;

    EntityId id() const { return id_; }

private:
    EntityId id_;
    std::weak_ptr<EntityRefs> refs_;
};

}  // namespace detail

template <class T>
class WeakEntity;
class AnyEntity;
class AnyWeakEntity;

// A strong, shared handle to an entity of type T.
template <class T>
class Entity {
public:
    // Used by the App; others get handles from App::make or other handles.
    explicit Entity(std::shared_ptr<detail::EntityHandle> handle) : handle_(std::move(handle)) {}

    EntityId id() const { return handle_->id(); }
    // A weak handle to the same entity.
    WeakEntity<T> downgrade() const;
    // The same handle without its type.
    AnyEntity into_any() const;
    // Runs fn(T&, Context<T>&) on the value; see App::update.
    template <class F>
    decltype(auto) update(App& app, F&& fn) const;
    // The value, read-only; see App::read.
    const T& read(const App& app) const;

    bool operator==(const Entity& other) const { return id() == other.id(); }

    const std::shared_ptr<detail::EntityHandle>& handle() const { return handle_; }

private:
    std::shared_ptr<detail::EntityHandle> handle_;
};

// A weak handle: does not keep the entity alive.
template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    WeakEntity(std::weak_ptr<detail::EntityHandle> handle, EntityId id)
        : handle_(std::move(handle)), id_(id) {}

    // The id (0 for a default-constructed handle); stays readable after the release.
    EntityId id() const { return id_; }
    // A strong handle while the entity lives.
    std::optional<Entity<T>> upgrade() const {
        if (auto strong = handle_.lock())
            return Entity<T>(std::move(strong));
        return std::nullopt;
    }
    // Runs fn(T&, Context<T>&) when the entity lives; "entity released" otherwise.
    template <class F>
    auto update(App& app, F&& fn) const
        -> Expected<std::invoke_result_t<F, T&, Context<T>&>, std::string>;

    bool operator==(const WeakEntity& other) const { return id_ == other.id_; }

private:
    std::weak_ptr<detail::EntityHandle> handle_;
    EntityId id_ = 0;
};

// A strong handle without its type (for collections of mixed entities, windows' root views).
class AnyEntity {
public:
    AnyEntity(std::shared_ptr<detail::EntityHandle> handle, std::type_index type)
        : handle_(std::move(handle)), type_(type) {}
    template <class T>
    AnyEntity(const Entity<T>& entity) : handle_(entity.handle()), type_(typeid(T)) {}

    EntityId id() const { return handle_->id(); }
    std::type_index type() const { return type_; }
    // The typed handle when the entity is a T.
    template <class T>
    std::optional<Entity<T>> downcast() const {
        if (type_ != std::type_index(typeid(T)))
            return std::nullopt;
        return Entity<T>(handle_);
    }
    AnyWeakEntity downgrade() const;

    bool operator==(const AnyEntity& other) const { return id() == other.id(); }

private:
    std::shared_ptr<detail::EntityHandle> handle_;
    std::type_index type_;
};

// A weak handle without its type.
class AnyWeakEntity {
public:
    AnyWeakEntity(std::weak_ptr<detail::EntityHandle> handle, EntityId id, std::type_index type)
        : handle_(std::move(handle)), id_(id), type_(type) {}

    EntityId id() const { return id_; }
    std::type_index type() const { return type_; }
    std::optional<AnyEntity> upgrade() const {
        if (auto strong = handle_.lock())
            return AnyEntity(std::move(strong), type_);
        return std::nullopt;
    }

    bool operator==(const AnyWeakEntity& other) const { return id_ == other.id_; }

private:
    std::weak_ptr<detail::EntityHandle> handle_;
    EntityId id_;
    std::type_index type_;
};

// An RAII registration (event subscription, observer, release listener): dropping it
// unregisters. detach() keeps the registration for as long as the entities involved live.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe)
        : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept
        : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            unsubscribe_ = std::exchange(other.unsubscribe_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Keeps the registration alive without this handle.
    void detach() { unsubscribe_ = {}; }

private:
    void reset() {
        if (auto unsubscribe = std::exchange(unsubscribe_, {}))
            unsubscribe();
    }

    std::function<void()> unsubscribe_;
};

// What an entity update (or a view's render) gets besides the value: the App and the services
// bound to this entity. Lives for one update; do not store it.
template <class T>
class Context {
public:
    Context(App& app, Entity<T> entity) : app_(app), entity_(std::move(entity)) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    App& app() { return app_; }
    operator App&() { return app_; }

    // A strong handle to the entity being updated.
    const Entity<T>& entity() const { return entity_; }
    WeakEntity<T> weak_entity() const { return entity_.downgrade(); }

    // Marks the entity changed: its observers run and windows that render it redraw.
    void notify();
    // Sends an event to the subscribers of this entity for events of type E.
    template <class E>
    void emit(E event);
    // Calls fn(T&, const Entity<U>&, const E&, Context<T>&) for each E that `emitter` emits,
    // while both entities live and the subscription is held.
    template <class E, class U, class F>
    Subscription subscribe(const Entity<U>& emitter, F&& fn);
    // Calls fn(T&, const Entity<U>&, Context<T>&) whenever `observed` is notified.
    template <class U, class F>
    Subscription observe(const Entity<U>& observed, F&& fn);
    // Calls fn(T&, App&) once when this entity is released (before it is destroyed).
    template <class F>
    Subscription on_release(F&& fn);
    // Calls fn(T&, U&, App&) once when `observed` is released, while this entity lives.
    template <class U, class F>
    Subscription observe_release(const Entity<U>& observed, F&& fn);
    // Starts fn(WeakEntity<T>, AsyncApp&) -> Task<R> on the UI thread; cancelled when the
    // returned task is dropped.
    template <class F>
    auto spawn(F&& fn);
    // A view method as a listener: given fn(T&, args..., Window&, Context<T>&) (a member
    // function of T taking args..., Window& and Context<T>&, or a callable taking T& first),
    // a copyable callable taking (args..., Window&, App&), as element and window listeners
    // do, that updates this entity and calls fn with it. It holds the entity weakly: once the
    // entity is released it does nothing (and returns a value-initialised result, such as an
    // empty element for a list row).
    template <class F>
    auto listener(F fn) const;

private:
    App& app_;
    Entity<T> entity_;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
    return WeakEntity<T>(handle_, handle_->id());
}

template <class T>
AnyEntity Entity<T>::into_any() const {
    return AnyEntity(*this);
}

inline AnyWeakEntity AnyEntity::downgrade() const {
    return AnyWeakEntity(handle_, id(), type_);
}

}  // namespace qm::uikit
