// The application state: constructors, commands, opening a service, the log
// view's paging and live mode, query suggestions, the environment editor and
// the login form.

#include "orvexfe/app/app.hpp"

#include <algorithm>

#include "orvexfe/pages/spawn_login.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"
#include "ui_components/fonts.hpp"

namespace orvexfe::app {

using worker::WorkerCommand;

App::App(std::optional<worker::Worker> w)
    : worker(std::move(w)), stats(ui_components::stats::Stats::start("orvexfe")) {}

// Ends the worker, the login receiver and the log stream in this order, before any other member is
// destroyed, whatever order the members are declared in.
App::~App() {
  worker.reset();
  login_rx.reset();
  log_stream.reset();
}

// Builds an app with no worker: until one is set, commands passed to send_command or
// send_background are dropped, not queued.
App App::login_screen(bool light_palette, bool gui_front_end) {
  App app;
  app.font = ui_components::fonts::ui_font();
  if (light_palette) app.install_theme(true);
  app.gui = gui_front_end;
  app.login_form = LoginForm::make();
  return app;
}

App App::with_worker(worker::Worker w, bool light_palette, bool gui_front_end) {
  App app(std::move(w));
  app.light = light_palette;
  app.font = ui_components::fonts::ui_font();
  app.gui = gui_front_end;
  if (light_palette) app.install_theme(true);
  return app;
}

// The login form shows the text in its own status line; without a form it becomes an error toast.
void App::tell_start_up_error(std::string text) {
  if (login_form)
    login_form->status = std::move(text);
  else
    toasts.push(ui_components::toast::ToastLevel::Error, std::move(text));
}

App App::with_font(App app) {
  app.font = ui_components::fonts::ui_font();
  return app;
}

void App::install_theme(bool light_palette) {
  light = light_palette;
  theme_ = light_palette ? theme::light() : theme::dark();
}

// Commands keep their order: once one waits in the outbox, later ones queue behind it without
// trying the worker. A queued command later goes out through plain try_send, even if it was sent
// quietly.
void App::send_command(WorkerCommand command, bool quietly) {
  if (!worker) return;
  if (command.is<WorkerCommand::LoadBindings>()) {
    // The ticket is noted before the send, so a load still waiting in the outbox is already
    // listed.
    command.ticket = ++tickets;
    bindings_loads.push_back(command.ticket);
  }
  const bool sent =
      outbox.empty() && (quietly ? worker->try_send_quietly(command) : worker->try_send(command));
  if (!sent) outbox.push_back(std::move(command));
}

std::optional<FormDialog> App::open_secret_dialog() const {
  switch (secret_dialog) {
    case SecretDialog::Add:
      return FormDialog::AddSecret;
    case SecretDialog::Attach:
      return FormDialog::AttachSecret;
    case SecretDialog::Rename:
      return FormDialog::RenameSecret;
    case SecretDialog::Value:
      return FormDialog::SecretValue;
    case SecretDialog::None:
      break;
  }
  return std::nullopt;
}

bool App::dialog_open(FormDialog dialog) const {
  if (dialog == FormDialog::SaveQuery) return save_query_open;
  return open_secret_dialog() == dialog;
}

void App::refuse(FormDialog dialog, std::string text) {
  // Pushed before the refusal is built, which stores the toast counter as it stands after this
  // push. The text is copied here because the next line moves it.
  toasts.push(ui_components::toast::ToastLevel::Error, text);
  dialog_refusal = DialogRefusal{dialog, std::move(text), toasts.counter, false};
}

// One new ticket ties together the command, the dialog's request and the optional toast. A newer
// request replaces the remembered one, and an earlier refusal of the same dialog is cleared.
void App::send_for(FormDialog dialog, WorkerCommand command, std::optional<std::string> notice) {
  if (dialog_refusal && dialog_refusal->dialog == dialog) dialog_refusal.reset();
  command.ticket = ++tickets;
  dialog_request.emplace(dialog, command.ticket);
  if (notice) toasts.push(ui_components::toast::ToastLevel::Info, std::move(*notice), command.ticket);
  send_command(std::move(command));
}

void App::send_announced(std::string notice, WorkerCommand command) {
  command.ticket = ++tickets;
  toasts.push(ui_components::toast::ToastLevel::Info, std::move(notice), command.ticket);
  send_command(std::move(command));
}

void App::forget_closed_dialogs() {
  if (dialog_refusal && !dialog_open(dialog_refusal->dialog)) dialog_refusal.reset();
  if (dialog_request && !dialog_open(dialog_request->first)) dialog_request.reset();
}

// Background work yields to both queues: with A in the outbox or B in the background queue, a new
// C waits behind them.
void App::send_background(WorkerCommand command) {
  if (!worker) return;
  command.background = true;
  if (!outbox.empty() || !background_outbox.empty() || !worker->try_send(command))
    background_outbox.push_back(std::move(command));
}

void App::flush_outbox() {
  while (worker && !outbox.empty() && worker->try_send(outbox.front())) outbox.pop_front();
  // Background commands move only once the outbox is empty. Each loop stops at the first command
  // the worker refuses and leaves it at the front for the next flush.
  while (worker && outbox.empty() && !background_outbox.empty() &&
         worker->try_send(background_outbox.front()))
    background_outbox.pop_front();
}

// Clears what belonged to the previous service: the live stream, filter, log position and unsaved
// environment rows. Dropping env_rows matters because init_env_editor keeps existing rows and
// would show them for the new service.
void App::open_service(std::string service_id) {
  log_stream.reset();
  live_mode = false;
  send_command({WorkerCommand::LoadService{service_id}});
  log_filter.clear();
  log_page.reset();
  log_total = 0;
  log_live_since_load = 0;
  logs_follow = true;
  env_rows.reset();
  env_revealed.clear();
  env_saving = false;
  send_command({WorkerCommand::LoadLogs{std::nullopt, service_id, {}}});
  load_service_extras(service_id);
  // Moved from last, since the commands above still need the id.
  page = page::Service{std::move(service_id), ServiceTab::Overview};
}

// Requests only what has no entry yet, so reopening a service does not reload its releases,
// processes or activity.
void App::load_service_extras(const std::string& service_id) {
  if (!releases.contains(service_id)) send_command({WorkerCommand::LoadReleases{service_id}});
  if (!processes.contains(service_id)) send_command({WorkerCommand::LoadProcesses{service_id}});
  if (!metrics_disabled && !activity.contains(service_id))
    send_command({WorkerCommand::LoadServiceMetrics{service_id}});
}

// A number pins that page and ends live mode; no number means the newest lines, followed as they
// come. In live mode the stream is restarted, so it picks up the current filter.
void App::show_log_page(std::optional<std::uint64_t> number) {
  const page::Service* shown = service_page();
  if (!shown) return;
  if (number) {
    log_stream.reset();
    live_mode = false;
  } else if (live_mode) {
    start_log_stream();
  }
  log_page = number;
  log_live_since_load = 0;
  logs_follow = !number;
  send_command({WorkerCommand::LoadLogs{number, shown->id, log_filter}});
}

// The old stream ends first, even when there is no worker or service page to start a new one.
void App::start_log_stream() {
  log_stream.reset();
  const page::Service* shown = service_page();
  if (!worker || !shown) return;
  live_mode = true;
  log_stream.emplace(worker::spawn_log_stream(worker->client(), shown->id, log_filter));
}

// Rounds up without adding to log_total, which could overflow. With a page size of 100, 250 lines
// give 2 + 1 = 3 pages; no lines still give one.
std::uint64_t App::log_page_count() const {
  return std::max<std::uint64_t>(log_total / kLogPageSize + (log_total % kLogPageSize != 0), 1);
}

// No page number means the newest lines. The comparison also accepts a number past the end, as
// when the total has shrunk.
bool App::on_last_log_page() const { return !log_page || *log_page >= log_page_count(); }

// Completes the last word of the filter and keeps the text before it. For "level=error ho" and the
// path "host", the prefix is "level=error " and the suggestion "level=error host=".
std::vector<std::string> App::log_query_suggestions() const {
  std::vector<std::string> out;
  if (log_filter.empty()) return out;
  // The word starts after the last white space character.
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < log_filter.size();) {
    const auto d = text::decode_per_byte(std::string_view(log_filter).substr(i));
    i += d.len;
    // i is already past the character, so the word starts after it even when the white space takes
    // several bytes.
    if (text::is_white_space(d.cp)) word_start = i;
  }
  const std::string_view word = std::string_view(log_filter).substr(word_start);
  // Nothing to complete after trailing white space, or once the word holds an operator and the
  // user is typing a value.
  if (word.empty() || word.find_first_of("<=>!") != std::string_view::npos) return out;
  const std::string_view prefix = std::string_view(log_filter).substr(0, word_start);
  const std::string lowered = text::lower(word);
  for (const auto& path : log_paths) {
    const std::string lowered_path = text::lower(path);
    // Equal length is skipped too: a path already typed in full is not suggested.
    if (lowered_path.size() <= lowered.size() || !lowered_path.starts_with(lowered)) continue;
    std::string suggestion;
    suggestion.reserve(prefix.size() + path.size() + 1);
    suggestion.append(prefix).append(path).push_back('=');
    out.push_back(std::move(suggestion));
    if (out.size() == kMaxQuerySuggestions) break;
  }
  return out;
}

std::optional<ui_components::suggest::SuggestOutcome> update_suggest_state(
    ui_components::suggest::SuggestState& state, ui_components::suggest::SuggestMsg message) {
  return state.update(std::move(message));
}

// Existing rows are kept, so calling this again does not lose edits. False means the service's
// details have not arrived and the editor has nothing to fill itself from.
bool App::init_env_editor(std::string_view service_id) {
  if (env_rows) return true;
  const auto it = details.find(service_id);
  if (it == details.end()) return false;
  std::vector<EnvRow> rows(it->second.service_env.begin(), it->second.service_env.end());
  std::stable_sort(rows.begin(), rows.end());
  env_rows = std::move(rows);
  return true;
}

// A later row with the same trimmed name wins, and rows without a name are ignored. Entries
// already in out stay unless a row overwrites them.
void env_map(std::span<const EnvRow> rows, EnvView& out) {
  for (const auto& [key, value] : rows) {
    const std::string_view name = text::trim(key);
    if (!name.empty()) out.insert_or_assign(name, std::string_view(value));
  }
}

// Marks rows overridden by a later one, matching env_map. Walking backwards, the first sighting of
// a name is the one that counts: A=1, " A "=2, B=3 gives true, false, false.
std::vector<bool> env_replaced(std::span<const EnvRow> rows) {
  std::vector<bool> replaced(rows.size(), false);
  std::unordered_set<std::string_view> later;
  for (std::size_t i = rows.size(); i-- > 0;) {
    const std::string_view name = text::trim(rows[i].first);
    if (!name.empty()) replaced[i] = !later.insert(name).second;
  }
  return replaced;
}

// With A=1 and B=2 saved and the rows A=1, C=3, A=5, set becomes A=5, C=3 and unset becomes B.
// Without details or editor rows the result is empty.
EnvChanges App::env_changes(std::string_view service_id) const {
  EnvChanges changes;
  const auto it = details.find(service_id);
  if (it == details.end() || !env_rows) return changes;
  const auto& saved = it->second.service_env;
  EnvView wanted;
  env_map(*env_rows, wanted);
  // Each name once, where it first appears among the rows, with the value
  // the map kept for it.
  std::unordered_set<std::string_view> listed;
  for (const auto& row : *env_rows) {
    const std::string_view name = text::trim(row.first);
    if (name.empty() || !listed.insert(name).second) continue;
    // The lookup cannot fail: env_map trimmed the same rows in the same way.
    const std::string_view value = wanted.at(name);
    const auto found = saved.find(name);
    if (found == saved.end() || found->second != value) changes.set.emplace_back(name, value);
  }
  for (const auto& [name, value] : saved)
    if (!wanted.contains(name)) changes.unset.push_back(name);
  return changes;
}

// Makes the same comparison as env_changes but stops at the first difference and builds no lists.
// The two must agree on trimming and on which duplicate wins.
bool App::env_has_changes(std::string_view service_id) const {
  const auto it = details.find(service_id);
  if (it == details.end() || !env_rows) return false;
  const auto& saved = it->second.service_env;
  EnvView wanted;
  env_map(*env_rows, wanted);
  for (const auto& [name, value] : wanted) {
    const auto found = saved.find(name);
    if (found == saved.end() || found->second != value) return true;
  }
  return std::ranges::any_of(saved, [&](const auto& entry) { return !wanted.contains(entry.first); });
}

// The blank row goes on top and counts as no change until it gets a name.
void App::add_env_row() {
  if (env_rows) env_rows->insert(env_rows->begin(), EnvRow{});
}

void App::handle_login_msg(LoginMsg message) {
  if (!login_form) return;
  LoginForm& form = *login_form;
  switch (message.kind) {
    case LoginMsg::Kind::SetUrl:
      form.url = std::move(message.text);
      return;
    case LoginMsg::Kind::SetUsername:
      form.username = std::move(message.text);
      return;
    case LoginMsg::Kind::SetPassword:
      form.password = std::move(message.text);
      return;
    case LoginMsg::Kind::Submit:
      break;
  }
  // Checked before the fields, so a second submit during a sign-in neither starts another login
  // nor overwrites the status.
  if (form.signing_in()) return;
  if (!form.can_submit()) {
    form.status = std::string(kLoginIncomplete);
    return;
  }
  form.status = LoginForm::SigningIn{};
  login_rx = pages::login::spawn_login(form);
}

}  // namespace orvexfe::app
