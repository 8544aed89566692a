#pragma once

// Builds gameplay modules in memory (the same compile and image code orv-pack uses) and loads
// them into domains, for the module host's tests.

#include "core/Game.h"
#include "core/Hotfix.h"
#include "hotfix/AppDomain.h"
#include "hotfix/HotfixException.h"
#include "hotfix/ILHelper.h"
#include "hotfix/ILStaticMethod.h"
#include "hotfix/ModuleImage.h"
#include "hotfix/ModuleSignature.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace OrvTest {

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Lua source compiled to a binary chunk with line information ("@<file>" as chunk name).
inline std::string CompileLua(const std::string& source, const std::string& file) {
  lua_State* L = luaL_newstate();
  std::string chunk;
  if (luaL_loadbufferx(L, source.data(), source.size(), ("@" + file).c_str(), "t") != LUA_OK) {
    std::string error = lua_tostring(L, -1);
    lua_close(L);
    throw std::runtime_error(error);
  }
  lua_dump(
      L, [](lua_State*, const void* p, size_t n, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
        return 0;
      },
      &chunk, 0);
  lua_close(L);
  return chunk;
}

// A module under construction: Lua files by path ("OrvHotfix/Init.lua"), attributes, protos.
struct TestModule {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> attributes;  // module path -> attribute lines
  std::map<std::string, std::string> protos;

  TestModule& Lua(const std::string& file, const std::string& source) {
    files[file] = source;
    return *this;
  }
  // A module whose OrvHotfix.Init has `body` as Start.
  static TestModule WithStart(const std::string& body) {
    TestModule m;
    m.Lua("OrvHotfix/Init.lua", "local Init = {}\nfunction Init.Start()\n" + body + "\nend\nreturn Init\n");
    return m;
  }

  std::string Image(const std::string& privateKeyPem = {}) const {
    std::vector<OrvModel::ModuleImage::Entry> entries;
    for (const auto& [file, source] : files) {
      std::string path = file.substr(0, file.size() - 4);
      for (char& c : path) {
        if (c == '/') c = '.';
      }
      entries.push_back({OrvModel::ModuleImage::EntryKind::Chunk, path, CompileLua(source, file)});
      if (auto found = attributes.find(path); found != attributes.end()) {
        entries.push_back({OrvModel::ModuleImage::EntryKind::Attributes, path, found->second});
      }
    }
    for (const auto& [name, text] : protos) entries.push_back({OrvModel::ModuleImage::EntryKind::Proto, name, text});
    return OrvModel::ModuleImage::Write(entries, privateKeyPem);
  }
  std::string Symbols() const {
    OrvModel::ModuleSymbols symbols;
    for (const auto& [file, source] : files) symbols.sources[file] = source;
    return symbols.Write();
  }

  // A trusted domain holding this module, with the bindings registered.
  std::shared_ptr<OrvModel::AppDomain> Load(OrvModel::AppDomain::Limits limits = {}) const {
    auto domain = OrvModel::AppDomain::Create(limits);
    const std::string image = Image();
    const std::string symbols = Symbols();
    domain->LoadAssembly(Bytes(image), Bytes(symbols), "test module", nullptr);
    OrvModel::ILHelper::InitInterpreter(*domain);
    return domain;
  }
};

// Runs a static method of a module type with no arguments.
inline void RunStatic(const std::shared_ptr<OrvModel::AppDomain>& domain, const std::string& type, const std::string& method) {
  OrvModel::ILStaticMethod(domain, type, method, 0).Run();
}

// Runs a chunk of Lua text in the domain's main state (test code, not module code).
inline void RunText(const std::shared_ptr<OrvModel::AppDomain>& domain, const std::string& code) {
  lua_State* L = domain->MainState();
  if (luaL_loadbufferx(L, code.data(), code.size(), "=test", "t") != LUA_OK) {
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw std::runtime_error(error);
  }
  domain->Call(L, 0, 0, "test");
}

// The value of a Lua global as text (tostring), for assertions.
inline std::string Global(const std::shared_ptr<OrvModel::AppDomain>& domain, const char* name) {
  lua_State* L = domain->MainState();
  lua_getglobal(L, name);
  std::string text = luaL_tolstring(L, -1, nullptr);
  lua_pop(L, 2);
  return text;
}

// Message of the exception `call` throws, or "" when it throws none.
template <class F>
std::string FailureOf(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace OrvTest
