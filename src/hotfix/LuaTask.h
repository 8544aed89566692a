#pragma once

#include "core/Task.h"
#include "hotfix/LuaBinding.h"

#include <lua.hpp>

#include <any>
#include <memory>

namespace OrvModel {

// What a Lua "Task" userdata holds: a runtime task with its result as an untyped value.
struct TaskSlot {
  Task<std::any> task;
};

namespace Lua {

// A runtime task of any result type as a task of an untyped result.
template <class T>
Task<std::any> EraseResult(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await task;
    co_return std::any();
  } else {
    co_return std::any(co_await task);
  }
}

// Pushes a task as a Lua "Task" userdata; module code awaits it with task:Await() inside a
// coroutine started by Task.Run.
void PushTask(lua_State* L, Task<std::any> task);

// Runs the function on top of L (below its `nargs` arguments, all popped) as a new Lua coroutine
// driven by a runtime task: every task:Await() suspends the coroutine until the awaited task
// completes, and resumes it on the main thread with the result (or raises the failure inside the
// coroutine). The task completes with the function's first result, or fails with its error. If
// an awaited task can never complete (a cancelled timer), the coroutine is dropped, not resumed,
// and the Lua thread becomes garbage.
Task<std::any> StartCoroutine(lua_State* L, int nargs, const char* what = "Task.Run");

}  // namespace Lua

}  // namespace OrvModel
