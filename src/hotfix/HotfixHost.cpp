/*
 * Loads the gameplay module from its bundle and enters it. LoadHotfixAssembly swaps in a new
 * interpreter domain, copies the image and symbols out of the bundle, and decides from the bundle
 * file's folder whether the configured key goes along to the image check. GotoHotfix then sets up
 * the interpreter and runs the entry method, so it needs a load that completed. The Hotfix object
 * passed to both carries the domain, the entry and the type list between them.
 */
#include "hotfix/HotfixHost.h"

#include "config/GlobalConfigComponent.h"
#include "content/PathHelper.h"
#include "content/ResourcesComponent.h"
#include "content/SceneObjectHelper.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "hotfix/ILHelper.h"
#include "hotfix/ILStaticMethod.h"
#include "platform/engine/content/TextAsset.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <filesystem>

namespace OrvModel {

namespace {

constexpr const char* kBundle = "code.bndl";
constexpr const char* kAsset = "Code";

namespace fs = std::filesystem;

// Makes paths comparable by resolving links and dot segments, even where the tail does not exist.
// A failure gives an empty path, which Inside rejects.
fs::path Canonical(const std::string& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path() : result;
}

// Works on the text of the paths, so both must be canonical. With folder /app/res, the file
// /app/res/code.bndl becomes "code.bndl" and is inside, while /app/data/x becomes "../data/x" and
// is not.
bool Inside(const fs::path& file, const fs::path& folder) {
  if (file.empty() || folder.empty()) return false;
  const fs::path relative = file.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

std::string BytesOf(const Engine::SceneObject* code, const char* key) {
  auto text = SceneObjectHelper::Get<Engine::TextAsset>(code, key);
  if (text == nullptr) throw KeyNotFoundException(std::string(kBundle) + ": \"" + kAsset + "\" holds no byte asset under \"" + key + "\"");
  return std::string(text->text());
}

}  // namespace

HotfixHost& HotfixHost::Instance() {
  static HotfixHost host;
  return host;
}

void InstallHotfixHost() { Hotfix::SetHost(&HotfixHost::Instance()); }

bool HotfixHost::IsTrustedBundleFile(const std::string& path) {
  const fs::path file = Canonical(path);
  const fs::path readOnly = Canonical(PathHelper::AppResPath());
  const fs::path writable = Canonical(PathHelper::AppHotfixResPath());
  if (!Inside(file, readOnly)) return false;
  // A writable folder that is (or contains, or lies in) the read-only one makes it writable too.
  return !(Inside(file, writable) || writable == readOnly);
}

void HotfixHost::LoadHotfixAssembly(Hotfix& hotfix) {
  ResourcesComponent* resources = ResourcesComponent::Instance;
  if (resources == nullptr) resources = Game::Scene()->GetComponent<ResourcesComponent>();
  if (resources == nullptr) throw InvalidOperationException("loading the gameplay module needs the ResourcesComponent");

  // 1. The bundle; it stays loaded when a later step fails.
  resources->LoadBundle(kBundle);
  // 2. The domain. The types and entry of a module loaded before belong to the domain it replaces.
  hotfix.SetHotfixTypes({});
  // If a later step throws, the entry stays unset and GotoHotfix refuses to run, rather than
  // entering a module of the replaced domain.
  hotfix.start.reset();
  auto domain = AppDomain::Create(limits);
  hotfix.appDomain = domain;
  // 3. The two byte assets of "Code".
  const auto original = std::dynamic_pointer_cast<Engine::SceneObjectTemplate>(resources->GetAsset(kBundle, kAsset));
  if (original == nullptr) throw InvalidOperationException(std::string(kBundle) + ": \"" + kAsset + "\" is not a scene-object template");
  Engine::SceneObject* code = Engine::SceneObject::Instantiate(*original);
  // Destroys the instantiated copy on every way out, including the exceptions BytesOf throws for a
  // missing asset.
  struct DestroyCopy {
    Engine::SceneObject* object;
    ~DestroyCopy() { Engine::SceneObject::Destroy(object); }
  } guard{code};
  const std::string image = BytesOf(code, "Hotfix.dll");
  const std::string symbols = BytesOf(code, "Hotfix.pdb");

  // 4. The image, checked before anything of it reaches Lua.
  const auto& info = resources->bundles.at(kBundle);
  const std::string file = info->Bundle != nullptr ? info->Bundle->Path() : std::string();
  std::string key;
  if (GlobalConfigComponent::Instance != nullptr) key = GlobalConfigComponent::Instance->GlobalProto.CodePublicKey;
  const bool trusted = IsTrustedBundleFile(file);
  const auto bytes = [](const std::string& s) { return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  domain->LoadAssembly(bytes(image), bytes(symbols), std::string(kBundle) + "/Hotfix.dll", trusted ? nullptr : &key);

  // 5. The entry method.
  hotfix.start = std::make_shared<ILStaticMethod>(domain, "OrvHotfix.Init", "Start", 0);
  hotfix.SetHotfixTypes(domain->Types());
  // 6. Release the bundle.
  resources->UnloadBundle(kBundle);
}

void HotfixHost::GotoHotfix(Hotfix& hotfix) {
  if (!hotfix.appDomain || !hotfix.appDomain->IsLoaded() || !hotfix.start) {
    throw InvalidOperationException("no gameplay module is loaded");
  }
  // Must come before Run, since the module's code finds the runtime's classes only once their
  // bindings are installed.
  ILHelper::InitInterpreter(*hotfix.appDomain);
  hotfix.start->Run();
}

}  // namespace OrvModel
