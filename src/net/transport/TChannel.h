#pragma once

#include "core/TaskCompletionSource.h"
#include "net/transport/AChannel.h"
#include "net/transport/CircularBuffer.h"
#include "net/transport/NetworkThread.h"
#include "net/transport/PacketParser.h"

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace OrvModel {

class TService;

// A TCP channel: packets travel on the byte stream, each behind a 2-byte little-endian length.
// Sends are framed into sendBuffer and written by the send loop; the receive loop reads the
// socket into recvBuffer and hands packets to the one pending Recv. While a complete packet
// waits in recvBuffer unasked for, the receive loop stops reading (the kernel's socket buffer
// and TCP flow control hold the rest), so a fast peer cannot make the buffer grow. The socket
// lives on the I/O thread; everything else on the main thread. To spare a thread hop per
// operation, the I/O thread reads ahead into the rest of the current receive chunk and writes
// behind, sending bytes framed into the first send chunk while an earlier write was out; the
// loops still see one read into the rest of the last chunk and one write of the rest of the
// first chunk at a time, and the reading ahead stops at the chunk's end, which bounds the buffer.
class TChannel : public AChannel {
 public:
  // The socket, on the I/O thread. The channel and the operations in flight share it, so it
  // outlives whichever finishes last; it is closed by the channel's disposal or by
  // NetworkThread::Stop().
  class Socket final : public NetworkThread::IoObject, public std::enable_shared_from_this<Socket> {
   public:
    // Main thread: a socket to be connected by ConnectAsync.
    Socket() = default;
    // I/O thread: wraps an accepted connection (registers it, reads its remote endpoint).
    explicit Socket(boost::asio::ip::tcp::socket accepted);
    ~Socket() override;

    // The peer, known once connected or accepted.
    const IPEndPoint& RemoteEndPoint() const { return remote_; }

    // Main thread: opens the socket and connects it; fails with SocketException.
    Task<> ConnectAsync(const IPEndPoint& endpoint);
    // Main thread: one read of at most `size` bytes into `data`; 0 at the end of the stream.
    // Fails with SocketException. The I/O thread reads ahead: when a read of n bytes leaves room
    // in [data, data + size), it reads on into [data + n, data + size) at once, so the next call
    // for exactly that rest takes the completed read without a hand-off to the I/O thread. A call
    // for another region while reads of the current one are still to come is refused. The region
    // must stay valid until it is full, a read fails or the socket is closed (see SetReadOwner).
    Task<std::size_t> ReadSomeAsync(uint8_t* data, std::size_t size);
    // Main thread: kept alive by the reads in flight, so the memory they fill outlives its other
    // owners.
    void SetReadOwner(std::shared_ptr<const void> owner) { readOwner_ = std::move(owner); }
    // Main thread: writes all `size` bytes of `data`. Fails with SocketException. The I/O thread
    // writes behind: bytes made ready with PublishWrite after the range of the current write go out
    // as soon as the socket has taken the earlier ones, without a hand-off per write; a following
    // call for exactly the next range then completes when those bytes are written (at once if they
    // already are). A call for another region while bytes of the current one are still going out
    // is refused. The region must stay valid until it is written, a write fails or the socket is
    // closed (see SetWriteOwner).
    Task<> WriteAsync(const uint8_t* data, std::size_t size);
    // Main thread: the bytes of the region being written are ready up to `end` (at or after the
    // end of the last WriteAsync range). Nothing when no write has started or one failed.
    void PublishWrite(const uint8_t* end);
    // Main thread: kept alive by the writes in flight.
    void SetWriteOwner(std::shared_ptr<const void> owner) { writeOwner_ = std::move(owner); }
    // Main thread: closes the socket on the I/O thread; pending operations fail. Idempotent.
    void Close();

    void CloseOnIoThread() noexcept override;

   private:
    // What one socket read produced: a byte count (0 at the end of the stream) or an error.
    struct ReadResult {
      std::size_t bytes = 0;
      boost::system::error_code error;
    };
    // I/O thread: reads into [ioReadAt_, ioReadEnd_) until it is full or a read fails.
    void ReadOnIoThread();
    // Main thread: one read of the current region finished on the I/O thread.
    void OnReadResult(ReadResult result);
    // Main thread: takes a delivered result (moves the region's read position on).
    Task<std::size_t> Consume(const ReadResult& result);
    // Main thread: lets the I/O thread write up to `end`, waking it when it is idle; `start` is
    // where it begins when the region is new (null: it goes on where it stopped).
    void Publish(const uint8_t* start, const uint8_t* end);
    // I/O thread: writes from ioWriteAt_ up to the published end, then reports idle.
    void WriteOnIoThread();
    // Main thread: the I/O thread has written up to `written` (and stopped, when `idle`).
    void OnWriteProgress(const uint8_t* written, bool idle, boost::system::error_code error);

    std::optional<boost::asio::ip::tcp::socket> socket_;  // I/O thread only
    IPEndPoint remote_;
    bool closing_ = false;   // main thread: Close() was called
    bool ioClosed_ = false;  // I/O thread: closed, nothing may open it again

    // Read-ahead, main thread side: the region handed to the I/O thread, the position the next
    // read takes from, the end of what has been delivered, and the results not taken yet.
    std::shared_ptr<const void> readOwner_;
    uint8_t* readNext_ = nullptr;
    uint8_t* readDelivered_ = nullptr;
    uint8_t* readEnd_ = nullptr;
    bool readOpen_ = false;  // more results of the region are to come
    std::vector<ReadResult> readResults_;
    std::size_t readHead_ = 0;
    std::optional<TaskCompletionSource<std::size_t>> readWaiter_;
    // Holds the socket until the region's last result, so results may carry a plain pointer.
    std::shared_ptr<Socket> readKeep_;
    // Write-behind, main thread side: the end of the last requested range, what is written,
    // what is published, whether the I/O thread has stopped, and the failure that ended writing.
    std::shared_ptr<const void> writeOwner_;
    const uint8_t* writeNext_ = nullptr;
    const uint8_t* writeDone_ = nullptr;
    const uint8_t* writePublished_ = nullptr;
    bool writeIdle_ = true;
    boost::system::error_code writeError_;
    const uint8_t* writeTarget_ = nullptr;
    std::optional<TaskCompletionSource<>> writeWaiter_;
    // Holds the socket while the I/O thread writes, so its reports may carry a plain pointer.
    std::shared_ptr<Socket> writeKeep_;
    // The published end: stored by the main thread after the bytes, loaded by the I/O thread.
    std::atomic<const uint8_t*> published_{nullptr};
    // Write-behind, I/O thread side.
    const uint8_t* ioWriteAt_ = nullptr;
    std::shared_ptr<const void> ioWriteOwner_;
    // Read-ahead, I/O thread side.
    uint8_t* ioReadAt_ = nullptr;
    uint8_t* ioReadEnd_ = nullptr;
    std::shared_ptr<const void> ioReadOwner_;
  };

  // Connecting channel: connects `socket` to `endpoint` once Start() is called; sends are held
  // until the connection is established.
  TChannel(std::shared_ptr<Socket> socket, const IPEndPoint& endpoint, TService* service);
  // Accepted channel over a connected socket; both loops run once Start() is called.
  TChannel(std::shared_ptr<Socket> socket, TService* service);
  ~TChannel() override;

  // Starts the connect operation (connecting channel) or the send and receive loops (accepted
  // channel). Called by the service once the channel is held by a Ref.
  void Start();

  // Queues one packet of `length` bytes of `bytes` from `index`. Fails when the channel is
  // disposed ("TChannel已经被Dispose, 不能发送消息") or the packet is longer than 60000 bytes
  // (nothing is queued then). Past SendBufferLimit the packet is dropped and the channel reports
  // NoBufferSpace (see AChannel).
  void Send(const uint8_t* bytes, int index, int length) override;
  // Queues one packet made of the buffers in order; the same failures.
  void Send(std::span<const std::span<const uint8_t>> buffers) override;
  // Completes with the next packet. Fails when the channel is disposed
  // ("TChannel已经被Dispose, 不能接收消息"), and with BadInputException on a refused length
  // (the channel then reports -1). Only one receive may be pending; a new one replaces
  // it. A receive pending at disposal never completes: its awaiter is destroyed at the next
  // drain of the main-thread context.
  Task<Packet> Recv() override;

  // Marks the channel disposed, removes it from its service and closes the socket.
  void Dispose() override;

  // The connection is established.
  bool IsConnected() const { return isConnected; }
  // The send loop is running.
  bool IsSending() const { return isSending; }
  // The receive loop waits for the consumer (a complete packet is buffered).
  bool IsReceivePaused() const { return recvPause_.has_value(); }
  // Bytes read from the socket and not parsed yet.
  const CircularBuffer& RecvBuffer() const { return *recvBuffer; }
  // Framed packets not written yet.
  const CircularBuffer& SendBuffer() const { return *sendBuffer; }
  // Forgets the owning service (it is going away).
  void DetachService() { service = nullptr; }

 private:
  Task<> ConnectAsync(IPEndPoint endpoint);
  Task<> StartSend();
  Task<> StartRecv();
  // Lets a paused receive loop go on when no complete packet is left in recvBuffer.
  void ResumeRecvIfIdle();
  // Checks the state and the size before anything is queued.
  void CheckSend(std::size_t length) const;
  void WritePrefix(std::size_t length);
  // After framing: starts the send loop, or lets the write in flight be followed by the new bytes.
  void Flush();

  std::shared_ptr<Socket> tcpClient;
  // Shared with the socket's reads in flight, which may fill it after the channel is gone.
  std::shared_ptr<CircularBuffer> recvBuffer;
  // Shared with the socket's writes in flight, for the same reason.
  std::shared_ptr<CircularBuffer> sendBuffer;
  bool isSending = false;
  PacketParser parser;
  bool isConnected = false;
  IPEndPoint connectTo_;
  std::optional<TaskCompletionSource<Packet>> recvTcs;
  std::optional<TaskCompletionSource<>> recvPause_;
};

}  // namespace OrvModel
