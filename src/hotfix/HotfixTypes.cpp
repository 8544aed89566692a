/*
 * Registers the two adaptor types and fills the process-wide binding table.
 */
#include "hotfix/HotfixTypes.h"

#include "hotfix/Adaptors.h"
#include "hotfix/Bindings.h"
#include "hotfix/ILAdapterAttribute.h"

namespace OrvModel {

Assembly HotfixTypes() {
  Assembly types("Hotfix");
  types.Register<IAsyncStateMachineClassInheritanceAdaptor>(ILAdapterAttribute())
      .Register<IDisposableClassInheritanceAdaptor>(ILAdapterAttribute());
  return types;
}

BindingTable::BindingTable() {
  BindCore(*this);
  BindContent(*this);
  BindNet(*this);
  BindTween(*this);
  BindXui(*this);
  BindUi(*this);
  BindScene(*this);
  BindBehavior(*this);
  BindBridges(*this);
  BindUpdateForm(*this);
}

// Bind functions run inside this initialisation, so they must use the table they are given:
// Lua::Class calls Instance() and would re-enter it.
BindingTable& BindingTable::Instance() {
  static BindingTable table;
  return table;
}

}  // namespace OrvModel
