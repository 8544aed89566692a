#pragma once

#include "hotfix/LuaBinding.h"

// The class bound under a name, looked up once per use site (the lambda's static is its cache).
#define ORV_CLASS(name) \
  ([]() -> const ::OrvModel::ClassBinding* { \
    static const ::OrvModel::ClassBinding* const cached = ::OrvModel::Lua::Class(name); \
    return cached; \
  }())

namespace OrvModel {

// The binding tables of each area, in the order their classes are installed. A class's base must
// be bound before it.
void BindCore(BindingTable& table);
void BindContent(BindingTable& table);
void BindNet(BindingTable& table);
void BindTween(BindingTable& table);
void BindXui(BindingTable& table);
void BindUi(BindingTable& table);
void BindScene(BindingTable& table);
void BindBehavior(BindingTable& table);
void BindBridges(BindingTable& table);
// The update form class SUIHotfix (after BindUi, whose BaseUIForms it extends).
void BindUpdateForm(BindingTable& table);

namespace Lua {
// Small argument helpers shared by the binding tables.
inline std::string CheckString(lua_State* L, int index) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, index, &size);
  return std::string(text, size);
}
inline int32_t CheckInt32(lua_State* L, int index) {
  const lua_Integer value = luaL_checkinteger(L, index);
  if (value < INT32_MIN || value > INT32_MAX) luaL_argerror(L, index, "out of the 32-bit range");
  return static_cast<int32_t>(value);
}
inline uint16_t CheckUInt16(lua_State* L, int index) {
  const lua_Integer value = luaL_checkinteger(L, index);
  if (value < 0 || value > 65535) luaL_argerror(L, index, "not an opcode (0 to 65535)");
  return static_cast<uint16_t>(value);
}
// Pushes a native type as a "Type" userdata.
void PushType(lua_State* L, const TypeInfo* type);
}  // namespace Lua

}  // namespace OrvModel
