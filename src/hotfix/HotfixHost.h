#pragma once

#include "core/Hotfix.h"
#include "hotfix/AppDomain.h"

namespace OrvModel {

// The module host: loads the gameplay module from "code.bndl" into a new domain and enters it.
//
// Safety: a module whose bundle was opened from the writable (downloaded) bundle folder runs
// only if its image is signed and the signature verifies with the global configuration's
// CodePublicKey; a module opened from the read-only application folder is trusted. Where the two
// folders are the same (desktop builds), the module counts as downloaded.
class HotfixHost : public IHotfixHost {
 public:
  // Limits of every domain this host creates.
  AppDomain::Limits limits;

  void LoadHotfixAssembly(Hotfix& hotfix) override;
  void GotoHotfix(Hotfix& hotfix) override;

  // The process's host, installed with Hotfix::SetHost by InstallHotfixHost().
  static HotfixHost& Instance();
  // Whether a bundle file lies in the read-only application folder and not in a writable one.
  static bool IsTrustedBundleFile(const std::string& path);
};

// Installs HotfixHost::Instance() as the host of Game.Hotfix. Idempotent.
void InstallHotfixHost();

}  // namespace OrvModel
