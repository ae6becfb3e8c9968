#pragma once
// The App: one per process, UI thread only. It owns the entities, the effect cycle, the
// executors, the app-wide globals and services (text system, image cache, keymap, actions,
// clipboard) and the windows.
//
// Effect cycle: updates queue effects (notify, emit, releases, deferred callbacks). They are
// applied when the outermost update ends (App::update, Entity::update, a window's event
// dispatch, a task step, a posted callback, a timer): first notifications (observers, then
// the windows that rendered the notified views) and events in the order they were queued, then
// releases of entities whose last strong handle went, then deferred callbacks, repeating until
// nothing is left.
//
// Listeners, deferred and posted callbacks must not throw: no caller is there to catch it (an
// exception that escapes an update is rethrown to its caller after the effects are applied).
//
// Shutdown: the App closes its windows, then destroys tasks, globals and entities without
// running release listeners; handles, posters and subscriptions that outlive it do nothing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/geometry.h"
#include "uikit/task.h"

namespace qm::uikit {

class TextSystem;
class ImageCache;
class Keymap;
class ActionRegistry;
class PlatformClipboard;
class AnyDrag;
class Window;
class WindowRegistry;
class AnyWindowHandle;
struct WindowOptions;
template <class V>
class WindowHandle;

struct AppOptions {
    std::string application_name = "quillmarsh";
    // Arguments for a QGuiApplication the App creates (argv[0] first); ignored when one exists.
    std::vector<std::string> arguments = {"quillmarsh"};
    // Qt quits when its last window closes unless this is false (a tray program keeps running).
    bool quit_on_last_window_closed = false;
};

namespace detail {

struct AnyEntityValue {
    virtual ~AnyEntityValue() = default;
};

template <class T>
struct EntityValue final : AnyEntityValue {
    template <class F, class C>
    EntityValue(F& build, C& cx) : value(std::invoke(build, cx)) {}
    T value;
};

struct AnyGlobal {
    virtual ~AnyGlobal() = default;
    bool leased = false;
};

template <class G>
struct GlobalValue final : AnyGlobal {
    explicit GlobalValue(G v) : value(std::move(v)) {}
    G value;
};

struct AppQt;

// Prints the message and aborts: a broken framework invariant (re-entrant update, ...).
[[noreturn]] void fail_fast(const std::string& message);

}  // namespace detail

// Writes effects back into the App when it ends: nested scopes defer the flush to the
// outermost one. Window event dispatch and other entry points from the event loop use it.
class EffectScope;

class App {
public:
    explicit App(AppOptions options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs Qt's event loop until quit(); its exit code.
    int run();
    // Ends the event loop (without asking the windows to close first).
    void quit();

    // ----- Entities

    // A new entity whose value build(Context<T>&) returns.
    template <class T, class F>
    Entity<T> make(F&& build);
    // Runs fn(T&, Context<T>&) on the value and returns its result; effects apply when the
    // outermost update ends. Updating an entity already being updated aborts.
    template <class T, class F>
    decltype(auto) update(const Entity<T>& entity, F&& fn);
    // The value, read-only. Reading an entity that is being updated aborts.
    template <class T>
    const T& read(const Entity<T>& entity) const;
    // True while the entity is being updated (or built), when updating or reading it would
    // abort; false for an entity that does not exist.
    bool is_updating(EntityId id) const;

    // ----- Effects and scheduling

    // Runs fn(App&) after the current update/effect cycle (once the queued effects are applied).
    // Outside any update it runs on the next turn of the event loop.
    void defer(std::move_only_function<void(App&)> fn);
    // Runs fn(App&) on a later turn of the event loop. UI thread only; use poster() elsewhere.
    void post(std::move_only_function<void(App&)> fn);
    // A copyable, thread-safe handle posting callbacks to the UI thread.
    Poster poster();
    // Whether the calling thread is the UI thread (any thread may ask).
    bool is_ui_thread() const;
    // Applies queued effects now unless an update is in progress (then its end applies them).
    void flush_effects();
    // Runs fn(App&) as one update: effects are applied when it returns.
    template <class F>
    decltype(auto) batch(F&& fn);

    // ----- Tasks and executors

    // Starts fn(AsyncApp&) -> Task<R> on the UI thread; dropping the task cancels it.
    template <class F>
    auto spawn(F&& fn) {
        return foreground().spawn(std::forward<F>(fn));
    }
    BackgroundExecutor& background();
    ForegroundExecutor& foreground();
    // The monotonic clock that motion (animations, smooth scrolling, fades) reads: the
    // steady clock, or the clock given to set_clock.
    Instant now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
    // Replaces the clock (an empty function restores the steady clock), so that tests step
    // motion through time without sleeping. Timers keep running on real time.
    void set_clock(std::function<Instant()> clock) { clock_ = std::move(clock); }

    // ----- Globals (one value per type)

    // The global of type G; aborts when none was set.
    template <class G>
    G& global();
    template <class G>
    bool has_global() const;
    // Sets (or replaces) the global of type G.
    template <class G>
    void set_global(G value);
    // Runs fn(G&, App&) on the global as one update; updating it re-entrantly aborts.
    template <class G, class F>
    decltype(auto) update_global(F&& fn);

    // ----- Services

    TextSystem& text_system();
    ImageCache& image_cache();
    Keymap& keymap();
    ActionRegistry& actions();
    PlatformClipboard& clipboard();

    // ----- Windows (implemented with the windows)

    // Opens a window whose root view build_root_view makes; the error text of a failure.
    template <class V>
    Expected<WindowHandle<V>, std::string> open_window(
        WindowOptions options, std::function<Entity<V>(Window&, App&)> build_root_view);
    // Our open windows in opening order.
    std::vector<AnyWindowHandle> windows() const;
    std::optional<AnyWindowHandle> active_window() const;
    // The topmost of our windows that contains the screen point.
    std::optional<AnyWindowHandle> window_at_screen_point(Point screen);
    WindowRegistry& window_registry();
    // Told the desktop's time of each button press that reaches one of our windows, before the
    // window acts on it (an empty function: nobody is told).
    void set_platform_press_observer(std::function<void(std::uint64_t timestamp_ms)> observer) {
        press_observer_ = std::move(observer);
    }
    const std::function<void(std::uint64_t)>& platform_press_observer() const {
        return press_observer_;
    }

    // ----- Internal drag and drop

    // The internal drag in progress (set by the element that starts it), if any.
    std::optional<AnyDrag>& active_drag();
    bool has_active_drag() const;

private:
    friend class EffectScope;
    template <class T>
    friend class Context;

    enum class ListenerKind : std::uint8_t { Event, Observe, Release };
    using SubscriptionId = std::uint64_t;
    // Returns false to unsubscribe. The payload: the event (Event), null (Observe), the released
    // entity's detail::AnyEntityValue (Release).
    using ListenerFn = std::function<bool(App&, void* payload)>;

    struct Listener {
        ListenerKind kind;
        std::type_index event_type;
        EntityId owner;  // the entity whose release removes it (0: none)
        std::shared_ptr<ListenerFn> fn;
    };

    struct EntitySlot {
        std::unique_ptr<detail::AnyEntityValue> value;  // null while being built
        std::type_index type;
        bool leased = false;
    };

    struct NotifyEffect {
        EntityId id;
    };
    struct EmitEffect {
        AnyEntity emitter;  // kept alive until the event is delivered
        std::type_index type;
        std::shared_ptr<void> event;
    };

    std::shared_ptr<detail::EntityHandle> new_entity_handle();
    void reserve_entity(EntityId id, std::type_index type);
    void install_entity(EntityId id, std::unique_ptr<detail::AnyEntityValue> value);
    void abandon_entity(EntityId id);
    detail::AnyEntityValue& lease_entity(EntityId id, std::type_index type);
    void end_lease(EntityId id);
    const detail::AnyEntityValue& entity_value(EntityId id, std::type_index type) const;

    void push_notify(EntityId id);
    void push_emit(AnyEntity emitter, std::type_index type, std::shared_ptr<void> event);
    Subscription add_listener(EntityId emitter, Listener listener);
    void remove_listener(SubscriptionId id);
    void deliver(EntityId emitter, ListenerKind kind, std::type_index type, void* payload);
    void release_entities(const std::vector<EntityId>& ids);
    void begin_update() { ++update_depth_; }
    void end_update();

    detail::AnyGlobal* find_global(std::type_index type) const;
    void store_global(std::type_index type, std::unique_ptr<detail::AnyGlobal> global);

    std::unique_ptr<detail::AppQt> qt_;
    std::function<Instant()> clock_;
    std::shared_ptr<bool> alive_;  // expires when the App goes (subscriptions become no-ops)
    std::shared_ptr<detail::EntityRefs> refs_;
    EntityId last_entity_id_ = 0;
    std::unordered_map<EntityId, EntitySlot> entities_;

    SubscriptionId last_subscription_id_ = 0;
    std::unordered_map<EntityId, std::map<SubscriptionId, Listener>> listeners_;  // by emitter
    std::unordered_map<SubscriptionId, EntityId> listener_emitter_;
    std::unordered_map<EntityId, std::vector<SubscriptionId>> owned_listeners_;

    std::deque<std::variant<NotifyEffect, EmitEffect>> effects_;
    std::unordered_set<EntityId> pending_notify_;
    std::vector<EntityId> notified_for_windows_;
    std::deque<std::move_only_function<void(App&)>> deferred_;
    int update_depth_ = 0;
    bool flushing_ = false;

    std::unordered_map<std::type_index, std::unique_ptr<detail::AnyGlobal>> globals_;

    std::unique_ptr<ForegroundExecutor> foreground_;
    std::unique_ptr<BackgroundExecutor> background_;
    std::unique_ptr<TextSystem> text_system_;
    std::unique_ptr<ImageCache> image_cache_;
    std::unique_ptr<Keymap> keymap_;
    std::unique_ptr<ActionRegistry> actions_;
    std::unique_ptr<PlatformClipboard> clipboard_;
    std::unique_ptr<std::optional<AnyDrag>> active_drag_;
    std::unique_ptr<WindowRegistry> windows_;
    std::function<void(std::uint64_t)> press_observer_;
};

class EffectScope {
public:
    explicit EffectScope(App& app) : app_(app) { app_.begin_update(); }
    ~EffectScope() { app_.end_update(); }
    EffectScope(const EffectScope&) = delete;
    EffectScope& operator=(const EffectScope&) = delete;

private:
    App& app_;
};

// Tells the windows which entities were notified, so those that rendered one redraw (defined
// with the windows).
void notify_windows_of_entities(App& app, std::span<const EntityId> ids);

// ----- Templates

namespace detail {
// Ends an entity's lease on scope exit (also when the update throws).
template <class Fn>
struct ScopeExit {
    Fn fn;
    ~ScopeExit() { fn(); }
};
template <class Fn>
ScopeExit(Fn) -> ScopeExit<Fn>;
}  // namespace detail

template <class T, class F>
Entity<T> App::make(F&& build) {
    static_assert(std::is_invocable_r_v<T, F&, Context<T>&>, "build must be T(Context<T>&)");
    Entity<T> entity(new_entity_handle());
    EffectScope scope(*this);
    reserve_entity(entity.id(), typeid(T));
    bool installed = false;
    detail::ScopeExit cleanup{[&] {
        if (!installed)
            abandon_entity(entity.id());
    }};
    Context<T> cx(*this, entity);
    install_entity(entity.id(), std::make_unique<detail::EntityValue<T>>(build, cx));
    installed = true;
    return entity;
}

template <class T, class F>
decltype(auto) App::update(const Entity<T>& entity, F&& fn) {
    EffectScope scope(*this);
    Entity<T> keep = entity;  // the update may drop the caller's handle
    auto& value = static_cast<detail::EntityValue<T>&>(lease_entity(keep.id(), typeid(T))).value;
    detail::ScopeExit unlease{[this, id = keep.id()] { end_lease(id); }};
    Context<T> cx(*this, keep);
    return std::invoke(std::forward<F>(fn), value, cx);
}

template <class T>
const T& App::read(const Entity<T>& entity) const {
    return static_cast<const detail::EntityValue<T>&>(entity_value(entity.id(), typeid(T))).value;
}

template <class F>
decltype(auto) App::batch(F&& fn) {
    EffectScope scope(*this);
    return std::invoke(std::forward<F>(fn), *this);
}

template <class G>
G& App::global() {
    auto* global = find_global(typeid(G));
    if (global == nullptr)
        detail::fail_fast(std::string("no global of type ") + typeid(G).name());
    return static_cast<detail::GlobalValue<G>*>(global)->value;
}

template <class G>
bool App::has_global() const {
    return find_global(typeid(G)) != nullptr;
}

template <class G>
void App::set_global(G value) {
    if (auto* existing = find_global(typeid(G)); existing != nullptr && existing->leased) {
        detail::fail_fast(std::string("global replaced while it is being updated: ") +
                          typeid(G).name());
    }
    store_global(typeid(G), std::make_unique<detail::GlobalValue<G>>(std::move(value)));
}

template <class G, class F>
decltype(auto) App::update_global(F&& fn) {
    auto* global = find_global(typeid(G));
    if (global == nullptr)
        detail::fail_fast(std::string("no global of type ") + typeid(G).name());
    if (global->leased) {
        detail::fail_fast(std::string("re-entrant update of the global ") + typeid(G).name());
    }
    EffectScope scope(*this);
    global->leased = true;
    detail::ScopeExit unlease{[global] { global->leased = false; }};
    return std::invoke(std::forward<F>(fn), static_cast<detail::GlobalValue<G>*>(global)->value,
                       *this);
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& fn) const {
    return app.update(*this, std::forward<F>(fn));
}

template <class T>
const T& Entity<T>::read(const App& app) const {
    return app.read(*this);
}

template <class T>
template <class F>
auto WeakEntity<T>::update(App& app, F&& fn) const
    -> Expected<std::invoke_result_t<F, T&, Context<T>&>, std::string> {
    using R = std::invoke_result_t<F, T&, Context<T>&>;
    auto strong = upgrade();
    if (!strong)
        return std::unexpected(std::string("entity released"));
    if constexpr (std::is_void_v<R>) {
        app.update(*strong, std::forward<F>(fn));
        return {};
    } else {
        return app.update(*strong, std::forward<F>(fn));
    }
}

template <class T>
void Context<T>::notify() {
    app_.push_notify(entity_.id());
}

template <class T>
template <class E>
void Context<T>::emit(E event) {
    app_.push_emit(entity_.into_any(), typeid(E), std::make_shared<E>(std::move(event)));
}

template <class T>
template <class E, class U, class F>
Subscription Context<T>::subscribe(const Entity<U>& emitter, F&& fn) {
    static_assert(std::is_invocable_v<F&, T&, const Entity<U>&, const E&, Context<T>&>,
                  "fn must be void(T&, const Entity<U>&, const E&, Context<T>&)");
    auto listener = std::make_shared<App::ListenerFn>(
        [self = weak_entity(), source = emitter.downgrade(), fn = std::forward<F>(fn)](
            App& app, void* payload) mutable {
            auto subscriber = self.upgrade();
            auto emitting = source.upgrade();
            if (!subscriber || !emitting)
                return false;
            const E& event = *static_cast<const E*>(payload);
            app.update(*subscriber,
                       [&](T& value, Context<T>& cx) { fn(value, *emitting, event, cx); });
            return true;
        });
    return app_.add_listener(
        emitter.id(), {App::ListenerKind::Event, typeid(E), entity_.id(), std::move(listener)});
}

template <class T>
template <class U, class F>
Subscription Context<T>::observe(const Entity<U>& observed, F&& fn) {
    static_assert(std::is_invocable_v<F&, T&, const Entity<U>&, Context<T>&>,
                  "fn must be void(T&, const Entity<U>&, Context<T>&)");
    auto listener =
        std::make_shared<App::ListenerFn>([self = weak_entity(), source = observed.downgrade(),
                                           fn = std::forward<F>(fn)](App& app, void*) mutable {
            auto observer = self.upgrade();
            auto notified = source.upgrade();
            if (!observer || !notified)
                return false;
            app.update(*observer, [&](T& value, Context<T>& cx) { fn(value, *notified, cx); });
            return true;
        });
    return app_.add_listener(observed.id(), {App::ListenerKind::Observe, typeid(void), entity_.id(),
                                             std::move(listener)});
}

template <class T>
template <class F>
Subscription Context<T>::on_release(F&& fn) {
    static_assert(std::is_invocable_v<F&, T&, App&>, "fn must be void(T&, App&)");
    auto listener = std::make_shared<App::ListenerFn>(
        [fn = std::forward<F>(fn)](App& app, void* payload) mutable {
            fn(static_cast<detail::EntityValue<T>*>(static_cast<detail::AnyEntityValue*>(payload))
                   ->value,
               app);
            return false;
        });
    return app_.add_listener(entity_.id(),
                             {App::ListenerKind::Release, typeid(void), 0, std::move(listener)});
}

template <class T>
template <class U, class F>
Subscription Context<T>::observe_release(const Entity<U>& observed, F&& fn) {
    static_assert(std::is_invocable_v<F&, T&, U&, App&>, "fn must be void(T&, U&, App&)");
    auto listener = std::make_shared<App::ListenerFn>(
        [self = weak_entity(), fn = std::forward<F>(fn)](App& app, void* payload) mutable {
            auto observer = self.upgrade();
            if (!observer)
                return false;
            U& released =
                static_cast<detail::EntityValue<U>*>(static_cast<detail::AnyEntityValue*>(payload))
                    ->value;
            app.update(*observer, [&](T& value, Context<T>&) { fn(value, released, app); });
            return false;
        });
    return app_.add_listener(observed.id(), {App::ListenerKind::Release, typeid(void), entity_.id(),
                                             std::move(listener)});
}

namespace detail {

// The tuple of the first elements of `Tuple`, one per index.
template <class Tuple, class Indices>
struct TupleHead;
template <class Tuple, std::size_t... I>
struct TupleHead<Tuple, std::index_sequence<I...>> {
    using type = std::tuple<std::tuple_element_t<I, Tuple>...>;
};

// What fn(T&, events..., Window&, Context<T>&) returns; no `type` when fn cannot be called so.
template <class T, class F, class Events>
struct ViewCallResult {};
template <class T, class F, class... Events>
struct ViewCallResult<T, F, std::tuple<Events...>>
    : std::invoke_result<const F&, T&, Events..., Window&, Context<T>&> {};

// A view listener called with the listener arguments Args (events..., Window&, App&): the
// events it passes on to fn(T&, events..., Window&, Context<T>&).
template <class T, class F, class... Args>
struct ViewListenerCall {
    static constexpr std::size_t kEvents = sizeof...(Args) - 2;
    using Events = typename TupleHead<std::tuple<Args...>, std::make_index_sequence<kEvents>>::type;
};

// Whether fn can be called with what a listener taking Args is given.
template <class T, class F, class... Args>
concept ViewListenerArgs = sizeof...(Args) >= 2 && requires {
    typename ViewCallResult<T, F, typename ViewListenerCall<T, F, Args...>::Events>::type;
};

// The callable Context<T>::listener returns.
template <class T, class F>
class ViewListener {
public:
    ViewListener(WeakEntity<T> entity, F fn) : entity_(std::move(entity)), fn_(std::move(fn)) {}

    template <class... Args>
    requires ViewListenerArgs<T, F, Args&&...>
    decltype(auto) operator()(Args&&... args) const {
        using Call = ViewListenerCall<T, F, Args&&...>;
        using R = typename ViewCallResult<T, F, typename Call::Events>::type;
        auto all = std::forward_as_tuple(std::forward<Args>(args)...);
        Window& window = std::get<Call::kEvents>(all);
        App& app = std::get<Call::kEvents + 1>(all);
        auto call = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return entity_.update(app, [&](T& self, Context<T>& cx) -> R {
                return std::invoke(fn_, self, std::get<I>(std::move(all))..., window, cx);
            });
        };
        auto result = call(std::make_index_sequence<Call::kEvents>{});
        if constexpr (std::is_void_v<R>)
            (void)result;  // a released entity: nothing to do
        else
            return result ? std::move(*result) : R{};
    }

private:
    WeakEntity<T> entity_;
    F fn_;
};

}  // namespace detail

template <class T>
template <class F>
auto Context<T>::listener(F fn) const {
    return detail::ViewListener<T, F>(weak_entity(), std::move(fn));
}

template <class T>
template <class F>
auto Context<T>::spawn(F&& fn) {
    return app_.foreground().spawn([self = weak_entity(), fn = std::forward<F>(fn)](
                                       AsyncApp& cx) mutable { return fn(self, cx); });
}

}  // namespace qm::uikit
