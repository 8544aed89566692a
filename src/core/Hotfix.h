#pragma once

#include "core/Action.h"
#include "core/IStaticMethod.h"
#include "core/TypeInfo.h"

#include <memory>
#include <vector>

namespace OrvModel {

class AppDomain;
class Hotfix;

// What loads and enters a gameplay module; the module host library installs one
// (Hotfix::SetHost), so that the core does not depend on the interpreter.
class IHotfixHost {
 public:
  virtual ~IHotfixHost() = default;
  // Loads the module into a new domain and binds the entry method (Hotfix::LoadHotfixAssembly).
  virtual void LoadHotfixAssembly(Hotfix& hotfix) = 0;
  // Registers the bindings, then runs the entry method (Hotfix::GotoHotfix).
  virtual void GotoHotfix(Hotfix& hotfix) = 0;
};

// Host of the gameplay module: the interpreter domain holding it, its entry method, the three
// per-frame hooks the module installs, and the module's types. Main thread only.
class Hotfix {
 public:
  // The interpreter instance holding the loaded module; empty until LoadHotfixAssembly ran.
  std::shared_ptr<AppDomain> appDomain;
  // The module's entry method ("OrvHotfix.Init" / "Start"), bound by LoadHotfixAssembly.
  std::shared_ptr<IStaticMethod> start;

  // Per-frame hook, called after the context drain and before the update systems.
  Action Update;
  // Late-frame hook, called before the late-update systems.
  Action LateUpdate;
  // Quit hook, called before the registry is closed.
  Action OnQuit;

  // Loads the module from "code.bndl" (through the installed host); throws when no host is installed.
  void LoadHotfixAssembly();
  // Sets up the interpreter bindings, then runs the entry method (through the installed host).
  void GotoHotfix();

  // The module's types as native code sees them; empty while no module is loaded.
  std::vector<const TypeInfo*> GetHotfixTypes() const { return hotfixTypes_; }
  // Replaces the list of the module's types (the host, when a module is loaded).
  void SetHotfixTypes(std::vector<const TypeInfo*> types) { hotfixTypes_ = std::move(types); }

  // Installs the module host used by every Hotfix; null uninstalls. The host must outlive its use.
  static void SetHost(IHotfixHost* host);
  static IHotfixHost* Host();

 private:
  std::vector<const TypeInfo*> hotfixTypes_;
};

}  // namespace OrvModel
