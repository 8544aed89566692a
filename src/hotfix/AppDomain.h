#pragma once

#include "core/TypeInfo.h"
#include "hotfix/ModuleImage.h"

#include <lua.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <typeindex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
}  // namespace google::protobuf

namespace OrvModel {

class ModuleMessages;

// One interpreter instance holding one gameplay module: a sandboxed Lua 5.4 state (base,
// coroutine, table, string, math and utf8 libraries; `os` reduced to its time functions; no `io`,
// `debug`, `package`, `dofile`, `loadfile` or `string.dump`; `load` takes text only; no `__gc`
// finalizers (they run without hooks, out of reach of the instruction budget); `require`
// served from the module image), a memory cap enforced by the allocator and an instruction budget
// per call from the runtime. Held by Hotfix::appDomain; everything else refers to it weakly, so
// dropping the host closes the state. Main thread only.
class AppDomain : public std::enable_shared_from_this<AppDomain> {
 public:
  struct Limits {
    // Bytes the state may hold at once; an allocation past it fails as a Lua memory error.
    size_t memoryBytes = size_t{128} << 20;
    // Instructions one call from the runtime (a hook, a callback, a coroutine step) may run.
    uint64_t instructions = 200'000'000;
  };

  static std::shared_ptr<AppDomain> Create(Limits limits);
  static std::shared_ptr<AppDomain> Create() { return Create(Limits{}); }
  ~AppDomain();
  AppDomain(const AppDomain&) = delete;
  AppDomain& operator=(const AppDomain&) = delete;

  // Reads the image and the symbols and makes the module's types known; no module code runs.
  // When `publicKey` is given (base64 Ed25519) the image must carry a signature that verifies
  // with it; when it is null the image is trusted. Binary chunks are handed to Lua only after
  // this check. The module's ".proto" files are built here too. Throws ModuleImageError naming
  // `source` (or the ".proto" file at fault).
  void LoadAssembly(std::span<const uint8_t> image, std::span<const uint8_t> symbols, std::string_view source,
                    const std::string* publicKey);
  bool IsLoaded() const { return loaded_; }

  // The state's main thread.
  lua_State* MainState() const { return L_; }
  // The thread on which the runtime calls into Lua now: the running coroutine, if any.
  lua_State* Running() const { return running_; }
  // The domain that owns a Lua thread.
  static AppDomain& Of(lua_State* L);

  const ModuleImage& Image() const { return image_; }
  const ModuleSymbols& Symbols() const { return symbols_; }
  // The module's types: one per Lua file in image order, then the message types of its ".proto"
  // files (with a MessageAttribute when the message declares its opcode).
  const std::vector<const TypeInfo*>& Types() const { return typeList_; }
  // The type of the Lua file of that full name ("OrvHotfix.Init"), or null.
  const TypeInfo* FindType(std::string_view fullName) const;
  // The module's messages (its ".proto" texts), built on first use.
  ModuleMessages& Messages();

  // Pushes the table of the module type `fullName` onto L, running its file on first use
  // (`require`). Throws HotfixException when the type is unknown or its file fails.
  void PushType(lua_State* L, std::string_view fullName);

  // Calls the function below the `nargs` arguments on top of L, under the message handler and a
  // fresh instruction budget (unless a call from the runtime is already running). Leaves
  // `nresults` results. Throws HotfixException with the module's message on any error; `what`
  // names the entry in that message ("Hotfix.Update").
  void Call(lua_State* L, int nargs, int nresults, std::string_view what = {});
  // Calls the function held at registry index `ref` with no arguments and no results, as Call
  // does; the outermost call on the main thread (the per-frame hooks) skips Call's general set-up.
  void CallRef(int ref, std::string_view what);
  // Resumes coroutine `co` with `nargs` arguments on its stack under the same guards; returns
  // LUA_OK or LUA_YIELD with `*nresults` values on its stack. Throws HotfixException on an error.
  int Resume(lua_State* co, int nargs, int* nresults, std::string_view what = {});

  // The error text for the error value at the top of L: position, reason, the source line from
  // the symbols, and a traceback when `traceback` is set.
  std::string Describe(lua_State* L, int status, std::string_view what);
  // "file:line: reason" completed with the source line when the symbols know it.
  std::string WithSourceLine(std::string_view message) const;

  // What ILHelper.InitInterpreter registered, in order: callback signatures (method delegates,
  // then function delegates), callback converters, bound classes, adaptors and hooks. A Lua
  // function is turned into a native callback only for a registered signature.
  struct Registrations {
    std::vector<std::string> methodDelegates;
    std::vector<std::string> functionDelegates;
    std::set<std::type_index> signatures;
    std::vector<std::string> converters;
    int boundClasses = 0;
    std::vector<std::string> adaptors;
    bool protobufHooks = false;
    bool jsonRedirections = false;
  };
  Registrations registrations;
  bool IsInitialized() const { return initialized_; }
  void SetInitialized() { initialized_ = true; }

  // The bindings' cache of message field lookups by message type and the field name's Lua
  // string; a hit still compares the name. Emptied whenever the module's descriptors change, so
  // it never outlives the fields it points to.
  struct FieldLookup {
    const google::protobuf::Descriptor* type = nullptr;
    const char* key = nullptr;
    const google::protobuf::FieldDescriptor* field = nullptr;
  };
  FieldLookup& FieldLookupSlot(const google::protobuf::Descriptor* type, const char* key) {
    const auto mix = (reinterpret_cast<uintptr_t>(type) >> 4) ^ (reinterpret_cast<uintptr_t>(key) >> 3);
    return fieldLookups_[(mix * 0x9E3779B97F4A7C15ull) >> 56];
  }

  // Bytes the state holds now.
  size_t MemoryUsed() const { return memoryUsed_; }
  const Limits& GetLimits() const { return limits_; }

 private:
  explicit AppDomain(Limits limits);
  static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) noexcept;
  static void CountHook(lua_State* L, lua_Debug* ar);
  // Throws the HotfixException for the error at the top of L (popping it); kept out of line.
  [[noreturn, gnu::cold, gnu::noinline]] void Fail(lua_State* L, int status, std::string_view what);
  static int MessageHandler(lua_State* L);
  static int Require(lua_State* L);
  static int SafeLoad(lua_State* L);
  static int SafeSetmetatable(lua_State* L);
  static int Print(lua_State* L);
  void OpenSandbox();

  // Gives each outermost call from the runtime a fresh instruction budget.
  class Entry;

  Limits limits_;
  size_t memoryUsed_ = 0;
  bool memoryRefused_ = false;
  uint64_t budget_ = 0;
  int depth_ = 0;
  lua_State* L_ = nullptr;
  lua_State* running_ = nullptr;
  bool loaded_ = false;
  bool initialized_ = false;
  ModuleImage image_;
  ModuleSymbols symbols_;
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::vector<const TypeInfo*> typeList_;
  size_t chunkTypes_ = 0;  // typeList_[0, chunkTypes_) are the Lua files
  std::shared_ptr<ModuleMessages> messages_;
  std::array<FieldLookup, 256> fieldLookups_{};
};

}  // namespace OrvModel
