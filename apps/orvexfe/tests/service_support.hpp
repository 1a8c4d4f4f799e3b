#pragma once
// Reading the service page's trees in tests: a node by key, and a one-line
// outline of what a subtree shows (after the focus-id check of
// element_support.hpp).

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "element_support.hpp"
#include "orvexfe/api/records.hpp"
#include "support/recording_server.hpp"
#include "ui/element/id.hpp"
#include "ui/element/node.hpp"

namespace orvexfe::testkit {

// What the subtree shows, depth first, joined by " | ": each text, each
// input's value (or its placeholder in angle brackets) and each button
// label in brackets; a "-" marks what is disabled (or lies in a disabled node).
inline void outline_into(const ::ui::element::Node& n, bool disabled, std::string& out) {
  disabled = disabled || n.disabled;
  const auto piece = [&](std::string text) {
    if (!out.empty()) out += " | ";
    out += text;
    if (disabled) out += "-";
  };
  if (const auto* t = n.get_if<::ui::element::TextData>()) piece(std::string(t->text));
  if (const auto* b = n.get_if<::ui::element::ButtonData>()) piece("[" + std::string(b->label) + "]");
  if (const auto* i = n.get_if<::ui::element::TextInputData>())
    piece(i->value.empty() ? "<" + std::string(i->placeholder) + ">" : std::string(i->value));
  if (const auto* scroll = n.get_if<::ui::element::ScrollData>()) outline_into(*scroll->child, disabled, out);
  for (const auto& child : n.children()) outline_into(child, disabled, out);
}
inline std::string outline(const ::ui::element::Node& n) {
  expect_own_focus_ids(n);
  std::string out;
  outline_into(n, false, out);
  return out;
}

// The server's reply to one route, held back until release() (or the end of
// the holder, which must come before the server's).
class HeldReply {
 public:
  HeldReply(RecordingServer& server, std::string method, std::string path, Reply reply)
      : released_(release_.get_future().share()) {
    server.on(std::move(method), std::move(path),
              [released = released_, arrived = arrived_, reply = std::move(reply)](const RecordedRequest&) {
                arrived->store(true);
                released.wait();
                return reply;
              });
  }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  ~HeldReply() { release(); }

  // Whether a request has reached the route.
  bool arrived() const { return arrived_->load(); }
  void release() {
    if (!done_) release_.set_value();
    done_ = true;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  std::shared_ptr<std::atomic<bool>> arrived_ = std::make_shared<std::atomic<bool>>(false);
  bool done_ = false;
};

// A managed, enabled, running service named after its id.
inline api::ServiceStatus managed_service(std::string id) {
  api::ServiceStatus s;
  s.name = id;
  s.id = std::move(id);
  s.managed = s.enabled = s.running = true;
  return s;
}

}  // namespace orvexfe::testkit
