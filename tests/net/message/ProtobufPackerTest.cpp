/*
 * These tests encode messages with ProtobufPacker and ProtobufHelper and compare the result with
 * hand-written bytes, with JSON text and with what the protoc program reads from the same body.
 * WireCases supplies a filled sample of each of the 16 runtime types together with protoc's
 * expected text. Further tests feed in partial, cut-off or out-of-range input and check which
 * failure results, and the last ones look at how a TypeInfo is turned into a message object. The
 * final test hands a pool and a factory to ProtobufHelper as shared state and has to take them
 * back before they are destroyed.
 */
#include "net/message/OuterMessage.pb.h"
#include "net/message/ProtobufHelper.h"
#include "net/message/ProtobufPacker.h"

#include "core/Exception.h"
#include "net/message/IMessage.h"
#include "net/message/MessageOptions.pb.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace OrvModel;

// Decodes a body with the reference compiler, as an independent reader of the wire format.
std::string ProtocDecode(const std::string& type, const std::vector<uint8_t>& body) {
  // A file of its own: tests of this binary (and of other trees) may run at the same time.
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "orv_body_XXXXXX").string();
  // mkstemp overwrites the six X characters in place and creates the file, which is why it gets
  // the string's own buffer. Afterwards pattern holds the real name.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return "mkstemp failed";
  // Only the unique name is needed; the stream below opens the file again by path.
  close(fd);
  const std::filesystem::path path(pattern);
  {
    // The inner scope closes the stream, and so flushes it, before the shell reads the file.
    // Binary mode keeps the bytes as they are.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  // The quotes keep paths with spaces in one piece for the shell. With 2>&1 protoc's complaints
  // land in the returned text, so a failed decode shows its reason in the comparison.
  const std::string command = std::string("'") + ORV_PROTOC + "' --decode=OrvModel." + type + " -I'" +
                              ORV_NET_PROTO_DIR + "' -I'" + ORV_PROTOBUF_INCLUDE_DIR + "' net/message/OuterMessage.proto < '" +
                              path.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  std::size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  // Waits for protoc to end, so the file is no longer in use when it is removed.
  const int status = pclose(pipe);
  std::filesystem::remove(path);
  // The added line makes the result differ from every expected text, even if protoc printed the
  // right fields before it failed.
  if (status != 0) output += "\n(protoc exit status " + std::to_string(status) + ")";
  return output;
}

// One sample message and the text protoc should print for its encoded body.
struct WireCase {
  std::string type;
  // Returns the base pointer so that one list can hold all types; the test finds the concrete type
  // again at run time.
  std::function<std::shared_ptr<IMessage>()> make;
  std::string expected;  // protoc's text form: fields by number, 0-valued ones included
};

// The samples leave some fields unset on purpose, and the expected text still shows them as 0 or
// "", since encoding writes them out. OneFrameMessage, for example, gets RpcId and Op only, yet
// AMessage and ActorId appear too.
std::vector<WireCase> WireCases() {
  return {
      {"FrameMessage",
       [] {
         auto m = std::make_shared<FrameMessage>();
         m->set_actorid(-7);
         m->set_frame(42);
         // An incomplete element inside a list: the expected text has RpcId and ActorId as 0
         // within Messages, so filling has to reach nested messages.
         auto* one = m->add_messages();  // Op and AMessage set, RpcId and ActorId left unset
         one->set_op(113);
         // The explicit length makes this exactly two bytes of binary data; protoc prints them as
         // octal escapes.
         one->set_amessage(std::string("\x01\x02", 2));
         return m;
       },
       "Frame: 42\nMessages {\n  Op: 113\n  AMessage: \"\\001\\002\"\n  RpcId: 0\n  ActorId: 0\n}\nRpcId: 0\n"
       "ActorId: -7\n"},
      {"OneFrameMessage",
       [] {
         auto m = std::make_shared<OneFrameMessage>();
         m->set_rpcid(3);
         m->set_op(110);
         return m;
       },
       "Op: 110\nAMessage: \"\"\nRpcId: 3\nActorId: 0\n"},
      {"Actor_Test",
       [] {
         auto m = std::make_shared<Actor_Test>();
         m->set_rpcid(-1);
         // The largest signed 64-bit value, next to a negative RpcId, covers both ends of the
         // number encoding.
         m->set_actorid(INT64_MAX);
         m->set_info("hello");
         return m;
       },
       "Info: \"hello\"\nRpcId: -1\nActorId: 9223372036854775807\n"},
      {"Actor_TestRequest",
       [] {
         auto m = std::make_shared<Actor_TestRequest>();
         m->set_rpcid(5);
         m->set_actorid(6);
         m->set_request("req");
         return m;
       },
       "request: \"req\"\nRpcId: 5\nActorId: 6\n"},
      {"Actor_TestResponse",
       [] {
         auto m = std::make_shared<Actor_TestResponse>();
         m->set_rpcid(7);
         m->set_response("resp");
         return m;
       },
       "response: \"resp\"\nRpcId: 7\nError: 0\nMessage: \"\"\n"},
      {"Actor_TransferRequest",
       [] {
         auto m = std::make_shared<Actor_TransferRequest>();
         m->set_mapindex(-3);
         return m;
       },
       "MapIndex: -3\nRpcId: 0\nActorId: 0\n"},
      {"Actor_TransferResponse",
       [] {
         auto m = std::make_shared<Actor_TransferResponse>();
         m->set_rpcid(8);
         m->set_error(207);
         m->set_message("fail");
         return m;
       },
       "RpcId: 8\nError: 207\nMessage: \"fail\"\n"},
      {"C2G_EnterMap", [] { return std::make_shared<C2G_EnterMap>(); }, "RpcId: 0\n"},
      {"G2C_EnterMap",
       [] {
         auto m = std::make_shared<G2C_EnterMap>();
         m->set_rpcid(9);
         // Too large for 32 bits, so a truncated UnitId would show.
         m->set_unitid(1234567890123);
         return m;
       },
       "UnitId: 1234567890123\nCount: 0\nRpcId: 9\nError: 0\nMessage: \"\"\n"},
      {"UnitInfo",
       [] {
         auto m = std::make_shared<UnitInfo>();
         m->set_unitid(-1);
         m->set_x(100);
         m->set_z(-100);
         return m;
       },
       "UnitId: -1\nX: 100\nZ: -100\n"},
      {"Actor_CreateUnits",
       [] {
         auto m = std::make_shared<Actor_CreateUnits>();
         m->set_actorid(11);
         auto* first = m->add_units();
         first->set_unitid(1);
         first->set_x(2);
         first->set_z(3);
         m->add_units()->set_x(-5);  // UnitId and Z left unset
         return m;
       },
       "Units {\n  UnitId: 1\n  X: 2\n  Z: 3\n}\nUnits {\n  UnitId: 0\n  X: -5\n  Z: 0\n}\nRpcId: 0\nActorId: 11\n"},
      {"Frame_ClickMap",
       [] {
         auto m = std::make_shared<Frame_ClickMap>();
         m->set_rpcid(12);
         m->set_actorid(13);
         m->set_id(14);
         m->set_x(1);
         return m;
       },
       "X: 1\nZ: 0\nRpcId: 12\nActorId: 13\nId: 14\n"},
      {"C2M_Reload",
       [] {
         auto m = std::make_shared<C2M_Reload>();
         m->set_rpcid(15);
         // -2147483648 with bit 4 set is -2147483644, the number in the expected text. The value
         // must stay a signed 32-bit integer all the way.
         m->set_apptype(INT32_MIN | 4);  // Client | Gate: a flag combination, negative
         return m;
       },
       "AppType: -2147483644\nRpcId: 15\n"},
      {"M2C_Reload",
       [] {
         auto m = std::make_shared<M2C_Reload>();
         m->set_error(2003);
         return m;
       },
       "RpcId: 0\nError: 2003\nMessage: \"\"\n"},
      {"C2R_Ping",
       [] {
         auto m = std::make_shared<C2R_Ping>();
         m->set_rpcid(INT32_MAX);
         return m;
       },
       "RpcId: 2147483647\n"},
      {"R2C_Ping",
       [] {
         auto m = std::make_shared<R2C_Ping>();
         m->set_rpcid(16);
         // protoc escapes the inner quotes, hence the doubled escaping in the expected literal.
         m->set_message("say \"hi\"");
         return m;
       },
       "RpcId: 16\nError: 0\nMessage: \"say \\\"hi\\\"\"\n"},
  };
}

TEST(ProtobufPackerTest, EveryRuntimeTypeDecodesWithProtocToTheValuesSetWithZerosOnTheWire) {
  ProtobufPacker packer;
  const auto cases = WireCases();
  // Fails when a case is dropped or added without this number being adjusted.
  ASSERT_EQ(cases.size(), 16u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto message = c.make();
    // The name is passed to protoc as the type to decode, so it has to match the object that make
    // returned; otherwise the comparison below would mean nothing.
    ASSERT_EQ(message->GetDescriptor()->full_name(), "OrvModel." + c.type);
    const std::vector<uint8_t> body = packer.SerializeToByteArray(*message);
    EXPECT_EQ(ProtocDecode(c.type, body), c.expected);
    // And back through our own reader: the same message.
    const IMessage& sent = *message;
    // typeid on a reference to a polymorphic object gives the concrete class, for example C2R_Ping
    // and not IMessage, and that selects the type to decode into.
    const MessagePtr decoded = packer.DeserializeFrom(&TypeInfo::Of(typeid(sent)), std::span<const uint8_t>(body));
    // The decoded copy has the zero fields set because they were on the wire. The bytes can only
    // match if encoding also filled them in the original message, which it therefore changes.
    EXPECT_EQ(decoded->SerializePartialAsString(), message->SerializePartialAsString());
  }
}

TEST(ProtobufPackerTest, NegativeInt32TakesTenBytes) {
  C2R_Ping ping;
  ping.set_rpcid(-1);
  const auto body = ProtobufHelper::ToBytes(ping);
  // Tag of field 90 as a varint (0xD0 0x05), then -1 sign-extended to 64 bits: ten bytes.
  const std::vector<uint8_t> expected{0xD0, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  // Nine bytes of 0xFF carry 63 bits and the final 0x01 the last one. With the tag, -1 takes 12
  // bytes where 1 takes 3.
  EXPECT_EQ(body, expected);
}

TEST(ProtobufPackerTest, EncodingIntoAReusedBufferReplacesItsContents) {
  ProtobufPacker packer;
  // Longer than the result and filled with a visible value, so leftover bytes or mere appending
  // would be noticed.
  std::vector<uint8_t> buffer(100, 0xAA);
  C2R_Ping ping;
  ping.set_rpcid(1);
  packer.SerializeTo(ping, buffer);
  // The tag is 90 * 8 + 0 = 720. Its low seven bits, 0x50, with the continuation bit give 0xD0,
  // and the rest is 0x05; the value 1 follows.
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0xD0, 0x05, 0x01}));
}

TEST(ProtobufPackerTest, BodyWithMissingFieldsKeepsDefaults) {
  ProtobufPacker packer;
  // Only UnitId (field 1) = 5; Count, RpcId, Error and Message absent.
  const std::vector<uint8_t> body{0x08, 0x05};
  // 0x08 is field 1 with wire type 0. Absent required fields do not make decoding fail.
  auto message = packer.DeserializeFrom<G2C_EnterMap>(std::span<const uint8_t>(body));
  EXPECT_EQ(message->unitid(), 5);
  EXPECT_EQ(message->count(), 0);
  EXPECT_EQ(message->rpcid(), 0);
  EXPECT_EQ(message->message(), "");
  // Decoding leaves absent fields unset, so a reader can still tell them from a zero that was
  // sent; they are filled only when the message is encoded.
  EXPECT_FALSE(message->has_count());
  // An empty body is a message with every field at its default.
  auto empty = packer.DeserializeFrom(&TypeInfo::Of<R2C_Ping>(), std::span<const uint8_t>());
  EXPECT_EQ(empty->GetDescriptor()->full_name(), "OrvModel.R2C_Ping");
  // Re-encoding puts the missing fields on the wire.
  EXPECT_EQ(ProtocDecode("G2C_EnterMap", packer.SerializeToByteArray(*message)),
            "UnitId: 5\nCount: 0\nRpcId: 0\nError: 0\nMessage: \"\"\n");
}

TEST(ProtobufPackerTest, SliceOfAPacketIsReadFromItsBodyBytes) {
  ProtobufPacker packer;
  C2R_Ping ping;
  ping.set_rpcid(300);
  // Three leading bytes stand in front of the body, hence offset 3 in the calls below.
  std::vector<uint8_t> packet{0x00, 113, 0x00};
  const auto body = ProtobufHelper::ToBytes(ping);
  packet.insert(packet.end(), body.begin(), body.end());
  packet.push_back(0xEE);  // the array may be longer than the packet
  // RpcId 300 needs a two-byte tag and a two-byte value, so count is 4 and the slice covers
  // indexes 3 to 6. Reading on to 0xEE at index 7 would fail, as that byte announces another one.
  const int count = static_cast<int>(body.size());
  auto fromSpan = packer.DeserializeFrom<C2R_Ping>(std::span<const uint8_t>(packet), 3, count);
  EXPECT_EQ(fromSpan->rpcid(), 300);
  // A bare pointer carries no array length, so here the caller answers for offset plus count
  // staying inside the array.
  auto fromPointer = packer.DeserializeFrom<C2R_Ping>(packet.data(), 3, count);
  EXPECT_EQ(fromPointer->rpcid(), 300);
  auto typed = ProtobufHelper::FromBytes<C2R_Ping>(std::span<const uint8_t>(packet), 3, count);
  EXPECT_EQ(typed->rpcid(), 300);
}

TEST(ProtobufPackerTest, MalformedInputFailsWithATextNamingTheType) {
  ProtobufPacker packer;
  const TypeInfo* type = &TypeInfo::Of<Actor_Test>();
  // Each entry breaks the wire format in a different way, and every one must end in an exception,
  // not in a half-read message.
  const std::vector<std::vector<uint8_t>> malformed{
      {0xD0},                    // tag cut short
      {0xD0, 0x05, 0xFF},        // varint cut short
      {0x0A, 0x05, 'a', 'b'},    // string longer than the body
      {0x0F},                    // wire type 7 does not exist
      {0x00, 0x01},              // field number 0
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // varint over ten bytes
  };
  for (const auto& bytes : malformed) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    try {
      packer.DeserializeFrom(type, std::span<const uint8_t>(bytes));
      // Reached only if decoding returned normally. The try block is used because the text of the
      // exception is checked, not just its type.
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("cannot decode OrvModel.Actor_Test"), std::string::npos) << e.what();
    }
  }
}

TEST(ProtobufPackerTest, SlicesOutsideTheArrayAndUnknownTypesAreRefused) {
  ProtobufPacker packer;
  const std::vector<uint8_t> bytes{0xD0, 0x05, 0x01};
  const TypeInfo* ping = &TypeInfo::Of<C2R_Ping>();
  // 1 + 3 = 4 goes one past the three bytes.
  EXPECT_THROW(packer.DeserializeFrom(ping, std::span<const uint8_t>(bytes), 1, 3), ArgumentException);
  EXPECT_THROW(packer.DeserializeFrom(ping, std::span<const uint8_t>(bytes), -1, 1), ArgumentException);
  EXPECT_THROW(packer.DeserializeFrom(ping, std::span<const uint8_t>(bytes), 0, -1), ArgumentException);
  // The sum of offset and count does not fit an int and could wrap to -2, which would slip past a
  // plain comparison with the size.
  EXPECT_THROW(packer.DeserializeFrom(ping, std::span<const uint8_t>(bytes), INT_MAX, INT_MAX), ArgumentException);
  // Offset plus count is 0 here, so the negative count has to be caught by itself.
  EXPECT_THROW(packer.DeserializeFrom(ping, bytes.data(), 3, -3), ArgumentException);
  // A null array with a count above zero is refused before any byte is read.
  EXPECT_THROW(packer.DeserializeFrom(ping, nullptr, 0, 1), ArgumentException);
  EXPECT_THROW(packer.DeserializeFrom<C2R_Ping>(std::span<const uint8_t>(bytes), 2, 2), ArgumentException);
  // An unknown opcode gives a null type: decoding fails instead of crashing.
  EXPECT_THROW(packer.DeserializeFrom(nullptr, std::span<const uint8_t>(bytes)), ArgumentException);
  // A type that is no message type.
  try {
    // ProtobufPacker has a TypeInfo but no message behind it. The error names the type, unlike a
    // failure inside the body, which speaks of decoding.
    packer.DeserializeFrom(&TypeInfo::Of<ProtobufPacker>(), std::span<const uint8_t>(bytes));
    ADD_FAILURE() << "no failure";
  } catch (const ArgumentException& e) {
    EXPECT_STREQ(e.what(), "not a message type: OrvModel.ProtobufPacker");
  }
}

TEST(ProtobufPackerTest, EncodingFillsRequiredFieldsOfNestedMessagesOnly) {
  FrameMessage frame;
  // The first element stays wholly unset and the second gets only Op, so filling meets an empty
  // and a partly set message.
  frame.add_messages();
  frame.add_messages()->set_op(7);
  ProtobufHelper::FillRequiredFields(frame);
  // IsInitialized also looks into nested messages, so it is true only once both elements have all
  // their required fields.
  EXPECT_TRUE(frame.IsInitialized());
  EXPECT_TRUE(frame.has_rpcid());
  EXPECT_EQ(frame.messages_size(), 2);  // no element added or dropped
  EXPECT_TRUE(frame.messages(0).has_amessage());
  EXPECT_EQ(frame.messages(1).op(), 7u);  // set values stay
}

TEST(ProtobufPackerTest, JsonTextHasEveryFieldAndReadsBack) {
  ProtobufPacker packer;
  Actor_Test message;
  message.set_actorid(5);
  message.set_info("x");
  // RpcId unset: printed with its default, and printing does not need a complete message.
  EXPECT_EQ(packer.SerializeToText(message), R"({"RpcId":0,"ActorId":"5","Info":"x"})");

  // Keys may come in another order than the fields, an unknown key is skipped, and a quoted number
  // is accepted for the 64-bit ActorId.
  auto read = packer.DeserializeFrom<Actor_Test>(std::string_view(R"({"Info":"y","Unknown":1,"ActorId":"-2"})"));
  EXPECT_EQ(read->info(), "y");
  EXPECT_EQ(read->actorid(), -2);
  EXPECT_EQ(read->rpcid(), 0);  // missing: default

  Actor_CreateUnits units;
  units.add_units()->set_x(3);
  // The overload that takes a TypeInfo returns the base pointer, so the result has to be cast
  // before its units can be read.
  auto back = packer.DeserializeFrom(&TypeInfo::Of<Actor_CreateUnits>(), std::string_view(packer.SerializeToText(units)));
  EXPECT_EQ(static_cast<Actor_CreateUnits&>(*back).units(0).x(), 3);
}

TEST(ProtobufPackerTest, MalformedJsonFailsWithATextNamingTheType) {
  ProtobufPacker packer;
  // In turn: text that ends too early, an array where an object is needed, a word where a number
  // is needed, and a number too large for 32 bits.
  for (const std::string_view text : {"{", "[]", R"({"RpcId":"nope"})", R"({"RpcId":99999999999})"}) {
    SCOPED_TRACE(std::string(text));
    try {
      packer.DeserializeFrom(&TypeInfo::Of<C2R_Ping>(), text);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("cannot read OrvModel.C2R_Ping from JSON text"), std::string::npos)
          << e.what();
    }
  }
}

TEST(ProtobufPackerTest, CreatesMessagesFromTheirTypeDescriptor) {
  const MessagePtr ping = ProtobufHelper::Create(&TypeInfo::Of<C2R_Ping>());
  EXPECT_NE(dynamic_cast<C2R_Ping*>(ping.get()), nullptr);
  // Compared by address: the prototype is the generated default instance itself, not a copy of it.
  EXPECT_EQ(ProtobufHelper::Prototype(&TypeInfo::Of<C2R_Ping>()), &C2R_Ping::default_instance());
  EXPECT_EQ(ProtobufHelper::Prototype(&TypeInfo::Of<ProtobufPacker>()), nullptr);
  // A type without a native identity, named like a generated message type.
  const TypeInfo scripted("R2C_Ping", "OrvModel.R2C_Ping", nullptr);
  // With a null native identity the full name is all that is left to find the generated class by.
  EXPECT_NE(dynamic_cast<R2C_Ping*>(ProtobufHelper::Create(&scripted).get()), nullptr);

  // A scripted descriptor freed and another made at its address is not taken for the first.
  alignas(TypeInfo) unsigned char storage[sizeof(TypeInfo)];
  // Placement new into the same storage guarantees equal addresses. A lookup that remembered only
  // the pointer would answer R2C_Ping for the next two descriptors as well.
  TypeInfo* reused = new (storage) TypeInfo("R2C_Ping", "OrvModel.R2C_Ping", nullptr);
  EXPECT_EQ(ProtobufHelper::Prototype(reused), &R2C_Ping::default_instance());
  // The storage is a plain array, so the destructor has to be called by hand before the next
  // object is built there.
  reused->~TypeInfo();
  reused = new (storage) TypeInfo("C2R_Ping", "OrvModel.C2R_Ping", nullptr);
  EXPECT_EQ(ProtobufHelper::Prototype(reused), &C2R_Ping::default_instance());
  reused->~TypeInfo();
  reused = new (storage) TypeInfo("Nothing", "OrvModel.Nothing", nullptr);
  // A name that matches no message gives nullptr, even though this address has already led to two
  // valid types.
  EXPECT_EQ(ProtobufHelper::Prototype(reused), nullptr);
  reused->~TypeInfo();
}

// A message type that exists only in a descriptor pool built at run time, as the gameplay
// module's own messages do.
TEST(ProtobufPackerTest, MessagesOfARunTimeDescriptorPoolWorkLikeGeneratedOnes) {
  namespace pb = google::protobuf;
  pb::FileDescriptorProto file;
  file.set_name("hotfix/Shop.proto");
  file.set_package("OrvHotfix");
  file.set_syntax("proto2");
  // The interface option set below is an extension declared in that file, so the new file has to
  // depend on it.
  file.add_dependency("net/message/MessageOptions.proto");
  auto* type = file.add_message_type();
  type->set_name("C2M_Buy");
  // This option is what makes IsRequest answer true later; there is no generated class to ask.
  type->mutable_options()->SetExtension(OrvModel::interface, "IRequest");
  auto addField = [&](const char* name, int number, pb::FieldDescriptorProto::Type fieldType) {
    auto* field = type->add_field();
    field->set_name(name);
    field->set_number(number);
    field->set_type(fieldType);
    // Required fields, so the same filling and checking applies as for the generated types.
    field->set_label(pb::FieldDescriptorProto::LABEL_REQUIRED);
  };
  // Declared first although its number is higher. The JSON text at the end follows this order and
  // puts RpcId before GoodsId.
  addField("RpcId", 90, pb::FieldDescriptorProto::TYPE_INT32);
  addField("GoodsId", 1, pb::FieldDescriptorProto::TYPE_INT32);
  // Files missing from this pool are looked up in the generated pool underneath, which is how the
  // dependency on the options file is resolved.
  pb::DescriptorPool pool(pb::DescriptorPool::generated_pool());
  ASSERT_NE(pool.BuildFile(file), nullptr);
  // Declared after the pool and so destroyed before it, as its messages use the pool's
  // descriptors. The messages in turn must be gone before the factory.
  pb::DynamicMessageFactory factory(&pool);
  const TypeInfo buy("C2M_Buy", "OrvHotfix.C2M_Buy", nullptr);

  EXPECT_THROW(ProtobufHelper::Create(&buy), ArgumentException);  // not known yet
  ProtobufHelper::SetDynamicMessages(&pool, &factory);
  {
    // The inner scope destroys the packer and both messages before the factory is withdrawn.
    ProtobufPacker packer;
    MessagePtr message = packer.DeserializeFrom(&buy, std::string_view(R"({"GoodsId":4})"));
    EXPECT_TRUE(MessageInterfaces::IsRequest(*message));
    // No generated accessor exists for this type, so the property is reached through the
    // descriptor. -2 then has to survive encoding and decoding.
    MessageInterfaces::SetRpcId(*message, -2);
    const auto body = packer.SerializeToByteArray(*message);
    const MessagePtr back = packer.DeserializeFrom(&buy, std::span<const uint8_t>(body));
    EXPECT_EQ(MessageInterfaces::GetRpcId(*back), -2);
    EXPECT_EQ(packer.SerializeToText(*back), R"({"RpcId":-2,"GoodsId":4})");
  }
  // Pool and factory are locals of this test; the helper must let go of them, or later lookups
  // would follow dangling pointers.
  ProtobufHelper::SetDynamicMessages(nullptr, nullptr);
  // The same descriptor worked a moment ago, so this also shows that no remembered prototype
  // survives the withdrawal.
  EXPECT_THROW(ProtobufHelper::Create(&buy), ArgumentException);
}

}  // namespace
