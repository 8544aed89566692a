/*
 * Keeps one process-wide host pointer and passes the load and enter calls on to it, so all Hotfix
 * objects share the host installed last.
 */
#include "core/Hotfix.h"

#include "core/Exception.h"

namespace OrvModel {

namespace {
// Not owned: replacing or clearing it deletes nothing.
IHotfixHost* installedHost = nullptr;
}  // namespace

void Hotfix::SetHost(IHotfixHost* host) { installedHost = host; }

IHotfixHost* Hotfix::Host() { return installedHost; }

void Hotfix::LoadHotfixAssembly() {
  if (installedHost == nullptr) throw InvalidOperationException("no gameplay-module host is installed");
  installedHost->LoadHotfixAssembly(*this);
}

void Hotfix::GotoHotfix() {
  if (installedHost == nullptr) throw InvalidOperationException("no gameplay-module host is installed");
  installedHost->GotoHotfix(*this);
}

}  // namespace OrvModel
