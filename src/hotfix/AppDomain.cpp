/*
 * Runs one gameplay module in a sandboxed Lua state and turns its failures into HotfixException.
 * LoadAssembly checks and reads the image and lists its types without running module code; Require
 * later runs a chunk from that image when a type is first pushed or required. Calls from the
 * runtime enter through Call, CallRef or Resume, which keep depth_, running_, budget_ and
 * memoryRefused_ up to date. CountHook and Allocate read that shared state to stop a call that
 * runs or allocates too much, and Describe uses it to word the error.
 */
#include "hotfix/AppDomain.h"

#include "core/EventAttribute.h"
#include "core/Log.h"
#include "hotfix/HotfixException.h"
#include "hotfix/ModuleImageError.h"
#include "hotfix/ModuleMessages.h"
#include "hotfix/ModuleSignature.h"
#include "net/message/MessageAttribute.h"
#include "net/message/MessageHandlerAttribute.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace OrvModel {

namespace {

// How often (in VM instructions) the count hook checks the budget.
constexpr int kHookStep = 1000;
// Registry keys.
constexpr const char* kLoadedKey = "orv.loaded";
// Stands in the loaded table while a chunk runs. Require compares it by address, so a module's own
// string with the same text is not mistaken for it.
constexpr const char* kLoadingMark = "orv.loading";

std::string LastSegment(std::string_view path) {
  const size_t dot = path.rfind('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
}

// "OrvHotfix.Init" gives "OrvHotfix/Init.lua", the file name that Require puts into the chunk name
// and that error positions then carry.
std::string FilePath(std::string_view modulePath) {
  std::string file(modulePath);
  for (char& c : file) {
    if (c == '.') c = '/';
  }
  return file + ".lua";
}

// Attribute lines of a type: "Event <id>", "Message <opcode>", "MessageHandler".
std::vector<std::shared_ptr<const Attribute>> ParseAttributes(std::string_view text, const std::string& type,
                                                              std::string_view source) {
  std::vector<std::shared_ptr<const Attribute>> attributes;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string_view kind = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (kind == "Event" && !value.empty()) {
      attributes.push_back(std::make_shared<const EventAttribute>(std::string(value)));
    } else if (kind == "Message") {
      unsigned opcode = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), opcode);
      // The whole value must be a number from 1 to 65535: "12x" stops before the end, and 70000
      // would be cut to 4464 by the cast below. Zero is refused because it stands for no opcode
      // where LoadAssembly reads the message types.
      if (ec != std::errc() || ptr != value.data() + value.size() || opcode == 0 || opcode > 65535) {
        throw ModuleImageError(std::string(source) + ": type " + type + ": bad opcode \"" + std::string(value) + "\"");
      }
      attributes.push_back(std::make_shared<const MessageAttribute>(static_cast<uint16_t>(opcode)));
    } else if (kind == "MessageHandler" && value.empty()) {
      attributes.push_back(std::make_shared<const MessageHandlerAttribute>());
    } else {
      throw ModuleImageError(std::string(source) + ": type " + type + ": unknown attribute \"" + std::string(line) + "\"");
    }
  }
  return attributes;
}

}  // namespace

// Scope guard around a run of Lua code. Only the step from depth 0 to 1 refills the budget, so
// module code cannot gain instructions by having the runtime call back into Lua. The destructor
// puts back the previous thread, which keeps Running() right after a nested coroutine step.
class AppDomain::Entry {
 public:
  Entry(AppDomain& domain, lua_State* thread) : domain_(domain), previous_(domain.running_) {
    if (domain_.depth_++ == 0) {
      domain_.budget_ = domain_.limits_.instructions;
      domain_.memoryRefused_ = false;
    }
    domain_.running_ = thread;
  }
  ~Entry() {
    --domain_.depth_;
    domain_.running_ = previous_;
  }

 private:
  AppDomain& domain_;
  lua_State* previous_;
};

std::shared_ptr<AppDomain> AppDomain::Create(Limits limits) {
  return std::shared_ptr<AppDomain>(new AppDomain(limits));
}

AppDomain::AppDomain(Limits limits) : limits_(limits) {
  L_ = lua_newstate(&AppDomain::Allocate, this);
  if (L_ == nullptr) throw HotfixException("cannot create the Lua state (memory limit too small?)");
  running_ = L_;
  *static_cast<AppDomain**>(lua_getextraspace(L_)) = this;
  // Lua copies the hook and the extra space into new threads, so coroutines run under the hook too
  // and Of() finds the domain from them.
  lua_sethook(L_, &AppDomain::CountHook, LUA_MASKCOUNT, kHookStep);
  OpenSandbox();
  // The message handler stays at the bottom of the main thread's stack, so that a call from the
  // runtime needs no stack shuffling.
  lua_settop(L_, 0);
  lua_pushcfunction(L_, &AppDomain::MessageHandler);
}

AppDomain::~AppDomain() {
  if (depth_ != 0) {
    // Callbacks do not keep their domain alive; dropping it under a running call is a bug.
    Log::Error("a gameplay-module domain was destroyed while module code was running");
    std::terminate();
  }
  // Module code has no finalizers (SafeSetmetatable), so closing runs only the runtime's own,
  // which release what the userdata hold.
  lua_close(L_);
}

AppDomain& AppDomain::Of(lua_State* L) { return **static_cast<AppDomain**>(lua_getextraspace(L)); }

void* AppDomain::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) noexcept {
  auto* self = static_cast<AppDomain*>(ud);
  // For a new block Lua passes a type tag in osize, not a size, so it must not be counted.
  const size_t old = ptr == nullptr ? 0 : osize;
  if (nsize == 0) {
    std::free(ptr);
    self->memoryUsed_ -= old;
    return nullptr;
  }
  // The cap binds module code (and what runs on its behalf inside a call); the few values the
  // runtime pushes between calls (arguments, results) may go past it, so that pushing them can
  // never fail outside a protected call.
  if (nsize > old && self->depth_ > 0 && self->memoryUsed_ + (nsize - old) > self->limits_.memoryBytes) {
    // Growing from 1000 to 3000 bytes counts as 2000 more against the cap. Lua answers the null
    // with a full collection and one more try before it raises a memory error; the flag lets
    // Describe tell this cap from a machine out of memory.
    self->memoryRefused_ = true;
    return nullptr;
  }
  void* block = std::realloc(ptr, nsize);
  // A failed realloc leaves the old block in place, so the count stays as it is.
  if (block == nullptr) return nullptr;
  self->memoryUsed_ = self->memoryUsed_ - old + nsize;
  return block;
}

void AppDomain::CountHook(lua_State* L, lua_Debug* ar) {
  AppDomain& self = Of(L);
  // With the default of 200,000,000 the hook passes 199,999 times and raises on the 200,000th. The
  // budget is not refilled then, so a module pcall that catches the error meets it again within
  // the next kHookStep instructions.
  if (self.budget_ > static_cast<uint64_t>(kHookStep)) {
    self.budget_ -= kHookStep;
    return;
  }
  lua_getinfo(L, "Sl", ar);
  lua_pushfstring(L, "%s:%d: ran more than %s instructions in one call from the runtime (a runaway loop?)",
                  ar->short_src, ar->currentline, std::to_string(self.limits_.instructions).c_str());
  lua_error(L);
}

// Runs at the point of the error, before the stack unwinds, which is why the traceback is taken
// here and not in Call. An error value that is neither string nor number gives its __tostring text
// or else its type name.
int AppDomain::MessageHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  std::string text;
  if (message != nullptr) {
    text = message;
  } else if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
    text = lua_tostring(L, -1);
  } else {
    text = std::string("(error object is a ") + luaL_typename(L, 1) + " value)";
  }
  text = Of(L).WithSourceLine(text);
  luaL_traceback(L, L, text.c_str(), 1);
  return 1;
}

std::string AppDomain::WithSourceLine(std::string_view message) const {
  // "file.lua:12: reason": the file is a path of the symbols, the line a number.
  const size_t lua = message.find(".lua:");
  if (lua == std::string_view::npos) return std::string(message);
  const size_t fileEnd = lua + 4;
  size_t lineEnd = fileEnd + 1;
  while (lineEnd < message.size() && message[lineEnd] >= '0' && message[lineEnd] <= '9') ++lineEnd;
  if (lineEnd == fileEnd + 1 || lineEnd >= message.size() || message[lineEnd] != ':') return std::string(message);
  size_t fileStart = message.rfind(' ', lua);
  fileStart = fileStart == std::string_view::npos ? 0 : fileStart + 1;
  int line = 0;
  std::from_chars(message.data() + fileEnd + 1, message.data() + lineEnd, line);
  const std::string source = symbols_.Line(message.substr(fileStart, fileEnd - fileStart), line);
  const size_t firstLineEnd = message.find('\n');
  std::string out(message.substr(0, firstLineEnd));
  if (!source.empty()) out += "\n    " + std::to_string(line) + " | " + source;
  if (firstLineEnd != std::string_view::npos) out += message.substr(firstLineEnd);
  return out;
}

int AppDomain::Print(lua_State* L) {
  const int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += '\t';
    line += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  Log::Debug(line);
  return 0;
}

int AppDomain::SafeLoad(lua_State* L) {
  // load(chunk [, chunkname [, mode [, env]]]) with the mode forced to text.
  const int n = lua_gettop(L);
  if (n > 4) lua_settop(L, 4);
  // Padding stops at three because load tells a missing env from a nil one: a fourth slot filled
  // with nil would give the chunk nil in place of its globals.
  if (n < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int AppDomain::SafeSetmetatable(lua_State* L) {
  // Finalizers run without debug hooks, so a __gc loop would escape the instruction budget; a
  // metatable is marked for finalization only when it has __gc as it is set, so refusing it here
  // is enough.
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    // A raw read, as Lua itself does not follow metatables when it looks for __gc.
    if (lua_rawget(L, 2) != LUA_TNIL) return luaL_error(L, "gameplay modules cannot use __gc finalizers");
    lua_pop(L, 1);
  }
  lua_settop(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

int AppDomain::Require(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, kLoadedKey);  // 2
  lua_getfield(L, 2, name);
  if (lua_touserdata(L, -1) == kLoadingMark) return luaL_error(L, "module '%s' requires itself (a require loop)", name);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  AppDomain& self = Of(L);
  const auto* entry = self.image_.Find(ModuleImage::EntryKind::Chunk, name);
  if (entry == nullptr) return luaL_error(L, "module '%s' is not part of the gameplay module", name);
  const std::string chunkName = "@" + FilePath(name);
  // The image was verified (or is trusted) before it was accepted; only binary chunks are taken.
  if (luaL_loadbufferx(L, entry->data.data(), entry->data.size(), chunkName.c_str(), "b") != LUA_OK) {
    return lua_error(L);
  }
  // Set before the chunk runs, so that a chunk which requires itself, directly or through others,
  // hits the check above and not an endless recursion.
  lua_pushlightuserdata(L, const_cast<char*>(kLoadingMark));
  lua_setfield(L, 2, name);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  if (lua_isnil(L, -1)) {
    // A chunk that returns nothing is stored as true; a nil entry would make it run again on the
    // next require.
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  } else if (lua_istable(L, -1) && lua_getfield(L, -1, "__name") == LUA_TNIL) {
    // A type's table knows its full name (the text form of its objects).
    lua_pop(L, 1);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "__name");
  } else {
    lua_pop(L, 1);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, 2, name);
  return 1;
}

void AppDomain::OpenSandbox() {
  static const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},         {LUA_COLIBNAME, luaopen_coroutine},
                                       {LUA_TABLIBNAME, luaopen_table},   {LUA_STRLIBNAME, luaopen_string},
                                       {LUA_MATHLIBNAME, luaopen_math},   {LUA_UTF8LIBNAME, luaopen_utf8}};
  for (const auto& lib : libraries) {
    luaL_requiref(L_, lib.name, lib.func, 1);
    lua_pop(L_, 1);
  }
  // os: the time functions only, in a table of their own.
  luaL_requiref(L_, "orv.os", luaopen_os, 0);
  lua_newtable(L_);
  for (const char* name : {"time", "clock", "date", "difftime"}) {
    lua_getfield(L_, -2, name);
    lua_setfield(L_, -2, name);
  }
  lua_setglobal(L_, "os");
  lua_pop(L_, 1);
  // luaL_requiref also recorded the full os table under "orv.os"; clearing that entry drops the
  // registry's reference to it.
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushnil(L_);
  lua_setfield(L_, -2, "orv.os");
  lua_pop(L_, 1);

  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L_);
    lua_setglobal(L_, name);
  }
  lua_getglobal(L_, "load");
  lua_pushcclosure(L_, &AppDomain::SafeLoad, 1);
  lua_setglobal(L_, "load");
  lua_getglobal(L_, "setmetatable");
  lua_pushcclosure(L_, &AppDomain::SafeSetmetatable, 1);
  lua_setglobal(L_, "setmetatable");
  // This table is also what string methods resolve to, so s:dump() goes away along with
  // string.dump.
  lua_getglobal(L_, LUA_STRLIBNAME);
  lua_pushnil(L_);
  lua_setfield(L_, -2, "dump");
  lua_pop(L_, 1);
  lua_pushcfunction(L_, &AppDomain::Print);
  lua_setglobal(L_, "print");
  lua_pushcfunction(L_, &AppDomain::Require);
  lua_setglobal(L_, "require");
  lua_newtable(L_);
  lua_setfield(L_, LUA_REGISTRYINDEX, kLoadedKey);
}

void AppDomain::LoadAssembly(std::span<const uint8_t> image, std::span<const uint8_t> symbols, std::string_view source,
                             const std::string* publicKey) {
  if (loaded_) throw InvalidOperationException("a gameplay module is already loaded in this domain");
  ModuleImage read = ModuleImage::Read(image, source);
  // A null key skips this check; an empty one refuses the image, so a missing configuration entry
  // is not taken for a null key.
  if (publicKey != nullptr) {
    if (publicKey->empty()) {
      throw ModuleImageError(std::string(source) + ": a downloaded gameplay module needs a signature check, and the "
                             "global configuration names no CodePublicKey");
    }
    if (read.signature.empty()) throw ModuleImageError(std::string(source) + ": the gameplay module is not signed");
    if (!ModuleSignature::Verify(*publicKey, read.signedBytes, read.signature)) {
      throw ModuleImageError(std::string(source) + ": the gameplay module's signature does not verify");
    }
  }
  ModuleSymbols readSymbols = ModuleSymbols::Read(symbols, std::string(source) + " (symbols)");

  // Everything is built in locals first and moved into the members at the end, so a throw on the
  // way leaves the domain not loaded and free for another try.
  std::vector<std::unique_ptr<TypeInfo>> types;
  std::vector<const TypeInfo*> list;
  for (const auto& entry : read.entries) {
    if (entry.kind != ModuleImage::EntryKind::Chunk) continue;
    auto type = std::make_unique<TypeInfo>(LastSegment(entry.name), entry.name, TypeInfo::Factory());
    if (const auto* attributes = read.Find(ModuleImage::EntryKind::Attributes, entry.name)) {
      type->SetAttributes(ParseAttributes(attributes->data, entry.name, source));
    }
    list.push_back(type.get());
    types.push_back(std::move(type));
  }
  for (const auto& entry : read.entries) {
    if (entry.kind == ModuleImage::EntryKind::Attributes && read.Find(ModuleImage::EntryKind::Chunk, entry.name) == nullptr) {
      throw ModuleImageError(std::string(source) + ": attributes for \"" + entry.name + "\", which is not a file of the module");
    }
  }
  // The module's message types follow its files; built now, so that a ".proto" that does not
  // build fails the load, and so that the types are listed before any module code runs.
  const size_t chunkTypes = list.size();
  auto messages = std::make_shared<ModuleMessages>(read);
  for (const auto* descriptor : messages->Types()) {
    auto type = std::make_unique<TypeInfo>(descriptor->name(), descriptor->full_name(), TypeInfo::Factory());
    if (const uint16_t opcode = ModuleMessages::Opcode(descriptor); opcode != 0) {
      type->SetAttributes({std::make_shared<const MessageAttribute>(opcode)});
    }
    list.push_back(type.get());
    types.push_back(std::move(type));
  }
  // Messages() may have built descriptors from the empty image before the load. They are replaced
  // here, and the lookup cache is emptied with them because its slots point into them.
  messages_ = std::move(messages);
  fieldLookups_.fill({});
  chunkTypes_ = chunkTypes;
  image_ = std::move(read);
  symbols_ = std::move(readSymbols);
  types_ = std::move(types);
  typeList_ = std::move(list);
  loaded_ = true;
}

// Message types sit past chunkTypes_ and are not found here, so PushType refuses them: there is no
// chunk to run.
const TypeInfo* AppDomain::FindType(std::string_view fullName) const {
  for (size_t i = 0; i < chunkTypes_; ++i) {
    if (typeList_[i]->FullName() == fullName) return typeList_[i];
  }
  return nullptr;
}

ModuleMessages& AppDomain::Messages() {
  if (!messages_) {
    messages_ = std::make_shared<ModuleMessages>(image_);
    fieldLookups_.fill({});
  }
  return *messages_;
}

void AppDomain::PushType(lua_State* L, std::string_view fullName) {
  if (FindType(fullName) == nullptr) {
    throw HotfixException("the gameplay module has no type \"" + std::string(fullName) + "\"");
  }
  lua_pushcfunction(L, &AppDomain::Require);
  lua_pushlstring(L, fullName.data(), fullName.size());
  Call(L, 1, 1, std::string("loading ") + std::string(fullName));
}

// Reads the error value but leaves it for the caller to pop. For memory errors Lua skips the
// message handler, so they get a text made here, without a traceback.
std::string AppDomain::Describe(lua_State* L, int status, std::string_view what) {
  std::string prefix = what.empty() ? std::string() : std::string(what) + ": ";
  if (status == LUA_ERRMEM) {
    if (!memoryRefused_) return prefix + "out of memory";
    return prefix + "the gameplay module went past its memory limit of " + std::to_string(limits_.memoryBytes) + " bytes";
  }
  const char* message = lua_tostring(L, -1);
  return prefix + (message != nullptr ? message : "(error object is not a string)");
}

void AppDomain::Call(lua_State* L, int nargs, int nresults, std::string_view what) {
  // Inside a C function on the main thread index 1 is that function's first argument, so the
  // thread alone does not prove that the handler is there.
  const bool resident = L == L_ && lua_tocfunction(L, 1) == &AppDomain::MessageHandler;
  int handler = 1;
  if (!resident) {
    // With top 5 and two arguments the function is at 3; the handler goes in there and shifts the
    // function to 4 and the arguments to 5 and 6.
    handler = lua_gettop(L) - nargs;
    lua_pushcfunction(L, &AppDomain::MessageHandler);
    lua_insert(L, handler);
  }
  int status;
  {
    Entry entry(*this, L);
    status = lua_pcall(L, nargs, nresults, handler);
  }
  if (!resident) lua_remove(L, handler);
  if (status == LUA_OK) return;
  // memoryRefused_ still belongs to the call that just ended, since it is reset on entry and not
  // on exit.
  std::string text = Describe(L, status, what);
  lua_pop(L, 1);
  throw HotfixException(std::move(text));
}

void AppDomain::CallRef(int ref, std::string_view what) {
  lua_State* L = running_;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (depth_ != 0 || L != L_ || lua_tocfunction(L, 1) != &AppDomain::MessageHandler) return Call(L, 0, 0, what);
  // The outermost call on the main thread, with the message handler in place at the bottom:
  // what Entry does, without restoring `running_` (it stays the main thread). lua_pcall does
  // not throw: the interpreter catches its own errors.
  depth_ = 1;
  budget_ = limits_.instructions;
  memoryRefused_ = false;
  const int status = lua_pcall(L, 0, 0, 1);
  // Set back before Fail throws; otherwise the next call would count as nested and get no fresh
  // budget.
  depth_ = 0;
  if (status != LUA_OK) Fail(L, status, what);
}

void AppDomain::Fail(lua_State* L, int status, std::string_view what) {
  std::string text = Describe(L, status, what);
  lua_pop(L, 1);
  throw HotfixException(std::move(text));
}

int AppDomain::Resume(lua_State* co, int nargs, int* nresults, std::string_view what) {
  int status;
  lua_State* from = running_ == co ? nullptr : running_;
  {
    Entry entry(*this, co);
    // lua_resume takes no message handler, so the traceback and the source line are added below
    // from the dead coroutine's stack.
    status = lua_resume(co, from, nargs, nresults);
  }
  // Results or yielded values stay on co, and the caller must take them off before the next
  // resume.
  if (status == LUA_OK || status == LUA_YIELD) return status;
  // The coroutine is dead; its stack still shows where the error happened.
  std::string text;
  if (status == LUA_ERRMEM) {
    text = Describe(co, status, what);
  } else {
    const char* message = lua_tostring(co, -1);
    std::string reason = WithSourceLine(message != nullptr ? message : "(error object is not a string)");
    luaL_traceback(co, co, reason.c_str(), 0);
    text = (what.empty() ? std::string() : std::string(what) + ": ") + lua_tostring(co, -1);
    lua_pop(co, 1);
  }
  lua_settop(co, 0);
  throw HotfixException(std::move(text));
}

}  // namespace OrvModel
