#pragma once
// One user action of the client's pages and widgets, as App::update takes
// it. Every message owns its payload and is copyable: the UI regions hand
// out copies of the message an element raises. Text inputs raise their
// message on every change with the whole new text; a confirm dialog answers
// 0 for yes and any other value for no.
//
//   app.update({Msg::ServiceAction{"web", api::ServiceAction::Restart}});

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "orvexfe/api/endpoints.hpp"
#include "ui/element/handlers.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/suggest.hpp"
#include "ui_components/table/state.hpp"

namespace orvexfe::app {

// The top tab strip, in its order.
enum class TopTab : std::uint8_t {
  Services = 0,
  Upstreams = 1,
  Packages = 2,
  Apps = 3,
  Secrets = 4,
  Alerts = 5,
  Metrics = 6
};

// A confirm dialog's answer: kYes, anything else is no.
inline constexpr std::uint8_t kYes = 0;

// The service page's tab strip, in its order.
enum class ServiceTab : std::uint8_t {
  Overview = 0,
  Logs = 1,
  Env = 2,
  Metrics = 3,
  Releases = 4,
  Binaries = 5
};

// One message of the login form: a new text for a field (the kinds 0 to 2
// are the field selectors of the form's inputs), or submit.
struct LoginMsg {
  enum class Kind : std::uint8_t { SetUrl = 0, SetUsername = 1, SetPassword = 2, Submit = 3 };
  Kind kind = Kind::Submit;
  std::string text;
};

// The position of T among the kinds Ts (sizeof...(Ts) when it is none).
template <class T, class... Ts>
constexpr std::size_t kind_index(std::variant<Ts...>*) {
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
    if (same[i]) return i;
  }
  return sizeof...(Ts);
}

struct Msg {
  // ---- navigation
  struct OpenService {
    std::string service_id;
  };
  struct SelectServiceTab {
    ServiceTab tab = ServiceTab::Overview;
  };
  struct Back {};
  struct Quit {};
  struct Refresh {};
  // ---- services
  struct ReloadConfig {};
  struct ServiceAction {
    std::string service_id;
    api::ServiceAction action = api::ServiceAction::Start;
  };
  struct ActivateRelease {
    std::string service_id;
    std::optional<std::string> release_id;
  };
  struct Rollback {
    std::string service_id;
    std::optional<std::string> release_id;
  };
  struct ServicesTable {
    ui_components::table::TableMsg msg;
  };
  struct CardsScrolled {
    ::ui::element::ScrollInfo report;
  };
  struct OpenPalette {};
  struct Palette {
    ui_components::palette::PaletteMsg msg;
  };
  struct FocusLogQuery {};
  // ---- SQL console
  struct SetSql {
    std::string text;
  };
  struct RunQuery {};
  // The page has scrolled to the answer of the last query.
  struct SqlResultShown {};
  struct OpenSaveQuery {};
  struct SetQueryName {
    std::string text;
  };
  struct SaveQuery {};
  struct CancelSaveQuery {};
  struct UseSavedQuery {
    std::string name;
  };
  struct DeleteSavedQuery {
    std::string name;
  };
  // ---- alerts and links
  struct FilterAlertTopic {
    std::optional<std::string> topic;  // none: every topic
  };
  struct SetReportsShown {
    bool shown = false;
  };
  struct AckAlert {
    std::string alert_id;
  };
  struct OpenLink {
    std::string url;
  };
  // ---- binaries
  struct AskDeleteBinary {
    std::string binary_id;
  };
  struct ConfirmDeleteBinary {
    std::uint8_t answer = 1;
  };
  // ---- logs
  struct LogQueryInput {
    ui_components::suggest::SuggestMsg msg;
  };
  struct SetLogFilter {
    std::string text;
  };
  struct LoadLatestLogs {};
  struct LoadLogPage {
    std::uint64_t page = 1;
  };
  struct LogScrolled {
    ::ui::element::ScrollInfo report;
  };
  struct ToggleLive {};
  // ---- upload
  struct SetUploadPath {
    std::string text;
  };
  struct Upload {};
  struct SelectTopTab {
    TopTab tab = TopTab::Services;
  };
  // ---- environment editor
  struct SetEnvKey {
    std::string text;
    std::uint64_t row = 0;
  };
  struct SetEnvValue {
    std::string text;
    std::uint64_t row = 0;
  };
  struct AddEnvRow {};
  struct RemoveEnvRow {
    std::uint64_t row = 0;
  };
  struct ToggleEnvReveal {
    std::string name;
  };
  struct OpenAttachForService {};
  struct SaveEnv {};
  struct ResetEnv {};
  // ---- upstream form
  struct SetUpstreamId {
    std::string text;
  };
  struct SetUpstreamDomains {
    std::string text;
  };
  struct SetUpstreamTarget {
    std::string text;
  };
  struct SetUpstreamProtocol {
    std::string text;
  };
  struct AddUpstream {};
  // ---- secret dialogs
  struct SetSecretId {
    std::string text;
  };
  struct SetSecretValue {
    std::string text;
  };
  struct SetSecretGroup {
    std::string text;
  };
  struct SetSecretTags {
    std::string text;
  };
  struct SetSecretAutoInject {
    bool on = false;
  };
  struct OpenAddSecret {};
  struct OpenAttachForSecret {
    std::string secret_id;
  };
  struct OpenRenameSecret {
    std::string secret_id;
  };
  struct SetNewSecretId {
    std::string text;
  };
  struct RenameSecret {};
  struct OpenSecretValue {
    std::string secret_id;
  };
  struct RevealSecretValue {};
  struct HideSecretValue {};
  struct CopySecretValue {};
  struct SetReplacementValue {
    std::string text;
  };
  struct StoreSecretVersion {};
  struct CloseSecretDialog {};
  struct CreateSecret {};
  struct SetAttachService {
    std::string text;
  };
  struct SetAttachSecret {
    std::string text;
  };
  struct SetAttachInjectAs {
    std::string text;
  };
  struct AttachSecret {};
  struct AskDeleteSecret {
    std::string secret_id;
  };
  struct ConfirmDeleteSecret {
    std::uint8_t answer = 1;
  };
  struct DetachSecret {
    std::string service_id;
    std::string secret_id;
  };
  struct SetAutoInject {
    std::string secret_id;
    bool on = false;
  };
  // ---- upstreams and packages
  struct AskRemoveUpstream {
    std::string upstream_id;
  };
  struct ConfirmRemoveUpstream {
    std::uint8_t answer = 1;
  };
  struct OpenPackage {
    std::string name;
  };
  struct AskDeleteVersion {
    std::string name;
    std::string version;
    std::optional<std::string> target;
  };
  struct ConfirmDeleteVersion {
    std::uint8_t answer = 1;
  };
  struct InstallApp {
    std::string name;
  };
  // ---- shell
  struct ToggleTheme {};
  struct ToggleStats {};
  struct DismissToast {
    std::uint64_t id = 0;
  };
  struct TitleBar {
    std::uint8_t code = 0;  // ui_components::titlebar's codes
  };
  struct Login {
    LoginMsg msg;
  };

  using Kind = std::variant<
      OpenService, SelectServiceTab, Back, Quit, Refresh, ReloadConfig, ServiceAction, ActivateRelease,
      Rollback, ServicesTable, CardsScrolled, OpenPalette, Palette, FocusLogQuery, SetSql, RunQuery,
      SqlResultShown, OpenSaveQuery, SetQueryName, SaveQuery, CancelSaveQuery, UseSavedQuery,
      DeleteSavedQuery, FilterAlertTopic, SetReportsShown, AckAlert, OpenLink, AskDeleteBinary,
      ConfirmDeleteBinary, LogQueryInput, SetLogFilter, LoadLatestLogs, LoadLogPage, LogScrolled, ToggleLive,
      SetUploadPath, Upload, SelectTopTab, SetEnvKey, SetEnvValue, AddEnvRow, RemoveEnvRow, ToggleEnvReveal,
      OpenAttachForService, SaveEnv, ResetEnv, SetUpstreamId, SetUpstreamDomains, SetUpstreamTarget,
      SetUpstreamProtocol, AddUpstream, SetSecretId, SetSecretValue, SetSecretGroup, SetSecretTags,
      SetSecretAutoInject, OpenAddSecret, OpenAttachForSecret, OpenRenameSecret, SetNewSecretId, RenameSecret,
      OpenSecretValue, RevealSecretValue, HideSecretValue, CopySecretValue, SetReplacementValue,
      StoreSecretVersion, CloseSecretDialog, CreateSecret, SetAttachService, SetAttachSecret,
      SetAttachInjectAs, AttachSecret, AskDeleteSecret, ConfirmDeleteSecret, DetachSecret, SetAutoInject,
      AskRemoveUpstream, ConfirmRemoveUpstream, OpenPackage, AskDeleteVersion, ConfirmDeleteVersion,
      InstallApp, ToggleTheme, ToggleStats, DismissToast, TitleBar, Login>;
  Kind kind;

  // A message of one kind. Building, copying and destroying the 88-way
  // variant is compiled once, in src/app/msg.cpp: done inline, each kind a
  // source raises instantiated one nested union constructor per kind before
  // it, most of the compile time of every source that raises messages.
  template <class T>
    requires(kind_index<T>(static_cast<Kind*>(nullptr)) < std::variant_size_v<Kind>)
  Msg(T k) : Msg(kind_index<T>(static_cast<Kind*>(nullptr)), &k) {}
  Msg(const Msg&);
  Msg(Msg&&) noexcept;
  Msg& operator=(const Msg&);
  Msg& operator=(Msg&&) noexcept;
  ~Msg();

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }

 private:
  // Moves the kind at `index` out of `payload`.
  Msg(std::size_t index, void* payload);
};

static_assert(std::variant_size_v<Msg::Kind> == 88);
static_assert(std::is_copy_constructible_v<Msg> && std::is_copy_assignable_v<Msg> &&
              std::is_nothrow_move_constructible_v<Msg>);

}  // namespace orvexfe::app
