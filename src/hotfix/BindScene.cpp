// The direct-call bindings of scene objects: units and their factory, players, movement, the
// camera, animation, sound, numeric attributes and the fixed-point vector VInt3.

#include "hotfix/Bindings.h"
#include "hotfix/LuaCallbacks.h"
#include "platform/engine/content/Asset.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/NumericComponent.h"
#include "scene/NumericType.h"
#include "scene/animation/AnimatorComponent.h"
#include "scene/animation/MotionType.h"
#include "scene/math/VInt3.h"
#include "scene/sound/SoundComponent.h"
#include "scene/unit/CameraComponent.h"
#include "scene/unit/MoveComponent.h"
#include "scene/unit/Player.h"
#include "scene/unit/PlayerComponent.h"
#include "scene/unit/PlayerFactory.h"
#include "scene/unit/Unit.h"
#include "scene/unit/UnitComponent.h"
#include "scene/unit/UnitFactory.h"

#include <cmath>
#include <iterator>
#include <utility>

namespace OrvModel {

namespace {

using namespace Lua;


// Exposes scene objects to Lua as C functions that BindScene registers by name in the binding
// table, each wrapped in Guarded. A call finds its object at stack index 1 through a Self helper,
// reads its arguments from index 2, calls the native object and returns the number of results it
// pushed. Units and players share the Registry templates, which differ in class names and in the
// "mine" reference alone. Floats that pass through this check are finite and at most 1e9 in size,
// so NaN and infinity are refused here. BindScene looks up the Component and Entity entries as
// parents, so those belong in the table before it runs.
float CheckFloat(lua_State* L, int index) {
  const double value = luaL_checknumber(L, index);
  if (!std::isfinite(value) || std::fabs(value) > 1e9) luaL_argerror(L, index, "not a finite coordinate");
  return static_cast<float>(value);
}
// Reads three consecutive arguments, so a vector at index 2 takes 2, 3 and 4 and the next argument
// is at 5. Braces evaluate from left to right, so the first bad coordinate is the one reported.
glm::vec3 CheckVec3(lua_State* L, int index) { return {CheckFloat(L, index), CheckFloat(L, index + 1), CheckFloat(L, index + 2)}; }
// Lua receives three separate numbers instead of a table. The returned 3 is the result count, so a
// binding can return this call directly.
int PushVec3(lua_State* L, const glm::vec3& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  return 3;
}
template <class T>
std::vector<Component*> AsComponents(const std::vector<T*>& list) {
  // The braces pick the iterator-range constructor, which converts each T* to Component*. The
  // conversion is needed because vectors of different pointer types do not convert to one another.
  return {list.begin(), list.end()};
}
// Builds a Lua array and leaves it on top of the stack as the single result. An empty list gives
// an empty table, not nil.
int PushComponents(lua_State* L, const std::vector<Component*>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    PushComponent(L, list[i]);
    // After the push the table sits at -2, and lua_rawseti pops the value, so the stack is level
    // again for the next round. Element 0 goes to Lua index 1.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}
// Works in two steps: the argument is first taken as a shared Asset, then narrowed to an audio
// clip. The shared pointer lets the callee hold the clip beyond the Lua call.
std::shared_ptr<Engine::AudioClip> CheckClip(lua_State* L, int index) {
  auto clip = std::dynamic_pointer_cast<Engine::AudioClip>(CheckShared<Engine::Asset>(L, index, ORV_CLASS("Asset")));
  // The cast gives null for an asset of another kind. luaL_argerror does not return, so callers
  // receive a clip that is not null.
  if (clip == nullptr) luaL_argerror(L, index, "the asset is not an audio clip");
  return clip;
}

// --- VInt3 ----------------------------------------------------------------------------------

VInt3* SelfV(lua_State* L, int index = 1) { return CheckObject<VInt3>(L, index, ORV_CLASS("VInt3")); }
// Wraps a copy in a new shared object, so arithmetic leaves its operands unchanged. The comma
// expression pushes first and then yields the result count 1, a form used throughout these
// bindings.
int PushV(lua_State* L, const VInt3& v) { return PushShared(L, std::make_shared<VInt3>(v), ORV_CLASS("VInt3")), 1; }
// A missing or nil argument counts as 0, so VInt3.new(5) gives (5, 0, 0). Anything else goes
// through the 32-bit integer check.
int32_t OptInt32(lua_State* L, int index) { return lua_isnoneornil(L, index) ? 0 : CheckInt32(L, index); }
int V_new(lua_State* L) { return PushV(L, VInt3(OptInt32(L, 1), OptInt32(L, 2), OptInt32(L, 3))); }
// The Vector3f argument selects the converting constructor, whereas V_new hands over its three
// integers as they are.
int V_FromVector(lua_State* L) { return PushV(L, VInt3(Vector3f{CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3)})); }
int V_X(lua_State* L) { return lua_pushinteger(L, SelfV(L)->x), 1; }
int V_Y(lua_State* L) { return lua_pushinteger(L, SelfV(L)->y), 1; }
int V_Z(lua_State* L) { return lua_pushinteger(L, SelfV(L)->z), 1; }
int V_Add(lua_State* L) { return PushV(L, *SelfV(L) + *SelfV(L, 2)); }
int V_Sub(lua_State* L) { return PushV(L, *SelfV(L) - *SelfV(L, 2)); }
// The factor has to be a 32-bit integer; scaling by a fraction is not offered here.
int V_Scale(lua_State* L) { return PushV(L, *SelfV(L) * CheckInt32(L, 2)); }
int V_Magnitude(lua_State* L) { return lua_pushinteger(L, SelfV(L)->magnitude()), 1; }
// Registered as a plain function, so it is called as VInt3.Dot(a, b), with the operands at the
// same indices a method call would use.
int V_Dot(lua_State* L) { return lua_pushinteger(L, VInt3::Dot(*SelfV(L), *SelfV(L, 2))), 1; }
int V_ToVector(lua_State* L) {
  // Vector3f and glm::vec3 are separate types, so the components are carried over one by one for
  // PushVec3.
  const Vector3f v = SelfV(L)->vec3();
  return PushVec3(L, glm::vec3(v.x, v.y, v.z));
}
// Compares by value. PushV makes a new object for each result, so two equal vectors are usually
// two different objects.
int V_Equals(lua_State* L) { return lua_pushboolean(L, *SelfV(L) == *SelfV(L, 2)), 1; }

// --- Units ----------------------------------------------------------------------------------

Unit* SelfUnit(lua_State* L) { return CheckObject<Unit>(L, 1, ORV_CLASS("Unit")); }
int Unit_Position(lua_State* L) { return PushVec3(L, SelfUnit(L)->Position()); }
// The coordinates are checked before SetPosition is entered, so a bad one leaves the unit where it
// was.
int Unit_SetPosition(lua_State* L) { return SelfUnit(L)->SetPosition(CheckVec3(L, 2)), 0; }
int Unit_SceneObject(lua_State* L) { return PushValue(L, SelfUnit(L)->SceneObject()), 1; }
// The id-keyed registries UnitComponent and PlayerComponent share one shape: a registry class,
// its item class and the "mine" reference.
template <class R>
struct Registry;
// Supplies what the Registry templates need for units: the item class, the two class names and
// access to MyUnit.
template <>
struct Registry<UnitComponent> {
  using Item = Unit;
  // Both names go through ORV_CLASS in the templates and have to match the names under which
  // BindScene adds these classes.
  static constexpr const char* name = "UnitComponent";
  static constexpr const char* item = "Unit";
  // Returns a reference to the member, so one accessor serves both the read in Registry_Mine and
  // the assignment in Registry_SetMine.
  static WeakRef<Unit>& Mine(UnitComponent* self) { return self->MyUnit; }
};
// The same set for players, with MyPlayer as the reference. A further registry needs a
// specialization like this one before the templates compile for it.
template <>
struct Registry<PlayerComponent> {
  using Item = Player;
  static constexpr const char* name = "PlayerComponent";
  static constexpr const char* item = "Player";
  static WeakRef<Player>& Mine(PlayerComponent* self) { return self->MyPlayer; }
};
template <class R>
R* SelfRegistry(lua_State* L) {
  return CheckObject<R>(L, 1, ORV_CLASS(Registry<R>::name));
}
template <class R>
int Registry_Instance(lua_State* L) {
  // The static pointer is read at each call, so Lua gets the current instance and not one captured
  // when the bindings were made.
  return PushComponent(L, R::Instance), 1;
}
template <class R>
int Registry_Add(lua_State* L) {
  R* self = SelfRegistry<R>(L);
  // The item is checked against the registry's own item class, so a Player is not what
  // UnitComponent.Add asks for.
  return self->Add(CheckObject<typename Registry<R>::Item>(L, 2, ORV_CLASS(Registry<R>::item))), 0;
}
template <class R>
int Registry_Get(lua_State* L) {
  // luaL_checkinteger also accepts a float with an exact integer value: 5.0 is taken as id 5,
  // while 5.5 raises an error.
  return PushComponent(L, SelfRegistry<R>(L)->Get(luaL_checkinteger(L, 2))), 1;
}
template <class R>
int Registry_Remove(lua_State* L) {
  return SelfRegistry<R>(L)->Remove(luaL_checkinteger(L, 2)), 0;
}
template <class R>
int Registry_GetAll(lua_State* L) {
  // The Lua table is built anew from the current list, so it is a snapshot: a later Add or Remove
  // does not change a table already handed out.
  return PushComponents(L, AsComponents(SelfRegistry<R>(L)->GetAll()));
}
template <class R>
int Registry_Mine(lua_State* L) {
  // Goes through the weak reference at each read; holding the "mine" object here does not by
  // itself keep it alive.
  return PushComponent(L, Registry<R>::Mine(SelfRegistry<R>(L)).get()), 1;
}
template <class R>
int Registry_SetMine(lua_State* L) {
  R* self = SelfRegistry<R>(L);
  // The box is optional so that a module can assign nil to clear the reference.
  LuaBox* box = OptBox(L, 2, ORV_CLASS(Registry<R>::item));
  using Item = typename Registry<R>::Item;
  // Without a box the weak reference is built from a null pointer, which replaces the previous
  // one. The cast to Item relies on OptBox having been asked for that same class.
  Registry<R>::Mine(self) = WeakRef<Item>(box != nullptr ? static_cast<Item*>(box->component) : nullptr);
  return 0;
}
// Bound for units alone. It counts the list GetAll returns, so it agrees with the length of the
// table Registry_GetAll builds.
int Units_Count(lua_State* L) {
  return lua_pushinteger(L, static_cast<lua_Integer>(SelfRegistry<UnitComponent>(L)->GetAll().size())), 1;
}
int UnitFactory_Create(lua_State* L) { return PushComponent(L, UnitFactory::Create(luaL_checkinteger(L, 1))), 1; }

// --- Players --------------------------------------------------------------------------------

Player* SelfPlayer(lua_State* L) { return CheckObject<Player>(L, 1, ORV_CLASS("Player")); }
int Player_UnitId(lua_State* L) { return lua_pushinteger(L, SelfPlayer(L)->UnitId), 1; }
// Stores the number as given; no unit is looked up here, so the id and a registered unit are
// connected elsewhere.
int Player_SetUnitId(lua_State* L) { return SelfPlayer(L)->UnitId = luaL_checkinteger(L, 2), 0; }
int PlayerFactory_Create(lua_State* L) { return PushComponent(L, PlayerFactory::Create(luaL_checkinteger(L, 1))), 1; }

// --- Movement, camera, animation ------------------------------------------------------------

MoveComponent* SelfMove(lua_State* L) { return CheckObject<MoveComponent>(L, 1, ORV_CLASS("MoveComponent")); }
// The destination fills arguments 2 to 4, which is why the speed is read from 5.
int Move_MoveToDest(lua_State* L) {
  MoveComponent* self = SelfMove(L);
  const glm::vec3 dest = CheckVec3(L, 2);
  const float speed = CheckFloat(L, 5);
  // The test runs on the float, after narrowing. A tiny positive number such as 1e-50 becomes 0 as
  // a float and is refused like a plain 0.
  if (!(speed > 0)) luaL_argerror(L, 5, "a speed is above 0");
  return self->MoveToDest(dest, speed), 0;
}
int Move_MoveToDir(lua_State* L) { return SelfMove(L)->MoveToDir(CheckVec3(L, 2)), 0; }
int Move_Stop(lua_State* L) { return SelfMove(L)->Stop(), 0; }
int Move_IsArrived(lua_State* L) { return lua_pushboolean(L, SelfMove(L)->IsArrived()), 1; }
int Move_Turn(lua_State* L) {
  MoveComponent* self = SelfMove(L);
  const float angle = CheckFloat(L, 2);
  // A missing or nil time gives the default, while an explicit 0 is passed on as 0 seconds.
  return self->Turn(angle, lua_isnoneornil(L, 3) ? MoveComponent::DefaultTurnTime : CheckFloat(L, 3)), 0;
}
int Move_TurnImmediately(lua_State* L) { return SelfMove(L)->TurnImmediately(CheckFloat(L, 2)), 0; }

CameraComponent* SelfCamera(lua_State* L) { return CheckObject<CameraComponent>(L, 1, ORV_CLASS("CameraComponent")); }
int Camera_Unit(lua_State* L) { return PushComponent(L, SelfCamera(L)->Unit()), 1; }
int Camera_SetUnit(lua_State* L) {
  CameraComponent* self = SelfCamera(L);
  // As with the registries' "mine" reference, assigning nil passes a null pointer to SetUnit,
  // which leaves the camera without a unit to follow.
  LuaBox* box = OptBox(L, 2, ORV_CLASS("Unit"));
  return self->SetUnit(box != nullptr ? static_cast<Unit*>(box->component) : nullptr), 0;
}

AnimatorComponent* SelfAnimator(lua_State* L) { return CheckObject<AnimatorComponent>(L, 1, ORV_CLASS("AnimatorComponent")); }
// Turns a name into a motion by its position in the list, so the list has to keep the order and
// values of MotionType: "Run" is at 2 and becomes the enumerator with value 2.
MotionType CheckMotion(lua_State* L, int index) {
  static const char* const names[] = {"None", "Idle", "Run", nullptr};
  // The null default makes the argument required. luaL_checkoption compares exact text, so "run"
  // raises an error, and it stops at the closing nullptr, which must stay last.
  return static_cast<MotionType>(luaL_checkoption(L, index, nullptr, names));
}
int Animator_Play(lua_State* L) {
  AnimatorComponent* self = SelfAnimator(L);
  const MotionType motion = CheckMotion(L, 2);
  // The speed falls back to 1 when it is missing or nil.
  return self->Play(motion, lua_isnoneornil(L, 3) ? 1.0f : CheckFloat(L, 3)), 0;
}
int Animator_MotionType(lua_State* L) {
  const std::string_view name = MotionTypeName(SelfAnimator(L)->MotionType);
  // A string_view need not end in a zero byte, so its length is passed along.
  return lua_pushlstring(L, name.data(), name.size()), 1;
}
int Animator_HasParameter(lua_State* L) { return lua_pushboolean(L, SelfAnimator(L)->HasParameter(CheckString(L, 2))), 1; }
int Animator_SetBoolValue(lua_State* L) {
  AnimatorComponent* self = SelfAnimator(L);
  // lua_toboolean alone would take 0 or any string as true, since Lua treats only nil and false as
  // false. The type check makes the caller pass a real boolean.
  luaL_checktype(L, 3, LUA_TBOOLEAN);
  return self->SetBoolValue(CheckString(L, 2), lua_toboolean(L, 3) != 0), 0;
}
int Animator_SetFloatValue(lua_State* L) { return SelfAnimator(L)->SetFloatValue(CheckString(L, 2), CheckFloat(L, 3)), 0; }
// Separate from the float setter because an animator parameter has a type; a number with a
// fraction is refused here.
int Animator_SetIntValue(lua_State* L) { return SelfAnimator(L)->SetIntValue(CheckString(L, 2), CheckInt32(L, 3)), 0; }
int Animator_SetTrigger(lua_State* L) { return SelfAnimator(L)->SetTrigger(CheckString(L, 2)), 0; }
int Animator_Pause(lua_State* L) { return SelfAnimator(L)->PauseAnimator(), 0; }
int Animator_Run(lua_State* L) { return SelfAnimator(L)->RunAnimator(), 0; }

// --- Sound ----------------------------------------------------------------------------------

SoundComponent* SelfSound(lua_State* L) { return CheckObject<SoundComponent>(L, 1, ORV_CLASS("SoundComponent")); }
int Sound_Instance(lua_State* L) { return PushComponent(L, SoundComponent::Instance), 1; }
int Sound_GlobalVolume(lua_State* L) { return lua_pushnumber(L, SelfSound(L)->GlobalVolume()), 1; }
int Sound_SetVolume(lua_State* L) { return SelfSound(L)->SetVolume(static_cast<float>(luaL_checknumber(L, 2))), 0; }
int Sound_PlayBackground(lua_State* L) {
  SoundComponent* self = SelfSound(L);
  return self->PlayBackground(CheckClip(L, 2), luaL_optstring(L, 3, "")), 0;
}
int Sound_PauseBackground(lua_State* L) { return SelfSound(L)->PauseBackground(), 0; }
int Sound_ReplayBackground(lua_State* L) { return SelfSound(L)->ReplayBackground(), 0; }
int Sound_IsBackgroundPlaying(lua_State* L) {
  Engine::AudioSource* source = SelfSound(L)->MainSource();
  // The null test comes first and short-circuits, so without a source the answer is false and not
  // an error.
  return lua_pushboolean(L, source != nullptr && source->isPlaying()), 1;
}
int Sound_BackgroundClip(lua_State* L) {
  Engine::AudioSource* source = SelfSound(L)->MainSource();
  // Covers two cases with nil: no source yet, and a source to which no clip has been assigned.
  if (source == nullptr || source->clip == nullptr) return lua_pushnil(L), 1;
  return lua_pushstring(L, source->clip->Name().c_str()), 1;
}
int Sound_Play(lua_State* L) {
  SoundComponent* self = SelfSound(L);
  auto clip = CheckClip(L, 2);
  const double volume = luaL_optnumber(L, 3, 1.0);
  // A missing fourth argument reads as false, so a sound plays once by default. To loop at the
  // default volume a module passes nil in between: Play(clip, nil, true).
  return self->Play(clip, static_cast<float>(volume), lua_toboolean(L, 4) != 0), 0;
}
// Takes the clip's name, unlike Play and IsPlaying, which take the clip asset itself.
int Sound_Stop(lua_State* L) { return SelfSound(L)->Stop(CheckString(L, 2)), 0; }
int Sound_IsPlaying(lua_State* L) {
  SoundComponent* self = SelfSound(L);
  return lua_pushboolean(L, self->IsPlaying(CheckClip(L, 2))), 1;
}

// --- Numeric attributes ---------------------------------------------------------------------

// The numeric keys, one static property each.
struct NumericName {
  // The name Lua code uses for the property; it is free text and is not derived from the
  // enumerator.
  const char* name;
  NumericType type;
};
// The order of rows is free, since each getter refers to its own row. A row's position is a
// template argument of its getter, so it is fixed at compile time.
constexpr NumericName kNumericNames[] = {
    {"Max", NumericType::Max},         {"Speed", NumericType::Speed},         {"SpeedBase", NumericType::SpeedBase},
    {"SpeedAdd", NumericType::SpeedAdd}, {"SpeedPct", NumericType::SpeedPct}, {"SpeedFinalAdd", NumericType::SpeedFinalAdd},
    {"SpeedFinalPct", NumericType::SpeedFinalPct}, {"Hp", NumericType::Hp}, {"HpBase", NumericType::HpBase},
    {"MaxHp", NumericType::MaxHp},     {"MaxHpBase", NumericType::MaxHpBase}, {"MaxHpAdd", NumericType::MaxHpAdd},
    {"MaxHpPct", NumericType::MaxHpPct}, {"MaxHpFinalAdd", NumericType::MaxHpFinalAdd},
    {"MaxHpFinalPct", NumericType::MaxHpFinalPct},
};
// One getter per key (a static property's getter is called without its name).
template <size_t I>
int NumericType_Get(lua_State* L) {
  // The key reaches Lua as a plain integer, which CheckNumeric turns back into the enumeration
  // when it is passed to a NumericComponent method.
  return lua_pushinteger(L, static_cast<lua_Integer>(kNumericNames[I].type)), 1;
}
template <size_t... I>
void BindNumericTypes(ClassBinding& binding, std::index_sequence<I...>) {
  (binding.StaticProperty(kNumericNames[I].name, NumericType_Get<I>, nullptr, "integer"), ...);
}
NumericComponent* SelfNumeric(lua_State* L) { return CheckObject<NumericComponent>(L, 1, ORV_CLASS("NumericComponent")); }
// Accepts a 32-bit integer and casts it; the value is not compared with the rows of kNumericNames.
NumericType CheckNumeric(lua_State* L, int index) { return static_cast<NumericType>(CheckInt32(L, index)); }
int Numeric_GetAsInt(lua_State* L) {
  NumericComponent* self = SelfNumeric(L);
  return lua_pushinteger(L, self->GetAsInt(CheckNumeric(L, 2))), 1;
}
int Numeric_GetAsFloat(lua_State* L) {
  NumericComponent* self = SelfNumeric(L);
  return lua_pushnumber(L, self->GetAsFloat(CheckNumeric(L, 2))), 1;
}
int Numeric_Set(lua_State* L) {
  NumericComponent* self = SelfNumeric(L);
  const NumericType type = CheckNumeric(L, 2);
  // Looks at Lua's number subtype, not at the value: 3 goes to the integer overload of Set, while
  // 3.0 goes to the float overload. A module therefore chooses the overload by how it computes the
  // number.
  if (lua_isinteger(L, 3)) {
    self->Set(type, CheckInt32(L, 3));
  } else {
    self->Set(type, CheckFloat(L, 3));
  }
  return 0;
}

}  // namespace

void BindScene(BindingTable& t) {
  const auto* component = t.Find("Component");
  const auto* entity = t.Find("Entity");
  // VInt3 is a plain value without parent or TypeInfo. Function entries are called without an
  // object, Method entries with the object as first argument, and a null in the setter place means
  // the property has no setter.
  t.Add("VInt3")
      .Function("new", Guarded<V_new>, "([x, y, z]) -> VInt3 (millimetres)")
      .Function("FromVector", Guarded<V_FromVector>, "(x, y, z) -> VInt3 (from metres)")
      .Function("Dot", Guarded<V_Dot>, "(a, b) -> integer")
      .Property("x", Guarded<V_X>, nullptr, "integer")
      .Property("y", Guarded<V_Y>, nullptr, "integer")
      .Property("z", Guarded<V_Z>, nullptr, "integer")
      .Method("Add", Guarded<V_Add>, "(other) -> VInt3")
      .Method("Sub", Guarded<V_Sub>, "(other) -> VInt3")
      .Method("Scale", Guarded<V_Scale>, "(n) -> VInt3")
      .Method("Magnitude", Guarded<V_Magnitude>, "() -> integer")
      .Method("ToVector", Guarded<V_ToVector>, "() -> x, y, z (metres)")
      .Method("Equals", Guarded<V_Equals>, "(other) -> boolean");
  // Unit and Player hang below the Entity entry, the component classes below Component. The
  // TypeInfo ties each entry to its native class.
  t.Add("Unit", entity, &TypeInfo::Of<Unit>())
      .Method("Position", Guarded<Unit_Position>, "() -> x, y, z")
      .Method("SetPosition", Guarded<Unit_SetPosition>, "(x, y, z)")
      .Method("SceneObject", Guarded<Unit_SceneObject>, "() -> SceneObject");
  t.Add("UnitComponent", component, &TypeInfo::Of<UnitComponent>())
      .StaticProperty("Instance", Guarded<Registry_Instance<UnitComponent>>, nullptr, "UnitComponent")
      .Method("Add", Guarded<Registry_Add<UnitComponent>>, "(unit)")
      .Method("Get", Guarded<Registry_Get<UnitComponent>>, "(id) -> Unit")
      .Method("Remove", Guarded<Registry_Remove<UnitComponent>>, "(id) (disposes the unit)")
      .Method("GetAll", Guarded<Registry_GetAll<UnitComponent>>, "() -> {Unit}")
      .Method("Count", Guarded<Units_Count>, "() -> integer")
      .Property("MyUnit", Guarded<Registry_Mine<UnitComponent>>, Guarded<Registry_SetMine<UnitComponent>>, "Unit | nil");
  t.Add("UnitFactory").Function("Create", Guarded<UnitFactory_Create>, "(id) -> Unit (from Unit.bndl, under /Global/Unit)");
  t.Add("Player", entity, &TypeInfo::Of<Player>()).Property("UnitId", Guarded<Player_UnitId>, Guarded<Player_SetUnitId>, "integer");
  t.Add("PlayerComponent", component, &TypeInfo::Of<PlayerComponent>())
      .StaticProperty("Instance", Guarded<Registry_Instance<PlayerComponent>>, nullptr, "PlayerComponent")
      .Method("Add", Guarded<Registry_Add<PlayerComponent>>, "(player)")
      .Method("Get", Guarded<Registry_Get<PlayerComponent>>, "(id) -> Player")
      .Method("Remove", Guarded<Registry_Remove<PlayerComponent>>, "(id)")
      .Method("GetAll", Guarded<Registry_GetAll<PlayerComponent>>, "() -> {Player}")
      .Property("MyPlayer", Guarded<Registry_Mine<PlayerComponent>>, Guarded<Registry_SetMine<PlayerComponent>>, "Player | nil");
  t.Add("PlayerFactory").Function("Create", Guarded<PlayerFactory_Create>, "(id) -> Player");
  t.Add("MoveComponent", component, &TypeInfo::Of<MoveComponent>())
      .Method("MoveToDest", Guarded<Move_MoveToDest>, "(x, y, z, speed)")
      .Method("MoveToDir", Guarded<Move_MoveToDir>, "(x, y, z)")
      .Method("Stop", Guarded<Move_Stop>, "()")
      .Method("IsArrived", Guarded<Move_IsArrived>, "() -> boolean")
      .Method("Turn", Guarded<Move_Turn>, "(angleDegrees [, seconds])")
      .Method("TurnImmediately", Guarded<Move_TurnImmediately>, "(angleDegrees)");
  t.Add("CameraComponent", component, &TypeInfo::Of<CameraComponent>())
      .Property("Unit", Guarded<Camera_Unit>, Guarded<Camera_SetUnit>, "Unit | nil (the unit the camera follows)");
  t.Add("AnimatorComponent", component, &TypeInfo::Of<AnimatorComponent>())
      .Method("Play", Guarded<Animator_Play>, "(\"None\" | \"Idle\" | \"Run\" [, speed])")
      .Method("MotionType", Guarded<Animator_MotionType>, "() -> string")
      .Method("HasParameter", Guarded<Animator_HasParameter>, "(name) -> boolean")
      .Method("SetBoolValue", Guarded<Animator_SetBoolValue>, "(name, boolean)")
      .Method("SetFloatValue", Guarded<Animator_SetFloatValue>, "(name, number)")
      .Method("SetIntValue", Guarded<Animator_SetIntValue>, "(name, integer)")
      .Method("SetTrigger", Guarded<Animator_SetTrigger>, "(name)")
      .Method("PauseAnimator", Guarded<Animator_Pause>, "()")
      .Method("RunAnimator", Guarded<Animator_Run>, "()");
  t.Add("SoundComponent", component, &TypeInfo::Of<SoundComponent>())
      .StaticProperty("Instance", Guarded<Sound_Instance>, nullptr, "SoundComponent")
      .Method("GlobalVolume", Guarded<Sound_GlobalVolume>, "() -> number")
      .Method("SetVolume", Guarded<Sound_SetVolume>, "(0 to 1) (stored as \"GlobalVolume\")")
      .Method("PlayBackground", Guarded<Sound_PlayBackground>, "(clipAsset [, mixer])")
      .Method("PauseBackground", Guarded<Sound_PauseBackground>, "()")
      .Method("ReplayBackground", Guarded<Sound_ReplayBackground>, "()")
      .Method("IsBackgroundPlaying", Guarded<Sound_IsBackgroundPlaying>, "() -> boolean")
      .Method("BackgroundClip", Guarded<Sound_BackgroundClip>, "() -> string | nil (clip name)")
      .Method("Play", Guarded<Sound_Play>, "(clipAsset [, volume [, loop]])")
      .Method("Stop", Guarded<Sound_Stop>, "(clipName)")
      .Method("IsPlaying", Guarded<Sound_IsPlaying>, "(clipAsset) -> boolean (effects)");
  auto& numericType = t.Add("NumericType");
  // The sequence is sized from the array, so a row added to kNumericNames is bound without a
  // change here.
  BindNumericTypes(numericType, std::make_index_sequence<std::size(kNumericNames)>());
  t.Add("NumericComponent", component, &TypeInfo::Of<NumericComponent>())
      .Method("GetAsInt", Guarded<Numeric_GetAsInt>, "(numericType) -> integer")
      .Method("GetAsFloat", Guarded<Numeric_GetAsFloat>, "(numericType) -> number")
      .Method("Set", Guarded<Numeric_Set>, "(numericType, integer | number)");
}

}  // namespace OrvModel
