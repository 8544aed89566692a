/*
 * Lets Lua coroutines run as runtime tasks and wait for other runtime tasks. StartCoroutine moves
 * a function with its arguments onto a new Lua thread, which Drive resumes in a loop. A yield must
 * hand over one Task userdata made by PushTask; Drive awaits its task, then resumes the coroutine
 * with a success flag and a value or error text. The domain is held weakly during the wait and
 * looked up again afterwards.
 */
#include "hotfix/LuaTask.h"

#include "hotfix/HotfixException.h"

#include <exception>

namespace OrvModel {

namespace {

const ClassBinding* TaskClass() {
  static const ClassBinding* binding = Lua::Class("Task");
  return binding;
}

std::string TextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Drives one Lua coroutine; holds the thread only through the registry reference, so dropping
// this frame (an awaited task that can never complete) releases the coroutine.
Task<std::any> Drive(std::weak_ptr<AppDomain> weak, [[maybe_unused]] LuaRef thread, lua_State* co, int nargs, const char* what) {
  for (;;) {
    std::shared_ptr<AppDomain> domain = weak.lock();
    if (!domain) co_return std::any();
    int results = 0;
    const int status = domain->Resume(co, nargs, &results, what);
    if (status == LUA_OK) {
      // The first result lies deepest: with 3 results it is at index -3.
      std::any value = results > 0 ? Lua::ToAny(co, -results) : std::any();
      lua_settop(co, 0);
      co_return value;
    }
    auto* box = results == 1 && lua_type(co, -1) == LUA_TUSERDATA ? static_cast<LuaBox*>(lua_touserdata(co, -1)) : nullptr;
    if (box == nullptr || box->binding != TaskClass()) {
      lua_settop(co, 0);
      throw HotfixException(std::string(what) + ": a module coroutine may yield only through task:Await()");
    }
    // The task is taken out of the userdata before the stack is cleared; a second await of the
    // same userdata finds it invalid.
    Task<std::any> awaited = std::move(static_cast<TaskSlot*>(box->pointer)->task);
    lua_settop(co, 0);
    domain.reset();  // not kept alive while suspended
    if (!awaited.IsValid()) throw HotfixException(std::string(what) + ": a task was awaited twice");
    std::any value;
    std::exception_ptr error;
    try {
      value = co_await awaited;
    } catch (...) {
      error = std::current_exception();
    }
    // co died with its domain, so this check must come before the first push.
    if (weak.expired()) co_return std::any();
    lua_pushboolean(co, error ? 0 : 1);
    if (error) {
      const std::string text = TextOf(error);
      lua_pushlstring(co, text.data(), text.size());
    } else {
      Lua::PushAny(co, value);
    }
    nargs = 2;
  }
}

}  // namespace

namespace Lua {

void PushTask(lua_State* L, Task<std::any> task) {
  auto slot = std::make_shared<TaskSlot>();
  slot->task = std::move(task);
  PushShared(L, std::move(slot), TaskClass());
}

Task<std::any> StartCoroutine(lua_State* L, int nargs, const char* what) {
  luaL_checktype(L, -nargs - 1, LUA_TFUNCTION);
  lua_State* co = lua_newthread(L);
  // The registry reference is taken before the pop, or the new thread could be collected.
  LuaRef thread(L, -1);
  lua_pop(L, 1);
  lua_xmove(L, co, nargs + 1);
  return Drive(AppDomain::Of(L).weak_from_this(), std::move(thread), co, nargs, what);
}

}  // namespace Lua

}  // namespace OrvModel
