/*
 * Pins down the JSON mapping of JsonHelper: the exact text it writes, the values it accepts and
 * the messages of the exceptions it raises. Types take part by describing their members through
 * Boost.Describe, or by supplying a JsonConverter specialization, and nested values are handled
 * recursively with a path that ends up in the error messages. Types derived from Object also get
 * an EndInit call after a read, for the outermost object alone. Many expectations compare whole
 * strings, so a change in number format, member order or wording will show up here.
 */
#include "core/JsonHelper.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace OrvModel;

namespace {

// The one-byte signed underlying type matters: it sets the -128 to 127 range that the error tests
// expect, and Dark covers a negative enumerator.
enum class Shade : int8_t { Dark = -1, Plain = 0, Light = 2 };
BOOST_DESCRIBE_ENUM(Shade, Dark, Plain, Light)

enum class Medal : uint32_t { None = 0, Achievement = 1, Article = 2, Furniture = 4 };
BOOST_DESCRIBE_ENUM(Medal, None, Achievement, Article, Furniture)

enum RawCode { RawOne = 1, RawTwo = 2 };  // not described: written as a number

struct Inner {
  int32_t Id = 0;
  std::string Name;
};
BOOST_DESCRIBE_STRUCT(Inner, (), (Id, Name))

struct Everything {
  bool Flag = false;
  int8_t Small = 0;
  uint16_t Port = 0;
  int32_t Count = 0;
  uint32_t Mask = 0;
  int64_t Big = 0;
  uint64_t Huge = 0;
  float Ratio = 0;
  double Precise = 0;
  std::string Text;
  Shade Tone = Shade::Plain;
  Medal Medals = Medal::None;
  RawCode Code = RawOne;
  std::vector<int32_t> Numbers;
  std::vector<Inner> Items;
  // The elements of std::vector<bool> are proxies and not real bool objects, so generic code that
  // binds a reference to an element needs a separate path for this type.
  std::vector<bool> Switches;
  std::map<std::string, Inner> ByName;
  // JSON object keys are text, so integer keys are written as strings and parsed back: -5 becomes
  // "-5".
  std::unordered_map<int64_t, std::string> ById;
  std::map<Shade, int32_t> ByShade;
  std::optional<int32_t> Maybe;
  std::optional<Inner> MaybeInner;
  boost::json::value Extra;
};
BOOST_DESCRIBE_STRUCT(Everything, (),
                      (Flag, Small, Port, Count, Mask, Big, Huge, Ratio, Precise, Text, Tone,
                       Medals, Code, Numbers, Items, Switches, ByName, ById, ByShade, Maybe,
                       MaybeInner, Extra))

struct WithDefaults {
  // The defaults differ from zero and empty, which lets a test tell a member that was left alone
  // from one that was reset.
  int32_t Level = 7;
  std::vector<int32_t> List{1, 2, 3};
};
BOOST_DESCRIBE_STRUCT(WithDefaults, (), (Level, List))

// Counts its EndInit calls (the count itself is not a described member).
class Counted : public Object {
 public:
  int32_t Value = 0;
  int endInitCalls = 0;
  void EndInit() override { ++endInitCalls; }
  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(Counted, (Object), (Value), (), ())
};

// Like a version manifest: EndInit derives a total from the entries that were read.
struct Entry {
  std::string File;
  int64_t Size = 0;
};
BOOST_DESCRIBE_STRUCT(Entry, (), (File, Size))

class Manifest : public Object {
 public:
  int64_t TotalSize = 0;
  std::map<std::string, Entry> Files;
  // May be empty, in which case it is written as null.
  Ref<Counted> Child;
  Counted Embedded;
  void EndInit() override {
    Object::EndInit();
    // Adds to whatever TotalSize was read from the text instead of starting from zero. A second
    // run would therefore count the entries twice, which makes the total a check on how often
    // EndInit ran.
    for (const auto& [name, entry] : Files) TotalSize += entry.Size;
  }
  ORV_OBJECT_TO_JSON()
  BOOST_DESCRIBE_CLASS(Manifest, (Object), (TotalSize, Files, Child, Embedded), (), ())
};

struct BaseRecord {
  int64_t Id = 0;
};
BOOST_DESCRIBE_STRUCT(BaseRecord, (), (Id))

class DerivedRecord : public BaseRecord {
 public:
  std::string Name;
  int32_t GetLevel() const { return Level; }
  int32_t GetHidden() const { return hidden_; }
  void Set(int32_t level, int32_t hidden) {
    Level = level;
    hidden_ = hidden;
  }

 protected:
  int32_t Level = 0;

 private:
  int32_t hidden_ = 0;
  // The private member is described too, so its absence from the JSON is a decision of the mapping
  // and not a gap in the description.
  BOOST_DESCRIBE_CLASS(DerivedRecord, (BaseRecord), (Name), (Level), (hidden_))
};

// A fixed-point number with its own JSON form: an integer of ten-thousandths, or a float.
struct Fixed {
  int32_t Raw = 0;
};

// A node of a tree held through references, for the depth limits.
class Node : public Object {
 public:
  // Points to the same type, so a chain can have any length and can also close into a cycle.
  Ref<Node> Next;
  BOOST_DESCRIBE_CLASS(Node, (Object), (Next), (), ())
};

}  // namespace

// An explicit specialization has to stand in a namespace that encloses the primary template, which
// is why the unnamed namespace is closed before it and reopened after it. It must also be declared
// before the first use that would instantiate the converter for Fixed.
template <>
struct OrvModel::JsonConverter<Fixed> {
  static boost::json::value Write(const Fixed& f) { return f.Raw; }
  static bool Read(const boost::json::value& in, Fixed& out) {
    // Integers and floats mean different things here: 7 is taken as the raw value 7, while 2.5 is
    // scaled by 10000 to the raw value 25000.
    if (in.is_int64()) {
      out.Raw = static_cast<int32_t>(in.get_int64());
    } else if (in.is_double()) {
      out.Raw = static_cast<int32_t>(in.get_double() * 10000);
    } else {
      // Refusing the value makes the caller raise the exception, which combines the member path,
      // the Expected text and the offending value.
      return false;
    }
    return true;
  }
  static constexpr std::string_view Expected = "a fixed-point number";
};

namespace {

struct WithFixed {
  Fixed Speed;
  std::vector<Fixed> Steps;
};
BOOST_DESCRIBE_STRUCT(WithFixed, (), (Speed, Steps))

// The message of the Exception that `read` raises; fails the test when it raises none.
template <class F>
std::string MessageOf(F read) {
  try {
    read();
  } catch (const Exception& e) {
    return e.Message();
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so an empty message is
  // still returned for the caller to compare.
  ADD_FAILURE() << "no exception was raised";
  return {};
}

// Compares the representation because == is too lenient for a round-trip check: it treats -0.0 and
// 0.0 as equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(JsonHelperTest, WritesMembersInDeclarationOrderWithTheirJsonForms) {
  Everything e;
  e.Flag = true;
  e.Big = 9007199254740993;  // not representable as a double: must stay an exact number
  e.Huge = std::numeric_limits<uint64_t>::max();
  e.Ratio = 0.1f;
  e.Precise = 2.5;
  e.Text = "猫 \"quoted\"";
  e.Tone = Shade::Dark;
  e.Medals = static_cast<Medal>(6);  // a combination of flags has no name
  e.Code = RawTwo;
  e.Numbers = {1, -2};
  e.Items = {{1, "a"}};
  e.Switches = {true, false};
  e.ByName = {{"k", {2, "b"}}};
  // Just one entry, because the iteration order of an unordered map is unspecified and the
  // expected text below is compared exactly.
  e.ById = {{-5, "neg"}};
  e.ByShade = {{Shade::Light, 9}};
  e.MaybeInner = Inner{3, "c"};
  e.Extra = boost::json::parse(R"({"any":[1,"x"]})");

  // Floating-point values carry an exponent even when they are small, so 2.5 is written as 2.5E0,
  // and the float 0.1f gives 1E-1 rather than the long digits of its double value. Members that
  // were not assigned are written as well, with their defaults, and the empty optional appears as
  // null.
  EXPECT_EQ(JsonHelper::ToJson(e),
            R"({"Flag":true,"Small":0,"Port":0,"Count":0,"Mask":0,"Big":9007199254740993,)"
            R"("Huge":18446744073709551615,"Ratio":1E-1,"Precise":2.5E0,)"
            R"("Text":"猫 \"quoted\"","Tone":"Dark","Medals":6,"Code":2,"Numbers":[1,-2],)"
            R"("Items":[{"Id":1,"Name":"a"}],"Switches":[true,false],)"
            R"("ByName":{"k":{"Id":2,"Name":"b"}},"ById":{"-5":"neg"},"ByShade":{"Light":9},)"
            R"("Maybe":null,"MaybeInner":{"Id":3,"Name":"c"},"Extra":{"any":[1,"x"]}})");
  EXPECT_EQ(JsonHelper::ToStandardJson(e), JsonHelper::ToJson(e));
}

TEST(JsonHelperTest, ReadingBackGivesEqualValuesAtTheLimitsOfEveryType) {
  Everything e;
  e.Flag = true;
  e.Small = std::numeric_limits<int8_t>::min();
  e.Port = std::numeric_limits<uint16_t>::max();
  e.Count = std::numeric_limits<int32_t>::min();
  e.Mask = std::numeric_limits<uint32_t>::max();
  e.Big = std::numeric_limits<int64_t>::min();
  e.Huge = std::numeric_limits<uint64_t>::max();
  e.Ratio = std::numeric_limits<float>::max();
  // The sum is not the double nearest to 0.3; it needs 17 significant digits to read back exactly,
  // so a writer that rounds would be caught.
  e.Precise = 0.1 + 0.2;
  e.Text = "中文\n\t\\";
  e.Tone = Shade::Light;
  e.Medals = Medal::Furniture;
  e.Code = RawTwo;
  e.Numbers = {std::numeric_limits<int32_t>::max()};
  e.Items = {{1, "a"}, {2, "b"}};
  e.Switches = {false, true, true};
  // An empty key is a valid member name and must survive next to a non-ASCII one.
  e.ByName = {{"", {0, ""}}, {"键", {5, "值"}}};
  // With two entries the written order may differ between two maps of equal content, so the final
  // check compares parsed values and not text.
  e.ById = {{std::numeric_limits<int64_t>::min(), "min"}, {7, "seven"}};
  e.ByShade = {{Shade::Dark, -1}};
  // A present zero must stay distinct from no value.
  e.Maybe = 0;
  e.Extra = nullptr;

  const auto back = JsonHelper::FromJson<Everything>(JsonHelper::ToJson(e));
  EXPECT_EQ(back.Small, e.Small);
  EXPECT_EQ(back.Port, e.Port);
  EXPECT_EQ(back.Count, e.Count);
  EXPECT_EQ(back.Mask, e.Mask);
  EXPECT_EQ(back.Big, e.Big);
  EXPECT_EQ(back.Huge, e.Huge);
  EXPECT_EQ(back.Ratio, e.Ratio);
  EXPECT_TRUE(SameBits(back.Precise, e.Precise));
  EXPECT_EQ(back.Text, e.Text);
  EXPECT_EQ(back.Tone, e.Tone);
  EXPECT_EQ(back.Medals, e.Medals);
  EXPECT_EQ(back.Code, e.Code);
  EXPECT_EQ(back.Numbers, e.Numbers);
  ASSERT_EQ(back.Items.size(), 2u);
  EXPECT_EQ(back.Items[1].Name, "b");
  EXPECT_EQ(back.Switches, e.Switches);
  EXPECT_EQ(back.ByName.at("键").Name, "值");
  EXPECT_EQ(back.ById, e.ById);
  EXPECT_EQ(back.ByShade, e.ByShade);
  EXPECT_EQ(back.Maybe, std::optional<int32_t>(0));
  EXPECT_FALSE(back.MaybeInner.has_value());
  EXPECT_EQ(JsonHelper::ToJsonValue(back), JsonHelper::ToJsonValue(e));  // member order aside
}

TEST(JsonHelperTest, DoublesAndFloatsReadBackBitForBitThroughText) {
  // The fixed seed repeats the same sequence on each run, so a failing value can be reproduced.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Random bit patterns also produce infinities and NaNs, which have no number form in JSON and
    // are tested separately.
    if (!std::isfinite(d)) continue;
    const auto back = JsonHelper::FromJson<double>(JsonHelper::ToJson(d));
    ASSERT_TRUE(SameBits(back, d)) << JsonHelper::ToJson(d);

    // The shift by 40 leaves 24 bits, just what a float's significand holds, and ldexp divides by
    // 4096. The conversion to float is therefore exact, with values from 0 up to just under 4096.
    const auto f = static_cast<float>(std::ldexp(static_cast<double>(bits >> 40), -12));
    ASSERT_EQ(JsonHelper::FromJson<float>(JsonHelper::ToJson(f)), f) << JsonHelper::ToJson(f);
  }
  // The smallest positive double, a subnormal that a careless parser would turn into zero.
  EXPECT_TRUE(SameBits(JsonHelper::FromJson<double>("5E-324"), 5e-324));
  EXPECT_TRUE(SameBits(JsonHelper::FromJson<double>("-0.0"), -0.0));
}

TEST(JsonHelperTest, ReadingIgnoresUnknownMembersAndKeepsDefaultsOfAbsentOnes) {
  // The unknown member holds nested values, so the reader has to pass over a whole subtree and not
  // just a scalar.
  const auto absent = JsonHelper::FromJson<WithDefaults>(R"({"Unknown":{"deep":[1]},"x":null})");
  EXPECT_EQ(absent.Level, 7);
  EXPECT_EQ(absent.List, (std::vector<int32_t>{1, 2, 3}));

  // A collection that is present replaces the default instead of adding to it.
  const auto present = JsonHelper::FromJson<WithDefaults>(R"({"List":[9]})");
  EXPECT_EQ(present.Level, 7);
  EXPECT_EQ(present.List, (std::vector<int32_t>{9}));
}

TEST(JsonHelperTest, AcceptsEveryFormItsTypesAllow) {
  // Gives values in a form other than the one the writer uses: integers for floating-point
  // members, and numbers for enumerators, both as a value and as a key. The key "2" and the name
  // "Light" lead to the same map entry.
  const auto e = JsonHelper::FromJson<Everything>(
      R"({"Big":-9223372036854775808,"Huge":18446744073709551615,"Ratio":3,)"
      R"("Precise":-7,"Tone":2,"Medals":6,"Code":1,"ByShade":{"Dark":1,"2":5},)"
      R"("Maybe":null,"MaybeInner":null,"Extra":[true]})");
  EXPECT_EQ(e.Big, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(e.Huge, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(e.Ratio, 3.0f);
  EXPECT_EQ(e.Precise, -7.0);
  EXPECT_EQ(e.Tone, Shade::Light);
  EXPECT_EQ(e.Medals, static_cast<Medal>(6));
  EXPECT_EQ(e.Code, RawOne);
  EXPECT_EQ(e.ByShade, (std::map<Shade, int32_t>{{Shade::Dark, 1}, {Shade::Light, 5}}));
  EXPECT_EQ(e.Extra, boost::json::parse("[true]"));
  // Taken as a double, this text lies slightly above the largest float and rounds down to it. A
  // range check that compared the double with the float maximum would wrongly refuse it.
  EXPECT_EQ(JsonHelper::FromJson<float>("3.4028235E38"), std::numeric_limits<float>::max());
}

TEST(JsonHelperTest, NullReadsAsEmptyTextAndNoneButOtherTypesRefuseIt) {
  const auto e = JsonHelper::FromJson<Everything>(R"({"Text":null,"Maybe":null,"Count":4})");
  EXPECT_EQ(e.Text, "");
  EXPECT_FALSE(e.Maybe.has_value());
  EXPECT_EQ(e.Count, 4) << "the members after the null are read";
  EXPECT_EQ(JsonHelper::FromJson<std::vector<std::string>>(R"(["a",null,"c"])"),
            (std::vector<std::string>{"a", "", "c"}));
  // Numbers, booleans, arrays and enums have no empty form, so null is an error for them instead
  // of a silent default.
  for (const char* json : {R"({"Count":null})", R"({"Flag":null})", R"({"Numbers":null})", R"({"Tone":null})"}) {
    EXPECT_THROW(JsonHelper::FromJson<Everything>(json), Exception) << json;
  }
}

TEST(JsonHelperTest, AWrongTypedMemberNamesItsPathTheExpectedTypeAndTheValue) {
  struct Case {
    std::string json;
    std::string message;
  };
  // The path joins members with dots and array positions with brackets, as in Items[1].Id, and a
  // value that is wrong at the root is called "JSON value". The offending value is shown in the
  // writer's format, so 2.0 appears as 2E0, while arrays and objects are named by kind alone. A
  // wrong type and a value out of range give different messages: Small accepts integers up to 127
  // and reports that range for 128. An unknown enum key such as "Pale" is reported against the
  // integer range of the enum's underlying type.
  const std::vector<Case> cases = {
      {R"({"Count":"5"})", R"(member "Count": expected an integer, got "5")"},
      {R"({"Count":2.0})", R"(member "Count": expected an integer, got 2E0)"},
      {R"({"Small":128})", R"(member "Small": expected an integer from -128 to 127, got 128)"},
      {R"({"Mask":-1})", R"(member "Mask": expected an integer from 0 to 4294967295, got -1)"},
      {R"({"Big":9223372036854775808})",
       R"(member "Big": expected an integer from -9223372036854775808 to 9223372036854775807, )"
       R"(got 9223372036854775808)"},
      {R"({"Flag":1})", R"(member "Flag": expected true or false, got 1)"},
      {R"({"Ratio":"x"})", R"(member "Ratio": expected a number, got "x")"},
      {R"({"Ratio":1E39})",
       R"(member "Ratio": expected a number within the range of a 32-bit float, got 1E39)"},
      {R"({"Tone":"Bright"})",
       R"(member "Tone": expected a member name of Shade or an integer, got "Bright")"},
      {R"({"Tone":300})", R"(member "Tone": expected an integer from -128 to 127, got 300)"},
      {R"({"Tone":true})",
       R"(member "Tone": expected a member name of Shade or an integer, got true)"},
      {R"({"Numbers":{}})", R"(member "Numbers": expected an array, got an object)"},
      {R"({"Items":[{"Id":1},{"Id":"x"}]})",
       R"(member "Items[1].Id": expected an integer, got "x")"},
      {R"({"ByName":{"k":{"Name":5}}})", R"(member "ByName.k.Name": expected a string, got 5)"},
      {R"({"ById":{"x1":"a"}})",
       R"(member "ById.x1": expected a key that is an integer from -9223372036854775808 to )"
       R"(9223372036854775807, got "x1")"},
      {R"({"ByShade":{"Pale":1}})",
       R"(member "ByShade.Pale": expected a key that is an integer from -128 to 127, got "Pale")"},
      {R"({"MaybeInner":[]})", R"(member "MaybeInner": expected an object, got an array)"},
      {R"({"Switches":[true,0]})", R"(member "Switches[1]": expected true or false, got 0)"},
      {R"([1])", R"(JSON value: expected an object, got an array)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf([&] { JsonHelper::FromJson<Everything>(c.json); }), c.message) << c.json;
  }
  // A long text in an error is cut short.
  EXPECT_EQ(MessageOf([] { JsonHelper::FromJson<int32_t>("\"" + std::string(60, 'x') + "\""); }),
            "JSON value: expected an integer, got \"" + std::string(40, 'x') + "\"...");
}

TEST(JsonHelperTest, MalformedTextIsAnExceptionThatSaysWhatAndWhere) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Offsets count bytes from zero and point to the place where parsing stopped. {"Count": is nine
  // bytes long, so running out of text after it gives offset 9, the same place where a stray brace
  // is reported. In the nested arrays the brackets at offsets 0 to 255 are accepted, and the
  // 257th, at offset 256, is refused. The last case is a byte that is not valid UTF-8, rejected
  // inside the string at offset 1.
  const std::vector<Case> cases = {
      {"", "malformed JSON text at offset 0: incomplete JSON"},
      {"   ", "malformed JSON text at offset 3: incomplete JSON"},
      {R"({"Count":)", "malformed JSON text at offset 9: incomplete JSON"},
      {R"({"Count":})", "malformed JSON text at offset 9: syntax error"},
      {"{} {}", "malformed JSON text at offset 3: extra data"},
      {"[1,]", "malformed JSON text at offset 3: syntax error"},
      {"{'a':1}", "malformed JSON text at offset 1: syntax error"},
      {std::string(300, '[') + std::string(300, ']'),
       "malformed JSON text at offset 256: too deep"},
      {"\"\xff\"", "malformed JSON text at offset 1: syntax error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf([&] { JsonHelper::FromJson<Everything>(c.text); }), c.message) << c.text;
  }
}

TEST(JsonHelperTest, ReadingAnObjectRunsEndInitOnceOnTheTopLevelObjectOnly) {
  const std::string text =
      R"({"TotalSize":1,"Files":{"a.bndl":{"File":"a.bndl","Size":10},)"
      R"("b.bndl":{"File":"b.bndl","Size":32}},"Child":{"Value":4},"Embedded":{"Value":5}})";
  const auto manifest = JsonHelper::FromJson<Manifest>(text);
  // 1 from the text plus 10 and 32 from the entries. Without EndInit this would be 1, and with a
  // second run it would be 85.
  EXPECT_EQ(manifest.TotalSize, 43);
  ASSERT_TRUE(manifest.Child);
  EXPECT_EQ(manifest.Child->Value, 4);
  // Objects read as members get their values but no EndInit, whether they are held by reference or
  // embedded; a type that needs it there must call it from its owner's EndInit.
  EXPECT_EQ(manifest.Child->endInitCalls, 0);
  EXPECT_EQ(manifest.Embedded.Value, 5);
  EXPECT_EQ(manifest.Embedded.endInitCalls, 0);

  const auto shared = JsonHelper::FromJson<Ref<Counted>>(R"({"Value":8})");
  ASSERT_TRUE(shared);
  // The same type read as the outermost value does get the call, also when it is read through a
  // Ref.
  EXPECT_EQ(shared->endInitCalls, 1);
  EXPECT_FALSE(JsonHelper::FromJson<Ref<Counted>>("null"));
}

TEST(JsonHelperTest, TheTextFormOfAnObjectIsItsJson) {
  Manifest manifest;
  manifest.TotalSize = 3;
  manifest.Files["x"] = Entry{"x", 3};
  // Called through the base type, to show that the text comes from the actual class and not from
  // Object, which has no members and gives "{}".
  const Object& asObject = manifest;
  EXPECT_EQ(asObject.ToString(),
            R"({"TotalSize":3,"Files":{"x":{"File":"x","Size":3}},"Child":null,)"
            R"("Embedded":{"Value":0}})");
  EXPECT_EQ(Object().ToString(), "{}");
}

TEST(JsonHelperTest, CloneIsADeepCopyThatRanEndInit) {
  Manifest original;
  original.Files["a"] = Entry{"a", 5};
  original.Child = MakeRef<Counted>();
  original.Child->Value = 1;

  // The original was filled by hand and has not run EndInit, so its total is still 0 and the copy
  // ends up with 0 + 5. Changing the copy's child and entry afterwards shows that neither is
  // shared.
  auto copy = JsonHelper::Clone(original);
  EXPECT_EQ(copy.TotalSize, 5);  // EndInit added the entry's size once
  ASSERT_TRUE(copy.Child);
  EXPECT_NE(copy.Child.get(), original.Child.get());
  copy.Child->Value = 2;
  copy.Files["a"].Size = 6;
  EXPECT_EQ(original.Child->Value, 1);
  EXPECT_EQ(original.Files["a"].Size, 5);
}

TEST(JsonHelperTest, ReadsByTypeDescriptorOnlyTypesThatWereRegistered) {
  JsonHelper::RegisterType<Counted>();
  JsonHelper::RegisterType<Counted>();  // again: harmless
  EXPECT_TRUE(JsonHelper::IsRegistered(TypeInfo::Of<Counted>()));
  const Ref<Object> read = JsonHelper::FromJson(TypeInfo::Of<Counted>(), R"({"Value":12})");
  // The descriptor overload returns a Ref<Object>, so the cast is what proves that a real Counted
  // was created.
  const auto* counted = dynamic_cast<const Counted*>(read.get());
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(counted->Value, 12);
  EXPECT_EQ(counted->endInitCalls, 1);

  // Other tests read Manifest through the template overload; that needs no registration and does
  // not add one.
  EXPECT_FALSE(JsonHelper::IsRegistered(TypeInfo::Of<Manifest>()));
  EXPECT_EQ(MessageOf([] { JsonHelper::FromJson(TypeInfo::Of<Manifest>(), "{}"); }),
            "no JSON reader is registered for type Manifest (JsonHelper::RegisterType)");
  // Errors raised through the descriptor overload carry the same path and wording as those of the
  // template overload.
  EXPECT_EQ(MessageOf([] { JsonHelper::FromJson(TypeInfo::Of<Counted>(), R"({"Value":[]})"); }),
            R"(member "Value": expected an integer, got an array)");
}

TEST(JsonHelperTest, MembersOfDescribedBasesAndProtectedMembersAreMappedPrivateOnesAreNot) {
  DerivedRecord record;
  record.Id = 5;
  record.Name = "n";
  record.Set(3, 99);
  // The members of the base come first, then the public ones and then the protected one.
  EXPECT_EQ(JsonHelper::ToJson(record), R"({"Id":5,"Name":"n","Level":3})");

  const auto back = JsonHelper::FromJson<DerivedRecord>(R"({"Id":6,"Level":4,"hidden_":1})");
  EXPECT_EQ(back.Id, 6);
  EXPECT_EQ(back.GetLevel(), 4);
  // A private member's name in the text is treated like an unknown member: it raises no error and
  // the default stays.
  EXPECT_EQ(back.GetHidden(), 0);
}

TEST(JsonHelperTest, AConverterGivesATypeItsOwnForm) {
  WithFixed value;
  value.Speed.Raw = 15000;
  value.Steps = {{1}, {2}};
  // The converter is applied to a plain member and to the elements of a vector alike.
  EXPECT_EQ(JsonHelper::ToJson(value), R"({"Speed":15000,"Steps":[1,2]})");

  const auto back = JsonHelper::FromJson<WithFixed>(R"({"Speed":2.5,"Steps":[7]})");
  // 2.5 * 10000, through the floating-point branch of the converter; the step below takes the
  // integer branch and stays 7.
  EXPECT_EQ(back.Speed.Raw, 25000);
  ASSERT_EQ(back.Steps.size(), 1u);
  EXPECT_EQ(back.Steps[0].Raw, 7);
  EXPECT_EQ(MessageOf([] { JsonHelper::FromJson<WithFixed>(R"({"Steps":["x"]})"); }),
            R"(member "Steps[0]": expected a fixed-point number, got "x")");
}

TEST(JsonHelperTest, PlainValuesAreWrittenAsTheirJson) {
  EXPECT_EQ(JsonHelper::ToJson(std::string("say \"hi\"")), R"("say \"hi\"")");
  EXPECT_EQ(JsonHelper::ToJson("中文"), "\"中文\"");  // UTF-8 stays unescaped
  EXPECT_EQ(JsonHelper::ToJson(42), "42");
  EXPECT_EQ(JsonHelper::ToJson(-7LL), "-7");
  EXPECT_EQ(JsonHelper::ToJson(true), "true");
  EXPECT_EQ(JsonHelper::ToJson(Shade::Light), "\"Light\"");
  EXPECT_EQ(JsonHelper::ToJson(std::vector<std::string>{"a"}), R"(["a"])");
  // Reading accepts the escaped form even though writing does not produce it; the escape decodes
  // to the character U+732B.
  EXPECT_EQ(JsonHelper::FromJson<std::string>("\"\\u732b\""), "猫");
}

TEST(JsonHelperTest, NotANumberAndInfinitiesAreWrittenAsNullAndReadBackAsNaN) {
  // Covers infinities of both signs, one of them a float constant widened to double.
  EXPECT_EQ(JsonHelper::ToJson(std::vector<double>{NAN, INFINITY, -HUGE_VALF, 1}),
            "[null,null,null,1E0]");
  // Null stands for NaN in floating-point targets, although integers refuse it. The round trip is
  // therefore lossy: an infinity comes back as NaN.
  EXPECT_TRUE(std::isnan(JsonHelper::FromJson<float>("null")));
  EXPECT_TRUE(std::isnan(JsonHelper::FromJson<double>("null")));

  // A number beyond the range of a double reads as an infinity, also inside a kept JSON value,
  // whose written text must stay JSON that reads back.
  const auto read = JsonHelper::FromJson<Everything>(R"({"Precise":1e400,"Extra":{"a":[1.5e+600,-1e999,2.5]}})");
  EXPECT_TRUE(std::isinf(read.Precise));
  const std::string written = JsonHelper::ToJson(read);
  EXPECT_NE(written.find(R"("Extra":{"a":[null,null,2.5E0]})"), std::string::npos) << written;
  // Comparing text works where comparing values would not. Precise goes from infinity to null to
  // NaN and then to null again, so the text is stable although the value has changed.
  EXPECT_EQ(JsonHelper::ToJson(JsonHelper::FromJson<Everything>(written)), written);
}

TEST(JsonHelperTest, NestingDeeperThanTheLimitIsRefusedInsteadOfOverflowingTheStack) {
  // A reference cycle would otherwise be written forever.
  auto a = MakeRef<Node>();
  a->Next = MakeRef<Node>();
  // Two nodes that point at each other: the writer would go from one to the other without end if
  // it did not count levels.
  a->Next->Next = a;
  const auto message = MessageOf([&] { JsonHelper::ToJson(a); });
  a->Next->Next.reset();  // break the cycle so that both nodes are freed
  EXPECT_EQ(message, "JSON nesting is deeper than 256 levels (a reference cycle?)");

  // A value built in memory is not limited by the parser, so reading checks the depth too.
  boost::json::value deep = boost::json::object();
  // 300 wrappers are well past the limit of 256. Building the value directly avoids the parser,
  // which would have refused such text first.
  for (int i = 0; i < 300; ++i) {
    boost::json::object outer;
    outer["Next"] = std::move(deep);
    deep = std::move(outer);
  }
  EXPECT_EQ(MessageOf([&] { JsonHelper::FromJsonValue<Ref<Node>>(deep); }),
            "JSON nesting is deeper than 256 levels (a reference cycle?)");

  // Up to the limit, a chain reads and writes back unchanged; one more level is refused by the
  // parser and by the writer alike.
  std::string chain = "null";
  // Wraps null in 256 objects, exactly the limit. The parser accepts it, and the resulting chain
  // of 256 nodes is written back as the same text.
  for (int i = 0; i < 256; ++i) chain = R"({"Next":)" + chain + "}";
  const auto nodes = JsonHelper::FromJson<Ref<Node>>(chain);
  EXPECT_EQ(JsonHelper::ToJson(nodes), chain);
  // The text {"Next": takes 8 characters, so the brace that opens level 257 stands at offset 256 *
  // 8 = 2048.
  EXPECT_EQ(MessageOf([&] { JsonHelper::Parse(R"({"Next":)" + chain + "}"); }),
            "malformed JSON text at offset 2048: too deep");  // the 257th '{'
  auto longer = MakeRef<Node>();
  // Puts one node in front of the 256 already read. There is no cycle here, but the writer counts
  // levels and does not look for repeated nodes, so the message is the same.
  longer->Next = nodes;
  EXPECT_EQ(MessageOf([&] { JsonHelper::ToJson(longer); }),
            "JSON nesting is deeper than 256 levels (a reference cycle?)");
}
