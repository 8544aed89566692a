/*
 * Builds the message types that a module image defines in its .proto entries and makes messages
 * from them. The constructor parses each entry, adds the files to a pool layered over the
 * generated one as their imports become available, collects the types and checks their opcodes.
 * Only then does it register the pool and factory with ProtobufHelper, through one process-wide
 * slot that the latest instance takes over. Created messages hold a shared reference to the
 * instance, because their descriptors and prototypes live in it.
 */
#include "hotfix/ModuleMessages.h"

#include "core/Exception.h"
#include "hotfix/ModuleImageError.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/ProtobufHelper.h"

#include <google/protobuf/compiler/parser.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <vector>

namespace OrvModel {

namespace {

// The pool registered with ProtobufHelper now (the newest domain's).
const ModuleMessages* registered = nullptr;

// Keeps the first parse or build error with its position.
class FirstError : public google::protobuf::io::ErrorCollector, public google::protobuf::DescriptorPool::ErrorCollector {
 public:
  void AddError(int line, int column, const std::string& message) override {
    if (text.empty()) text = "line " + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
  }
  void AddError(const std::string& filename, const std::string& element, const google::protobuf::Message*,
                ErrorLocation, const std::string& message) override {
    if (text.empty()) text = filename + ": " + element + ": " + message;
  }
  std::string text;
};

// Field number of the `opcode` message option (next to the runtime's `interface`, 51000).
constexpr int kOpcodeOption = 51001;

google::protobuf::FileDescriptorProto ParseProto(const std::string& name, std::string_view text) {
  google::protobuf::io::ArrayInputStream input(text.data(), static_cast<int>(text.size()));
  FirstError errors;
  google::protobuf::io::Tokenizer tokenizer(&input, &errors);
  google::protobuf::compiler::Parser parser;
  parser.RecordErrorsTo(&errors);
  google::protobuf::FileDescriptorProto file;
  // The tokenizer reports to the same collector as the parser, so recorded text counts as a
  // failure even when Parse returns true.
  if (!parser.Parse(&tokenizer, &file) || !errors.text.empty()) {
    throw ModuleImageError("gameplay module: " + name + ": " + errors.text);
  }
  // The parser does not set the file name; the pool needs it to resolve other files' imports.
  file.set_name(name);
  return file;
}

void Collect(const google::protobuf::Descriptor* type, std::vector<const google::protobuf::Descriptor*>& types) {
  types.push_back(type);
  for (int i = 0; i < type->nested_type_count(); ++i) Collect(type->nested_type(i), types);
}

}  // namespace

const char* ModuleMessages::OptionsText() {
  return R"(// Options of the gameplay module's own message types.
syntax = "proto2";
package OrvModel;

import "google/protobuf/descriptor.proto";

extend google.protobuf.MessageOptions {
  // The message type's opcode (1 to 65535; the module's own are above 10000).
  optional uint32 opcode = 51001;
}
)";
}

// Yields 0 when the option is absent or its value exceeds 65535. If the field occurs repeatedly
// the last one wins, as protobuf does for single values.
uint16_t ModuleMessages::Opcode(const google::protobuf::Descriptor* descriptor) {
  // The option's extension lives in this pool, not in the generated one, so the parsed options
  // keep its value among their unknown fields.
  const auto& options = descriptor->options();
  const auto& unknown = options.GetReflection()->GetUnknownFields(options);
  uint64_t value = 0;
  for (int i = 0; i < unknown.field_count(); ++i) {
    const auto& field = unknown.field(i);
    if (field.number() == kOpcodeOption && field.type() == google::protobuf::UnknownField::TYPE_VARINT) value = field.varint();
  }
  return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

ModuleMessages::ModuleMessages(const ModuleImage& image)
    : pool_(google::protobuf::DescriptorPool::generated_pool()), factory_(&pool_) {
  // Runtime types then come out as their compiled classes rather than as dynamic messages.
  factory_.SetDelegateToGeneratedFactory(true);
  // Module files may import the runtime's message files: make sure they are in the generated pool
  // (a program that never names a runtime message would otherwise not link them in).
  (void)OrvModel::C2R_Ping::descriptor();
  // The module host's own options file, which module files may import.
  {
    FirstError errors;
    // Built before the module's files so that their import of it resolves. A failure here lies in
    // the host's own text, hence the different exception type.
    if (pool_.BuildFileCollectingErrors(ParseProto(OptionsFile, OptionsText()), &errors) == nullptr) {
      throw InvalidOperationException("the module options file does not build: " + errors.text);
    }
  }
  std::vector<google::protobuf::FileDescriptorProto> pending;
  std::vector<std::string> moduleFiles;
  for (const auto& entry : image.entries) {
    if (entry.kind != ModuleImage::EntryKind::Proto) continue;
    pending.push_back(ParseProto(entry.name, entry.data));
    moduleFiles.push_back(entry.name);
  }
  // Imports may come in any order: build what has its imports, until nothing is left.
  while (!pending.empty()) {
    // Each pass builds every file whose imports are present. If A imports B and the image lists A
    // first, pass one skips A and builds B, and pass two builds A.
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ready = true;
      for (const auto& dependency : it->dependency()) {
        // The lookup also reaches the generated pool beneath, so imports of runtime files count as
        // present.
        if (pool_.FindFileByName(dependency) == nullptr) ready = false;
      }
      if (!ready) {
        ++it;
        continue;
      }
      FirstError errors;
      if (pool_.BuildFileCollectingErrors(*it, &errors) == nullptr) {
        throw ModuleImageError("gameplay module: " + errors.text);
      }
      it = pending.erase(it);
      progress = true;
    }
    // A whole pass without a build means that no later pass could do better, so the loop would not
    // end.
    if (!progress) {
      throw ModuleImageError("gameplay module: " + pending.front().name() + ": an import is missing or the imports form a cycle");
    }
  }
  // Walks the names in image order, since the files may have been built in another order.
  for (const auto& name : moduleFiles) {
    const auto* file = pool_.FindFileByName(name);
    for (int i = 0; i < file->message_type_count(); ++i) Collect(file->message_type(i), types_);
  }
  // Checking the range here means that, for the module's types, Opcode returns 0 only when no
  // opcode is declared.
  for (const auto* type : types_) {
    const auto& unknown = type->options().GetReflection()->GetUnknownFields(type->options());
    for (int i = 0; i < unknown.field_count(); ++i) {
      if (unknown.field(i).number() != kOpcodeOption) continue;
      const bool ok = unknown.field(i).type() == google::protobuf::UnknownField::TYPE_VARINT && unknown.field(i).varint() >= 1 &&
                      unknown.field(i).varint() <= 65535;
      if (!ok) {
        throw ModuleImageError("gameplay module: " + type->file()->name() + ": message " + type->full_name() +
                               ": the opcode must be 1 to 65535");
      }
    }
  }
  // Registration comes last: if an earlier step throws, the destructor does not run and could not
  // take the pointers back.
  ProtobufHelper::SetDynamicMessages(&pool_, &factory_);
  registered = this;
}

ModuleMessages::~ModuleMessages() {
  // When a newer instance has registered itself meanwhile, destroying this one must leave the
  // newer registration in place.
  if (registered != this) return;
  ProtobufHelper::SetDynamicMessages(nullptr, nullptr);
  registered = nullptr;
}

const google::protobuf::Descriptor* ModuleMessages::Find(std::string_view fullName) const {
  return pool_.FindMessageTypeByName(std::string(fullName));
}

// Find covers the runtime's types as well, so this also creates those by name.
MessagePtr ModuleMessages::Create(std::string_view fullName) {
  const auto* descriptor = Find(fullName);
  if (descriptor == nullptr) throw ArgumentException("no message type named \"" + std::string(fullName) + "\"");
  return Create(descriptor);
}

MessagePtr ModuleMessages::Create(const google::protobuf::Descriptor* descriptor) {
  const google::protobuf::Message* prototype = factory_.GetPrototype(descriptor);
  if (prototype == nullptr) throw ArgumentException("cannot create messages of type \"" + descriptor->full_name() + "\"");
  // The deleter holds a shared reference, so the factory outlives the message it made. This
  // instance must therefore already be owned by a shared_ptr; otherwise shared_from_this throws.
  return MessagePtr(prototype->New(), [keep = shared_from_this()](IMessage* message) { delete message; });
}

}  // namespace OrvModel
