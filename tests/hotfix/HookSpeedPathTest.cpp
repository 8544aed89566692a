// The per-frame hook path and what the module reads back about the host: the hook properties
// report what is installed now (whoever installed it), calling a hook allocates nothing, static
// properties are found by name however the key was made, and the module's message types are
// listed with its other types.

#include "hotfix/HotfixTestSupport.h"

#include "core/Hotfix.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "hotfix/ModuleImageError.h"
#include "hotfix/ModuleMessages.h"
#include "net/message/MessageAttribute.h"
#include "orv/Model.h"
#include "support/AllocationCounter.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvModel;
using OrvTest::FailureOf;
using OrvTest::Global;
using OrvTest::RunText;
using OrvTest::TestModule;

// Checks the per-frame hooks and the reflection a Lua module gets from its host. Each test loads a
// small module into a domain, runs Lua text in it that stores its findings in globals, and reads
// those globals back from C++. The hooks live in the shared Hotfix object and not in the domain,
// so Lua and native code act on the same three slots and TearDown has to empty them. Tests on
// message types build their module from a proto text with WithMessages.
class HookSpeedPathTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    RegisterModel();
  }
  void TearDown() override {
    // The hooks may still hold functions of the domain, and the type list holds pointers to its
    // types, so both are emptied before the domain is released.
    for (Action* hook : Hooks()) *hook = nullptr;
    Game::Hotfix()->SetHotfixTypes({});
    domain.reset();
    FrameworkFixture::TearDown();
  }
  // Pointers to the live hooks, so writing through them changes what the host runs. The order has
  // to match the names array in the first test, which pairs the two by index.
  static std::vector<Action*> Hooks() {
    Hotfix* hotfix = Game::Hotfix();
    return {&hotfix->Update, &hotfix->LateUpdate, &hotfix->OnQuit};
  }
  std::shared_ptr<AppDomain> domain;
};

TEST_F(HookSpeedPathTest, HookPropertiesReportWhatIsInstalledNow) {
  domain = TestModule::WithStart("").Load();
  const char* names[] = {"Update", "LateUpdate", "OnQuit"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    // A reference to the slot itself: assignments below stand for native code replacing the hook
    // behind the module's back.
    Action& hook = *Hooks()[i];
    const std::string name = names[i];
    RunText(domain, "calls = 0\nfn = function() calls = calls + 1 end\nGame.Hotfix." + name + " = fn");
    RunText(domain, "same = Game.Hotfix." + name + " == fn");
    EXPECT_EQ(Global(domain, "same"), "true");

    // A copy put back by native code is still the module's function.
    const Action saved = hook;
    hook = nullptr;
    RunText(domain, "cleared = Game.Hotfix." + name + " == nil");
    EXPECT_EQ(Global(domain, "cleared"), "true");
    hook = saved;
    RunText(domain, "same = Game.Hotfix." + name + " == fn");
    EXPECT_EQ(Global(domain, "same"), "true");

    // Replaced by native code: the property is a function that runs the native hook, also when the
    // module installs that function again itself.
    int native = 0;
    // Captures a counter local to this loop pass, so the hook must be cleared again before the
    // pass ends, as the last steps do.
    hook = [&native] { ++native; };
    RunText(domain, "got = Game.Hotfix." + name + "\nstale = got == fn\ngot()");
    EXPECT_EQ(Global(domain, "stale"), "false");
    EXPECT_EQ(native, 1);
    // Going through nil first makes sure the property really installs got anew. The hook now leads
    // through Lua's function to the native lambda, so calling it raises the count from 1 to 2.
    RunText(domain, "Game.Hotfix." + name + " = nil\nGame.Hotfix." + name + " = got");
    hook();
    EXPECT_EQ(native, 2);
    // Neither run reached the module's earlier function: its counter still has the value set at
    // the start of the pass.
    EXPECT_EQ(Global(domain, "calls"), "0");

    RunText(domain, "Game.Hotfix." + name + " = nil\ncleared = Game.Hotfix." + name + " == nil");
    EXPECT_EQ(Global(domain, "cleared"), "true");
    EXPECT_FALSE(hook);
  }
}

TEST_F(HookSpeedPathTest, HookOfAnotherDomainIsNotHandedToThisOne) {
  domain = TestModule::WithStart("").Load();
  // A second domain on the same Hotfix object. Both see one Update slot, but each has its own
  // globals, which is how the test tells where the function ran.
  auto other = TestModule::WithStart("").Load();
  RunText(other, "Game.Hotfix.Update = function() ran = true end");
  RunText(domain, "got = Game.Hotfix.Update\nkind = type(got)\ngot()");
  EXPECT_EQ(Global(domain, "kind"), "function");
  EXPECT_EQ(Global(other, "ran"), "true");  // through the native form, in the domain that set it
  EXPECT_EQ(Global(domain, "ran"), "nil");
}

TEST_F(HookSpeedPathTest, CallingAHookAllocatesNothingAndAFailureIsLogged) {
  domain = TestModule::WithStart("").Load();
  RunText(domain, "n = 0\nGame.Hotfix.Update = function() n = n + 1 end");
  // The first call may set up things that later calls reuse, so it is made before counting starts.
  Game::Hotfix()->Update();  // warm up
  {
    OrvTest::AllocationCounter allocations;
    for (int i = 0; i < 100; ++i) Game::Hotfix()->Update();
    EXPECT_EQ(allocations.Count(), 0);
  }
  // One warm-up call and 100 counted ones, which shows that the counted calls really ran the Lua
  // function.
  EXPECT_EQ(Global(domain, "n"), "101");

  RunText(domain, "Game.Hotfix.Update = function() error('hook failed') end");
  // The Lua error does not leave the call as an exception; it ends up as one error entry in the
  // log, with the hook's name in front.
  Game::Hotfix()->Update();
  const auto errors = log.Texts(LogSeverity::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Update: "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("hook failed"), std::string::npos) << errors[0];
}

TEST_F(HookSpeedPathTest, AHookThatClearsItselfFinishesItsRun) {
  domain = TestModule::WithStart("").Load();
  // Once the slot is nil the hook no longer keeps the function alive, and the forced collection
  // would free anything that nothing else holds. Reaching the last assignment shows that the
  // running call keeps what it needs.
  RunText(domain, R"(
    Game.Hotfix.Update = function()
      Game.Hotfix.Update = nil
      collectgarbage()
      after = "still running"
    end)");
  Game::Hotfix()->Update();
  EXPECT_EQ(Global(domain, "after"), "still running");
  EXPECT_FALSE(Game::Hotfix()->Update);
}

TEST_F(HookSpeedPathTest, StaticPropertiesAreFoundHoweverTheKeyIsMade) {
  domain = TestModule::WithStart("").Load();
  // Lua keeps one shared copy of short strings but not of long ones, so the 64-character key
  // covers a string without such a copy. Unknown names and the number key read as nil, while
  // writing to Scene raises an error.
  RunText(domain, R"(
    local key = string.char(83, 99, 101, 110, 101)  -- "Scene", made at run time
    same = Game[key] == Game.Scene and Game[("Sc" .. "ene")] == Game.Scene
    events = Game["Event" .. "System"] ~= nil
    missing = Game.Nothing == nil and Game[1] == nil and Game[string.rep("x", 64)] == nil
    ok, err = pcall(function() Game.Scene = 1 end))");
  EXPECT_EQ(Global(domain, "same"), "true");
  EXPECT_EQ(Global(domain, "events"), "true");
  EXPECT_EQ(Global(domain, "missing"), "true");
  EXPECT_EQ(Global(domain, "ok"), "false");
  EXPECT_NE(Global(domain, "err").find("cannot set 'Scene'"), std::string::npos);
}

// Returns the module without loading it, so a caller can change it or check that Load fails. The
// extra Lua file gives the type list a second Lua type beside Init.
TestModule WithMessages(const std::string& proto) {
  TestModule module = TestModule::WithStart("");
  module.Lua("Game/Shop.lua", "return {}");
  module.protos["Shop.proto"] = proto;
  return module;
}

TEST_F(HookSpeedPathTest, ModuleMessageTypesAreListedWithTheirOpcodes) {
  domain = WithMessages(R"(
    syntax = "proto2";
    package OrvHotfix;
    import "hotfix/ModuleOptions.proto";
    message C2M_Buy {
      option (OrvModel.opcode) = 20001;
      required int32 ItemId = 1;
      message Line { required int32 Count = 1; }
    }
    message M2C_Bought { option (OrvModel.opcode) = 20002; required int32 Count = 1; }
  )")
               .Load();
  const auto& types = domain->Types();
  std::vector<std::string> names;
  std::vector<int> opcodes;
  // Walks the list in its own order, noting 0 for a type that has no message attribute; real
  // opcodes start at 1, so 0 cannot be mistaken for one.
  for (const TypeInfo* type : types) {
    names.push_back(type->FullName());
    const auto attributes = type->GetAttributes<MessageAttribute>();
    opcodes.push_back(attributes.empty() ? 0 : attributes.front()->Opcode());
  }
  // Lua types come first, then the messages in the order they are declared, each nested message
  // right after the one around it. Line declares no opcode of its own and does not take over 20001
  // from C2M_Buy.
  EXPECT_EQ(names, (std::vector<std::string>{"Game.Shop", "OrvHotfix.Init", "OrvHotfix.C2M_Buy", "OrvHotfix.C2M_Buy.Line",
                                             "OrvHotfix.M2C_Bought"}));
  EXPECT_EQ(opcodes, (std::vector<int>{0, 0, 20001, 0, 20002}));
  EXPECT_EQ(types[2]->Name(), "C2M_Buy");
  EXPECT_EQ(domain->FindType("OrvHotfix.C2M_Buy"), nullptr);  // not a Lua file: nothing to require

  // As the module sees them: a message type has no table, and it names the message it makes.
  Game::Hotfix()->SetHotfixTypes(domain->Types());
  // For a type without attributes the expression yields nil, which tostring turns into the "=nil"
  // seen in the expected text. The message is encoded and decoded with the listed type entry
  // itself as the key, so Count comes back as 3 only if that entry leads to the right message.
  RunText(domain, R"(
    local found = {}
    for _, type in ipairs(Game.Hotfix:GetHotfixTypes()) do
      local attribute = type.Attributes[1]
      found[#found + 1] = type.FullName .. "=" .. tostring(attribute and attribute.Opcode)
      if type.FullName == "OrvHotfix.M2C_Bought" then
        hasTable = type.Table ~= nil
        local message = Message.New("OrvHotfix.M2C_Bought")
        message.Count = 3
        back = ProtobufHelper.FromBytes(type, ProtobufHelper.ToBytes(message)).Count
      end
    end
    listed = table.concat(found, " "))");
  EXPECT_EQ(Global(domain, "listed"),
            "Game.Shop=nil OrvHotfix.Init=nil OrvHotfix.C2M_Buy=20001 OrvHotfix.C2M_Buy.Line=nil OrvHotfix.M2C_Bought=20002");
  EXPECT_EQ(Global(domain, "hasTable"), "false");
  EXPECT_EQ(Global(domain, "back"), "3");
}

TEST_F(HookSpeedPathTest, FieldReadsByNameFollowEachMessagesOwnType) {
  // The same names on two types at other field numbers and of other kinds, read alternately (the
  // lookups are cached per type and name), a long name (not kept unique by Lua), a name one type
  // lacks right after the other type found it, and an embedded message read after its outer one
  // is only held by the view.
  domain = WithMessages(R"(
    syntax = "proto2";
    package OrvHotfix;
    message A { optional int32 X = 1; optional string Y = 2; optional int32 a_field_name_longer_than_forty_characters_x = 3; }
    message B { optional string X = 1; optional int32 Y = 5; optional A Inner = 2; }
  )")
               .Load();
  // Each of the 50 passes adds two entries, "7exwhy9" from the short names and "40" from the long
  // one, so equal entries lie two apart and each is compared with the one two places before. The
  // function around outer lets it go out of scope, leaving the returned Inner view as its sole
  // holder when the collections run.
  RunText(domain, R"(
    local a, b = Message.New("OrvHotfix.A"), Message.New("OrvHotfix.B")
    a.X = 7; a.Y = "why"; b.X = "ex"; b.Y = 9
    a.a_field_name_longer_than_forty_characters_x = 40
    local seen = {}
    for i = 1, 50 do
      seen[#seen + 1] = tostring(a.X) .. b.X .. a.Y .. tostring(b.Y)
      seen[#seen + 1] = tostring(a["a_field_name_longer_than_forty" .. "_characters_x"])
    end
    same = true
    for i = 3, #seen do same = same and seen[i] == seen[i - 2] end
    first = seen[1] .. "/" .. seen[2]
    missing = select(2, pcall(function() return b.a_field_name_longer_than_forty_characters_x end))
    local inner = (function() local outer = Message.New("OrvHotfix.B"); outer.Inner.X = 3; return outer.Inner end)()
    collectgarbage(); collectgarbage()
    innerX = inner.X)");
  EXPECT_EQ(Global(domain, "first"), "7exwhy9/40");
  EXPECT_EQ(Global(domain, "same"), "true");
  EXPECT_NE(Global(domain, "missing").find("OrvHotfix.B has no field 'a_field_name_longer_than_forty_characters_x'"), std::string::npos)
      << Global(domain, "missing");
  EXPECT_EQ(Global(domain, "innerX"), "3");
}

TEST_F(HookSpeedPathTest, BadMessageDeclarationsFailTheLoad) {
  // Each case pairs a faulty proto with a piece of text the failure must contain. The opcode cases
  // lie just below the range and above it, 0 and 70000 against 1 to 65535; for the missing import
  // the file name is enough.
  struct Case {
    const char* what;
    std::string proto;
    const char* error;
  } cases[] = {
      {"opcode 0", "syntax = \"proto2\"; import \"hotfix/ModuleOptions.proto\"; message A { option (OrvModel.opcode) = 0; }",
       "message A: the opcode must be 1 to 65535"},
      {"opcode past 16 bits",
       "syntax = \"proto2\"; import \"hotfix/ModuleOptions.proto\"; message A { option (OrvModel.opcode) = 70000; }",
       "message A: the opcode must be 1 to 65535"},
      {"option without the import", "syntax = \"proto2\"; message A { option (OrvModel.opcode) = 20001; }", "Shop.proto"},
      {"not a proto", "message {", "Shop.proto: line 1"},
  };
  for (const auto& c : cases) {
    const std::string failure = FailureOf([&] { WithMessages(c.proto).Load(); });
    EXPECT_NE(failure.find(c.error), std::string::npos) << c.what << ": " << failure;
  }
  // The counter-check: a message without an opcode is valid, and FailureOf gives an empty text
  // when the load succeeds.
  EXPECT_EQ(FailureOf([] { WithMessages("syntax = \"proto2\"; message Plain { optional int32 a = 1; }").Load(); }), "");
}

}  // namespace
