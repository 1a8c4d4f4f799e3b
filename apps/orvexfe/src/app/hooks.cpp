// The per-frame hooks: focus, tick and view. Tick is the only place where the
// results of background threads enter the state.

#include <algorithm>
#include <utility>

#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/app.hpp"

namespace orvexfe::app {

static_assert(::ui::App<App>);

using ui_components::toast::ToastLevel;

// While a command waits for room in the worker's channel, the next try.
constexpr float kOutboxRetrySeconds = 0.05f;

void App::set_active(const gfx::input::FrameInput& input) {
  stats.set_active(input.focused);
  if (worker) worker->set_polling(input.focused);
  if (input.waker && !(waker_ && waker_->same_as(*input.waker))) {
    waker_ = input.waker;
    wake_ = chan::make_notify([waker = *input.waker] { waker(); });
  }
}

void App::notify_receivers() {
  if (!wake_) return;
  // Set every frame: a receiver made since (a new login, worker or stream)
  // gets it before it is drained below, so nothing queued is missed.
  if (worker) worker->notify_with(wake_);
  if (log_stream) log_stream->notify_with(wake_);
  if (login_rx) login_rx->notify_with(wake_);
}

std::vector<gfx::input::WindowCommand> App::take_window_commands() {
  auto commands = window_commands.take();
  if (wake_at_) commands.push_back(gfx::input::WindowCommand::animate(*wake_at_));
  wake_at_.reset();
  return commands;
}

::ui::element::Element<Msg> App::view(::ui::FrameArena& arena, float width, float height,
                                      const ::ui::Theme& runtime_theme) {
  toasts_on_screen = 0;
  refusal_on_screen = false;
  ::ui::element::Element<Msg> root = pages::root_view(stats, {arena, *this, width, height, runtime_theme});
  // A refusal its dialog showed was seen there: its toast goes (the
  // overlays counted the toasts on screen without it).
  if (refusal_on_screen && dialog_refusal && !dialog_refusal->in_dialog) {
    dialog_refusal->in_dialog = true;
    toasts.dismiss(dialog_refusal->toast);
  }
  toasts.shown(toasts_on_screen);
  return root;
}

bool App::tick(float time) {
  notify_receivers();
  if (stats.tick() && stats_open) touch();
  // An expired toast must leave the screen even when it was the last one.
  if (toasts.tick(time)) touch();

  if (login_rx) {
    auto received = login_rx->try_recv();
    if (received) {
      login_rx.reset();
      worker::LoginResult result = std::move(*received);
      if (!result) {
        if (login_form) login_form->status = std::move(result.error());
      } else {
        const accounts::Account& account = result->account;
        api::Client client(account.url, account.username, account.password);
        worker.reset();
        outbox.clear();  // meant for the old worker
        background_outbox.clear();
        bindings_loads.clear();
        worker.emplace(worker::Worker::spawn(std::move(client)));
        login_form.reset();
        if (result->status) toasts.push(ToastLevel::Error, std::move(*result->status));
      }
      touch();
    }
  }

  if (log_stream) {
    auto messages = log_stream->drain();
    if (!messages.empty()) {
      apply_stream_messages(std::move(messages));
      touch();
    }
  }

  if (worker) {
    flush_outbox();
    auto events = worker->drain_events();
    if (!events.empty()) {
      touch();
      for (auto& event : events) handle_event(std::move(event));
    }
  }

  if (!toasts.empty()) touch();

  wake_at_.reset();
  const auto wake_by = [&](float at) { wake_at_ = wake_at_ ? std::min(*wake_at_, at) : at; };
  // A toast not shown yet gets its deadline from the frame that shows it
  // first, maybe this one.
  for (const auto& toast : toasts.items)
    wake_by(toast.deadline.value_or(time + ui_components::toast::kToastSeconds));
  if (stats_open) wake_by(time + 1.0f);
  if (!outbox.empty() || !background_outbox.empty()) wake_by(time + kOutboxRetrySeconds);
  return false;
}

void App::keep_newest_log_lines(std::vector<logs::LogLine>& list) {
  if (list.size() > kLogListCap)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kLogListCap));
}

void App::apply_stream_messages(std::vector<worker::StreamMessage> messages) {
  const page::Service* shown = service_page();
  if (!shown) {
    std::move(*log_stream).stop();
    log_stream.reset();
    return;
  }
  // A list is made only for lines: until then the tab shows that it loads.
  std::vector<logs::LogLine>* list = nullptr;
  std::size_t added = 0;
  std::optional<std::string> failure;
  for (auto& message : messages) {
    if (auto* lines = std::get_if<worker::StreamMessage::Lines>(&message.kind)) {
      auto entries = collect_log_entries(lines->lines);
      if (entries.empty()) continue;
      if (!list) list = &log_lines[shown->id];
      // A connection first sends again the server's latest lines: those the
      // list shows already are not added again.
      if (lines->first) log_join.restart();
      const std::size_t shown_already = log_join.take(*list, entries);
      list->insert(list->end(),
                   std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(shown_already)),
                   std::make_move_iterator(entries.end()));
      added += entries.size() - shown_already;
    } else {
      auto& status = std::get<worker::StreamMessage::Status>(message.kind);
      if (!status.notice) failure = std::move(status.text);
    }
  }
  if (list) {
    keep_newest_log_lines(*list);
    log_live_since_load = std::min(log_live_since_load + added, list->size());
    if (on_last_log_page()) log_total = std::max<std::uint64_t>(log_total, list->size());
  }
  if (failure) {
    live_mode = false;
    std::move(*log_stream).stop();
    log_stream.reset();
    toasts.push(ToastLevel::Error, "live logs stopped: " + *failure);
  }
}

}  // namespace orvexfe::app
