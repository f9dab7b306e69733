#pragma once
// Tasks: C++20 coroutines owned by the controller that started them.
//   co_await NextFrame{};      resumes in the next frame
//   co_await Seconds{0.1f};    resumes in the first frame whose game time is at least that much later
//   co_await *request;         resumes in a later frame once the transfer is done
//   co_await SubTask();        runs a nested task to its end
// A task's frames belong to its scene's scheduler; destroying the scene destroys
// every suspended frame, so nothing of an old scene is ever resumed.
// An exception a task does not catch leaves it as it would leave a function: a
// nested task's reaches the co_await of its caller, a whole task's is thrown
// again by the scheduler, in the frame step that resumed it.
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/Coro.h"

namespace engine {

class Scheduler;
class HttpRequest;

struct NextFrame {};
struct Seconds {
  float seconds;
};

enum class WaitKind { None, NextFrame, Seconds, Request };

// What a running task (its whole chain of nested frames) is waiting for.
struct TaskState {
  Scheduler* scheduler = nullptr;
  const void* owner = nullptr;
  std::coroutine_handle<> root;
  std::coroutine_handle<> leaf;
  WaitKind wait = WaitKind::None;
  std::uint64_t suspendFrame = 0;
  double due = 0;
  const HttpRequest* request = nullptr;
  bool finished = false;
  bool cancelled = false;
  std::exception_ptr error;  // what ended the task, for the scheduler to throw again
};

// The scheduler's view of the clock; defined with the scheduler, in Scene.cpp.
std::uint64_t SchedulerFrame(const Scheduler* s);
double SchedulerTime(const Scheduler* s);

class [[nodiscard]] Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct WaitAwaiter {
    TaskState* state;
    WaitKind kind;
    double seconds = 0;
    const HttpRequest* request = nullptr;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept {
      state->leaf = h;
      state->wait = kind;
      state->suspendFrame = SchedulerFrame(state->scheduler);
      state->due = SchedulerTime(state->scheduler) + seconds;
      state->request = request;
    }
    void await_resume() const noexcept {}
  };

  struct SubAwaiter {
    Handle child;
    TaskState* state;
    std::coroutine_handle<> parent_;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
      child.promise().state = state;
      child.promise().parent = parent;
      state->leaf = child;
      return child;
    }
    void await_resume() const {
      if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
  };

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept {
      auto& p = h.promise();
      if (p.parent) {
        p.state->leaf = p.parent;
        return p.parent;
      }
      if (p.state) {
        p.state->finished = true;
        p.state->error = std::exchange(p.error, {});
      }
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  struct promise_type {
    TaskState* state = nullptr;
    std::coroutine_handle<> parent;
    std::exception_ptr error;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    WaitAwaiter await_transform(NextFrame) noexcept { return {state, WaitKind::NextFrame}; }
    WaitAwaiter await_transform(Seconds s) noexcept { return {state, WaitKind::Seconds, s.seconds}; }
    WaitAwaiter await_transform(const HttpRequest& r) noexcept { return {state, WaitKind::Request, 0, &r}; }
    SubAwaiter await_transform(Task&& t) noexcept { return {t.handle_, state, {}}; }
  };

  Task() = default;
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  // Hands the frame to a scheduler, which then owns it.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Task(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

}  // namespace engine
