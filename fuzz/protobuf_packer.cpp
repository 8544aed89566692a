// Fuzzes the message body reader and the JSON text reader of ProtobufPacker. The first byte picks
// one of the runtime's 16 message types (low bits) and the form of the rest (top bit: JSON text,
// otherwise a body). Whatever reads must encode again, read back to the same message, and print
// as JSON text that reads back to a message with the same text.

#include "core/Exception.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/ProtobufPacker.h"

#include <google/protobuf/stubs/common.h>
#include <google/protobuf/util/message_differencer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

using namespace OrvModel;

const std::array<const TypeInfo*, 16>& Types() {
  static const std::array<const TypeInfo*, 16> types{
      &TypeInfo::Of<FrameMessage>(),          &TypeInfo::Of<OneFrameMessage>(),
      &TypeInfo::Of<Actor_Test>(),            &TypeInfo::Of<Actor_TestRequest>(),
      &TypeInfo::Of<Actor_TestResponse>(),    &TypeInfo::Of<Actor_TransferRequest>(),
      &TypeInfo::Of<Actor_TransferResponse>(), &TypeInfo::Of<C2G_EnterMap>(),
      &TypeInfo::Of<G2C_EnterMap>(),          &TypeInfo::Of<UnitInfo>(),
      &TypeInfo::Of<Actor_CreateUnits>(),     &TypeInfo::Of<Frame_ClickMap>(),
      &TypeInfo::Of<C2M_Reload>(),            &TypeInfo::Of<M2C_Reload>(),
      &TypeInfo::Of<C2R_Ping>(),              &TypeInfo::Of<R2C_Ping>(),
  };
  return types;
}

bool Same(const IMessage& a, const IMessage& b) { return google::protobuf::util::MessageDifferencer::Equals(a, b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static ProtobufPacker packer;
  const TypeInfo* type = Types()[(data[0] & 0x7F) % Types().size()];
  const bool json = (data[0] & 0x80) != 0;
  MessagePtr message;
  try {
    message = json ? packer.DeserializeFrom(type, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1))
                   : packer.DeserializeFrom(type, std::span<const uint8_t>(data + 1, size - 1));
  } catch (const Exception&) {
    return 0;  // refused cleanly
  }

  // Encoding fills what was missing; what it writes must read back to exactly that message.
  const std::vector<uint8_t> bytes = packer.SerializeToByteArray(*message);
  if (!message->IsInitialized()) std::abort();
  const MessagePtr again = packer.DeserializeFrom(type, std::span<const uint8_t>(bytes));
  if (!Same(*message, *again)) std::abort();

  // The JSON text does not carry unknown fields.
  message->DiscardUnknownFields();
  std::string text;
  try {
    text = packer.SerializeToText(*message);
  } catch (const Exception&) {
    return 0;  // e.g. text fields that are not UTF-8 have no JSON form
  }
  // Text fields that are not UTF-8 are printed as they are; such text is no JSON and is refused.
  if (!google::protobuf::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(text.size()))) return 0;
  // Otherwise the text reads back to a message with the same text.
  const MessagePtr fromText = packer.DeserializeFrom(type, std::string_view(text));
  if (packer.SerializeToText(*fromText) != text) std::abort();
  return 0;
}
