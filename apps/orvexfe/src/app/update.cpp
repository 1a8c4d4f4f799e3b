// The application's update: one user message at a time changes the state,
// raises toasts and sends worker commands.

#include <fmt/format.h>

#include <utility>

#include "orvexfe/app/app.hpp"
#include "orvexfe/open_url.hpp"
#include "orvexfe/pages/split_list.hpp"
#include "text/space.hpp"
#include "ui/clipboard.hpp"

namespace orvexfe::app {

namespace {

using ui_components::toast::ToastLevel;
using worker::WorkerCommand;

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

std::optional<std::string> absent_when_empty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

template <class T>
std::optional<T> take(std::optional<T>& slot) {
  std::optional<T> out = std::move(slot);
  slot.reset();
  return out;
}

class Update {
 public:
  explicit Update(App& app) : a_(app) {}

  // ---- navigation
  bool operator()(Msg::OpenService& m) {
    a_.open_service(std::move(m.service_id));
    return false;
  }
  bool operator()(Msg::SelectServiceTab& m) {
    auto* shown = std::get_if<page::Service>(&a_.page);
    if (!shown) return false;
    shown->tab = m.tab;
    const std::string& id = shown->id;
    switch (m.tab) {
      case ServiceTab::Overview:
        a_.load_service_extras(id);
        break;
      case ServiceTab::Logs:
        if (!a_.log_lines.contains(id)) a_.show_log_page(std::nullopt);
        if (!a_.live_mode) {
          a_.live_mode = true;
          a_.start_log_stream();
        }
        break;
      case ServiceTab::Env:
        if (!a_.details.contains(id)) a_.send_command({WorkerCommand::LoadService{id}});
        a_.init_env_editor(id);
        break;
      case ServiceTab::Metrics:
        if (a_.metrics_disabled) break;
        if (!a_.activity.contains(id)) a_.send_command({WorkerCommand::LoadServiceMetrics{id}});
        a_.send_command({WorkerCommand::LoadServiceStats{id}});
        break;
      case ServiceTab::Releases:
        if (!a_.releases.contains(id)) a_.send_command({WorkerCommand::LoadReleases{id}});
        break;
      case ServiceTab::Binaries:
        if (!a_.binaries.contains(id)) a_.send_command({WorkerCommand::LoadArtifacts{id}});
        break;
    }
    return false;
  }
  bool operator()(Msg::Back&) {
    if (std::holds_alternative<page::Services>(a_.page)) return true;
    if (std::holds_alternative<page::Package>(a_.page)) {
      a_.page = page::Packages{};
      return false;
    }
    if (std::holds_alternative<page::Service>(a_.page)) stop_live();
    a_.page = page::Services{};
    return false;
  }
  bool operator()(Msg::Quit&) { return true; }
  bool operator()(Msg::Refresh&) {
    a_.send_command({WorkerCommand::PollNow{}});
    if (std::holds_alternative<page::Apps>(a_.page))
      a_.send_command({WorkerCommand::LoadPackages{}});
    else if (std::holds_alternative<page::Alerts>(a_.page))
      a_.send_command({WorkerCommand::LoadAlerts{a_.alert_topic_filter}});
    else if (std::holds_alternative<page::Metrics>(a_.page))
      a_.send_command({WorkerCommand::LoadTraffic{}});
    return false;
  }
  bool operator()(Msg::SelectTopTab& m) {
    stop_live();
    switch (m.tab) {
      case TopTab::Services:
        a_.page = page::Services{};
        break;
      case TopTab::Upstreams:
        if (a_.upstreams.empty()) a_.send_command({WorkerCommand::LoadUpstreams{}});
        a_.page = page::Upstreams{};
        break;
      case TopTab::Packages:
        a_.send_command({WorkerCommand::LoadPackages{}});
        a_.page = page::Packages{};
        break;
      case TopTab::Apps:
        a_.send_command({WorkerCommand::LoadPackages{}});
        a_.page = page::Apps{};
        break;
      case TopTab::Secrets:
        a_.send_command({WorkerCommand::LoadSecrets{}});
        a_.send_command({WorkerCommand::LoadBindings{}});
        a_.page = page::Secrets{};
        break;
      case TopTab::Alerts:
        a_.send_command({WorkerCommand::LoadAlerts{a_.alert_topic_filter}});
        a_.page = page::Alerts{};
        break;
      case TopTab::Metrics:
        if (!a_.metrics_disabled && !a_.metrics_summary)
          a_.send_command({WorkerCommand::LoadMetricsSummary{}});
        a_.send_command({WorkerCommand::LoadSavedQueries{}});
        a_.send_command({WorkerCommand::LoadTraffic{}});
        a_.page = page::Metrics{};
        break;
    }
    return false;
  }
  bool operator()(Msg::OpenPackage& m) {
    a_.send_command({WorkerCommand::LoadPackage{m.name}});
    a_.page = page::Package{std::move(m.name)};
    return false;
  }
  bool operator()(Msg::ServicesTable& m) {
    open_listed(a_.services_table.update(std::move(m.msg)));
    return false;
  }
  bool operator()(Msg::CardsScrolled& m) {
    a_.cards_scroll = m.report;
    return false;
  }
  bool operator()(Msg::OpenPalette&) {
    a_.palette.query.clear();
    a_.palette.selected = 0;
    a_.palette.open = true;
    return false;
  }
  bool operator()(Msg::Palette& m) {
    open_listed(a_.palette.update(std::move(m.msg)));
    return false;
  }
  bool operator()(Msg::FocusLogQuery&) {
    ++a_.log_query_focus;
    return false;
  }

  // ---- service actions
  bool operator()(Msg::ReloadConfig&) {
    if (a_.config_reloading) return false;
    a_.config_reloading = true;
    a_.send_announced("Reloading configuration", {WorkerCommand::ReloadServices{}});
    return false;
  }
  bool operator()(Msg::ServiceAction& m) {
    if (!a_.pending_actions.insert(m.service_id).second) return false;
    std::string notice = fmt::format("{} requested for {}", api::service_action_name(m.action), m.service_id);
    a_.send_announced(std::move(notice), {WorkerCommand::ServiceAction{std::move(m.service_id), m.action}});
    return false;
  }
  bool operator()(Msg::ActivateRelease& m) {
    if (!a_.pending_actions.insert(m.service_id).second) return false;
    std::string notice = fmt::format("activate requested for {}", m.service_id);
    a_.send_announced(std::move(notice),
                      {WorkerCommand::ActivateRelease{std::move(m.service_id), std::move(m.release_id)}});
    return false;
  }
  bool operator()(Msg::Rollback& m) {
    if (!a_.pending_actions.insert(m.service_id).second) return false;
    std::string notice = fmt::format("rollback requested for {}", m.service_id);
    a_.send_announced(std::move(notice),
                      {WorkerCommand::Rollback{std::move(m.service_id), std::move(m.release_id)}});
    return false;
  }

  // ---- logs
  bool operator()(Msg::SetLogFilter& m) {
    a_.log_filter = std::move(m.text);
    return false;
  }
  bool operator()(Msg::LogQueryInput& m) {
    std::vector<std::string> suggestions = a_.log_query_suggestions();
    auto outcome = update_suggest_state(a_.log_suggest, std::move(m.msg));
    if (!outcome) return false;
    using O = ui_components::suggest::SuggestOutcome;
    if (auto* changed = std::get_if<O::Changed>(&outcome->kind)) {
      a_.log_filter = std::move(changed->text);
    } else if (auto* picked = std::get_if<O::Picked>(&outcome->kind)) {
      if (picked->index < suggestions.size()) a_.log_filter = std::move(suggestions[picked->index]);
    } else {
      a_.show_log_page(std::nullopt);
    }
    return false;
  }
  bool operator()(Msg::LoadLatestLogs&) {
    a_.show_log_page(std::nullopt);
    return false;
  }
  bool operator()(Msg::LoadLogPage& m) {
    a_.show_log_page(m.page);
    return false;
  }
  bool operator()(Msg::LogScrolled& m) {
    const auto& r = m.report;
    const bool at_end = r.offset.y + r.viewport.y >= r.content.y - 1;
    a_.logs_follow = at_end && a_.on_last_log_page();
    return false;
  }
  bool operator()(Msg::ToggleLive&) {
    if (a_.live_mode) {
      stop_live();
      return false;
    }
    // From an older page the newest one is loaded first, as on opening the
    // tab, so that the stream's lines follow the lines before them.
    if (a_.log_page) {
      if (const auto* shown = a_.service_page()) a_.log_lines.erase(shown->id);
      a_.show_log_page(std::nullopt);
    }
    a_.log_page.reset();
    a_.logs_follow = true;
    a_.start_log_stream();
    return false;
  }

  // ---- SQL console
  bool operator()(Msg::SetSql& m) {
    a_.sql_text = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SqlResultShown&) {
    a_.sql_reveal = false;
    return false;
  }
  bool operator()(Msg::RunQuery&) {
    std::string sql = trimmed(a_.sql_text);
    if (sql.empty() || a_.query_running) return false;
    a_.query_running = true;
    a_.send_command({WorkerCommand::RunQuery{std::move(sql)}});
    return false;
  }
  bool operator()(Msg::OpenSaveQuery&) {
    if (!text::trim(a_.sql_text).empty()) a_.save_query_open = true;
    return false;
  }
  bool operator()(Msg::SetQueryName& m) {
    a_.save_query_name = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SaveQuery&) {
    std::string name = trimmed(a_.save_query_name);
    std::string sql = trimmed(a_.sql_text);
    if (name.empty() || sql.empty()) {
      a_.refuse(FormDialog::SaveQuery, "a name and a query are required");
      return false;
    }
    a_.send_command({WorkerCommand::SaveQuery{std::move(name), std::move(sql)}});
    a_.save_query_open = false;
    a_.save_query_name.clear();
    return false;
  }
  bool operator()(Msg::CancelSaveQuery&) {
    a_.save_query_open = false;
    a_.save_query_name.clear();
    return false;
  }
  bool operator()(Msg::UseSavedQuery& m) {
    for (const auto& query : a_.saved_queries)
      if (query.name == m.name) {
        a_.sql_text = query.sql;
        break;
      }
    return false;
  }
  bool operator()(Msg::DeleteSavedQuery& m) {
    a_.send_command({WorkerCommand::DeleteQuery{std::move(m.name)}});
    return false;
  }

  // ---- alerts, links, apps
  bool operator()(Msg::FilterAlertTopic& m) {
    a_.alert_topic_filter = std::move(m.topic);
    a_.send_command({WorkerCommand::LoadAlerts{a_.alert_topic_filter}});
    return false;
  }
  bool operator()(Msg::SetReportsShown& m) {
    a_.reports_shown = m.shown;
    return false;
  }
  bool operator()(Msg::AckAlert& m) {
    a_.send_command({WorkerCommand::AckAlert{std::move(m.alert_id), a_.alert_topic_filter}});
    return false;
  }
  bool operator()(Msg::OpenLink& m) {
    if (is_web_link(m.url))
      open_url(m.url);
    else
      a_.toasts.push(ToastLevel::Error, fmt::format("not a web link: {}", m.url));
    return false;
  }
  bool operator()(Msg::InstallApp&) {
    a_.toasts.push(ToastLevel::Info, "APK installs run in the Android app");
    return false;
  }

  // ---- shell
  bool operator()(Msg::ToggleTheme&) {
    a_.install_theme(!a_.light);
    return false;
  }
  bool operator()(Msg::ToggleStats&) {
    a_.stats_open = !a_.stats_open;
    return false;
  }
  bool operator()(Msg::DismissToast& m) {
    a_.toasts.dismiss(m.id);
    return false;
  }
  bool operator()(Msg::TitleBar& m) { return a_.window_commands.push(m.code); }
  bool operator()(Msg::Login& m) {
    a_.handle_login_msg(std::move(m.msg));
    return false;
  }

  // ---- binary upload and deletion
  bool operator()(Msg::SetUploadPath& m) {
    a_.upload_path = std::move(m.text);
    return false;
  }
  bool operator()(Msg::Upload&) {
    const page::Service* shown = a_.service_page();
    std::string path = trimmed(a_.upload_path);
    if (!shown || path.empty() || a_.uploading) return false;
    a_.uploading = true;
    std::string notice = fmt::format("uploading {}", path);
    a_.send_announced(std::move(notice), {WorkerCommand::UploadBinary{shown->id, std::move(path)}});
    return false;
  }
  bool operator()(Msg::AskDeleteBinary& m) {
    // The binary is remembered with the service it was listed under.
    const page::Service* shown = a_.service_page();
    if (shown)
      a_.binary_pending_delete = BinaryRef{shown->id, std::move(m.binary_id)};
    else
      a_.binary_pending_delete.reset();
    return false;
  }
  bool operator()(Msg::ConfirmDeleteBinary& m) {
    // The question shows only on its own service's page, and a yes deletes there.
    auto pending = take(a_.binary_pending_delete);
    const page::Service* shown = a_.service_page();
    if (m.answer == kYes && pending && shown && shown->id == pending->service_id)
      a_.send_command(
          {WorkerCommand::DeleteArtifact{std::move(pending->service_id), std::move(pending->binary_id)}});
    return false;
  }

  // ---- environment editor
  bool operator()(Msg::SetEnvKey& m) {
    if (EnvRow* row = env_row(m.row)) row->first = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetEnvValue& m) {
    if (EnvRow* row = env_row(m.row)) row->second = std::move(m.text);
    return false;
  }
  bool operator()(Msg::AddEnvRow&) {
    a_.add_env_row();
    return false;
  }
  bool operator()(Msg::RemoveEnvRow& m) {
    if (env_row(m.row)) a_.env_rows->erase(a_.env_rows->begin() + static_cast<std::ptrdiff_t>(m.row));
    return false;
  }
  bool operator()(Msg::ToggleEnvReveal& m) {
    if (!a_.env_revealed.erase(m.name)) a_.env_revealed.insert(std::move(m.name));
    return false;
  }
  bool operator()(Msg::OpenAttachForService&) {
    const page::Service* shown = a_.service_page();
    if (!shown) return false;
    a_.attach_form = AttachForm{shown->id, {}, {}};
    if (a_.secrets.empty()) a_.send_command({WorkerCommand::LoadSecrets{}});
    a_.secret_dialog = SecretDialog::Attach;
    a_.attach_secret_field = true;
    return false;
  }
  bool operator()(Msg::SaveEnv&) {
    const page::Service* shown = a_.service_page();
    if (!shown || a_.env_saving) return false;
    EnvChanges changes = a_.env_changes(shown->id);
    if (changes.set.empty() && changes.unset.empty()) {
      a_.toasts.push(ToastLevel::Info, "no environment changes to save");
      return false;
    }
    a_.env_saving = true;
    a_.send_announced("saving environment \u2014 restart the service to apply",
                      {WorkerCommand::SaveEnv{shown->id, std::move(changes.set), std::move(changes.unset)}});
    return false;
  }
  bool operator()(Msg::ResetEnv&) {
    a_.env_rows.reset();
    if (const page::Service* shown = a_.service_page()) a_.init_env_editor(shown->id);
    return false;
  }

  // ---- upstream form
  bool operator()(Msg::SetUpstreamId& m) {
    a_.upstream_form.id = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetUpstreamDomains& m) {
    a_.upstream_form.domains = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetUpstreamTarget& m) {
    a_.upstream_form.target = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetUpstreamProtocol& m) {
    a_.upstream_form.protocol = std::move(m.text);
    return false;
  }
  bool operator()(Msg::AddUpstream&) {
    UpstreamForm form = std::exchange(a_.upstream_form, {});
    auto upstream = std::make_unique<api::ExternalUpstream>();
    upstream->id = trimmed(form.id);
    upstream->domains = pages::split_list(form.domains);
    upstream->target = trimmed(form.target);
    upstream->protocol = trimmed(form.protocol);
    if (upstream->protocol.empty()) upstream->protocol = "http";
    upstream->enabled = true;
    if (upstream->id.empty() || upstream->target.empty()) {
      a_.upstream_form = std::move(form);
      a_.toasts.push(ToastLevel::Error, "upstream id and target are required");
      return false;
    }
    std::string notice = fmt::format("saving upstream {}", upstream->id);
    a_.send_announced(std::move(notice), {WorkerCommand::AddUpstream{std::move(upstream)}});
    return false;
  }
  bool operator()(Msg::AskRemoveUpstream& m) {
    a_.upstream_pending_remove = std::move(m.upstream_id);
    return false;
  }
  bool operator()(Msg::ConfirmRemoveUpstream& m) {
    auto pending = take(a_.upstream_pending_remove);
    if (m.answer == kYes && pending) a_.send_command({WorkerCommand::RemoveUpstream{std::move(*pending)}});
    return false;
  }

  // ---- add-secret dialog
  bool operator()(Msg::OpenAddSecret&) {
    a_.secret_dialog = SecretDialog::Add;
    return false;
  }
  bool operator()(Msg::SetSecretId& m) {
    a_.secret_form.id = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetSecretValue& m) {
    a_.secret_form.value = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetSecretGroup& m) {
    a_.secret_form.group = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetSecretTags& m) {
    a_.secret_form.tags = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetSecretAutoInject& m) {
    a_.secret_form.auto_inject = m.on;
    return false;
  }
  // The add form keeps what was typed, as the attach form does (below).
  bool operator()(Msg::CreateSecret&) {
    const AddSecretForm& form = a_.secret_form;
    std::string id = trimmed(form.id);
    if (id.empty() || form.value.empty()) {
      a_.refuse(FormDialog::AddSecret, "secret id and value are required");
      return false;
    }
    std::string notice = fmt::format("storing secret {}", id);
    a_.send_for(FormDialog::AddSecret,
                {WorkerCommand::CreateSecret{std::move(id), form.value, pages::split_list(form.tags),
                                             absent_when_empty(trimmed(form.group)), form.auto_inject}},
                std::move(notice));
    return false;
  }

  // ---- attach dialog
  bool operator()(Msg::OpenAttachForSecret& m) {
    a_.attach_form.secret = std::move(m.secret_id);
    a_.secret_dialog = SecretDialog::Attach;
    a_.attach_secret_field = false;
    return false;
  }
  bool operator()(Msg::SetAttachService& m) {
    a_.attach_form.service = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetAttachSecret& m) {
    a_.attach_form.secret = std::move(m.text);
    return false;
  }
  bool operator()(Msg::SetAttachInjectAs& m) {
    a_.attach_form.inject_as = std::move(m.text);
    return false;
  }
  // The add, attach and rename forms keep what the user typed until the
  // server takes the request (a success empties every secret form): a
  // refused request, or a failed check, leaves the dialog as it was, ready
  // to be corrected and sent again.
  bool operator()(Msg::AttachSecret&) {
    const AttachForm& form = a_.attach_form;
    std::string service = trimmed(form.service);
    std::string secret = trimmed(form.secret);
    if (service.empty() || secret.empty()) {
      a_.refuse(FormDialog::AttachSecret, "service and secret are required");
      return false;
    }
    a_.send_for(FormDialog::AttachSecret,
                {WorkerCommand::AttachSecret{std::move(service), std::move(secret),
                                             absent_when_empty(trimmed(form.inject_as))}});
    return false;
  }
  bool operator()(Msg::DetachSecret& m) {
    a_.send_command({WorkerCommand::DetachSecret{std::move(m.service_id), std::move(m.secret_id)}});
    return false;
  }

  // ---- rename dialog
  bool operator()(Msg::OpenRenameSecret& m) {
    a_.rename_form = RenameForm{std::move(m.secret_id), {}};
    a_.value_dialog = ValueDialog{};
    a_.secret_dialog = SecretDialog::Rename;
    return false;
  }
  bool operator()(Msg::SetNewSecretId& m) {
    a_.rename_form.new_id = std::move(m.text);
    return false;
  }
  bool operator()(Msg::RenameSecret&) {
    const RenameForm& form = a_.rename_form;
    std::string new_id = trimmed(form.new_id);
    if (new_id.empty() || form.old_id.empty() || new_id == form.old_id) {
      a_.refuse(FormDialog::RenameSecret, "a new, different secret id is required");
      return false;
    }
    std::string notice = fmt::format("renaming secret {} to {}", form.old_id, new_id);
    a_.send_for(FormDialog::RenameSecret, {WorkerCommand::RenameSecret{form.old_id, std::move(new_id)}},
                std::move(notice));
    a_.send_command({WorkerCommand::LoadBindings{}});
    return false;
  }

  // ---- value dialog
  bool operator()(Msg::OpenSecretValue& m) {
    a_.value_dialog = ValueDialog{};
    a_.value_dialog.secret_id = std::move(m.secret_id);
    a_.secret_dialog = SecretDialog::Value;
    return false;
  }
  bool operator()(Msg::RevealSecretValue&) {
    ValueDialog& d = a_.value_dialog;
    if (d.loading) {
      d.hide_requested = false;
    } else if (!d.revealed && !d.secret_id.empty()) {
      d.loading = true;
      d.error.reset();
      a_.send_command({WorkerCommand::RevealSecret{d.secret_id}});
    }
    return false;
  }
  bool operator()(Msg::HideSecretValue&) {
    ValueDialog& d = a_.value_dialog;
    d.revealed.reset();
    d.error.reset();
    if (d.loading) d.hide_requested = true;
    return false;
  }
  bool operator()(Msg::CopySecretValue&) {
    if (!a_.value_dialog.revealed) return false;
    if (auto copied = ui::clipboard::set_text(*a_.value_dialog.revealed))
      a_.toasts.push(ToastLevel::Success, "value copied to the clipboard");
    else
      a_.toasts.push(ToastLevel::Error, fmt::format("copy failed: {}", copied.error()));
    return false;
  }
  bool operator()(Msg::SetReplacementValue& m) {
    a_.value_dialog.replacement = std::move(m.text);
    return false;
  }
  bool operator()(Msg::StoreSecretVersion&) {
    ValueDialog& d = a_.value_dialog;
    if (d.secret_id.empty() || d.replacement.empty()) {
      a_.refuse(FormDialog::SecretValue, "a replacement value is required");
      return false;
    }
    WorkerCommand::CreateSecret command{d.secret_id, std::move(d.replacement), {}, std::nullopt, false};
    for (const auto& secret : a_.secrets)
      if (secret.id == d.secret_id) {
        command.tags = secret.tags;
        command.group = absent_when_empty(secret.group);
        command.auto_inject = secret.auto_inject;
        break;
      }
    a_.send_for(FormDialog::SecretValue, {std::move(command)},
                fmt::format("storing a new version of {}", d.secret_id));
    d.revealed.reset();
    d.replacement.clear();
    return false;
  }
  bool operator()(Msg::AskDeleteSecret& m) {
    a_.secret_dialog = SecretDialog::None;
    a_.value_dialog = ValueDialog{};
    a_.secret_pending_delete = std::move(m.secret_id);
    return false;
  }
  bool operator()(Msg::ConfirmDeleteSecret& m) {
    auto pending = take(a_.secret_pending_delete);
    if (m.answer == kYes && pending) a_.send_command({WorkerCommand::DeleteSecret{std::move(*pending)}});
    return false;
  }
  bool operator()(Msg::CloseSecretDialog&) {
    a_.secret_dialog = SecretDialog::None;
    a_.value_dialog = ValueDialog{};
    return false;
  }
  bool operator()(Msg::SetAutoInject& m) {
    a_.send_command({WorkerCommand::UpdateSecret{std::move(m.secret_id), std::nullopt, std::nullopt, m.on}});
    return false;
  }

  // ---- package versions
  bool operator()(Msg::AskDeleteVersion& m) {
    a_.package_version_pending_delete =
        PackageVersionRef{std::move(m.name), std::move(m.version), std::move(m.target)};
    return false;
  }
  bool operator()(Msg::ConfirmDeleteVersion& m) {
    auto pending = take(a_.package_version_pending_delete);
    if (m.answer == kYes && pending)
      a_.send_command({WorkerCommand::DeletePackageVersion{
          std::move(pending->name), std::move(pending->version), std::move(pending->target)}});
    return false;
  }

 private:
  void stop_live() {
    if (a_.log_stream) std::move(*a_.log_stream).stop();
    a_.log_stream.reset();
    a_.live_mode = false;
  }
  // Opens the service at `index` of the services list, when there is one.
  void open_listed(std::optional<std::size_t> index) {
    if (index && *index < a_.services.size()) a_.open_service(a_.services[*index].id);
  }
  EnvRow* env_row(std::uint64_t index) {
    if (!a_.env_rows || index >= a_.env_rows->size()) return nullptr;
    return &(*a_.env_rows)[index];
  }

  App& a_;
};

}  // namespace

bool App::update(Msg message) {
  touch();
  const bool quit = std::visit(Update(*this), message.kind);
  forget_closed_dialogs();
  return quit;
}

}  // namespace orvexfe::app
