#include "net/transport/TChannel.h"

#include "core/Log.h"
#include "core/OneThreadSynchronizationContext.h"
#include "net/transport/SocketError.h"
#include "net/transport/TService.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace OrvModel {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::exception_ptr Aborted() {
  return std::make_exception_ptr(SocketException(SocketError::OperationAborted, "OperationAborted: the socket is closed"));
}

std::exception_ptr Failure(const boost::system::error_code& error) {
  return std::make_exception_ptr(SocketException(error));
}

// A completion source dropped while its awaiter may sit in the caller's stack (a session
// disposing its channel from inside its own receive loop): the awaiter is destroyed at the next
// drain instead of in the middle of that call.
template <class T>
void DropLater(std::optional<TaskCompletionSource<T>>& source) {
  if (!source) return;
  TaskCompletionSource<T> dropped = std::move(*source);
  source.reset();
  auto* context = OneThreadSynchronizationContext::Current();
  if (context != nullptr && context->IsMainThread()) context->Add([dropped = std::move(dropped)] {});
}

}  // namespace

// ---- Socket (I/O thread side) ----

TChannel::Socket::Socket(tcp::socket accepted) : socket_(std::move(accepted)) {
  boost::system::error_code error;
  const tcp::endpoint remote = socket_->remote_endpoint(error);
  if (!error) remote_ = IPEndPoint(remote.address(), remote.port());
  socket_->set_option(tcp::no_delay(true), error);
  NetworkThread::Register(this);
}

TChannel::Socket::~Socket() {
  if (!socket_) return;
  if (NetworkThread::IsIoThread()) {
    boost::system::error_code error;
    socket_->close(error);
    NetworkThread::Unregister(this);
    return;
  }
  // Last reference dropped on the main thread while still open (never closed): close it where
  // it lives. No operation is in flight, since each would hold a reference.
  NetworkThread::Post([socket = std::move(*socket_), self = static_cast<NetworkThread::IoObject*>(this)]() mutable {
    boost::system::error_code error;
    socket.close(error);
    NetworkThread::Unregister(self);
  });
}

void TChannel::Socket::CloseOnIoThread() noexcept {
  ioClosed_ = true;
  if (!socket_) return;
  boost::system::error_code error;
  socket_->close(error);
  socket_.reset();
  NetworkThread::Unregister(this);
}

void TChannel::Socket::Close() {
  if (closing_) return;
  closing_ = true;
  NetworkThread::Post([self = shared_from_this()] { self->CloseOnIoThread(); });
}

Task<> TChannel::Socket::ConnectAsync(const IPEndPoint& endpoint) {
  TaskCompletionSource<> tcs;
  Task<> task = tcs.GetTask();
  NetworkThread::Post([self = shared_from_this(), to = tcp::endpoint(endpoint.Address, endpoint.Port),
                       tcs = std::move(tcs)]() mutable {
    if (self->ioClosed_) {
      tcs.SetException(Aborted());
      return;
    }
    self->socket_.emplace(NetworkThread::Context());
    NetworkThread::Register(self.get());
    self->socket_->async_connect(to, [self, tcs = std::move(tcs)](const boost::system::error_code& error) mutable {
      if (error) {
        tcs.SetException(Failure(error));
        return;
      }
      if (!self->socket_) {
        tcs.SetException(Aborted());
        return;
      }
      boost::system::error_code ignored;
      self->socket_->set_option(tcp::no_delay(true), ignored);
      tcs.SetResult();
    });
  });
  return task;
}

Task<std::size_t> TChannel::Socket::ReadSomeAsync(uint8_t* data, std::size_t size) {
  const bool continues = data == readNext_ && data + size == readEnd_;
  if (continues && readHead_ < readResults_.size()) {
    const ReadResult result = readResults_[readHead_++];
    if (readHead_ == readResults_.size()) {
      readResults_.clear();  // keeps its capacity: a steady stream allocates nothing
      readHead_ = 0;
    }
    return Consume(result);
  }
  if (readWaiter_) throw InvalidOperationException("TChannel socket: a read is already pending");
  if (continues && readOpen_) {
    readWaiter_.emplace();
    return readWaiter_->GetTask();
  }
  if (readOpen_ || readHead_ < readResults_.size()) {
    throw InvalidOperationException("TChannel socket: reads of another region are still to come");
  }
  readNext_ = data;
  readDelivered_ = data;
  readEnd_ = data + size;
  readOpen_ = true;
  readKeep_ = shared_from_this();
  readWaiter_.emplace();
  Task<std::size_t> task = readWaiter_->GetTask();
  NetworkThread::Post([self = shared_from_this(), data, size, owner = readOwner_]() mutable {
    self->ioReadAt_ = data;
    self->ioReadEnd_ = data + size;
    self->ioReadOwner_ = std::move(owner);
    self->ReadOnIoThread();
  });
  return task;
}

void TChannel::Socket::ReadOnIoThread() {
  auto deliver = [this](ReadResult result) {
    auto* context = OneThreadSynchronizationContext::Current();
    if (context == nullptr) {
      OnReadResult(result);
      return;
    }
    // The main thread keeps the socket alive until the region's last result (readKeep_), so a
    // plain pointer will do; with the count it fits the callback without a heap block.
    if (!result.error) {
      context->Add([self = this, bytes = result.bytes] { self->OnReadResult({bytes, {}}); });
    } else {
      context->Add([self = this, result] { self->OnReadResult(result); });
    }
  };
  if (!socket_) {
    ioReadOwner_.reset();
    deliver({0, asio::error::operation_aborted});
    return;
  }
  socket_->async_read_some(
      asio::buffer(ioReadAt_, static_cast<std::size_t>(ioReadEnd_ - ioReadAt_)),
      [self = shared_from_this(), deliver](const boost::system::error_code& error, std::size_t n) {
        if (error) {
          self->ioReadOwner_.reset();
          // The end of the stream is a read of 0 bytes.
          deliver(error == asio::error::eof ? ReadResult{0, {}} : ReadResult{0, error});
          return;
        }
        self->ioReadAt_ += n;
        // Room left: read on at once, so the next bytes are on their way before the main thread
        // has even seen these.
        const bool room = n > 0 && self->ioReadAt_ < self->ioReadEnd_;
        if (room && self->socket_) {
          deliver({n, {}});
          self->ReadOnIoThread();
          return;
        }
        self->ioReadOwner_.reset();
        deliver({n, {}});
        // Completed just before the socket was closed: the region ends here, and the main thread
        // must hear that it does.
        if (room) deliver({0, asio::error::operation_aborted});
      });
}

void TChannel::Socket::OnReadResult(ReadResult result) {
  readDelivered_ += result.bytes;
  std::shared_ptr<Socket> last;  // released on return, after the waiter has run
  if (result.error || result.bytes == 0 || readDelivered_ == readEnd_) {
    readOpen_ = false;
    last = std::move(readKeep_);
  }
  if (readWaiter_) {
    TaskCompletionSource<std::size_t> waiter = std::move(*readWaiter_);
    readWaiter_.reset();
    readNext_ += result.bytes;
    if (result.error) {
      waiter.SetException(Failure(result.error));
    } else {
      waiter.SetResult(result.bytes);
    }
    return;
  }
  readResults_.push_back(result);
}

Task<std::size_t> TChannel::Socket::Consume(const ReadResult& result) {
  readNext_ += result.bytes;
  TaskCompletionSource<std::size_t> done;
  if (result.error) {
    done.SetException(Failure(result.error));
  } else {
    done.SetResult(result.bytes);
  }
  return done.GetTask();
}

Task<> TChannel::Socket::WriteAsync(const uint8_t* data, std::size_t size) {
  if (writeError_) {
    TaskCompletionSource<> failed;
    failed.SetException(Failure(writeError_));
    return failed.GetTask();
  }
  if (writeWaiter_) throw InvalidOperationException("TChannel socket: a write is already pending");
  const uint8_t* end = data + size;
  if (data == writeNext_ && writeNext_ != nullptr) {
    writeNext_ = end;
    if (end > writePublished_) Publish(nullptr, end);
  } else {
    if (!writeIdle_) throw InvalidOperationException("TChannel socket: bytes of another region are still going out");
    writeNext_ = end;
    writeDone_ = data;
    Publish(data, end);
  }
  if (writeDone_ >= end) {
    TaskCompletionSource<> done;
    done.SetResult();
    return done.GetTask();
  }
  writeTarget_ = end;
  writeWaiter_.emplace();
  return writeWaiter_->GetTask();
}

void TChannel::Socket::PublishWrite(const uint8_t* end) {
  if (writeError_ || writeNext_ == nullptr || end <= writePublished_) return;
  Publish(nullptr, end);
}

void TChannel::Socket::Publish(const uint8_t* start, const uint8_t* end) {
  writePublished_ = end;
  published_.store(end, std::memory_order_release);
  if (!writeIdle_) return;  // the I/O thread is writing and will see the new end
  writeIdle_ = false;
  writeKeep_ = shared_from_this();
  NetworkThread::Post([self = shared_from_this(), start, owner = writeOwner_]() mutable {
    if (start != nullptr) self->ioWriteAt_ = start;
    self->ioWriteOwner_ = std::move(owner);
    self->WriteOnIoThread();
  });
}

void TChannel::Socket::WriteOnIoThread() {
  auto report = [this](const uint8_t* written, bool idle, boost::system::error_code error) {
    if (idle) ioWriteOwner_.reset();
    auto* context = OneThreadSynchronizationContext::Current();
    if (context == nullptr) {
      OnWriteProgress(written, idle, error);
      return;
    }
    // Kept alive by the main thread until the I/O thread reports idle (writeKeep_).
    if (error) {
      context->Add([self = this, written, error] { self->OnWriteProgress(written, true, error); });
    } else if (idle) {
      context->Add([self = this, written] { self->OnWriteProgress(written, true, {}); });
    } else {
      context->Add([self = this, written] { self->OnWriteProgress(written, false, {}); });
    }
  };
  if (!socket_) {
    report(ioWriteAt_, true, asio::error::operation_aborted);
    return;
  }
  const uint8_t* end = published_.load(std::memory_order_acquire);
  if (end <= ioWriteAt_) {
    report(ioWriteAt_, true, {});
    return;
  }
  asio::async_write(*socket_, asio::buffer(ioWriteAt_, static_cast<std::size_t>(end - ioWriteAt_)),
                    [self = shared_from_this(), report](const boost::system::error_code& error, std::size_t n) {
                      if (error) {
                        report(self->ioWriteAt_, true, error);
                        return;
                      }
                      self->ioWriteAt_ += n;
                      // Bytes published meanwhile go out at once, without a trip to the main thread.
                      if (self->published_.load(std::memory_order_acquire) > self->ioWriteAt_) {
                        report(self->ioWriteAt_, false, {});
                        self->WriteOnIoThread();
                        return;
                      }
                      report(self->ioWriteAt_, true, {});
                    });
}

void TChannel::Socket::OnWriteProgress(const uint8_t* written, bool idle, boost::system::error_code error) {
  std::shared_ptr<Socket> last;  // released on return, after the waiter has run
  if (idle) last = std::move(writeKeep_);
  if (error) {
    writeError_ = error;
    writeIdle_ = true;
    if (writeWaiter_) {
      TaskCompletionSource<> waiter = std::move(*writeWaiter_);
      writeWaiter_.reset();
      waiter.SetException(Failure(error));
    }
    return;
  }
  if (written > writeDone_) writeDone_ = written;
  if (idle) {
    writeIdle_ = true;
    // Published after the I/O thread last looked: start it again.
    if (writePublished_ > writeDone_) Publish(nullptr, writePublished_);
  }
  if (writeWaiter_ && writeDone_ >= writeTarget_) {
    TaskCompletionSource<> waiter = std::move(*writeWaiter_);
    writeWaiter_.reset();
    waiter.SetResult();
  }
}

// ---- TChannel (main thread) ----

TChannel::TChannel(std::shared_ptr<Socket> socket, const IPEndPoint& endpoint, TService* service)
    : AChannel(service, OrvModel::ChannelType::Connect), tcpClient(std::move(socket)),
      recvBuffer(std::make_shared<CircularBuffer>()), sendBuffer(std::make_shared<CircularBuffer>()),
      parser(*recvBuffer), connectTo_(endpoint) {
  tcpClient->SetReadOwner(recvBuffer);
  tcpClient->SetWriteOwner(sendBuffer);
  SetRemoteAddress(endpoint);
}

TChannel::TChannel(std::shared_ptr<Socket> socket, TService* service)
    : AChannel(service, OrvModel::ChannelType::Accept), tcpClient(std::move(socket)),
      recvBuffer(std::make_shared<CircularBuffer>()), sendBuffer(std::make_shared<CircularBuffer>()),
      parser(*recvBuffer) {
  tcpClient->SetReadOwner(recvBuffer);
  tcpClient->SetWriteOwner(sendBuffer);
  SetRemoteAddress(tcpClient->RemoteEndPoint());
  isConnected = true;
}

TChannel::~TChannel() {
  if (tcpClient) tcpClient->Close();
}

void TChannel::Start() {
  if (IsDisposed()) return;
  if (ChannelType() == OrvModel::ChannelType::Connect) {
    ConnectAsync(connectTo_).Detach();
    return;
  }
  StartSend().Detach();
  StartRecv().Detach();
}

Task<> TChannel::ConnectAsync(IPEndPoint endpoint) {
  Ref<TChannel> self(this);
  std::exception_ptr failure;
  try {
    co_await tcpClient->ConnectAsync(endpoint);
  } catch (...) {
    failure = std::current_exception();
  }
  // Disposed meanwhile: the connect was aborted by our own close, nothing to report.
  if (IsDisposed()) co_return;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const SocketException& e) {
      Log::Error("connect error: " + std::string(e.SocketErrorCode()));
      OnError(e.ErrorCode());
    } catch (const std::exception& e) {
      OnError(-1);
      Log::Error("connect error: " + endpoint.ToString() + " " + e.what());
    }
    co_return;
  }
  isConnected = true;
  StartSend().Detach();
  StartRecv().Detach();
}

void TChannel::CheckSend(std::size_t length) const {
  if (IsDisposed()) throw Exception("TChannel已经被Dispose, 不能发送消息");
  // The length prefix holds 16 bits and the receiver refuses more than 60000: a longer packet
  // would desynchronise the stream, so it is refused here and nothing is queued.
  if (length > static_cast<std::size_t>(PacketParser::MaxPacketSize)) {
    throw ArgumentException("packet too large to send, size: " + std::to_string(length) + ", at most " +
                            std::to_string(PacketParser::MaxPacketSize));
  }
}

void TChannel::WritePrefix(std::size_t length) {
  const uint8_t prefix[2] = {static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>((length >> 8) & 0xff)};
  sendBuffer->Write(std::span<const uint8_t>(prefix));
}

void TChannel::Send(const uint8_t* bytes, int index, int length) {
  if (length < 0 || index < 0) {
    if (IsDisposed()) throw Exception("TChannel已经被Dispose, 不能发送消息");
    throw ArgumentException("TChannel.Send: negative index or length");
  }
  CheckSend(static_cast<std::size_t>(length));
  if (SendWouldOverflow(sendBuffer->Length(), 2 + static_cast<int64_t>(length))) return;
  WritePrefix(static_cast<std::size_t>(length));
  sendBuffer->Write(std::span<const uint8_t>(bytes + index, static_cast<std::size_t>(length)));
  Flush();
}

void TChannel::Send(std::span<const std::span<const uint8_t>> buffers) {
  std::size_t length = 0;
  for (const auto& buffer : buffers) length += buffer.size();
  CheckSend(length);
  if (SendWouldOverflow(sendBuffer->Length(), 2 + static_cast<int64_t>(length))) return;
  WritePrefix(length);
  for (const auto& buffer : buffers) sendBuffer->Write(buffer);
  Flush();
}

void TChannel::Flush() {
  if (!isConnected) return;
  if (!isSending) {
    StartSend().Detach();
    return;
  }
  // A write is in flight from the first chunk: the new bytes there may follow it at once.
  const int64_t end = std::min<int64_t>(CircularBuffer::ChunkSize, sendBuffer->FirstIndex() + sendBuffer->Length());
  tcpClient->PublishWrite(sendBuffer->First() + end);
}

Task<> TChannel::StartSend() {
  if (IsDisposed() || isSending) co_return;
  Ref<TChannel> self(this);
  try {
    for (;;) {
      if (IsDisposed()) co_return;
      if (sendBuffer->Length() == 0) {
        isSending = false;
        co_return;
      }
      isSending = true;
      co_await sendBuffer->WriteToAsync(*tcpClient);
    }
  } catch (const SocketException&) {
    OnError(-1);
  } catch (const std::exception& e) {
    Log::Error(e);
    OnError(-1);
  }
}

Task<> TChannel::StartRecv() {
  Ref<TChannel> self(this);
  try {
    for (;;) {
      if (IsDisposed()) co_return;
      if (!recvTcs && parser.IsReady()) {
        // A packet waits and nobody asked for it: stop reading until the consumer takes it.
        recvPause_.emplace();
        co_await recvPause_->GetTask();
        continue;
      }
      const int n = co_await recvBuffer->ReadFromAsync(*tcpClient);
      if (IsDisposed()) co_return;
      if (n == 0) {
        OnError(SocketError::NetworkReset);
        co_return;
      }
      if (recvTcs && parser.Parse()) {
        TaskCompletionSource<Packet> tcs = std::move(*recvTcs);
        recvTcs.reset();
        tcs.SetResult(parser.GetPacket());
      }
    }
  } catch (const SocketException&) {
    OnError(-1);
  } catch (const BadInputException& e) {
    // The peer's bytes are at fault (a refused length): one line, no trace.
    Log::BadInput(RemoteAddress().ToString(), e.what());
    OnError(-1);
  } catch (const std::exception& e) {
    Log::Error(e);
    OnError(-1);
  }
}

void TChannel::ResumeRecvIfIdle() {
  if (!recvPause_ || parser.IsReady()) return;
  TaskCompletionSource<> resume = std::move(*recvPause_);
  recvPause_.reset();
  resume.SetResult();
}

Task<Packet> TChannel::Recv() {
  if (IsDisposed()) throw Exception("TChannel已经被Dispose, 不能接收消息");
  bool ready = false;
  try {
    ready = parser.Parse();
  } catch (const BadInputException&) {
    // A refused length leaves the stream out of step: the channel is broken, as when the
    // receive loop meets it.
    OnError(-1);
    throw;
  }
  if (ready) {
    TaskCompletionSource<Packet> done;
    done.SetResult(parser.GetPacket());
    ResumeRecvIfIdle();
    return done.GetTask();
  }
  DropLater(recvTcs);
  recvTcs.emplace();
  Task<Packet> task = recvTcs->GetTask();
  ResumeRecvIfIdle();
  return task;
}

void TChannel::Dispose() {
  if (IsDisposed()) return;
  Ref<TChannel> keep(UseCount() > 0 ? this : nullptr);
  AChannel::Dispose();
  tcpClient->Close();
  // A pending receive is never completed; neither is a paused receive loop. Both are dropped,
  // which destroys their awaiters (each holds a reference that would otherwise keep the channel
  // alive for good).
  DropLater(recvTcs);
  DropLater(recvPause_);
}

}  // namespace OrvModel
