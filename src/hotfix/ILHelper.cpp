#include "hotfix/ILHelper.h"

#include "core/DllHelper.h"
#include "hotfix/CrossBindingAdaptor.h"
#include "hotfix/ILAdapterAttribute.h"
#include "hotfix/LuaBinding.h"
#include "hotfix/LuaCallbacks.h"
#include "hotfix/ModuleMessages.h"
#include "platform/tween/Tween.h"
#include "platform/xui/EventListener.h"
#include "platform/xui/UIObject.h"

#include <typeindex>

namespace OrvModel {

namespace {

char kAdaptors;  // registry: adaptor name -> true

template <class Sig>
void RegisterMethodDelegate(AppDomain& domain) {
  domain.registrations.signatures.insert(std::type_index(typeid(std::function<Sig>)));
  domain.registrations.methodDelegates.push_back(Lua::SignatureName<Sig>());
}

template <class Sig>
void RegisterFunctionDelegate(AppDomain& domain) {
  domain.registrations.signatures.insert(std::type_index(typeid(std::function<Sig>)));
  domain.registrations.functionDelegates.push_back(Lua::SignatureName<Sig>());
}

}  // namespace

void ILHelper::InitInterpreter(AppDomain& appDomain) {
  if (appDomain.IsInitialized()) return;
  auto& r = appDomain.registrations;

  // 1. Callback signatures. The UI toolkit's tweens are the tween layer's, so its tweener is
  // Tween::Tweener.
  RegisterMethodDelegate<void(std::vector<std::any>&)>(appDomain);
  RegisterMethodDelegate<void(AChannel*, int32_t)>(appDomain);
  RegisterMethodDelegate<void(const std::vector<uint8_t>&, int32_t, int32_t)>(appDomain);
  RegisterMethodDelegate<void(const MessagePtr&)>(appDomain);
  RegisterMethodDelegate<void(Session*, std::any)>(appDomain);
  RegisterMethodDelegate<void(Session*, const Packet&)>(appDomain);
  RegisterMethodDelegate<void(Session*)>(appDomain);
  RegisterMethodDelegate<void(LuaObject)>(appDomain);
  RegisterMethodDelegate<void(LuaObject, LuaObject)>(appDomain);
  RegisterMethodDelegate<void(LuaObject, LuaObject, LuaObject)>(appDomain);
  RegisterMethodDelegate<void(LuaObject, std::vector<LuaObject>)>(appDomain);
  RegisterMethodDelegate<void(Engine::SceneObject*)>(appDomain);
  RegisterMethodDelegate<void(int32_t, XUI::UIObject*)>(appDomain);
  RegisterMethodDelegate<void(std::shared_ptr<XUI::EventContext>)>(appDomain);
  RegisterMethodDelegate<void(double)>(appDomain);
  RegisterMethodDelegate<void(Tween::Tweener)>(appDomain);
  RegisterMethodDelegate<void(int32_t)>(appDomain);
  RegisterMethodDelegate<void(float)>(appDomain);
  RegisterFunctionDelegate<double()>(appDomain);
  RegisterFunctionDelegate<std::any(const std::string&)>(appDomain);
  RegisterFunctionDelegate<int32_t()>(appDomain);

  // 2. Converters: the tween layer's and the UI toolkit's callback types are std::function types,
  // so a module function of the matching signature is wrapped as is (BindTween, BindXui); the
  // event context is handed over as a copy whose StopPropagation is carried back.
  for (const char* converter :
       {"Tween::Setter<float>", "Tween::Setter<int>", "Tween::Getter<int>", "Tween::TweenerCallback",
        "Tween::TweenCallback (UI)", "XUI::EventListener::Callback0", "XUI::ItemList::ItemRenderer",
        "XUI::Transition::PlayCompleteCallback", "XUI::EventListener::Callback1", "Tween::Setter<double>",
        "Tween::Getter<double>", "Tween::TweenCallback"}) {
    r.converters.emplace_back(converter);
  }

  // 3. Direct-call bindings.
  r.boundClasses = BindingTable::Instance().Install(appDomain.MainState());

  // 4. Adaptors of the runtime's own module.
  lua_State* L = appDomain.MainState();
  lua_newtable(L);
  for (const TypeInfo* type : DllHelper::GetRegisteredTypes()) {
    if (!type->HasAttribute<ILAdapterAttribute>() || !type->CanCreate()) continue;
    Ref<Object> instance = type->Create();
    auto* adaptor = dynamic_cast<CrossBindingAdaptor*>(instance.get());
    if (adaptor == nullptr) continue;
    r.adaptors.push_back(adaptor->BaseTypeName());
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, adaptor->BaseTypeName().c_str());
  }
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kAdaptors);

  // 5. Protocol Buffers.
  InitializeInterpreterProtobuf(appDomain);

  // 6. The JSON mapper's entry points are the JsonHelper class table of step 3.
  r.jsonRedirections = BindingTable::Instance().Find("JsonHelper") != nullptr;
  appDomain.SetInitialized();
}

void ILHelper::InitializeInterpreterProtobuf(AppDomain& appDomain) {
  // Instance hook: a module message type is created by full name from the module's pool; type
  // hook: a dynamic message is known by its descriptor. Both are served by ProtobufHelper once the
  // pool is registered with it.
  appDomain.Messages();
  appDomain.registrations.protobufHooks = true;
}

}  // namespace OrvModel
