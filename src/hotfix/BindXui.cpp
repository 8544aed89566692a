// The direct-call bindings of the UI toolkit: objects of every kind (checked for disposal on every
// use), click listeners, lists with their item renderer, transitions, windows, packages and the
// UI root. Module functions become the toolkit's callback types here.

#include "core/Log.h"
#include "hotfix/Bindings.h"
#include "hotfix/HotfixException.h"
#include "hotfix/LuaCallbacks.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Button.h"
#include "platform/xui/EventListener.h"
#include "platform/xui/ItemList.h"
#include "platform/xui/Package.h"
#include "platform/xui/TextField.h"
#include "platform/xui/Transition.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIObject.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/Window.h"

#include <cmath>

namespace OrvModel {

namespace {

using namespace Lua;


// A transition is owned by its component: the handle keeps the component alive and refuses use
// once the component was disposed.
struct TransitionHandle {
  std::shared_ptr<XUI::UIComponent> owner;
  // Points into the component and does not own anything. Com_GetTransition is where both fields
  // are filled, and it hands out no handle when the transition is null, so code that gets a handle
  // need not test this for null.
  XUI::Transition* transition = nullptr;
};

// The UI object at `index` (any bound kind derived from `binding`); a disposed object is an error.
XUI::UIObject* CheckUi(lua_State* L, int index, const ClassBinding* binding) {
  // The box keeps an untyped pointer, so the cast back must name the type that was put in. PushUi
  // stores a UIObject for every kind, and this line depends on that.
  auto* object = static_cast<XUI::UIObject*>(CheckBox(L, index, binding)->pointer);
  // Disposal is a state of the object, not the end of its memory: the box still shares ownership,
  // so the kind and name can be read for the message. luaL_error does not return, so callers
  // receive an object that is not disposed.
  if (object->isDisposed()) luaL_error(L, "the UI %s '%s' was disposed", object->KindName(), object->name().c_str());
  return object;
}
// Boxes always hold the object as a UIObject; the class check makes the downcast exact.
template <class T>
T* Ui(lua_State* L, int index, const ClassBinding* binding) {
  // The cast is unchecked at run time. It holds because PushUi gives a box the "Button" class, for
  // example, only after a dynamic_cast to Button succeeded; a wrong class chosen there would turn
  // this into undefined behaviour.
  return static_cast<T*>(CheckUi(L, index, binding));
}

// The receiver is Lua argument 1, so a method's own arguments start at index 2 in the functions
// below.
XUI::UIObject* Self(lua_State* L) { return CheckUi(L, 1, ORV_CLASS("UIObject")); }
XUI::UIComponent* SelfCom(lua_State* L) { return Ui<XUI::UIComponent>(L, 1, ORV_CLASS("UIComponent")); }

// Boxes an object under the most specific bound class its run-time type matches, and turns null
// into nil, so callers can pass on a lookup's result without testing it.
void PushUi(lua_State* L, std::shared_ptr<XUI::UIObject> object) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  XUI::UIObject* raw = object.get();
  // Used when none of the tests below match: a module then gets only the members common to all UI
  // objects.
  const ClassBinding* binding = ORV_CLASS("UIObject");
  // The kinds bound on top of UIComponent are tested before UIComponent itself. With that order
  // reversed, a Button would be boxed as a plain component and a module's use of its Title would
  // fail the class check. A new component kind belongs above the UIComponent test.
  if (dynamic_cast<XUI::Window*>(raw) != nullptr) {
    binding = ORV_CLASS("Window");
  } else if (dynamic_cast<XUI::ItemList*>(raw) != nullptr) {
    binding = ORV_CLASS("ItemList");
  } else if (dynamic_cast<XUI::Button*>(raw) != nullptr) {
    binding = ORV_CLASS("Button");
  } else if (dynamic_cast<XUI::UIComponent*>(raw) != nullptr) {
    binding = ORV_CLASS("UIComponent");
  } else if (dynamic_cast<XUI::TextField*>(raw) != nullptr) {
    binding = ORV_CLASS("TextField");
  }
  // The pointer must go in as a UIObject and not as the derived type, because CheckUi casts it
  // back to exactly that.
  PushShared(L, std::shared_ptr<XUI::UIObject>(std::move(object)), binding);
}

float CheckSeconds(lua_State* L, int index) {
  const double seconds = luaL_checknumber(L, index);
  // Written as a negated comparison so that NaN is refused too, since every comparison with NaN is
  // false. 0 and 1e7 pass; -0.5, NaN and infinity raise an argument error, which does not return.
  if (!(seconds >= 0) || seconds > 1e7) luaL_argerror(L, index, "a duration is 0 or more seconds");
  return static_cast<float>(seconds);
}
// Refuses NaN and the infinities with an error that names the argument, so a bad calculation in a
// module shows up at the call and not later as a broken position, size or alpha.
float CheckFinite(lua_State* L, int index) {
  const double value = luaL_checknumber(L, index);
  if (!std::isfinite(value)) luaL_argerror(L, index, "not a finite number");
  return static_cast<float>(value);
}

// --- EventContext ---------------------------------------------------------------------------

XUI::EventContext* SelfContext(lua_State* L) { return CheckObject<XUI::EventContext>(L, 1, ORV_CLASS("EventContext")); }
int Context_Sender(lua_State* L) {
  XUI::UIObject* sender = SelfContext(L)->sender();
  // A sender that is gone or disposed becomes nil, which a listener can test. A box around a
  // disposed sender would instead raise an error on nearly every use.
  PushUi(L, sender != nullptr && !sender->isDisposed() ? sender->shared_from_this() : nullptr);
  return 1;
}
// The comma form used throughout runs the call first and then returns the number of Lua results: 0
// here, 1 where a value was pushed. For a click listener this marks its private copy of the
// context, which Ui_AddClickListenerWithContext reads back once the listener has ended.
int Context_StopPropagation(lua_State* L) { return SelfContext(L)->StopPropagation(), 0; }
int Context_IsStopped(lua_State* L) { return lua_pushboolean(L, SelfContext(L)->isStopped()), 1; }

// --- UIObject -------------------------------------------------------------------------------

int Ui_Name(lua_State* L) { return lua_pushstring(L, Self(L)->name().c_str()), 1; }
int Ui_SetName(lua_State* L) { return Self(L)->SetName(CheckString(L, 2)), 0; }
int Ui_Kind(lua_State* L) { return lua_pushstring(L, Self(L)->KindName()), 1; }
int Ui_ResourceURL(lua_State* L) { return lua_pushstring(L, Self(L)->resourceURL().c_str()), 1; }
int Ui_X(lua_State* L) { return lua_pushnumber(L, Self(L)->x()), 1; }
int Ui_Y(lua_State* L) { return lua_pushnumber(L, Self(L)->y()), 1; }
int Ui_Width(lua_State* L) { return lua_pushnumber(L, Self(L)->width()), 1; }
int Ui_Height(lua_State* L) { return lua_pushnumber(L, Self(L)->height()), 1; }
// Both numbers are checked before SetXY runs, so a bad y does not leave the object moved along x
// alone.
int Ui_SetXY(lua_State* L) { return Self(L)->SetXY(CheckFinite(L, 2), CheckFinite(L, 3)), 0; }
int Ui_SetSize(lua_State* L) { return Self(L)->SetSize(CheckFinite(L, 2), CheckFinite(L, 3)), 0; }
int Ui_Visible(lua_State* L) { return lua_pushboolean(L, Self(L)->visible()), 1; }
// Lua's own truth rule applies: false, nil and a missing argument hide the object, while any other
// value shows it, including the number 0.
int Ui_SetVisible(lua_State* L) { return Self(L)->SetVisible(lua_toboolean(L, 2) != 0), 0; }
int Ui_Alpha(lua_State* L) { return lua_pushnumber(L, Self(L)->alpha()), 1; }
int Ui_SetAlpha(lua_State* L) { return Self(L)->SetAlpha(CheckFinite(L, 2)), 0; }
int Ui_SortingOrder(lua_State* L) { return lua_pushinteger(L, Self(L)->sortingOrder()), 1; }
int Ui_SetSortingOrder(lua_State* L) { return Self(L)->SetSortingOrder(CheckInt32(L, 2)), 0; }
int Ui_Parent(lua_State* L) {
  XUI::UIComponent* parent = Self(L)->parent();
  PushUi(L, parent != nullptr ? parent->shared_from_this() : nullptr);
  return 1;
}
int Ui_OnStage(lua_State* L) { return lua_pushboolean(L, Self(L)->onStage()), 1; }
int Ui_RemoveFromParent(lua_State* L) { return Self(L)->RemoveFromParent(), 0; }
int Ui_Center(lua_State* L) { return Self(L)->Center(), 0; }
int Ui_IsDisposed(lua_State* L) {
  // Asking is allowed on a disposed object.
  auto* object = static_cast<XUI::UIObject*>(CheckBox(L, 1, ORV_CLASS("UIObject"))->pointer);
  return lua_pushboolean(L, object->isDisposed()), 1;
}
int Ui_Dispose(lua_State* L) {
  // Goes through CheckBox and not Self, which would raise an error for a disposed object. That
  // makes a second Dispose from a module do nothing.
  auto* object = static_cast<XUI::UIObject*>(CheckBox(L, 1, ORV_CLASS("UIObject"))->pointer);
  if (!object->isDisposed()) object->Dispose();
  return 0;
}
int Ui_FireClick(lua_State* L) { return Self(L)->FireClick(), 0; }
int Ui_AddClickListener(lua_State* L) {
  XUI::UIObject* self = Self(L);
  // A failing listener is logged with the module's message and the other listeners still run.
  XUI::EventListener::Callback0 callback = ToAction(L, 2, "UIObject click listener");
  // The pushed number is the id that RemoveClickListener takes, so a module has to keep it to take
  // off this one listener.
  return lua_pushinteger(L, self->onClick().Add(std::move(callback))), 1;
}
int Ui_AddClickListenerWithContext(lua_State* L) {
  XUI::UIObject* self = Self(L);
  auto callback = ToCallback<void(std::shared_ptr<XUI::EventContext>)>(L, 2, "UIObject click listener");
  // An empty callback is refused here, unlike in List_SetItemRenderer, where it clears the
  // renderer.
  if (!callback) luaL_argerror(L, 2, "a click listener is a function");
  // A module error is logged (file, line) and the click's caller goes on, as for plain listeners.
  XUI::EventListener::Callback1 listener = [callback = std::move(callback)](XUI::EventContext& context) {
    // The module may store the context and use it after the click is over. It therefore gets a
    // shared copy of its own, and never a pointer to the caller's context, which need not live
    // that long.
    auto copy = std::make_shared<XUI::EventContext>(context);
    try {
      callback(copy);
    } catch (const HotfixException& e) {
      Log::Error("UIObject click listener: " + e.Message());
    }
    // Placed after the catch so that a stop request survives a failure: a listener that calls
    // StopPropagation and then raises an error still stops the click. Without this line the
    // request would stay in the copy.
    if (copy->isStopped()) context.StopPropagation();
  };
  return lua_pushinteger(L, self->onClick().Add(std::move(listener))), 1;
}
int Ui_RemoveClickListener(lua_State* L) { return Self(L)->onClick().Remove(CheckInt32(L, 2)), 0; }
int Ui_ClearClickListeners(lua_State* L) { return Self(L)->onClick().Clear(), 0; }
int Ui_ClickListenerCount(lua_State* L) { return lua_pushinteger(L, static_cast<lua_Integer>(Self(L)->onClick().Count())), 1; }

// Tweens of a UI object run on the tween layer; they hold the object weakly and stop driving it
// once it is disposed.
int Ui_TweenMove(lua_State* L) {
  XUI::UIObject* self = Self(L);
  const float x = CheckFinite(L, 2);
  const float y = CheckFinite(L, 3);
  const float seconds = CheckSeconds(L, 4);
  std::weak_ptr<XUI::UIObject> weak = self->shared_from_this();
  // The start position is read once, when the module makes the call, and stays fixed for the whole
  // tween. Moving the object in the meantime does not shift the path; the next step overwrites
  // that move.
  const float startX = self->x();
  const float startY = self->y();
  // One tween runs a factor from 0 to 1 and both axes are computed from it, so they stay in step
  // and share one Tweener. From x 10 to x 30, a factor of 0.25 gives 10 + 20 * 0.25 = 15.
  auto tweener = Tween::To<float>(
      [] { return 0.0f; },
      [weak, startX, startY, x, y](float t) {
        if (auto object = weak.lock(); object && !object->isDisposed()) object->SetXY(startX + (x - startX) * t, startY + (y - startY) * t);
      },
      1.0f, seconds);
  PushValue(L, tweener);
  return 1;
}
int Ui_TweenFade(lua_State* L) {
  XUI::UIObject* self = Self(L);
  const float alpha = CheckFinite(L, 2);
  const float seconds = CheckSeconds(L, 3);
  std::weak_ptr<XUI::UIObject> weak = self->shared_from_this();
  // Here the tweened value is the alpha itself, so the getter supplies the object's current alpha
  // and no factor is needed. The 0 is only a fallback for an object that no longer exists.
  auto tweener = Tween::To<float>(
      [weak] {
        auto object = weak.lock();
        return object ? object->alpha() : 0.0f;
      },
      [weak](float value) {
        if (auto object = weak.lock(); object && !object->isDisposed()) object->SetAlpha(value);
      },
      alpha, seconds);
  PushValue(L, tweener);
  return 1;
}

// --- UIComponent ----------------------------------------------------------------------------

int Com_GetChild(lua_State* L) { return PushUi(L, SelfCom(L)->GetChild(CheckString(L, 2))), 1; }
// The index is passed on unchanged, with no shift from Lua's habit of counting from 1.
int Com_GetChildAt(lua_State* L) { return PushUi(L, SelfCom(L)->GetChildAt(CheckInt32(L, 2))), 1; }
int Com_NumChildren(lua_State* L) { return lua_pushinteger(L, SelfCom(L)->numChildren()), 1; }
int Com_AddChild(lua_State* L) {
  XUI::UIComponent* self = SelfCom(L);
  // Checked against the base class, so a child of any bound kind is accepted, while a disposed one
  // is refused before the component is touched.
  XUI::UIObject* child = CheckUi(L, 2, ORV_CLASS("UIObject"));
  return PushUi(L, self->AddChild(child->shared_from_this())), 1;
}
int Com_RemoveChild(lua_State* L) {
  XUI::UIComponent* self = SelfCom(L);
  XUI::UIObject* child = CheckUi(L, 2, ORV_CLASS("UIObject"));
  // Without the third argument the flag is false, so disposal of the child has to be asked for
  // explicitly.
  return PushUi(L, self->RemoveChild(child, lua_toboolean(L, 3) != 0)), 1;
}
int Com_GetTransition(lua_State* L) {
  XUI::UIComponent* self = SelfCom(L);
  XUI::Transition* transition = self->GetTransition(CheckString(L, 2));
  // An unknown name gives nil and not an error, so a module can test whether a component has a
  // transition.
  if (transition == nullptr) return lua_pushnil(L), 1;
  auto handle = std::make_shared<TransitionHandle>();
  // shared_from_this yields a UIObject pointer. The static cast is exact because SelfCom has
  // already checked the class, and the result shares ownership with the component's other holders.
  handle->owner = std::static_pointer_cast<XUI::UIComponent>(self->shared_from_this());
  handle->transition = transition;
  PushShared(L, std::move(handle), ORV_CLASS("Transition"));
  return 1;
}

// --- TextField, Button ----------------------------------------------------------------------

XUI::TextField* SelfText(lua_State* L) { return Ui<XUI::TextField>(L, 1, ORV_CLASS("TextField")); }
int Text_Text(lua_State* L) { return lua_pushstring(L, SelfText(L)->text().c_str()), 1; }
int Text_SetText(lua_State* L) { return SelfText(L)->SetText(CheckString(L, 2)), 0; }
int Text_TextId(lua_State* L) { return lua_pushstring(L, SelfText(L)->textId().c_str()), 1; }
int Text_SetTextId(lua_State* L) { return SelfText(L)->SetTextId(CheckString(L, 2)), 0; }
XUI::Button* SelfButton(lua_State* L) { return Ui<XUI::Button>(L, 1, ORV_CLASS("Button")); }
int Button_Title(lua_State* L) { return lua_pushstring(L, SelfButton(L)->title().c_str()), 1; }
int Button_SetTitle(lua_State* L) { return SelfButton(L)->SetTitle(CheckString(L, 2)), 0; }

// --- ItemList -------------------------------------------------------------------------------

XUI::ItemList* SelfList(lua_State* L) { return Ui<XUI::ItemList>(L, 1, ORV_CLASS("ItemList")); }
int List_ItemRenderer(lua_State* L) {
  // Called only for its checks: reading the property on a wrong or disposed receiver still raises
  // an error.
  SelfList(L);
  return lua_pushnil(L), 1;  // write-only: what was set is a native wrapper
}
int List_SetItemRenderer(lua_State* L) {
  XUI::ItemList* self = SelfList(L);
  auto renderer = ToCallback<void(int32_t, XUI::UIObject*)>(L, 2, "ItemList.itemRenderer");
  // An empty callback takes the current renderer off the list.
  if (!renderer) {
    self->itemRenderer = nullptr;
    return 0;
  }
  // Adapts the toolkit's reference to the pointer form that PushValue can box for Lua. The index
  // arrives in the module as the list gives it. Nothing here catches an error from the renderer,
  // so it passes on to the code that called it.
  self->itemRenderer = [renderer = std::move(renderer)](int index, XUI::UIObject& item) { renderer(index, &item); };
  return 0;
}
int List_SetNumItems(lua_State* L) {
  const int32_t count = CheckInt32(L, 2);
  // Both ends are allowed. The message spells the upper limit out as text, so it has to be changed
  // together with kMaxItems.
  if (count < 0 || count > XUI::ItemList::kMaxItems) luaL_argerror(L, 2, "an item count is 0 to 100000");
  return SelfList(L)->SetNumItems(count), 0;
}
int List_NumItems(lua_State* L) { return lua_pushinteger(L, SelfList(L)->numItems()), 1; }
int List_DefaultItem(lua_State* L) { return lua_pushstring(L, SelfList(L)->defaultItem().c_str()), 1; }
int List_SetDefaultItem(lua_State* L) { return SelfList(L)->SetDefaultItem(CheckString(L, 2)), 0; }
int List_AddItemFromPool(lua_State* L) {
  return PushUi(L, SelfList(L)->AddItemFromPool(luaL_optstring(L, 2, ""))), 1;
}
int List_RemoveChildToPool(lua_State* L) {
  XUI::ItemList* self = SelfList(L);
  // CheckUi also covers the item, so a module cannot put a disposed object back into the pool
  // through this call.
  return self->RemoveChildToPool(CheckUi(L, 2, ORV_CLASS("UIObject"))), 0;
}
int List_PoolSize(lua_State* L) { return lua_pushinteger(L, static_cast<lua_Integer>(SelfList(L)->PoolSize())), 1; }

// --- Window ---------------------------------------------------------------------------------

XUI::Window* SelfWindow(lua_State* L) { return Ui<XUI::Window>(L, 1, ORV_CLASS("Window")); }
int Window_Show(lua_State* L) { return SelfWindow(L)->Show(), 0; }
int Window_Hide(lua_State* L) { return SelfWindow(L)->Hide(), 0; }
int Window_IsShowing(lua_State* L) { return lua_pushboolean(L, SelfWindow(L)->isShowing()), 1; }
int Window_BringToFront(lua_State* L) { return SelfWindow(L)->BringToFront(), 0; }
int Window_ContentPane(lua_State* L) { return PushUi(L, SelfWindow(L)->contentPane()), 1; }
int Window_ShowModalWait(lua_State* L) { return SelfWindow(L)->ShowModalWait(static_cast<int>(luaL_optinteger(L, 2, 0))), 0; }
int Window_CloseModalWait(lua_State* L) {
  XUI::Window* self = SelfWindow(L);
  // A missing or nil number selects the overload without a request number; anything else must be a
  // valid 32-bit integer.
  return lua_pushboolean(L, lua_isnoneornil(L, 2) ? self->CloseModalWait() : self->CloseModalWait(CheckInt32(L, 2))), 1;
}

// --- Transition -----------------------------------------------------------------------------

XUI::Transition* SelfTransition(lua_State* L) {
  // Every Transition function below gets its receiver here, so the disposal test on the owner
  // comes before any use of the raw transition pointer. A new function should do the same.
  auto* handle = CheckObject<TransitionHandle>(L, 1, ORV_CLASS("Transition"));
  if (handle->owner->isDisposed()) luaL_error(L, "the transition '%s' belongs to a disposed component", handle->transition->name().c_str());
  return handle->transition;
}
int Transition_Name(lua_State* L) { return lua_pushstring(L, SelfTransition(L)->name().c_str()), 1; }
int Transition_Duration(lua_State* L) { return lua_pushnumber(L, SelfTransition(L)->duration()), 1; }
int Transition_Play(lua_State* L) {
  XUI::Transition* self = SelfTransition(L);
  // The count includes the receiver: Play() has 1 and Play(f) has 2, while Play(2, 0.5, f) has 4.
  // A call such as Play(3) therefore lands in the short form and its number is treated as the
  // callback; giving a repeat count needs the delay as well.
  if (lua_gettop(L) <= 2) {
    // nil is handled before ToAction, so leaving the callback out gives an empty function and not
    // an argument error.
    std::function<void()> done = lua_isnoneornil(L, 2) ? std::function<void()>() : ToAction(L, 2, "Transition.Play");
    self->Play(std::move(done));
    return 0;
  }
  const int32_t times = CheckInt32(L, 2);
  const float delay = CheckSeconds(L, 3);
  std::function<void()> done = lua_isnoneornil(L, 4) ? std::function<void()>() : ToAction(L, 4, "Transition.Play");
  self->Play(times, delay, std::move(done));
  return 0;
}
int Transition_Stop(lua_State* L) {
  XUI::Transition* self = SelfTransition(L);
  // The two flags have different defaults. Stop() passes true and false, Stop(false) passes false
  // and false, and Stop(nil, true) passes true and true.
  const bool setToComplete = lua_isnoneornil(L, 2) || lua_toboolean(L, 2) != 0;
  return self->Stop(setToComplete, lua_toboolean(L, 3) != 0), 0;
}
int Transition_Playing(lua_State* L) { return lua_pushboolean(L, SelfTransition(L)->playing()), 1; }
int Transition_CompletedPlays(lua_State* L) { return lua_pushinteger(L, SelfTransition(L)->completedPlays()), 1; }

// --- UIPackage, UIRoot ----------------------------------------------------------------------

int Package_CreateObject(lua_State* L) {
  // Package functions have no receiver, so their arguments start at index 1.
  return PushUi(L, XUI::Package::CreateObject(CheckString(L, 1), CheckString(L, 2))), 1;
}
int Package_CreateObjectFromURL(lua_State* L) { return PushUi(L, XUI::Package::CreateObjectFromURL(CheckString(L, 1))), 1; }
int Package_GetItemURL(lua_State* L) {
  // lua_pushstring copies the text, so a temporary string is enough: it lives until the end of
  // this statement.
  return lua_pushstring(L, XUI::Package::GetItemURL(CheckString(L, 1), CheckString(L, 2)).c_str()), 1;
}
int Package_Has(lua_State* L) { return lua_pushboolean(L, XUI::Package::GetByName(CheckString(L, 1)) != nullptr), 1; }
// The root is boxed by its run-time type like any other object. The "UIRoot" class itself holds
// only this function, and no box is ever given that class here.
int Root_Instance(lua_State* L) { return PushUi(L, XUI::UIRoot::Instance()), 1; }

}  // namespace

namespace Lua {

// For raw pointers coming from native code. A disposed object becomes nil here, whereas PushUi
// alone would box it. The object must already be owned by a shared_ptr, because shared_from_this
// throws otherwise.
void PushValue(lua_State* L, XUI::UIObject* object) {
  PushUi(L, object != nullptr && !object->isDisposed() ? object->shared_from_this() : nullptr);
}
// Shares the very instance it is given and makes no copy, which is how a module's StopPropagation
// reaches the context that the click listener checks afterwards.
void PushValue(lua_State* L, const std::shared_ptr<XUI::EventContext>& context) {
  PushShared(L, context, Class("EventContext"));
}
// The box needs a Tweener of its own, because the caller's is a local variable that ends with the
// binding call.
void PushValue(lua_State* L, const Tween::Tweener& tweener) {
  PushShared(L, std::make_shared<Tween::Tweener>(tweener), Class("Tweener"));
}

}  // namespace Lua

// Registers the classes, bases before the classes built on them. The names must match the ones
// used with ORV_CLASS and Class above, so a rename has to be made in both places. A null setter
// marks a read-only property, and the last string describes the signature or type.
void BindXui(BindingTable& t) {
  t.Add("EventContext")
      .Property("Sender", Guarded<Context_Sender>, nullptr, "UIObject")
      .Method("StopPropagation", Guarded<Context_StopPropagation>, "()")
      .Method("IsStopped", Guarded<Context_IsStopped>, "() -> boolean");
  // This reference and `component` are used again after further Add calls, so the table must not
  // move its entries when it grows.
  auto& object = t.Add("UIObject");
  object.Property("Name", Guarded<Ui_Name>, Guarded<Ui_SetName>, "string")
      .Property("Kind", Guarded<Ui_Kind>, nullptr, "string (\"object\", \"component\", \"text\", \"button\", \"list\", \"window\", ...)")
      .Property("ResourceURL", Guarded<Ui_ResourceURL>, nullptr, "string")
      .Property("X", Guarded<Ui_X>, nullptr, "number")
      .Property("Y", Guarded<Ui_Y>, nullptr, "number")
      .Property("Width", Guarded<Ui_Width>, nullptr, "number")
      .Property("Height", Guarded<Ui_Height>, nullptr, "number")
      .Property("Visible", Guarded<Ui_Visible>, Guarded<Ui_SetVisible>, "boolean")
      .Property("Alpha", Guarded<Ui_Alpha>, Guarded<Ui_SetAlpha>, "number")
      .Property("SortingOrder", Guarded<Ui_SortingOrder>, Guarded<Ui_SetSortingOrder>, "integer")
      .Method("SetXY", Guarded<Ui_SetXY>, "(x, y)")
      .Method("SetSize", Guarded<Ui_SetSize>, "(width, height)")
      .Method("Parent", Guarded<Ui_Parent>, "() -> UIComponent")
      .Method("OnStage", Guarded<Ui_OnStage>, "() -> boolean")
      .Method("RemoveFromParent", Guarded<Ui_RemoveFromParent>, "()")
      .Method("Center", Guarded<Ui_Center>, "()")
      .Method("IsDisposed", Guarded<Ui_IsDisposed>, "() -> boolean")
      .Method("Dispose", Guarded<Ui_Dispose>, "()")
      .Method("FireClick", Guarded<Ui_FireClick>, "()")
      .Method("AddClickListener", Guarded<Ui_AddClickListener>, "(function()) -> id")
      .Method("AddClickListenerWithContext", Guarded<Ui_AddClickListenerWithContext>, "(function(EventContext)) -> id")
      .Method("RemoveClickListener", Guarded<Ui_RemoveClickListener>, "(id)")
      .Method("ClearClickListeners", Guarded<Ui_ClearClickListeners>, "()")
      .Method("ClickListenerCount", Guarded<Ui_ClickListenerCount>, "() -> integer")
      .Method("TweenMove", Guarded<Ui_TweenMove>, "(x, y, seconds) -> Tweener")
      .Method("TweenFade", Guarded<Ui_TweenFade>, "(alpha, seconds) -> Tweener");
  auto& component = t.Add("UIComponent", &object);
  component.Method("GetChild", Guarded<Com_GetChild>, "(name) -> UIObject")
      .Method("GetChildAt", Guarded<Com_GetChildAt>, "(index) -> UIObject")
      .Method("NumChildren", Guarded<Com_NumChildren>, "() -> integer")
      .Method("AddChild", Guarded<Com_AddChild>, "(object) -> UIObject")
      .Method("RemoveChild", Guarded<Com_RemoveChild>, "(object [, dispose]) -> UIObject")
      .Method("GetTransition", Guarded<Com_GetTransition>, "(name) -> Transition");
  // Built on UIObject and not on UIComponent, so text fields offer no child or transition methods.
  t.Add("TextField", &object)
      .Property("Text", Guarded<Text_Text>, Guarded<Text_SetText>, "string")
      .Property("TextId", Guarded<Text_TextId>, Guarded<Text_SetTextId>, "string (setting it takes the translated text)");
  t.Add("Button", &component).Property("Title", Guarded<Button_Title>, Guarded<Button_SetTitle>, "string");
  t.Add("ItemList", &component)
      .Property("ItemRenderer", Guarded<List_ItemRenderer>, Guarded<List_SetItemRenderer>, "function(index, item) (write-only)")
      .Property("DefaultItem", Guarded<List_DefaultItem>, Guarded<List_SetDefaultItem>, "string (\"ui://\" URL)")
      .Method("SetNumItems", Guarded<List_SetNumItems>, "(count)")
      .Method("NumItems", Guarded<List_NumItems>, "() -> integer")
      .Method("AddItemFromPool", Guarded<List_AddItemFromPool>, "([url]) -> UIObject")
      .Method("RemoveChildToPool", Guarded<List_RemoveChildToPool>, "(item)")
      .Method("PoolSize", Guarded<List_PoolSize>, "() -> integer");
  t.Add("Window", &component)
      .Method("Show", Guarded<Window_Show>, "()")
      .Method("Hide", Guarded<Window_Hide>, "()")
      .Method("IsShowing", Guarded<Window_IsShowing>, "() -> boolean")
      .Method("BringToFront", Guarded<Window_BringToFront>, "()")
      .Method("ContentPane", Guarded<Window_ContentPane>, "() -> UIComponent")
      .Method("ShowModalWait", Guarded<Window_ShowModalWait>, "([requestNumber])")
      .Method("CloseModalWait", Guarded<Window_CloseModalWait>, "([requestNumber]) -> boolean");
  // Has no base on purpose: its boxes hold a TransitionHandle, and with UIObject as base CheckUi
  // would accept one and cast it to the wrong type.
  t.Add("Transition")
      .Property("Name", Guarded<Transition_Name>, nullptr, "string")
      .Property("Duration", Guarded<Transition_Duration>, nullptr, "number (seconds)")
      .Method("Play", Guarded<Transition_Play>, "([function]) | (times, delaySeconds, function)")
      .Method("Stop", Guarded<Transition_Stop>, "([setToComplete [, processCallback]])")
      .Method("Playing", Guarded<Transition_Playing>, "() -> boolean")
      .Method("CompletedPlays", Guarded<Transition_CompletedPlays>, "() -> integer");
  t.Add("UIPackage")
      .Function("CreateObject", Guarded<Package_CreateObject>, "(packageName, componentName) -> UIObject")
      .Function("CreateObjectFromURL", Guarded<Package_CreateObjectFromURL>, "(\"ui://...\") -> UIObject")
      .Function("GetItemURL", Guarded<Package_GetItemURL>, "(packageName, componentName) -> string")
      .Function("Has", Guarded<Package_Has>, "(packageName) -> boolean");
  t.Add("UIRoot").Function("Instance", Guarded<Root_Instance>, "() -> UIComponent");
}

}  // namespace OrvModel
