#pragma once
// One TCP connection to a game server over POSIX sockets, with one reader
// thread while it is open. Every received block passes a filter on the reader
// thread (the telnet negotiation), its replies are sent at once, and the data
// left is queued for the user-interface thread with the time it arrived (the
// kernel's receive time where it gives one). The reader goes on reading
// while the window is busy, so that a pause between the server's writes is
// seen where the bytes arrive, however late the window takes them; what
// waits for the window is bounded (MaxQueuedBytes), past which the reader
// waits and the server's bytes wait in the kernel. The window takes the
// queue in order, a slice of it per event, so that input gets its turn
// during a flood. Disconnect drops what is still queued before it joins the
// reader, so the two never wait for each other.
//
// Connect, Disconnect, Send, DataPending, DeliverPending and the destructor
// belong to the UI thread.

#include "platform/base/exception.h"
#include "platform/net/received_queue.h"
#include "platform/net/ui_dispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

CLIENT_DECLARE_EXCEPTION(ESocketError, Exception);
CLIENT_DECLARE_EXCEPTION(EAlreadyConnected, ESocketError);

class StreamConnection {
public:
  // Reader thread: from the received bytes, fills the block's data (and its
  // record ends) for the UI thread and the replies to send back.
  using BlockFilter = std::function<void(std::string_view received, ReceivedBlock& block, std::string& replies)>;

  static constexpr int DefaultTimeoutMs = 10000;
  static constexpr std::size_t ReceiveBlockSize = 32768;
  // At most this much memory waits for the UI thread, as ReceivedQueue
  // counts it (a block's storage and an overhead per entry, so that a
  // server sending a byte per segment, or telnet commands alone, is bounded
  // too); past it the reader stops reading until the window has taken some.
  static constexpr std::size_t MaxQueuedBytes = 8u << 20;
  // What one event of the UI thread takes of the queue at most (one block
  // at least).
  static constexpr std::size_t DeliverySlice = ReceiveBlockSize;

  // How long the connection waits on a server before it gives up; tests
  // give short ones.
  struct Limits {
    // The longest one write may wait for a server that does not read.
    int SendTimeoutMs = 5000;
    // A server not heard from for this long (no data, no acknowledgement,
    // no answer to a keep-alive probe) has vanished: the reader closes the
    // connection and says so. The reader watches this itself: the kernel
    // looks at its own time-out only when a retransmission falls due, and
    // those back off to minutes. Ten seconds to spare keep the report
    // within two minutes of the server's last word.
    int SilenceLimitMs = 110000;
    // Keep-alive probes after this long without a word from the server and
    // then every interval, so that a server that is still there is heard
    // several times before the limit.
    int KeepAliveIdleSeconds = 60;
    int KeepAliveIntervalSeconds = 10;
  };

  explicit StreamConnection(UiDispatcher& dispatcher) : StreamConnection(dispatcher, Limits{}) {}
  StreamConnection(UiDispatcher& dispatcher, const Limits& limits);
  ~StreamConnection();
  StreamConnection(const StreamConnection&) = delete;
  StreamConnection& operator=(const StreamConnection&) = delete;

  // Blocks until connected or failed; timeoutMs < 0 means DefaultTimeoutMs.
  // Raises EAlreadyConnected "Already connected." or ESocketError
  // "Socket Error # <errno>\r\n<text>".
  void Connect(const std::string& host, int port, int timeoutMs = -1);
  // Stops the reader and closes the socket; returns promptly whatever the
  // server does. Harmless when not connected.
  void Disconnect();
  // True while the socket is open and the server has not closed it.
  bool Connected() const { return FOpen.load(); }
  // Whether something the server sent is on its way to OnDataAvailable:
  // unread on the socket, being filtered, or queued (also while a task of
  // the window's waits in the queue, so that nothing is settled past its
  // time before it has run). While nothing is, no byte has arrived since
  // the last block delivered (what arrives later gets a later time).
  bool DataPending() const;
  // Delivers everything queued now, in order (a connection the server
  // closed keeps its last text for this).
  void DeliverPending();
  // Runs the task on the UI thread once everything that arrived before
  // `since` has been delivered: at once when nothing is on its way, else in
  // its turn among the deliveries. A Disconnect drops it with the text
  // before it. For a command, `since` is read before it is sent: the
  // server's answer may arrive before the send returns.
  void AfterReceived(std::chrono::steady_clock::time_point since, std::function<void()> task);
  // What waits for the UI thread, as counted against MaxQueuedBytes, and
  // whether the reader has stopped at that bound (for tests and reports).
  std::size_t QueuedBytes() const;
  bool ReaderWaitsForRoom() const;
  // Writes all bytes within the send time-out, in one write while the
  // socket takes them. A failure or the time-out closes the connection and
  // raises ESocketError.
  void Send(std::string_view bytes);

  BlockFilter OnReceive;  // reader thread; none: data as received
  std::function<void(const ReceivedBlock& block)> OnDataAvailable;  // UI thread, in order
  // UI thread, when the reader stopped on a socket error or a time-out (not
  // when the server closed or Disconnect was asked): the connection is
  // closed by then, and the message says why, as Connect's errors do ("...
  // # 110\r\nConnection timed out" for a server silent past the limit).
  std::function<void(const std::string& message)> OnConnectionLost;

private:
  // What the reader hands the UI thread, in order. One per connection:
  // Disconnect cancels it, and a task still posted for it then does nothing.
  struct Channel {
    std::mutex Mutex;
    std::condition_variable Room;  // the queue has room, or it was cancelled
    ReceivedQueue Queue;
    bool Cancelled = false;
    bool DeliveryPosted = false;
    bool WaitingForRoom = false;  // the reader stands at the bound
    // The reader has taken bytes off the socket that are not queued yet.
    std::atomic<bool> Reading{false};
  };

  void ReaderLoop(int socket, std::shared_ptr<Channel> channel);
  // Reader thread: how long the socket may still wait for a word from the
  // server; 0 once it has been silent past the limit, -1 when the kernel
  // cannot tell.
  int SilenceLeftMs(int socket) const;
  // Reader thread: queues a block (or, by `push`, the reason the reading
  // ended) for the UI thread; false once cancelled.
  bool Queue(const std::shared_ptr<Channel>& channel, ReceivedBlock block);
  bool Queue(const std::shared_ptr<Channel>& channel, const std::function<void(ReceivedQueue&)>& push);
  // Whether the caller must post a delivery (none is posted yet); it counts
  // as posted from here. The caller holds the mutex.
  bool NeedsDelivery(Channel& channel);
  // Reader thread: an error ended the reading; closes and tells the UI thread.
  void ReportLost(int socket, const std::shared_ptr<Channel>& channel, const std::string& message);
  // UI thread: delivers queued entries, at most `slice` bytes of data.
  void Deliver(const std::shared_ptr<Channel>& channel, std::size_t slice);
  void PostDelivery(const std::shared_ptr<Channel>& channel);
  void SendOnSocket(int socket, std::string_view bytes);
  void JoinReader();

  UiDispatcher& FDispatcher;
  const Limits FLimits;
  int FSocket = -1;
  std::atomic<bool> FOpen{false};
  std::atomic<bool> FStopping{false};
  std::thread FReader;
  std::shared_ptr<Channel> FChannel;  // the open connection's, or the last one's

  std::mutex FSendMutex;   // replies from the reader and keys from the UI
};
