// The direct-call bindings of networking: sessions, their callbacks, messages (runtime and
// module-defined, fields read and written by name through reflection), opcodes, dispatch.

#include "core/Log.h"
#include "hotfix/Bindings.h"
#include "hotfix/LuaCallbacks.h"
#include "hotfix/LuaTask.h"
#include "hotfix/ModuleMessages.h"
#include "net/client/KcpOuterComponent.h"
#include "net/client/ClientFrameComponent.h"
#include "net/client/NetworkHelper.h"
#include "net/client/NetOuterComponent.h"
#include "net/client/SessionComponent.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/MessageInfo.h"
#include "net/message/MessageProxy.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/ProtobufHelper.h"
#include "net/session/NetworkComponent.h"
#include "net/session/RpcException.h"
#include "net/session/Session.h"
#include "net/session/SessionCallbackComponent.h"
#include "net/transport/AChannel.h"
#include "net/transport/Packet.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace OrvModel {

namespace {

using namespace Lua;
using google::protobuf::FieldDescriptor;


// --- Messages -------------------------------------------------------------------------------

MessagePtr CheckMessage(lua_State* L, int index) { return CheckShared<IMessage>(L, index, ORV_CLASS("Message")); }

// Turns the Lua string at `index` into a field descriptor of this message's type, going through a
// lookup slot kept by the AppDomain. An unknown name raises a Lua error, so callers can use the
// result without a null test.
const FieldDescriptor* CheckField(lua_State* L, const IMessage& message, int index) {
  size_t size = 0;
  const char* name = luaL_checklstring(L, index, &size);
  // Field names are short Lua strings, which the interpreter keeps unique: the same name read
  // again is the same pointer, so a hit costs a pointer compare and a name compare.
  const google::protobuf::Descriptor* type = message.GetDescriptor();
  AppDomain::FieldLookup& slot = AppDomain::Of(L).FieldLookupSlot(type, name);
  // All three tests are needed. The type pointer separates equal names in different messages, and
  // the key pointer is the quick filter. The name compare covers a string that was collected and
  // whose address now holds another name. The length is part of that compare, so a name with an
  // embedded zero byte does not match its shorter prefix.
  if (slot.type == type && slot.key == name && slot.field->name() == std::string_view(name, size)) return slot.field;
  const FieldDescriptor* field = type->FindFieldByName(std::string(name, size));
  // luaL_error does not return, so a failed lookup never reaches the slot and only fields that
  // exist are cached.
  if (field == nullptr) luaL_error(L, "%s has no field '%s'", type->full_name().c_str(), name);
  slot = {type, name, field};
  return field;
}

// Pushes a field's value (element `index` of a repeated one, or the field itself for -1). An
// embedded message comes back as a view sharing `owner`'s hold on the outer message.
void PushScalar(lua_State* L, const std::shared_ptr<void>& owner, IMessage& message, const FieldDescriptor* field, int index) {
  const auto* reflection = message.GetReflection();
  // The sign of `index` picks the accessor family: 0 and up reads one element of a repeated field,
  // -1 reads a singular field. Protobuf reflection treats the wrong family for a field as a usage
  // error, so callers test is_repeated() first.
  const bool repeated = index >= 0;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      lua_pushinteger(L, repeated ? reflection->GetRepeatedInt32(message, field, index) : reflection->GetInt32(message, field));
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      lua_pushinteger(L, repeated ? reflection->GetRepeatedInt64(message, field, index) : reflection->GetInt64(message, field));
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      // The whole uint32 range fits a Lua integer, so 4294967295 stays positive here, unlike the
      // top half of the uint64 range below.
      lua_pushinteger(L, repeated ? reflection->GetRepeatedUInt32(message, field, index) : reflection->GetUInt32(message, field));
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      // Lua integers are signed, so values above LUA_MAXINTEGER keep their bits but read as
      // negative: 18446744073709551615 arrives as -1. SetScalar takes only 0 to LUA_MAXINTEGER for
      // this type, so such a value cannot be written back as read.
      lua_pushinteger(L, static_cast<lua_Integer>(repeated ? reflection->GetRepeatedUInt64(message, field, index)
                                                           : reflection->GetUInt64(message, field)));
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      lua_pushnumber(L, repeated ? reflection->GetRepeatedDouble(message, field, index) : reflection->GetDouble(message, field));
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      lua_pushnumber(L, repeated ? reflection->GetRepeatedFloat(message, field, index) : reflection->GetFloat(message, field));
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      lua_pushboolean(L, repeated ? reflection->GetRepeatedBool(message, field, index) : reflection->GetBool(message, field));
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      // Enums cross to Lua as plain numbers, and a number that the enum does not declare is still
      // returned as it is.
      lua_pushinteger(L, repeated ? reflection->GetRepeatedEnumValue(message, field, index) : reflection->GetEnumValue(message, field));
      break;
    case FieldDescriptor::CPPTYPE_STRING: {
      // Reflection may build the text in `scratch` and return a reference to it, so `scratch` has
      // to live until Lua has made its copy. Bytes fields take this branch as well, which is why
      // the push passes an explicit size: zero bytes inside survive.
      std::string scratch;
      const std::string& text = repeated ? reflection->GetRepeatedStringReference(message, field, index, &scratch)
                                         : reflection->GetStringReference(message, field, &scratch);
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      // The mutable accessor is used even for a read, so that writes through the returned view
      // land in the outer message. As a result, reading an unset singular embedded field creates
      // it there.
      IMessage* inner = repeated ? reflection->MutableRepeatedMessage(&message, field, index)
                                 : reflection->MutableMessage(&message, field);
      // This shared_ptr points at the inner message but counts on the owner's control block. The
      // outer message therefore stays alive while Lua holds only the view, and the inner one is
      // never deleted on its own.
      PushShared(L, MessagePtr(owner, inner), ORV_CLASS("Message"));
      break;
    }
  }
}

// Both bounds are inclusive. The check comes before the caller's narrowing cast, which would
// otherwise wrap silently: -1 for a uint32 field would become 4294967295, and here it raises an
// error naming the field.
lua_Integer CheckIntegerIn(lua_State* L, int index, lua_Integer low, lua_Integer high, const FieldDescriptor* field) {
  const lua_Integer value = luaL_checkinteger(L, index);
  if (value < low || value > high) luaL_error(L, "field '%s': %I is out of range", field->name().c_str(), value);
  return value;
}

// `value` is the stack index of the Lua value, not the value itself. With `add` it is appended to
// a repeated field, otherwise it replaces a singular one. Each branch validates before it touches
// the message, so a rejected value leaves the field as it was.
void SetScalar(lua_State* L, IMessage& message, const FieldDescriptor* field, int value, bool add) {
  const auto* reflection = message.GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      const auto v = static_cast<int32_t>(CheckIntegerIn(L, value, INT32_MIN, INT32_MAX, field));
      add ? reflection->AddInt32(&message, field, v) : reflection->SetInt32(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      // No range test is needed, because a Lua integer is itself 64 bits wide and signed.
      const auto v = static_cast<int64_t>(luaL_checkinteger(L, value));
      add ? reflection->AddInt64(&message, field, v) : reflection->SetInt64(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      const auto v = static_cast<uint32_t>(CheckIntegerIn(L, value, 0, UINT32_MAX, field));
      add ? reflection->AddUInt32(&message, field, v) : reflection->SetUInt32(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      // Lua has no integer above LUA_MAXINTEGER, so in practice this check turns away negative
      // numbers.
      const auto v = static_cast<uint64_t>(CheckIntegerIn(L, value, 0, LUA_MAXINTEGER, field));
      add ? reflection->AddUInt64(&message, field, v) : reflection->SetUInt64(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      const double v = luaL_checknumber(L, value);
      add ? reflection->AddDouble(&message, field, v) : reflection->SetDouble(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      // Lua numbers are doubles, so precision is lost on the way in: 0.1 stored in a float field
      // reads back as about 0.1000000015.
      const auto v = static_cast<float>(luaL_checknumber(L, value));
      add ? reflection->AddFloat(&message, field, v) : reflection->SetFloat(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      // The strict type check matters because lua_toboolean counts everything except nil and false
      // as true, so the number 0 would be stored as true.
      luaL_checktype(L, value, LUA_TBOOLEAN);
      const bool v = lua_toboolean(L, value) != 0;
      add ? reflection->AddBool(&message, field, v) : reflection->SetBool(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      const auto v = static_cast<int>(CheckIntegerIn(L, value, INT32_MIN, INT32_MAX, field));
      // The number must be one the enum declares. Reflection would accept an undeclared one for an
      // open enum, so the error is raised here, at the assignment.
      if (field->enum_type()->FindValueByNumber(v) == nullptr) luaL_error(L, "field '%s': %d is not a value of its enum", field->name().c_str(), v);
      add ? reflection->AddEnumValue(&message, field, v) : reflection->SetEnumValue(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string v = CheckString(L, value);
      add ? reflection->AddString(&message, field, std::move(v)) : reflection->SetString(&message, field, std::move(v));
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      const MessagePtr source = CheckMessage(L, value);
      // Descriptors are compared by address, so a type of the same full name from another
      // descriptor pool is refused too. CopyFrom below needs both sides to have the same
      // descriptor.
      if (source->GetDescriptor() != field->message_type()) {
        luaL_error(L, "field '%s' takes a %s, not a %s", field->name().c_str(), field->message_type()->full_name().c_str(),
                   source->GetDescriptor()->full_name().c_str());
      }
      // The contents are copied into a message owned by the outer one. Later changes to the source
      // object therefore do not show up in the field.
      IMessage* target = add ? reflection->AddMessage(&message, field) : reflection->MutableMessage(&message, field);
      // Assigning a singular embedded field to itself hands back the very view that PushScalar
      // made, so source and target are one object and there is nothing to copy.
      if (target != source.get()) target->CopyFrom(*source);
      break;
    }
  }
}

int Message_Get(lua_State* L) {
  // Read through the box's own hold on the message (no copy of it per read); the box stays on
  // the stack, so it outlives the read.
  const LuaBox* box = CheckBox(L, 1, ORV_CLASS("Message"));
  IMessage& message = *static_cast<IMessage*>(box->pointer);
  const FieldDescriptor* field = CheckField(L, message, 2);
  if (!field->is_repeated()) {
    PushScalar(L, box->shared, message, field, -1);
    return 1;
  }
  const int size = message.GetReflection()->FieldSize(message, field);
  // A repeated field is returned as a new table on each read. Adding or replacing entries in that
  // table does not change the message; the table has to be assigned back through Message_Set.
  // Elements that are messages are views, so writes to their own fields do go through.
  lua_createtable(L, size, 0);
  for (int i = 0; i < size; ++i) {
    PushScalar(L, box->shared, message, field, i);
    // Protobuf counts from 0 and Lua from 1, so element 0 goes to slot 1. lua_rawseti also pops
    // the value, which leaves the table on top for the next round.
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}
// The stack holds the message, the field name and the new value, in that order. A singular field
// is set directly, while a repeated one is replaced as a whole from a table.
int Message_Set(lua_State* L) {
  const MessagePtr message = CheckMessage(L, 1);
  const FieldDescriptor* field = CheckField(L, *message, 2);
  if (!field->is_repeated()) {
    SetScalar(L, *message, field, 3, false);
    return 0;
  }
  // Checked before the clear below, so passing something other than a table raises an error while
  // the old elements are still in place.
  luaL_checktype(L, 3, LUA_TTABLE);
  // SetScalar appends in the loop, so without this the new elements would follow the old ones. An
  // empty table simply leaves the field empty.
  message->GetReflection()->ClearField(message.get(), field);
  const lua_Unsigned size = lua_rawlen(L, 3);
  for (lua_Unsigned i = 1; i <= size; ++i) {
    lua_rawgeti(L, 3, static_cast<lua_Integer>(i));
    // The element was just pushed, so the stack top is its absolute index. The pop after it keeps
    // the stack level however long the table is.
    SetScalar(L, *message, field, lua_gettop(L), true);
    lua_pop(L, 1);
  }
  return 0;
}
// The message comes from the AppDomain's message factory by full name and then has its required
// fields filled. Protobuf_FromBytes leaves out the fill and creates its message directly, since
// its contents come from the bytes.
MessagePtr CreateMessage(lua_State* L, const std::string& name) {
  AppDomain& domain = AppDomain::Of(L);
  MessagePtr message = domain.Messages().Create(name);
  ProtobufHelper::FillRequiredFields(*message);
  return message;
}
int Message_New(lua_State* L) {
  PushShared(L, CreateMessage(L, CheckString(L, 1)), ORV_CLASS("Message"));
  return 1;
}
int Message_TypeName(lua_State* L) {
  lua_pushstring(L, CheckMessage(L, 1)->GetDescriptor()->full_name().c_str());
  return 1;
}
int Message_ToJson(lua_State* L) {
  const std::string text = ProtobufHelper::ToJson(*CheckMessage(L, 1));
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}
// Gives exactly one of two results: a string argument goes into `name` and returns null, anything
// else goes through CheckType and leaves `name` untouched. lua_type is used because lua_isstring
// would also accept a number as a name.
const TypeInfo* MessageTypeArg(lua_State* L, int index, std::string& name) {
  if (lua_type(L, index) == LUA_TSTRING) {
    name = lua_tostring(L, index);
    return nullptr;
  }
  return CheckType(L, index);
}
int Protobuf_ToBytes(lua_State* L) {
  const auto bytes = ProtobufHelper::ToBytes(*CheckMessage(L, 1));
  // The length is passed explicitly because encoded messages may contain zero bytes, which would
  // cut off a C string.
  lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return 1;
}
int Protobuf_FromBytes(lua_State* L) {
  std::string name;
  const TypeInfo* type = MessageTypeArg(L, 1, name);
  size_t size = 0;
  // The span made from this pointer does not copy. It stays valid because the Lua string remains
  // on the stack at index 2 until the function returns.
  const char* bytes = luaL_checklstring(L, 2, &size);
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes), size);
  // Made by the module's pool, so that the message keeps the pool alive.
  MessagePtr message = AppDomain::Of(L).Messages().Create(type != nullptr ? type->FullName() : name);
  // The target is newly created, so merging amounts to parsing.
  ProtobufHelper::MergeFrom(*message, span);
  PushShared(L, std::move(message), ORV_CLASS("Message"));
  return 1;
}

// --- Sessions -------------------------------------------------------------------------------

Session* SelfSession(lua_State* L) { return CheckObject<Session>(L, 1, ORV_CLASS("Session")); }
int Session_Send(lua_State* L) {
  Session* session = SelfSession(L);
  // The number of arguments selects the form. Self plus one argument is a whole message for the
  // session to send; more than that means flag, opcode and body given by the caller.
  if (lua_gettop(L) <= 2) {
    session->Send(*CheckMessage(L, 2));
    return 0;
  }
  const lua_Integer flag = luaL_checkinteger(L, 2);
  // Without this the cast to uint8_t below would wrap, and a flag of 256 would go out as 0.
  if (flag < 0 || flag > 255) luaL_argerror(L, 2, "a flag is one byte");
  const uint16_t opcode = CheckUInt16(L, 3);
  size_t size = 0;
  const char* body = nullptr;
  // Declared outside the branch because `body` points into it until Send has been called.
  std::vector<uint8_t> encoded;
  // A string is taken as a body that is already encoded and goes out unchanged, while a message is
  // encoded first.
  if (lua_type(L, 4) == LUA_TSTRING) {
    body = lua_tolstring(L, 4, &size);
  } else {
    encoded = ProtobufHelper::ToBytes(*CheckMessage(L, 4));
    body = reinterpret_cast<const char*>(encoded.data());
    size = encoded.size();
  }
  session->Send(static_cast<uint8_t>(flag), opcode, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body), size));
  return 0;
}
// Keeps the session and the request alive for the whole call.
Task<std::any> HeldCall(Ref<Session> session, MessagePtr request, std::optional<CancellationToken> token) {
  // One await per statement: g++ 12 mishandles awaits inside a conditional expression.
  Task<MessagePtr> call = token ? session->Call(*request, *token) : session->Call(*request);
  MessagePtr response = co_await call;
  // The task type carries std::any, and what it holds is a MessagePtr, so code that unwraps the
  // result must ask for exactly that type.
  co_return std::any(std::move(response));
}
// Starts a request and returns a task straight away. The session, request and token are moved into
// the coroutine's own parameters, so Lua may collect its objects while the call is still waiting.
int Session_Call(lua_State* L) {
  Ref<Session> session(SelfSession(L));
  MessagePtr request = CheckMessage(L, 2);
  std::optional<CancellationToken> token;
  // A nil third argument counts the same as a missing one: the token stays empty and HeldCall uses
  // the overload without cancellation.
  if (!lua_isnoneornil(L, 3)) {
    auto* box = static_cast<LuaBox*>(lua_touserdata(L, 3));
    // lua_touserdata gives null for a value that is not userdata, so the type test has to come
    // before `box` is read. A token source is accepted in place of a token and supplies its own.
    if (lua_type(L, 3) == LUA_TUSERDATA && box->binding == ORV_CLASS("CancellationTokenSource")) {
      token = static_cast<CancellationTokenSource*>(box->pointer)->Token();
    } else {
      token = *CheckObject<CancellationToken>(L, 3, ORV_CLASS("CancellationToken"));
    }
  }
  PushTask(L, HeldCall(std::move(session), std::move(request), std::move(token)));
  return 1;
}
// The comma form pushes the value and then returns 1, the number of results Lua should take. The
// other one-line getters below work the same way.
int Session_Error(lua_State* L) { return lua_pushinteger(L, SelfSession(L)->Error), 1; }
int Session_RemoteAddress(lua_State* L) {
  const auto& endpoint = SelfSession(L)->RemoteAddress();
  const std::string text = endpoint.Address.to_string() + ":" + std::to_string(endpoint.Port);
  lua_pushstring(L, text.c_str());
  return 1;
}
int Network_Create(lua_State* L) {
  auto* network = CheckObject<NetworkComponent>(L, 1, ORV_CLASS("NetworkComponent"));
  PushComponent(L, network->Create(NetworkHelper::ToIPEndPoint(CheckString(L, 2))));
  return 1;
}
int SessionComponent_Session(lua_State* L) {
  PushComponent(L, CheckObject<SessionComponent>(L, 1, ORV_CLASS("SessionComponent"))->Session());
  return 1;
}
int SessionComponent_SetSession(lua_State* L) {
  auto* self = CheckObject<SessionComponent>(L, 1, ORV_CLASS("SessionComponent"));
  LuaBox* box = OptBox(L, 2, ORV_CLASS("Session"));
  // The static_cast rests on OptBox having been asked for the Session binding. When it yields no
  // box, the component is given a null session.
  self->SetSession(box != nullptr ? static_cast<Session*>(box->object.get()) : nullptr);
  return 0;
}
int Callback_SetMessage(lua_State* L) {
  auto* self = CheckObject<SessionCallbackComponent>(L, 1, ORV_CLASS("SessionCallbackComponent"));
  self->MessageCallback = ToCallback<void(Session*, const Packet&)>(L, 2, "SessionCallbackComponent.MessageCallback");
  return 0;
}
int Callback_SetDispose(lua_State* L) {
  auto* self = CheckObject<SessionCallbackComponent>(L, 1, ORV_CLASS("SessionCallbackComponent"));
  self->DisposeCallback = ToCallback<void(Session*)>(L, 2, "SessionCallbackComponent.DisposeCallback");
  return 0;
}
int Callback_Get(lua_State* L) {
  // The callbacks are write-only from the module: what was set is a native wrapper.
  CheckObject<SessionCallbackComponent>(L, 1, ORV_CLASS("SessionCallbackComponent"));
  // Both callback properties share this getter, so reading either gives nil even after it was set.
  // A module that needs its function again must keep its own reference. The receiver is still
  // checked above, so a wrong object raises an error.
  lua_pushnil(L);
  return 1;
}

// --- Packets, opcodes, dispatch -------------------------------------------------------------

const Packet& SelfPacket(lua_State* L) { return *CheckObject<Packet>(L, 1, ORV_CLASS("Packet")); }
int Packet_Flag(lua_State* L) { return lua_pushinteger(L, SelfPacket(L).Flag()), 1; }
int Packet_Opcode(lua_State* L) { return lua_pushinteger(L, SelfPacket(L).Opcode()), 1; }
int Packet_Length(lua_State* L) { return lua_pushinteger(L, SelfPacket(L).Length), 1; }
int Packet_Body(lua_State* L) {
  const Packet& packet = SelfPacket(L);
  // Length counts from the start of the packet, including the Packet::Index bytes ahead of the
  // body. If Index were 3, a Length of 10 would give a 7-byte body. A shorter packet gives an
  // empty string, as the subtraction would otherwise turn into a huge size_t.
  const size_t size = packet.Length >= Packet::Index ? packet.Length - Packet::Index : 0;
  lua_pushlstring(L, reinterpret_cast<const char*>(packet.Data() + Packet::Index), size);
  return 1;
}
const MessageInfo& SelfInfo(lua_State* L) { return *CheckObject<MessageInfo>(L, 1, ORV_CLASS("MessageInfo")); }
int MessageInfo_Opcode(lua_State* L) { return lua_pushinteger(L, SelfInfo(L).Opcode()), 1; }
int MessageInfo_Message(lua_State* L) { return PushShared(L, SelfInfo(L).Message(), ORV_CLASS("Message")), 1; }
int Opcodes_GetOpcode(lua_State* L) {
  auto* self = CheckObject<OpcodeTypeComponent>(L, 1, ORV_CLASS("OpcodeTypeComponent"));
  // The userdata test guards the read of `binding`, since lua_touserdata is null for other values.
  // A message instance is looked up through the message overload, and everything else must pass
  // CheckType.
  if (lua_type(L, 2) == LUA_TUSERDATA && static_cast<LuaBox*>(lua_touserdata(L, 2))->binding == ORV_CLASS("Message")) {
    lua_pushinteger(L, self->GetOpcode(*CheckMessage(L, 2)));
  } else {
    lua_pushinteger(L, self->GetOpcode(CheckType(L, 2)));
  }
  return 1;
}
int Opcodes_GetType(lua_State* L) {
  PushType(L, CheckObject<OpcodeTypeComponent>(L, 1, ORV_CLASS("OpcodeTypeComponent"))->GetType(CheckUInt16(L, 2)));
  return 1;
}
int Dispatcher_RegisterHandler(lua_State* L) {
  auto* self = CheckObject<MessageDispatherComponent>(L, 1, ORV_CLASS("MessageDispatherComponent"));
  const uint16_t opcode = CheckUInt16(L, 2);
  auto* proxy = CheckObject<MessageProxy>(L, 3, ORV_CLASS("MessageProxy"));
  // The dispatcher receives its own Ref to the proxy, so the handler does not depend on the module
  // keeping its Lua object.
  self->RegisterHandler(opcode, Ref<IMHandler>(proxy));
  return 0;
}
int MessageProxy_new(lua_State* L) {
  const TypeInfo* type = CheckType(L, 1);
  auto callback = ToCallback<void(Session*, std::any)>(L, 2, "MessageProxy");
  // An empty callback is refused when the proxy is made, so the mistake shows up at the module's
  // call and not when the first message arrives.
  if (!callback) luaL_argerror(L, 2, "MessageProxy needs a function");
  // The proxy calls its handler with a MessagePtr, while the Lua callback is declared with
  // std::any, so the lambda wraps the message. The callback is moved into the lambda and lives as
  // long as the proxy's handler does.
  Ref<MessageProxy> proxy = MakeRef<MessageProxy>(
      type, [callback = std::move(callback)](Session* session, const MessagePtr& message) { callback(session, std::any(message)); });
  PushObject(L, proxy.get(), ORV_CLASS("MessageProxy"));
  return 1;
}
int RpcException_new(lua_State* L) {
  // The error code is required, while the text may be left out or nil and is then empty.
  auto error = std::make_shared<RpcException>(CheckInt32(L, 1), luaL_optstring(L, 2, ""));
  PushShared(L, std::move(error), ORV_CLASS("RpcException"));
  return 1;
}
int RpcException_Error(lua_State* L) { return lua_pushinteger(L, CheckObject<RpcException>(L, 1, ORV_CLASS("RpcException"))->Error), 1; }
int RpcException_Message(lua_State* L) {
  return lua_pushstring(L, CheckObject<RpcException>(L, 1, ORV_CLASS("RpcException"))->Message().c_str()), 1;
}

int Frames_Frame(lua_State* L) {
  return lua_pushinteger(L, CheckObject<ClientFrameComponent>(L, 1, ORV_CLASS("ClientFrameComponent"))->Frame), 1;
}

}  // namespace

namespace Lua {

// These overloads sit outside the unnamed namespace, so other source files can link to them when
// they push callback arguments to Lua.
void PushValue(lua_State* L, Session* session) { PushComponent(L, session); }
void PushValue(lua_State* L, AChannel* channel) {
  // A missing channel reaches the module as nil, which Lua code can test directly.
  if (channel == nullptr) {
    lua_pushnil(L);
    return;
  }
  PushObject(L, channel, Class("AChannel"));
}
void PushValue(lua_State* L, const Packet& packet) {
  // The packet's bytes are valid only during the callback: the module gets a copy.
  auto copy = std::make_shared<Packet>(std::vector<uint8_t>(packet.Data(), packet.Data() + packet.Length));
  PushShared(L, std::move(copy), Class("Packet"));
}
// The message is shared and not copied, so the module sees the same object as the native holders
// of the pointer, and its writes are visible to them.
void PushValue(lua_State* L, const MessagePtr& message) { PushShared(L, message, Class("Message")); }

}  // namespace Lua

void BindNet(BindingTable& t) {
  // These three entries serve as bases for the classes below, so the code that registers them has
  // to run before this function.
  const auto* object = t.Find("Object");
  const auto* component = t.Find("Component");
  const auto* entity = t.Find("Entity");
  // The "*" property stands for field names in general. Its accessors find the name at stack index
  // 2, and the setter finds the value at 3, which is how one pair serves every message type.
  t.Add("Message")
      .Function("New", Guarded<Message_New>, "(fullName) -> Message")
      .Method("TypeName", Guarded<Message_TypeName>, "() -> string")
      .Method("ToJson", Guarded<Message_ToJson>, "() -> string")
      .Property("*", Guarded<Message_Get>, Guarded<Message_Set>, "any field by name");
  t.Add("ProtobufHelper")
      .Function("ToBytes", Guarded<Protobuf_ToBytes>, "(message) -> string")
      .Function("FromBytes", Guarded<Protobuf_FromBytes>, "(type | fullName, bytes) -> Message");
  t.Add("AChannel", object);
  t.Add("Session", entity, &TypeInfo::Of<Session>())
      .Method("Send", Guarded<Session_Send>, "(message) | (flag, opcode, bytes | message)")
      .Method("Call", Guarded<Session_Call>, "(request [, token]) -> Task<Message>")
      .Method("Error", Guarded<Session_Error>, "() -> integer")
      .Method("RemoteAddress", Guarded<Session_RemoteAddress>, "() -> string");
  // Held by reference because the two outer components below name it as their base and so inherit
  // Create. This relies on the entry keeping its address while further classes are added.
  auto& network = t.Add("NetworkComponent", component, &TypeInfo::Of<NetworkComponent>());
  network.Method("Create", Guarded<Network_Create>, "(\"host:port\") -> Session");
  t.Add("NetOuterComponent", &network, &TypeInfo::Of<NetOuterComponent>());
  t.Add("KcpOuterComponent", &network, &TypeInfo::Of<KcpOuterComponent>());
  // A null setter makes a property read-only for modules, here and in the entries below.
  t.Add("ClientFrameComponent", component, &TypeInfo::Of<ClientFrameComponent>())
      .Property("Frame", Guarded<Frames_Frame>, nullptr, "integer (the last frame bundle taken)");
  t.Add("SessionComponent", component, &TypeInfo::Of<SessionComponent>())
      .Method("Session", Guarded<SessionComponent_Session>, "() -> Session")
      .Method("SetSession", Guarded<SessionComponent_SetSession>, "(session)");
  t.Add("SessionCallbackComponent", component, &TypeInfo::Of<SessionCallbackComponent>())
      .Property("MessageCallback", Guarded<Callback_Get>, Guarded<Callback_SetMessage>, "function(session, packet)")
      .Property("DisposeCallback", Guarded<Callback_Get>, Guarded<Callback_SetDispose>, "function(session)");
  t.Add("Packet")
      .Property("Flag", Guarded<Packet_Flag>, nullptr, "integer")
      .Property("Opcode", Guarded<Packet_Opcode>, nullptr, "integer")
      .Property("Length", Guarded<Packet_Length>, nullptr, "integer")
      .Property("Body", Guarded<Packet_Body>, nullptr, "string");
  t.Add("MessageInfo")
      .Property("Opcode", Guarded<MessageInfo_Opcode>, nullptr, "integer")
      .Property("Message", Guarded<MessageInfo_Message>, nullptr, "Message");
  t.Add("OpcodeTypeComponent", component, &TypeInfo::Of<OpcodeTypeComponent>())
      .Method("GetOpcode", Guarded<Opcodes_GetOpcode>, "(type | message) -> integer")
      .Method("GetType", Guarded<Opcodes_GetType>, "(opcode) -> Type");
  t.Add("MessageDispatherComponent", component, &TypeInfo::Of<MessageDispatherComponent>())
      .Method("RegisterHandler", Guarded<Dispatcher_RegisterHandler>, "(opcode, MessageProxy)");
  t.Add("MessageProxy", object).Function("new", Guarded<MessageProxy_new>, "(type, function(session, message)) -> MessageProxy");
  t.Add("RpcException")
      .Function("new", Guarded<RpcException_new>, "(error, message) -> RpcException")
      .Property("Error", Guarded<RpcException_Error>, nullptr, "integer")
      .Property("Message", Guarded<RpcException_Message>, nullptr, "string");
}

}  // namespace OrvModel
