#pragma once
// Frame-stepped routines as C++20 coroutines. A function returning Routine may co_await:
//   NextFrame{}                  resume in the routine phase of the next frame
//   WaitForSeconds{s}            resume once s seconds of scaled time have passed
//   WaitForSecondsRealtime{s}    the same in unscaled time (unaffected by the time scale)
//   WaitUntil{pred}              resume when pred() holds; tested once per frame (at once first)
//   another Routine              nested: resume after it has ended, in the same frame if it
//                                ended without waiting
//   anything with bool IsDone() const (a web request, a loading operation) — resumes when done
// A routine is started by a component (Component::StartRoutine, stopped with it) or on the
// process-lifetime runner (Routines::Start). Starting runs it at once up to its first wait.
// An exception escaping a routine is logged at error level and ends that routine together with
// the routines waiting on it; every other routine goes on.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace keel::engine {

using RoutineId = uint64_t;

namespace detail {
struct RoutineTask;
}

template <class T>
concept Pollable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

struct WaitUntil {
    std::function<bool()> predicate;
};

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }

    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    NestedAwaiter operator co_await() && noexcept { return NestedAwaiter{handle_}; }

    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

struct Routine::promise_type {
    detail::RoutineTask* task = nullptr;
    std::coroutine_handle<> continuation;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle self) noexcept;
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    template <class A>
    A&& await_transform(A&& awaitable) {
        return std::forward<A>(awaitable);
    }
    // A pollable object (web request, loading operation) is awaited by polling once per frame.
    template <Pollable P>
    requires(!std::is_same_v<std::remove_cvref_t<P>, Routine>) auto await_transform(P& pollable) {
        return await_transform(WaitUntil{[&pollable] { return pollable.IsDone(); }});
    }
    struct UntilAwaiter {
        WaitUntil wait;
        bool await_ready() const { return wait.predicate == nullptr || wait.predicate(); }
        void await_suspend(Handle h);
        void await_resume() const noexcept {}
    };
    UntilAwaiter await_transform(WaitUntil wait) { return UntilAwaiter{std::move(wait)}; }
};

// Awaitables for the time-based waits.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// The runner that lives for the process (the running Player's world).
struct Routines {
    static RoutineId Start(Routine routine);
    static void Stop(RoutineId id);
    static bool IsRunning(RoutineId id);
};

}  // namespace keel::engine
