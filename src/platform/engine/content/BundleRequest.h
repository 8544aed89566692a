#pragma once

#include "platform/engine/content/Asset.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Engine {

class ContentBundle;

// A bundle operation running on a worker thread, polled once per frame. The result may be read
// once isDone() is true; before that the accessors return empty values. Destroying a request
// waits for its worker.
class BundleRequest {
 public:
  BundleRequest() = default;
  BundleRequest(const BundleRequest&) = delete;
  BundleRequest& operator=(const BundleRequest&) = delete;
  virtual ~BundleRequest();

  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // Why the operation failed; empty while running and on success.
  std::string error() const { return isDone() ? error_ : std::string(); }
  // Blocks until the operation is done (tools and tests; a frame loop polls isDone()).
  void Wait() const { done_.wait(false, std::memory_order_acquire); }

 protected:
  // Runs `work` on a worker thread (inline when no thread can be started). `work` stores the
  // result and returns the error text ("" on success); an exception becomes the error text.
  void Start(std::function<std::string()> work);
  // Waits for the worker; the destructor of each derived request calls it before its results go.
  void JoinWorker();

 private:
  void Run(const std::function<std::string()>& work);

  std::atomic<bool> done_{false};
  std::string error_;
  std::thread worker_;
};

// Opening a bundle file: bundle() is the open bundle, or null when it could not be opened
// (error() says why).
class BundleCreateRequest : public BundleRequest {
 public:
  ~BundleCreateRequest() override { JoinWorker(); }
  std::shared_ptr<ContentBundle> bundle() const { return isDone() ? bundle_ : nullptr; }

 private:
  friend class ContentBundle;
  std::shared_ptr<ContentBundle> bundle_;
};

// Loading every asset of an open bundle: allAssets() in index order, empty on failure (error()
// says which asset failed and why).
class BundleAssetsRequest : public BundleRequest {
 public:
  ~BundleAssetsRequest() override { JoinWorker(); }
  std::vector<std::shared_ptr<Asset>> allAssets() const { return isDone() ? assets_ : std::vector<std::shared_ptr<Asset>>{}; }

 private:
  friend class ContentBundle;
  std::vector<std::shared_ptr<Asset>> assets_;
};

}  // namespace Engine
