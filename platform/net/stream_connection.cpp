#include "platform/net/stream_connection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string SocketErrorText(int code, const std::string& text) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + text;
}

[[noreturn]] void RaiseSocketError(int code, const std::string& text) {
  throw ESocketError(SocketErrorText(code, text));
}

[[noreturn]] void RaiseErrno(int code) { RaiseSocketError(code, std::strerror(code)); }

// Connects one address with a bounded wait; returns the socket or -1 with errno set.
int ConnectAddress(const addrinfo& address, int timeoutMs, const StreamConnection::Limits& limits) {
  int s = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (s < 0) return -1;
  int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(s, address.ai_addr, address.ai_addrlen);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{s, POLLOUT, 0};
    do rc = ::poll(&p, 1, timeoutMs); while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      ::close(s);
      errno = ETIMEDOUT;
      return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (rc < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      ::close(s);
      errno = error;
      return -1;
    }
  } else if (rc != 0) {
    int error = errno;
    ::close(s);
    errno = error;
    return -1;
  }
  fcntl(s, F_SETFL, flags);
  // Keys and telnet answers are small: a server that never reads them is
  // found out after a little unsent data, not after megabytes.
  int sendBuffer = 65536;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  // A command goes out whole at once, not after the acknowledgement of its
  // first bytes.
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server that vanishes without a word is found out while the player
  // waits (the reader watches the silence, see Limits): probes make a quiet
  // server speak, and the kernel retransmits no longer than the reader
  // waits. While a user time-out is set the probe count does not end the
  // connection; enough to fill the limit serve kernels that count.
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  const int idle = limits.KeepAliveIdleSeconds, interval = limits.KeepAliveIntervalSeconds;
  const int probes = std::max(1, (limits.SilenceLimitMs / 1000 - idle + interval - 1) / interval);
  const unsigned userTimeout = static_cast<unsigned>(limits.SilenceLimitMs);
  setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
  // The kernel says when the bytes of each receive arrived, however late
  // the reader gets to them.
  setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  return s;
}

std::chrono::nanoseconds Since(const timespec& later, const timespec& earlier) {
  return std::chrono::seconds(later.tv_sec - earlier.tv_sec) + std::chrono::nanoseconds(later.tv_nsec - earlier.tv_nsec);
}

// When the bytes of a receive arrived: the kernel's time for the newest of
// them, on the steady clock; now when the kernel gave none.
std::chrono::steady_clock::time_point ArrivalTime(msghdr& message) {
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
    // The kernel's time is the wall clock's: its age now is the same on the
    // steady clock, read at the same moment. A thread held up between the
    // two readings would age the bytes by as long (and put them before a
    // command sent after them), so the steady clock is read between two
    // wall clock readings that lie close together.
    std::chrono::steady_clock::time_point now;
    std::chrono::nanoseconds age{};
    for (int tries = 0; tries < 8; ++tries) {
      timespec before{}, after{};
      ::clock_gettime(CLOCK_REALTIME, &before);
      now = std::chrono::steady_clock::now();
      ::clock_gettime(CLOCK_REALTIME, &after);
      age = Since(before, stamp);
      if (Since(after, before) < std::chrono::microseconds(100)) break;
    }
    // One the wall clock was set across is not trusted.
    if (age >= std::chrono::nanoseconds(0) && age < std::chrono::minutes(1))
      return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
  }
  return std::chrono::steady_clock::now();
}

}  // namespace

StreamConnection::StreamConnection(UiDispatcher& dispatcher, const Limits& limits)
    : FDispatcher(dispatcher), FLimits(limits) {}

StreamConnection::~StreamConnection() { Disconnect(); }

void StreamConnection::Connect(const std::string& host, int port, int timeoutMs) {
  if (Connected()) throw EAlreadyConnected("Already connected.");
  // The server may have closed the last connection: its reader has ended.
  Disconnect();
  if (timeoutMs < 0) timeoutMs = DefaultTimeoutMs;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    if (rc == EAI_SYSTEM) RaiseErrno(errno);
    RaiseSocketError(rc, gai_strerror(rc));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
  int s = -1;
  int lastError = ECONNREFUSED;
  for (addrinfo* a = found; a && s < 0; a = a->ai_next) {
    s = ConnectAddress(*a, timeoutMs, FLimits);
    if (s < 0) lastError = errno;
  }
  if (s < 0) RaiseErrno(lastError);

  FSocket = s;
  FStopping = false;
  FChannel = std::make_shared<Channel>();
  FOpen = true;
  FReader = std::thread(&StreamConnection::ReaderLoop, this, s, FChannel);
}

void StreamConnection::Disconnect() {
  FStopping = true;
  if (FChannel) {
    // What the window has not taken yet is dropped, and a reader waiting
    // for room goes on to its end.
    std::lock_guard lock(FChannel->Mutex);
    FChannel->Cancelled = true;
    FChannel->Queue.Clear();
    FChannel->Room.notify_all();
  }
  FOpen = false;
  // Wakes a reader blocked in recv; the descriptor stays valid until joined.
  if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
  JoinReader();
  if (FSocket >= 0) {
    ::close(FSocket);
    FSocket = -1;
    // The reader's blocks were made in its own arena, which keeps what a
    // flood left unless asked to give it back.
    ::malloc_trim(0);
  }
}

void StreamConnection::JoinReader() {
  if (FReader.joinable()) FReader.join();
}

void StreamConnection::Send(std::string_view bytes) {
  if (FSocket < 0 || !Connected()) return;
  try {
    SendOnSocket(FSocket, bytes);
  } catch (const ESocketError&) {
    // The caller hears why; the connection is closed now, not at the next
    // Disconnect.
    Disconnect();
    throw;
  }
}

void StreamConnection::SendOnSocket(int socket, std::string_view bytes) {
  std::lock_guard lock(FSendMutex);
  // A server that stops reading must not freeze the window for ever: the
  // whole write has one time limit, however little it moves now and then.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FLimits.SendTimeoutMs);
  while (!bytes.empty()) {
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() > 0) {
        pollfd writable{socket, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(left.count()));
        continue;
      }
      errno = ETIMEDOUT;
    }
    if (sent <= 0) {
      int error = sent < 0 ? errno : EPIPE;
      // Closed both ways, so the server sees it too; the descriptor goes at
      // the next Disconnect or Connect.
      FOpen = false;
      ::shutdown(socket, SHUT_RDWR);
      RaiseErrno(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool StreamConnection::DataPending() const {
  if (!FChannel) return false;
  // In the order the bytes go: unread on the socket, then taken off it by
  // the reader, then queued. Bytes moving on between two looks are seen at
  // the second.
  int unread = 0;
  if (FSocket >= 0 && ::ioctl(FSocket, FIONREAD, &unread) == 0 && unread > 0) return true;
  if (FChannel->Reading) return true;
  std::lock_guard lock(FChannel->Mutex);
  return !FChannel->Cancelled && !FChannel->Queue.Empty();
}

void StreamConnection::DeliverPending() {
  if (FChannel) Deliver(FChannel, std::numeric_limits<std::size_t>::max());
}

void StreamConnection::AfterReceived(std::chrono::steady_clock::time_point since, std::function<void()> task) {
  // Bytes that arrived before `since` are queued or seen pending here, and
  // go before the task; those that arrived later go after it.
  if (DataPending()) {
    std::unique_lock lock(FChannel->Mutex);
    if (!FChannel->Cancelled) {
      FChannel->Queue.PushTask(since, std::move(task));
      const bool post = NeedsDelivery(*FChannel);
      lock.unlock();
      if (post) PostDelivery(FChannel);
      return;
    }
  }
  task();
}

std::size_t StreamConnection::QueuedBytes() const {
  if (!FChannel) return 0;
  std::lock_guard lock(FChannel->Mutex);
  return FChannel->Queue.Bytes();
}

bool StreamConnection::ReaderWaitsForRoom() const {
  if (!FChannel) return false;
  std::lock_guard lock(FChannel->Mutex);
  return FChannel->WaitingForRoom;
}

bool StreamConnection::NeedsDelivery(Channel& channel) { return !std::exchange(channel.DeliveryPosted, true); }

void StreamConnection::PostDelivery(const std::shared_ptr<Channel>& channel) {
  // A cancelled channel's task does nothing, which also keeps it from
  // touching a connection that is gone.
  FDispatcher.Post([this, channel] {
    {
      std::lock_guard lock(channel->Mutex);
      if (channel->Cancelled) return;
    }
    Deliver(channel, DeliverySlice);
  });
}

void StreamConnection::Deliver(const std::shared_ptr<Channel>& channel, std::size_t slice) {
  std::size_t delivered = 0;
  for (;;) {
    ReceivedQueue::Entry entry;
    {
      std::unique_lock lock(channel->Mutex);
      if (channel->Cancelled) return;
      if (channel->Queue.Empty()) {
        channel->DeliveryPosted = false;
        return;
      }
      if (delivered >= slice) {
        // The rest in a later event: input and painting come first.
        channel->DeliveryPosted = true;
        lock.unlock();
        PostDelivery(channel);
        return;
      }
      entry = std::move(*channel->Queue.Pop());
      channel->Room.notify_all();
    }
    if (entry.Kind == ReceivedQueue::Entry::TKind::Lost) {
      // The reader has stopped; the connection is closed before the window
      // hears of it, not at the next Disconnect.
      Disconnect();
      if (OnConnectionLost) OnConnectionLost(entry.Lost);
      return;
    }
    delivered += entry.Block.Data.size();
    try {
      if (entry.Kind == ReceivedQueue::Entry::TKind::Task)
        entry.Task();
      else if (OnDataAvailable)
        OnDataAvailable(entry.Block);
    } catch (...) {
      // What follows still comes, in a later event.
      bool post = false;
      {
        std::lock_guard lock(channel->Mutex);
        post = !channel->Cancelled && !channel->Queue.Empty();
        channel->DeliveryPosted = post;
      }
      if (post) PostDelivery(channel);
      throw;
    }
  }
}

bool StreamConnection::Queue(const std::shared_ptr<Channel>& channel, const std::function<void(ReceivedQueue&)>& push) {
  bool post = false;
  {
    std::lock_guard lock(channel->Mutex);
    if (channel->Cancelled) return false;
    push(channel->Queue);
    post = NeedsDelivery(*channel);
  }
  if (post) PostDelivery(channel);
  return true;
}

bool StreamConnection::Queue(const std::shared_ptr<Channel>& channel, ReceivedBlock block) {
  return Queue(channel, [&](ReceivedQueue& queue) { queue.PushBlock(std::move(block)); });
}

void StreamConnection::ReportLost(int socket, const std::shared_ptr<Channel>& channel, const std::string& message) {
  FOpen = false;
  ::shutdown(socket, SHUT_RDWR);
  if (FStopping) return;  // Disconnect was asked: nothing to tell
  // After the text that came before it; dropped, like it, by a Disconnect.
  Queue(channel, [&](ReceivedQueue& queue) { queue.PushLost(message); });
}

int StreamConnection::SilenceLeftMs(int socket) const {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
  // Either is a word from the server: the kernel keeps the last data apart
  // from the last acknowledgement (data that acknowledges nothing new is
  // not one to it).
  const long long heard = std::min(info.tcpi_last_data_recv, info.tcpi_last_ack_recv);
  return static_cast<int>(std::max(0LL, FLimits.SilenceLimitMs - heard));
}

void StreamConnection::ReaderLoop(int socket, std::shared_ptr<Channel> channel) {
  std::vector<char> buffer(ReceiveBlockSize);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) * 2];
  std::chrono::steady_clock::time_point lastArrived{};
  for (;;) {
    {
      // Past the bound the server's bytes wait in the kernel until the
      // window has taken some.
      std::unique_lock lock(channel->Mutex);
      channel->WaitingForRoom = channel->Queue.Bytes() >= MaxQueuedBytes;
      channel->Room.wait(lock, [&] { return channel->Cancelled || channel->Queue.Bytes() < MaxQueuedBytes; });
      channel->WaitingForRoom = false;
      if (channel->Cancelled) break;
    }
    // Waits for data, but no longer than the server may stay silent.
    const int left = SilenceLeftMs(socket);
    if (left == 0) {
      if (!FStopping && FOpen) ReportLost(socket, channel, SocketErrorText(ETIMEDOUT, std::strerror(ETIMEDOUT)));
      break;
    }
    pollfd readable{socket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, left);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    // From here until the block is queued, DataPending sees it here.
    channel->Reading = true;
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = ::recvmsg(socket, &message, 0);
    if (received < 0 && errno == EINTR) {
      channel->Reading = false;
      continue;
    }
    if (received < 0) {
      const int error = errno;
      // A socket already closed by a failed send was reported there.
      if (!FStopping && FOpen) ReportLost(socket, channel, SocketErrorText(error, std::strerror(error)));
      break;
    }
    if (received == 0) break;  // closed by the server, or shut down by Disconnect or a failed send

    ReceivedBlock block;
    block.Arrived = lastArrived = std::max(lastArrived, ArrivalTime(message));
    std::string replies;
    std::string_view bytes(buffer.data(), static_cast<std::size_t>(received));
    if (OnReceive)
      OnReceive(bytes, block, replies);
    else
      block.Data.assign(bytes);
    if (!replies.empty()) {
      try {
        SendOnSocket(socket, replies);
      } catch (const ESocketError& e) {
        // The text that came with the commands is shown before the reason.
        Queue(channel, std::move(block));
        ReportLost(socket, channel, e.what());
        break;
      }
    }
    if (FStopping || !Queue(channel, std::move(block))) break;
    channel->Reading = false;
  }
  channel->Reading = false;
  FOpen = false;
}
