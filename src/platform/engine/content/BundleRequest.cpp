#include "platform/engine/content/BundleRequest.h"

#include <exception>
#include <system_error>

namespace Engine {

BundleRequest::~BundleRequest() { JoinWorker(); }

void BundleRequest::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void BundleRequest::Start(std::function<std::string()> work) {
  auto body = [this, work = std::move(work)] { Run(work); };
  try {
    worker_ = std::thread(body);
  } catch (const std::system_error&) {
    body();  // no thread to spare: do the work now, the request is simply done at once
  }
}

void BundleRequest::Run(const std::function<std::string()>& work) {
  std::string error;
  try {
    error = work();
  } catch (const std::exception& e) {
    error = e.what();
  }
  error_ = std::move(error);
  done_.store(true, std::memory_order_release);
  done_.notify_all();
}

}  // namespace Engine
