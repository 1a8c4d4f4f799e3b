#include "orvexfe/worker/log_stream.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "chan/spawn.hpp"
#include "text/utf8.hpp"

namespace orvexfe::worker {

LogStream::LogStream(chan::Receiver<StreamMessage> receiver, std::shared_ptr<StopSignal> stop,
                     std::thread thread)
    : receiver_(std::move(receiver)), stop_(std::move(stop)), thread_(std::move(thread)) {}

LogStream& LogStream::operator=(LogStream&& other) noexcept {
  if (this != &other) {
    halt();
    receiver_ = std::move(other.receiver_);
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

LogStream::~LogStream() { halt(); }

std::vector<StreamMessage> LogStream::drain() {
  std::vector<StreamMessage> out;
  while (auto message = receiver_.try_recv()) out.push_back(std::move(*message));
  return out;
}

void LogStream::stop() && { halt(); }

void LogStream::halt() {
  if (stop_) stop_->request();
  { auto gone = std::move(receiver_); }  // a send waiting for room returns now
  // Nobody waits for the thread: it owns what it uses and ends at its next
  // look at the flag, however long a busy machine keeps it from running.
  if (thread_.joinable()) thread_.detach();
  stop_.reset();
}

LogStream spawn_log_stream(api::Client client, std::string service_id, std::string query,
                           std::chrono::milliseconds reconnect_pause) {
  auto stop = std::make_shared<StopSignal>();
  auto [sender, receiver] = chan::bounded<StreamMessage>(kStreamChannelCapacity);
  std::thread thread =
      chan::spawn_or_die("log-stream", [sender = std::move(sender), client = std::move(client),
                                        service_id = std::move(service_id), query = std::move(query), stop,
                                        reconnect_pause]() mutable {
        log_stream_loop(std::move(sender), std::move(client), std::move(service_id), std::move(query),
                        std::move(stop), reconnect_pause);
      });
  return LogStream(std::move(receiver), std::move(stop), std::move(thread));
}

void log_stream_loop(chan::Sender<StreamMessage> sender, api::Client client, std::string service_id,
                     std::string query, std::shared_ptr<StopSignal> stop,
                     std::chrono::milliseconds reconnect_pause, PauseWait wait) {
  if (!wait)
    wait = [](StopSignal& signal, std::chrono::milliseconds pause) { return signal.wait_for(pause); };
  std::vector<std::string> batch;
  bool first = true;  // no batch of this connection went out yet
  const auto flush = [&] {
    if (batch.empty()) return;
    sender.send(StreamMessage{StreamMessage::Lines{std::move(batch), first}});  // a failed send drops it
    batch = {};
    first = false;
  };

  std::string line;
  while (!stop->requested()) {
    {
      first = true;
      auto response = client.stream_logs(service_id, query, stop->flag());
      if (!response) {
        if (!stop->requested())
          sender.send(StreamMessage{StreamMessage::Status{response.error().display(), false}});
        return;
      }
      for (;;) {
        auto got = response->read_line(line, kStreamMaxLine);
        if (!got && got.error().kind == api::http::Error::Kind::LineTooLong && !stop->requested()) {
          // Passed over whole; the stream goes on with the next line.
          if (const auto skipped = response->skip_line(); skipped && *skipped) {
            batch.push_back(fmt::format(fmt::runtime(kStreamLineDropped), **skipped));
            continue;
          } else if (skipped) {
            got = false;
          } else {
            got = std::unexpected(std::move(skipped.error()));
          }
        }
        // A broken read, a stop or the end of the body: the complete lines
        // received so far still go out.
        if (!got || !*got || stop->requested()) {
          flush();
          break;
        }
        if (line.starts_with(kStreamDataPrefix)) {
          const std::string_view payload = std::string_view(line).substr(kStreamDataPrefix.size());
          batch.push_back(text::repair(payload));
        }
        if (batch.size() >= kStreamBatchLimit || (line.empty() && !batch.empty())) flush();
      }
    }  // the connection closes here, before the pause
    if (stop->requested()) return;
    sender.send(StreamMessage{StreamMessage::Status{std::string(kStreamReconnecting), true}});
    if (wait(*stop, reconnect_pause)) return;
  }
}

}  // namespace orvexfe::worker
