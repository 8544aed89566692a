#include "net/transport/TService.h"

#include "net/transport/NetworkThread.h"
#include "net/transport/SocketError.h"

#include <boost/asio/ip/tcp.hpp>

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

  // Main thread: the next accepted connection.
  Task<std::shared_ptr<TChannel::Socket>> AcceptAsync() {
    TaskCompletionSource<std::shared_ptr<TChannel::Socket>> tcs;
    auto task = tcs.GetTask();
    NetworkThread::Post([self = shared_from_this(), tcs = std::move(tcs)]() mutable {
      if (!self->acceptor_) {
        tcs.SetException(std::make_exception_ptr(
            SocketException(SocketError::OperationAborted, "OperationAborted: the listener is closed")));
        return;
      }
      self->acceptor_->async_accept(
          [self, tcs = std::move(tcs)](const boost::system::error_code& error, tcp::socket socket) mutable {
            if (error) {
              tcs.SetException(std::make_exception_ptr(SocketException(error)));
              return;
            }
            tcs.SetResult(std::make_shared<TChannel::Socket>(std::move(socket)));
          });
    });
    return task;
  }

  // Main thread: stops listening; a pending accept fails. Idempotent.
  void Close() {
    if (closing_) return;
    closing_ = true;
    NetworkThread::Post([self = shared_from_this()] { self->CloseOnIoThread(); });
  }

  void CloseOnIoThread() noexcept override {
    if (!acceptor_) return;
    boost::system::error_code error;
    acceptor_->close(error);
    acceptor_.reset();
    NetworkThread::Unregister(this);
  }

  // Written once by Open, before the constructor of the service returns.
  IPEndPoint local_;

 private:
  std::optional<tcp::acceptor> acceptor_;  // I/O thread only
  bool closing_ = false;                   // main thread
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
