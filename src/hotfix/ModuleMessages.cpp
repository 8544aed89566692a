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

}  // namespace

ModuleMessages::ModuleMessages(const ModuleImage& image)
    : pool_(google::protobuf::DescriptorPool::generated_pool()), factory_(&pool_) {
  factory_.SetDelegateToGeneratedFactory(true);
  // Module files may import the runtime's message files: make sure they are in the generated pool
  // (a program that never names a runtime message would otherwise not link them in).
  (void)OrvModel::C2R_Ping::descriptor();
  std::vector<google::protobuf::FileDescriptorProto> pending;
  for (const auto& entry : image.entries) {
    if (entry.kind != ModuleImage::EntryKind::Proto) continue;
    google::protobuf::io::ArrayInputStream input(entry.data.data(), static_cast<int>(entry.data.size()));
    FirstError errors;
    google::protobuf::io::Tokenizer tokenizer(&input, &errors);
    google::protobuf::compiler::Parser parser;
    parser.RecordErrorsTo(&errors);
    google::protobuf::FileDescriptorProto file;
    if (!parser.Parse(&tokenizer, &file) || !errors.text.empty()) {
      throw ModuleImageError("gameplay module: " + entry.name + ": " + errors.text);
    }
    file.set_name(entry.name);
    pending.push_back(std::move(file));
  }
  // Imports may come in any order: build what has its imports, until nothing is left.
  while (!pending.empty()) {
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ready = true;
      for (const auto& dependency : it->dependency()) {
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
    if (!progress) {
      throw ModuleImageError("gameplay module: " + pending.front().name() + ": an import is missing or the imports form a cycle");
    }
  }
  ProtobufHelper::SetDynamicMessages(&pool_, &factory_);
  registered = this;
}

ModuleMessages::~ModuleMessages() {
  if (registered != this) return;
  ProtobufHelper::SetDynamicMessages(nullptr, nullptr);
  registered = nullptr;
}

const google::protobuf::Descriptor* ModuleMessages::Find(std::string_view fullName) const {
  return pool_.FindMessageTypeByName(std::string(fullName));
}

MessagePtr ModuleMessages::Create(std::string_view fullName) {
  const auto* descriptor = Find(fullName);
  if (descriptor == nullptr) throw ArgumentException("no message type named \"" + std::string(fullName) + "\"");
  return Create(descriptor);
}

MessagePtr ModuleMessages::Create(const google::protobuf::Descriptor* descriptor) {
  const google::protobuf::Message* prototype = factory_.GetPrototype(descriptor);
  if (prototype == nullptr) throw ArgumentException("cannot create messages of type \"" + descriptor->full_name() + "\"");
  return MessagePtr(prototype->New(), [keep = shared_from_this()](IMessage* message) { delete message; });
}

}  // namespace OrvModel
