#pragma once

#include "core/Exception.h"
#include "core/TypeInfo.h"

namespace OrvModel {

template <class T>
Task<std::shared_ptr<T>> Session::Call(IMessage& request) {
  MessagePtr response = co_await Call(request);
  auto typed = std::dynamic_pointer_cast<T>(response);
  if (!typed) {
    throw Exception("response of " + request.GetDescriptor()->full_name() + " is " +
                    response->GetDescriptor()->full_name() + ", not " + TypeInfo::Of<T>().FullName());
  }
  co_return typed;
}

}  // namespace OrvModel
