#pragma once
// The client's whole UI state: what the server reported, what the user looks
// at and types, the handles of the background threads, the widget states,
// the palette and the generation counter that tells the UI runtime when to
// rebuild. One value per process, touched only on the UI thread.
//
// Results of background threads (the login result, live log batches, worker
// events) enter the state only in tick(), which takes everything queued
// without waiting. Commands sent while no worker runs are dropped. Events for
// pages the user has left still fill the caches; a login thread that ends
// without sending changes nothing. A page of logs other than the one asked
// for last is dropped; live lines that came before the newest page's reply
// stay after its lines.
//
//   auto app = App::with_worker(std::move(worker), /*light=*/false, /*gui=*/true);
//   app.set_active(frame_input);
//   app.tick(frame_input.time);
//   if (app.generation() != last) rebuild();

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "chan/channel.hpp"
#include "command/command.hpp"
#include "gfx/input.hpp"
#include "orvexfe/api/metrics.hpp"
#include "orvexfe/api/records.hpp"
#include "orvexfe/app/msg.hpp"
#include "orvexfe/logs/log_line.hpp"
#include "orvexfe/pages/login.hpp"
#include "orvexfe/theme/theme.hpp"
#include "orvexfe/worker/log_stream.hpp"
#include "orvexfe/worker/login_thread.hpp"
#include "orvexfe/worker/worker.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/stats/stats.hpp"
#include "ui_components/suggest.hpp"
#include "ui_components/table/prepared.hpp"
#include "ui_components/table/state.hpp"
#include "ui_components/titlebar.hpp"
#include "ui_components/toast.hpp"

namespace orvexfe::app {

// Maps and sets keyed by text that also look up by string_view.
template <class V>
using TextMap = std::unordered_map<std::string, V, command::StringHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, command::StringHash, std::equal_to<>>;

namespace page {
struct Services {};
struct Upstreams {};
struct Packages {};
struct Apps {};
struct Secrets {};
struct Alerts {};
struct Package {
  std::string name;
};
struct Metrics {};
struct Service {
  std::string id;
  ServiceTab tab = ServiceTab::Overview;
};
}  // namespace page
using Page = std::variant<page::Services, page::Upstreams, page::Packages, page::Apps, page::Secrets,
                          page::Alerts, page::Package, page::Metrics, page::Service>;

// The login screen's form and its texts.
using pages::login::kDefaultServerUrl;
using pages::login::kLoginIncomplete;
using pages::login::LoginForm;

// One target of the last connectivity report.
struct ConnectivityRow {
  std::optional<double> latency;  // last, else average, milliseconds
  std::string name;
  double uptime = 0;  // percent
  std::size_t outages = 0;
  bool up = true;  // an unknown state counts as up

  bool operator==(const ConnectivityRow&) const = default;
};

// The SQL console's result.
struct SqlNotRun {};
struct SqlDisabled {};
using SqlResult = std::variant<SqlNotRun, SqlDisabled, api::MetricsTable>;

// The cell texts of the SQL console's table, formatted once when the answer
// arrives, so that rebuilds of the page do not format them again.
// `generation` is the App's `sql_generation` of the result they were made
// from; the page formats any other result afresh.
struct SqlCells {
  std::uint64_t generation = 0;
  std::vector<std::vector<std::optional<std::string>>> texts;
};

// The compact services table's rows with their cells prepared for
// filtering and sorting, and the services they were made from: the
// dashboard makes them again only when the services differ, not on every
// rebuild (the view runs on every frame with input or an animation).
struct ServicesTableRows {
  std::vector<api::ServiceStatus> services;
  std::vector<ui_components::table::Row> rows;
  ui_components::table::PreparedRows prepared;
};

// The alerts page's list: not loaded, the loaded alerts, or an error text.
struct AlertsNotLoaded {};
struct AlertsError {
  std::string text;
};
using AlertsList = std::variant<AlertsNotLoaded, std::vector<api::Alert>, AlertsError>;

struct UpstreamForm {
  std::string id, domains, target, protocol;
};
struct AddSecretForm {
  std::string id, value, group, tags;
  bool auto_inject = false;
};
struct AttachForm {
  std::string service, secret, inject_as;
};
struct RenameForm {
  std::string old_id, new_id;
};
struct ValueDialog {
  std::string secret_id;
  std::string replacement;
  std::optional<std::string> revealed;
  std::optional<std::string> error;
  bool loading = false;
  bool hide_requested = false;
};
enum class SecretDialog : std::uint8_t { Add = 0, Attach = 1, Rename = 2, Value = 3, None = 255 };
// A dialog that sends a request of its own: the four secret dialogs (the
// value view stores new versions) and the save-query dialog.
enum class FormDialog : std::uint8_t { AddSecret, AttachSecret, RenameSecret, SecretValue, SaveQuery };
// A refusal of an open dialog's own request, by the checks here or by the
// server. It is raised as an error toast like any other; where that toast
// finds no room beside or below the dialog's panel, the dialog shows the
// text in its status line instead (in_dialog from then on, the toast being
// taken off the list: it was seen there). It goes with the dialog, and
// with the next request the dialog sends.
struct DialogRefusal {
  FormDialog dialog = FormDialog::AddSecret;
  std::string text;
  std::uint64_t toast = 0;  // the id of its error toast
  bool in_dialog = false;
};
// A binary waiting for the user's confirmation, with the service it was
// listed under (the page may show another service when the answer comes).
struct BinaryRef {
  std::string service_id;
  std::string binary_id;
};
struct PackageVersionRef {
  std::string name;
  std::string version;
  std::optional<std::string> target;
};

using EnvRow = std::pair<std::string, std::string>;  // name, value
// Variable name to value, both views into the editor's rows.
using EnvView = std::unordered_map<std::string_view, std::string_view>;
struct EnvChanges {
  std::vector<EnvRow> set;
  std::vector<std::string> unset;
};

inline constexpr std::size_t kLogListCap = 2000;
inline constexpr std::uint64_t kLogPageSize = 500;
inline constexpr std::size_t kLatencyHistory = 240;
inline constexpr std::size_t kMaxQuerySuggestions = 6;

class App {
 public:
  using Msg = ::orvexfe::app::Msg;

  // Every field at its initial value, the dark palette, and the statistics
  // started for "orvexfe".
  explicit App(std::optional<worker::Worker> worker = std::nullopt);
  static App login_screen(bool light, bool gui);
  static App with_worker(worker::Worker worker, bool light, bool gui);
  static App with_font(App app);
  // A problem found before the first frame, for the user: the login form's
  // status line when the login screen shows (it shows no toasts), else an
  // error toast.
  void tell_start_up_error(std::string text);

  App(App&&) noexcept = default;
  App& operator=(App&&) noexcept = default;
  // The worker handle goes first, then the login receiver, then the live stream.
  ~App();

  // ---- what the UI runtime reads
  std::uint64_t generation() const { return generation_; }
  const theme::Theme& theme() const { return theme_; }
  // The title bar's commands, then, when tick found a time at which the
  // screen must change by itself, an animate command for it.
  std::vector<gfx::input::WindowCommand> take_window_commands();

  // ---- frame hooks
  // The focus flag goes to the statistics and to the worker's poll flag;
  // the window's waker is kept for the background threads.
  void set_active(const gfx::input::FrameInput& input);
  // Statistics, toasts, the login result, live log batches and worker
  // events, in this order; always false. The worker, the live stream and
  // the login thread wake the window (when there is one) for each result
  // they queue, so a window that sleeps still takes them at once; tick also
  // remembers the next time the screen changes without them (a toast
  // expires, the open statistics turn over, a command waits for room).
  bool tick(float time);
  // The whole tree of this frame: the root view of the pages, timed into
  // the statistics.
  ::ui::element::Element<Msg> view(::ui::FrameArena& arena, float width, float height,
                                   const ::ui::Theme& runtime_theme);
  // Applies one worker event.
  void handle_event(worker::WorkerEvent event);
  void report_connection_error(api::ApiError error);

  // ---- user actions
  // Applies one message: changes the state, raises toasts, opens web links
  // and sends commands. Every message advances the generation counter.
  // True only when the program must end: Quit, Back on the services
  // dashboard, and the title bar's close code. Validation failures raise an
  // error toast and leave the form as typed.
  bool update(Msg message);

  // ---- shared operations
  // Dropped while no worker runs. Never waits: while the worker's command
  // channel is full, commands wait in `outbox`, in order, and tick hands
  // them on as room appears (the UI thread waiting on a full channel while
  // the worker waits on a full event channel would stop both): tick asks
  // for a frame kOutboxRetrySeconds later while any wait, and each try on a
  // full channel wakes the worker to take what is queued. Sent quietly, a
  // command that goes straight into an empty channel does not wake the
  // worker: it is taken at the worker's next wake-up. A look-up of
  // every service's bindings gets a ticket and counts in `bindings_loads`.
  void send_command(worker::WorkerCommand command, bool quietly = false);
  // The same for a load nobody waits for (marked background): it waits in
  // `background_outbox`, which tick hands on only after `outbox`, so that
  // what the user asks for never queues behind it.
  void send_background(worker::WorkerCommand command);
  void open_service(std::string service_id);
  void load_service_extras(const std::string& service_id);
  void show_log_page(std::optional<std::uint64_t> page);
  void start_log_stream();
  std::uint64_t log_page_count() const;
  bool on_last_log_page() const;
  std::vector<std::string> log_query_suggestions() const;
  bool init_env_editor(std::string_view service_id);
  // The editor's rows (read by env_map) against the service's loaded
  // service_env: set = each name, in the order it first appears among the
  // rows, whose value is new or differs; unset = each loaded name the rows
  // no longer hold. Both empty without a loaded detail or rows.
  EnvChanges env_changes(std::string_view service_id) const;
  // Whether env_changes would give anything; stops at the first change.
  bool env_has_changes(std::string_view service_id) const;
  void add_env_row();
  void handle_login_msg(LoginMsg message);

  // Whether the bindings of every service are still being read.
  bool bindings_loading() const { return !bindings_loads.empty(); }
  // The service page shown, if any.
  const page::Service* service_page() const { return std::get_if<page::Service>(&page); }
  // Whether `dialog` is open (shown, or hidden on another page).
  bool dialog_open(FormDialog dialog) const;
  // The open secret dialog as a FormDialog; none when none is open.
  std::optional<FormDialog> open_secret_dialog() const;
  // A dialog's submit refused: the error toast, and the dialog's refusal.
  void refuse(FormDialog dialog, std::string text);
  // Sends the request of an open dialog's submit, with a new ticket that
  // the worker's error event for it carries back; the dialog's earlier
  // refusal goes. `notice`: the info toast announcing the request, which
  // carries the ticket too (see send_announced).
  void send_for(FormDialog dialog, worker::WorkerCommand command, std::optional<std::string> notice = {});
  // Sends a request announced by the info toast `notice`, both with a new
  // ticket: when the worker reports the request failed, the notice goes
  // unless it is on screen (Toasts::withdraw).
  void send_announced(std::string notice, worker::WorkerCommand command);
  // The whole light (true) or dark palette, and the flag that says which.
  void install_theme(bool light_palette);
  // Advances the generation counter.
  void touch() { ++generation_; }

  // ---- connection and background threads
  std::optional<worker::Worker> worker;
  std::deque<worker::WorkerCommand> outbox;             // commands waiting for room in the worker's channel
  std::deque<worker::WorkerCommand> background_outbox;  // background loads waiting behind `outbox`
  std::optional<LoginForm> login_form;
  std::optional<chan::Receiver<worker::LoginResult>> login_rx;
  std::optional<worker::LogStream> log_stream;
  bool live_mode = false;
  std::optional<std::string> connection_error;

  // ---- navigation
  Page page = page::Services{};

  // ---- server data
  std::vector<api::ServiceStatus> services;
  std::vector<ConnectivityRow> connectivity;
  TextMap<std::deque<float>> latency_history;
  TextMap<api::ServiceDetail> details;
  TextMap<std::vector<logs::LogLine>> log_lines;
  TextMap<std::vector<api::Artifact>> binaries;
  TextMap<std::vector<api::Release>> releases;
  TextMap<std::vector<api::Process>> processes;
  TextMap<std::optional<api::ServiceResources>> resource_stats;
  TextMap<std::optional<api::ServiceActivity>> activity;
  TextMap<api::PackageDetail> package_details;
  std::vector<api::ExternalUpstream> upstreams;
  std::vector<api::SecretMeta> secrets;
  std::vector<api::SecretBinding> bindings;
  // The tickets of the look-ups of every service's bindings sent and not yet
  // answered, oldest first: while there is one, `bindings` may lack some.
  // An answer, or a failure, serves its own ticket and every older one (the
  // worker answers them in order, a waiting look-up serving those sent
  // after it).
  std::vector<std::uint64_t> bindings_loads;
  // Whether the last look-up to end failed: until one answers, `bindings`
  // may be out of date or lack some (the look-up's failure drops what it
  // read and leaves the list as it was).
  bool bindings_failed = false;
  std::vector<api::PackageSummary> packages;
  std::optional<std::vector<api::MetricsSummaryRow>> metrics_summary;
  api::Series activity_series;
  SqlResult sql_result;
  SqlCells sql_cells;
  std::uint64_t sql_generation = 0;  // raised whenever sql_result is replaced
  bool sql_reveal = false;           // the metrics page scrolls to the new answer
  std::vector<api::SavedQuery> saved_queries;
  AlertsList alerts;
  std::vector<api::AlertTopic> topics;
  std::uint64_t alerts_total = 0;
  api::Series traffic_requests;
  api::Series traffic_errors;
  std::vector<api::TrafficIp> traffic_ips;
  TextSet pending_actions;
  TextSet acted_upon;
  bool metrics_disabled = false;

  // ---- log view of the service page
  // The page last asked for (none: the newest); a reply for another page
  // answers a request a later one replaced and is dropped.
  std::optional<std::uint64_t> log_page;
  // Lines the server reported for the query. Live lines raise it only when
  // the list outgrows it, so the pager keeps the server's pages.
  std::uint64_t log_total = 0;
  // How many entries at the end of the shown service's list the live stream
  // added since its logs were last asked for: a reply for the newest page
  // keeps them after its own lines.
  std::size_t log_live_since_load = 0;
  // Where the stream's next lines join the shown service's list.
  logs::StreamJoin log_join;
  std::string log_filter;
  std::vector<std::string> log_paths;
  bool logs_follow = true;
  std::uint64_t log_query_focus = 0;
  ui_components::suggest::SuggestState log_suggest;

  // ---- forms and dialogs
  UpstreamForm upstream_form;
  AddSecretForm secret_form;
  AttachForm attach_form;
  RenameForm rename_form;
  ValueDialog value_dialog;
  SecretDialog secret_dialog = SecretDialog::None;
  // The attach dialog was opened from a service's env editor: it shows a
  // "secret" field until it closes.
  bool attach_secret_field = false;
  // The last refusal of an open dialog's request, and the request it waits
  // for (its dialog and ticket); both go when their dialog closes.
  std::optional<DialogRefusal> dialog_refusal;
  std::optional<std::pair<FormDialog, std::uint64_t>> dialog_request;
  std::uint64_t tickets = 0;  // the last ticket given out
  std::optional<BinaryRef> binary_pending_delete;
  std::optional<std::string> upstream_pending_remove;
  std::optional<std::string> secret_pending_delete;
  std::optional<PackageVersionRef> package_version_pending_delete;
  std::string sql_text;
  bool save_query_open = false;
  std::string save_query_name;
  bool query_running = false;
  std::optional<std::string> alert_topic_filter;
  bool reports_shown = false;
  std::optional<std::vector<EnvRow>> env_rows;
  std::set<std::string, std::less<>> env_revealed;
  bool env_saving = false;
  std::string upload_path;
  bool uploading = false;
  bool config_reloading = false;
  std::optional<std::string> download_status;

  // ---- widget states and presentation
  ui_components::table::TableState services_table;
  mutable ServicesTableRows services_rows;                // kept by the dashboard between rebuilds
  std::optional<::ui::element::ScrollInfo> cards_scroll;  // the card grid's last scroll report
  // The services the dashboard built last frame (indexes into `services`,
  // first and one past the last): their stats are asked for first.
  mutable std::size_t shown_first = 0;
  mutable std::size_t shown_end = 0;
  ui_components::palette::PaletteState palette;
  // The palette's entries, one per service: kept by its view between
  // rebuilds and formatted again only where the services changed.
  mutable std::vector<ui_components::palette::PaletteItem> palette_items;
  ui_components::toast::Toasts toasts;
  // How many of the newest toasts the last view showed (set by the
  // overlays; view() starts their clocks).
  mutable std::size_t toasts_on_screen = 0;
  // The last view showed the dialog's refusal in its status line (set by
  // the overlays; view() then takes its toast off the list).
  mutable bool refusal_on_screen = false;
  ui_components::stats::Stats stats;
  bool stats_open = false;
  ui_components::titlebar::WindowCommands window_commands;
  std::optional<std::uint16_t> font;
  bool light = false;
  bool gui = true;

 private:
  void flush_outbox();
  void apply_stream_messages(std::vector<worker::StreamMessage> messages);
  void apply_log_page(worker::WorkerEvent::Logs reply);
  // Drops the oldest entries beyond kLogListCap.
  static void keep_newest_log_lines(std::vector<logs::LogLine>& list);
  void apply_status(std::expected<api::StatusResponse, api::ApiError> result);
  void apply_connectivity(const api::ConnectivityResponse& report);
  void apply_new_alerts(std::vector<api::Alert> alerts);
  // A look-up's answer with `ticket`: it and every older look-up are through.
  void bindings_answered(std::uint64_t ticket);

  // Hands the wake-up to the threads that queue results for tick: every
  // value queued in the worker's event channel (a poll's once, when it is
  // through or must wait for room), the live stream's channel and the login
  // channel calls the window's waker, and the frame it brings drains them
  // all. A thread waiting for room there is released by that drain, or by
  // the receiver dropped (a stream stopped, a worker replaced).
  void notify_receivers();
  // Drops the refusal and the awaited request of a dialog that has closed.
  void forget_closed_dialogs();

  theme::Theme theme_ = theme::dark();
  std::uint64_t generation_ = 0;
  std::optional<gfx::Waker> waker_;  // the window's, from the frames
  chan::Notify wake_;                // calls waker_
  std::optional<float> wake_at_;     // the next self-made change, on the frame clock
};

// Applies one message of the log query's suggestion input.
std::optional<ui_components::suggest::SuggestOutcome> update_suggest_state(
    ui_components::suggest::SuggestState& state, ui_components::suggest::SuggestMsg message);

// The one reading of the editor's rows as variables, added to `out`: each
// key trimmed of Unicode white space at both ends, rows whose trimmed key is
// empty skipped, a later row replacing the value of an earlier one with the
// same trimmed key; values untrimmed.
void env_map(std::span<const EnvRow> rows, EnvView& out);

// One connectivity target as a row.
ConnectivityRow connectivity_row(const api::ConnectivityTarget& target);

}  // namespace orvexfe::app
