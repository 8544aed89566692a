#pragma once

#include "hotfix/ModuleImage.h"
#include "net/message/IMessage.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// The message types the gameplay module defines in its ".proto" texts: a descriptor pool over
// the runtime's own (so a module file may import "net/message/MessageOptions.proto" and use the
// runtime's messages) and dynamic messages made from it. Registered with ProtobufHelper for as
// long as it lives, so runtime code finds module messages by full name too.
class ModuleMessages : public std::enable_shared_from_this<ModuleMessages> {
 public:
  // Builds every ".proto" entry of the image (in any order of imports); throws ModuleImageError
  // naming the file and the line of the first error.
  explicit ModuleMessages(const ModuleImage& image);
  ~ModuleMessages();
  ModuleMessages(const ModuleMessages&) = delete;
  ModuleMessages& operator=(const ModuleMessages&) = delete;

  // The descriptor of a message type by full name, in the module's pool or the runtime's; null when unknown.
  const google::protobuf::Descriptor* Find(std::string_view fullName) const;
  // A new, empty message of that type; throws ArgumentException naming it when unknown. The
  // message keeps this pool alive (held by shared_ptr), so it may outlive the domain.
  MessagePtr Create(std::string_view fullName);
  MessagePtr Create(const google::protobuf::Descriptor* descriptor);

  const google::protobuf::DescriptorPool& Pool() const { return pool_; }

  // The message types the module's own files define (nested ones after their outer type), in
  // image order.
  const std::vector<const google::protobuf::Descriptor*>& Types() const { return types_; }
  // The opcode a module message type declares with `option (OrvModel.opcode) = N;`, or 0.
  static uint16_t Opcode(const google::protobuf::Descriptor* descriptor);

  // The file a module ".proto" imports for the message options of the module host.
  static constexpr const char* OptionsFile = "hotfix/ModuleOptions.proto";
  // Its text: the `opcode` option of messages.
  static const char* OptionsText();

 private:
  google::protobuf::DescriptorPool pool_;
  google::protobuf::DynamicMessageFactory factory_;
  std::vector<const google::protobuf::Descriptor*> types_;
};

}  // namespace OrvModel
