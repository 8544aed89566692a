#pragma once

#include "hotfix/AppDomain.h"

namespace OrvModel {

// Tells the interpreter, once per loaded module and right before it is entered, what the module
// may hand to and call in the runtime.
class ILHelper {
 public:
  // In this order: the callback signatures (method delegates, then function delegates), the
  // callback converters to the tween layer's types, the direct-call bindings (one global class
  // table per bound runtime type), the adaptors of the runtime's module (types marked
  // ILAdapterAttribute), the Protocol Buffers hooks, the JSON mapper's entry points. A second call
  // for the same domain does nothing.
  static void InitInterpreter(AppDomain& appDomain);
  // Builds the module's message types and lets the serializer create and recognise them.
  static void InitializeInterpreterProtobuf(AppDomain& appDomain);
};

}  // namespace OrvModel
