/*
 * Pins down how types are named, that different lookup routes lead to one shared descriptor, and
 * that creation through a descriptor needs a default constructor. The small Object subclasses
 * supply the cases: a nested namespace, a template, an unnamed namespace and a constructor with a
 * parameter.
 */
#include "core/Scene.h"
#include "core/TypeInfo.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace Outer::Inner {
class Widget : public Object {};
template <class T>
class Box : public Object {};
}  // namespace Outer::Inner

namespace {
class Local : public Object {};
class NoDefault : public Object {
 public:
  explicit NoDefault(int) {}
};
}  // namespace

TEST(TypeInfoTest, NamesAreSimpleAndDotQualified) {
  struct Case {
    const TypeInfo& type;
    std::string name;
    std::string fullName;
  };
  // Only the enclosing namespaces turn into dots. Template arguments keep their C++ spelling with
  // ::, and an unnamed namespace leaves no trace.
  const std::vector<Case> cases = {
      {TypeInfo::Of<Scene>(), "Scene", "OrvModel.Scene"},
      {TypeInfo::Of<Outer::Inner::Widget>(), "Widget", "Outer.Inner.Widget"},
      {TypeInfo::Of<Local>(), "Local", "Local"},
      {TypeInfo::Of<Outer::Inner::Box<Outer::Inner::Widget>>(), "Box<Outer::Inner::Widget>",
       "Outer.Inner.Box<Outer::Inner::Widget>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type.Name(), c.name);
    EXPECT_EQ(c.type.FullName(), c.fullName);
  }
}

TEST(TypeInfoTest, OneDescriptorPerTypeWhicheverWayItIsReached) {
  auto scene = MakeRef<Scene>();
  // Addresses are compared, so an equal second descriptor would fail.
  EXPECT_EQ(&TypeInfo::OfObject(*scene), &TypeInfo::Of<Scene>());
  EXPECT_EQ(&TypeInfo::Of(typeid(Scene)), &TypeInfo::Of<Scene>());
  EXPECT_EQ(TypeInfo::Of<Scene>().Identity(), std::type_index(typeid(Scene)));
}

TEST(TypeInfoTest, FactoryUsesTheDefaultConstructorOnly) {
  Ref<Object> created = TypeInfo::Of<Outer::Inner::Widget>().Create();
  EXPECT_NE(dynamic_cast<Outer::Inner::Widget*>(created.get()), nullptr);
  EXPECT_FALSE(TypeInfo::Of<NoDefault>().CanCreate());
  EXPECT_THROW(TypeInfo::Of<NoDefault>().Create(), Exception);
}
