#include "net/transport/TService.h"

#include "net/transport/NetworkThread.h"
#include "net/transport/SocketError.h"

#include "core/Log.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace OrvModel {

using boost::asio::ip::tcp;

// The listener, on the I/O thread.
class TService::Acceptor final : public NetworkThread::IoObject, public std::enable_shared_from_this<Acceptor> {
 public:
  ~Acceptor() override {
    // Only reached once every operation has finished; closed by then unless Open failed midway.
    if (acceptor_) {
      boost::system::error_code error;
      acceptor_->close(error);
    }
  }

  // I/O thread: opens, configures, binds and listens; fails with SocketException.
  void Open(const IPEndPoint& endpoint) {
    const tcp::endpoint at(endpoint.Address, endpoint.Port);
    boost::system::error_code error;
    acceptor_.emplace(NetworkThread::Context());
    acceptor_->open(at.protocol(), error);
    if (!error) acceptor_->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) {
      boost::system::error_code ignored;  // not every platform takes it on a listener
      acceptor_->set_option(tcp::no_delay(true), ignored);
      acceptor_->bind(at, error);
    }
    if (!error) acceptor_->listen(tcp::acceptor::max_listen_connections, error);
    if (!error) acceptor_->non_blocking(true, error);
    if (error) {
      boost::system::error_code ignored;
      acceptor_->close(ignored);
      acceptor_.reset();
      throw SocketException(error);
    }
    const tcp::endpoint bound = acceptor_->local_endpoint(error);
    local_ = IPEndPoint(bound.address(), bound.port());
    NetworkThread::Register(this);
  }

  // Main thread: the next accepted connection. Connections already taken from the listener
  // complete at once, so a loop over AcceptAsync takes every pending one in the same drain.
  Task<std::shared_ptr<TChannel::Socket>> AcceptAsync() {
    std::shared_ptr<Acceptor> self = shared_from_this();
    if (ready_.empty()) {
      std::vector<std::shared_ptr<TChannel::Socket>> batch = co_await AcceptBatchAsync();
      if (closing_) {
        for (auto& socket : batch) socket->Close();
        throw SocketException(SocketError::OperationAborted, "OperationAborted: the listener is closed");
      }
      for (auto& socket : batch) ready_.push_back(std::move(socket));
    }
    std::shared_ptr<TChannel::Socket> socket = std::move(ready_.front());
    ready_.pop_front();
    co_return socket;
  }

  // Main thread: stops listening; a pending accept fails. Idempotent.
  void Close() {
    if (closing_) return;
    closing_ = true;
    for (auto& socket : ready_) socket->Close();
    ready_.clear();
    NetworkThread::Post([self = shared_from_this()] { self->CloseOnIoThread(); });
  }

  void CloseOnIoThread() noexcept override {
    // A pause in progress ends at once; its handler finds the listener gone and fails the accept.
    if (retry_) {
      retry_->cancel();
      retry_.reset();
    }
    if (!acceptor_) return;
    boost::system::error_code error;
    acceptor_->close(error);
    acceptor_.reset();
    NetworkThread::Unregister(this);
  }

  // Written once by Open, before the constructor of the service returns.
  IPEndPoint local_;

 private:
  using Batch = std::vector<std::shared_ptr<TChannel::Socket>>;
  // At most this many connections are handed over per trip to the main thread.
  static constexpr std::size_t kBatch = 256;

  // Main thread: waits for at least one connection and takes every other one already pending.
  Task<Batch> AcceptBatchAsync() {
    TaskCompletionSource<Batch> tcs;
    auto task = tcs.GetTask();
    NetworkThread::Post([self = shared_from_this(), tcs = std::move(tcs)]() mutable { self->AcceptOnIoThread(std::move(tcs)); });
    return task;
  }

  // I/O thread. A failed accept ends only when the listener is closed; any other failure (too
  // many open files, a connection aborted before it was taken, out of buffers or memory) is
  // logged once per run of failures and retried after a pause, so the service recovers when
  // the cause goes away.
  void AcceptOnIoThread(TaskCompletionSource<Batch> tcs) {
    if (!acceptor_) {
      tcs.SetException(std::make_exception_ptr(
          SocketException(SocketError::OperationAborted, "OperationAborted: the listener is closed")));
      return;
    }
    acceptor_->async_accept([self = shared_from_this(), tcs = std::move(tcs)](const boost::system::error_code& error,
                                                                                tcp::socket socket) mutable {
      if (!error) {
        self->TakeBatch(std::move(socket), std::move(tcs));
        return;
      }
      if (!self->acceptor_ || error == boost::asio::error::operation_aborted) {
        tcs.SetException(std::make_exception_ptr(SocketException(error)));
        return;
      }
      self->RetryLater(error, std::move(tcs));
    });
  }

  void TakeBatch(tcp::socket first, TaskCompletionSource<Batch> tcs) {
    if (failures_ > 0) {
      Log::Info("accepting again on " + local_.ToString() + " after " + std::to_string(failures_) + " failed attempts");
      failures_ = 0;
    }
    Batch batch;
    batch.push_back(std::make_shared<TChannel::Socket>(std::move(first)));
    // The listener is non-blocking: this takes what is pending and stops at the first refusal
    // (nothing left, or a failure the next asynchronous accept meets and handles).
    while (acceptor_ && batch.size() < kBatch) {
      tcp::socket next(NetworkThread::Context());
      boost::system::error_code error;
      acceptor_->accept(next, error);
      if (error) break;
      batch.push_back(std::make_shared<TChannel::Socket>(std::move(next)));
    }
    tcs.SetResult(std::move(batch));
  }

  static bool IsTransient(const boost::system::error_code& error) {
    if (error.category() != boost::system::system_category() && error.category() != boost::system::generic_category()) {
      return false;
    }
    switch (error.value()) {
      case EMFILE: case ENFILE: case ECONNABORTED: case ENOBUFS: case ENOMEM: case EPROTO: case EPERM: case EINTR:
        return true;
      default:
        return false;
    }
  }

  void RetryLater(const boost::system::error_code& error, TaskCompletionSource<Batch> tcs) {
    const auto pause = IsTransient(error) ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (failures_++ == 0) {
      // Plain text, no exception object: with descriptors exhausted, keep this path minimal.
      Log::Error("accept failed on " + local_.ToString() + ": " +
                 std::string(SocketError::Name(SocketError::FromErrorCode(error))) + ": " + error.message() +
                 "; retrying every " + std::to_string(pause.count()) + " ms");
    }
    if (!retry_) retry_.emplace(NetworkThread::Context());
    retry_->expires_after(pause);
    retry_->async_wait([self = shared_from_this(), tcs = std::move(tcs)](const boost::system::error_code&) mutable {
      self->AcceptOnIoThread(std::move(tcs));
    });
  }

  std::optional<tcp::acceptor> acceptor_;              // I/O thread only
  std::optional<boost::asio::steady_timer> retry_;     // I/O thread only
  std::size_t failures_ = 0;                           // I/O thread only: accepts failed in a row
  bool closing_ = false;                               // main thread
  std::deque<std::shared_ptr<TChannel::Socket>> ready_;  // main thread: taken, not handed out yet
};

TService::TService() = default;

TService::TService(const IPEndPoint& ipEndPoint) : acceptor(std::make_shared<Acceptor>()) {
  // The outcome crosses threads as plain values; the failure is built here, on the main thread.
  struct Outcome {
    int32_t number = 0;
    std::string message;
  };
  std::promise<Outcome> opened;
  std::future<Outcome> result = opened.get_future();
  NetworkThread::Post([listener = acceptor, ipEndPoint, &opened] {
    Outcome outcome;
    try {
      listener->Open(ipEndPoint);
    } catch (const SocketException& e) {
      outcome = {e.ErrorCode(), e.Message()};
    } catch (const std::exception& e) {
      outcome = {SocketError::Unspecified, e.what()};
    }
    opened.set_value(std::move(outcome));
  });
  Outcome outcome = result.get();
  if (outcome.number != 0) {
    acceptor.reset();
    throw SocketException(outcome.number, std::move(outcome.message));
  }
}

TService::~TService() {
  if (acceptor) acceptor->Close();
  auto channels = std::move(idChannels);
  for (auto& [id, channel] : channels) {
    channel->DetachService();
    channel->Dispose();
  }
}

AChannel* TService::GetChannel(int64_t id) {
  auto it = idChannels.find(id);
  return it == idChannels.end() ? nullptr : it->second.get();
}

IPEndPoint TService::LocalEndPoint() const { return acceptor ? acceptor->local_ : IPEndPoint(); }

Task<AChannel*> TService::AcceptChannel() {
  if (!acceptor) throw Exception("service construct must use host and port param");
  Ref<TService> self(UseCount() > 0 ? this : nullptr);
  std::shared_ptr<Acceptor> listener = acceptor;
  std::shared_ptr<TChannel::Socket> socket = co_await listener->AcceptAsync();
  if (IsDisposed() || !acceptor) {
    socket->Close();
    throw SocketException(SocketError::OperationAborted, "OperationAborted: the service is disposed");
  }
  auto channel = MakeRef<TChannel>(std::move(socket), this);
  idChannels[channel->Id] = channel;
  channel->Start();
  co_return channel.get();
}

AChannel* TService::ConnectChannel(const IPEndPoint& ipEndPoint) {
  auto channel = MakeRef<TChannel>(std::make_shared<TChannel::Socket>(), ipEndPoint, this);
  idChannels[channel->Id] = channel;
  channel->Start();
  return channel.get();
}

void TService::Remove(int64_t channelId) {
  auto it = idChannels.find(channelId);
  if (it == idChannels.end()) return;
  Ref<TChannel> channel = std::move(it->second);
  idChannels.erase(it);
  channel->Dispose();
}

void TService::Dispose() {
  if (!acceptor || IsDisposed()) return;
  std::vector<int64_t> ids;
  ids.reserve(idChannels.size());
  for (const auto& entry : idChannels) ids.push_back(entry.first);
  for (int64_t id : ids) {
    if (AChannel* channel = GetChannel(id)) channel->Dispose();
  }
  acceptor->Close();
  acceptor.reset();
  AService::Dispose();
}

}  // namespace OrvModel
