// The team on the home screen: the profile, the captain's roster edit, the result
// of the roster check with the per-slot changes, and the single-player editors.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/Scenes.h"
#include "screens/core/TextUnits.h"
#include "screens/team/TeamManagerScript.h"

namespace app {

namespace {

using engine::Rect;
const std::string cls = "TeamManagerScript";

// The confirmation's per-slot controls: each shown only for what the checked roster changes.
struct SlotControls {
  std::array<engine::Element*, 4> change{};  // slots 2 to 5
  std::array<engine::Element*, 3> remove{};  // slots 3 to 5
};

// From the summary the check just filled: a slot in the roster whose entries differ from
// the stored player offers its change; a stored player left out of the roster, its removal.
void MarkSlotChanges(team::TeamManagerScript* m, const SlotControls& controls) {
  for (int k = 2; k <= 5; ++k) {
    const auto i = static_cast<std::size_t>(k - 2);
    const team::TeamManagerScript::Place& place = m->PlaceOf(k);
    const std::string& name = m->_teamDetailsText[static_cast<std::size_t>(2 * k - 1)]->text();
    const std::string& phone = m->_teamDetailsText[static_cast<std::size_t>(2 * k)]->text();
    const bool inRoster = phone != "MISSING";  // too short to be a checked phone
    const bool stored = place.name != "NA" && place.phone != "NA";
    const bool changed = !stored || name != place.name || phone != core::text16::DropUnits16(place.phone, 3);
    controls.change[i]->SetActive(inRoster && changed);
    if (k >= 3) controls.remove[i - 1]->SetActive(!inRoster && stored);
  }
}

// The roster as the record holds it: every place's name and stored phone.
using Roster = std::array<core::TeamPlayer, 5>;

Roster RosterOf(const core::UserDataSciptable& u) { return u.teamPlayers; }

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return out;
}

// What leaving the roster edit would throw away and what is already with the service:
// single-player changes and removals are sent the moment they are made, the edit
// panel's typed entries never are. Empty when nothing is typed.
std::string LeaveEditText(const team::TeamManagerScript& m, const Roster& atOpen) {
  std::vector<std::string> typed;
  if (TextOf(m._teamNameEditTxt) != m._Tname) typed.push_back("the team name");
  for (int k = 1; k <= 5; ++k) {
    const team::TeamManagerScript::Place& place = m.PlaceOf(k);
    // The panel shows a filled slot's entries and "NA" in both fields of an empty one.
    const bool filled = k <= 2 || (place.name != "NA" && place.phone != "NA");
    const std::string name = filled ? place.name : "NA";
    const std::string phone = filled ? core::text16::DropUnits16(place.phone, 3) : "NA";
    if (TextOf(place.nameEditTxt) != name || TextOf(place.phoneEditTxt) != phone)
      typed.push_back(k == 1 ? "the captain" : "player " + std::to_string(k));
  }
  if (typed.empty()) return {};

  std::vector<std::string> saved;
  const Roster now = RosterOf(*m.userSO);
  for (std::size_t i = 1; i < now.size(); ++i) {
    if (now[i].name == atOpen[i].name && now[i].phone == atOpen[i].phone) continue;
    const std::string who = "player " + std::to_string(i + 1);
    saved.push_back(now[i].phone == "NA" ? "the removal of " + who : "the change of " + who);
  }
  std::string text = "What you typed for " + Listed(typed) + " is lost: it has not been sent.";
  text +=
      saved.empty() ? " Nothing has been sent yet." : " Already saved with the event: " + Listed(saved) + ".";
  return text;
}

engine::Button* CloseButton(Layout& ui, const std::string& path, engine::Element* parent, Rect r,
                              const std::string& caption, engine::Element* target,
                              const char* style = "secondary") {
  return ui.Button(
      path, parent, r, caption, [target] { target->SetActive(false); }, style);
}

void AddProfile(Layout& ui, team::TeamManagerScript* m, std::shared_ptr<Roster> atOpen) {
  auto* p = m->_teamManagePanel =
      ui.Panel(cls + "._teamManagePanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", p, Layout::Row(28, 24), "Team profile", "caption");
  m->_teamNameTxt = ui.Text(cls + "._teamNameTxt", p, Layout::Row(54, 44), "", "title");
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    auto* card = ui.Panel("", p, {24, 120 + static_cast<float>(k - 1) * 88, 342, 76}, "card");
    ui.Text("", card, {16, 8, 310, 18}, k == 1 ? "Captain" : "Player " + n, "caption");
    m->PlaceOf(k).nameTxt = ui.Text(cls + "._p" + n + "NameTxt", card, {16, 26, 310, 24}, "", "body");
    m->PlaceOf(k).phoneTxt = ui.Text(cls + "._p" + n + "PhoneTxt", card, {16, 50, 310, 20}, "", "caption");
  }
  // Hidden as authored: only the captain's profile shows it, and only while registration is open.
  auto* edit = ui.Button(cls + "._teamEditBtn", p, Layout::Row(704, 52), "Edit team", [m, atOpen] {
    *atOpen = RosterOf(*m->userSO);
    m->EditTeamPanel();
  });
  edit->SetActive(false);
  ui.Alias(cls + ".EditTeamPanel", edit);
  m->_teamEditBtn = edit;
  CloseButton(ui, cls + "._teamManagePanel.Close", p, Layout::Row(764, 44), "Close", p, "link");
}

void AddEditPanel(Layout& ui, team::TeamManagerScript* m, std::shared_ptr<SlotControls> controls,
                  std::shared_ptr<Roster> atOpen) {
  auto* p = m->_teamEditPanel = ui.Panel(cls + "._teamEditPanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", p, Layout::Row(28, 40), "Edit team", "title");
  m->_teamNameEditTxt = ui.Input(cls + "._teamNameEditTxt", p, Layout::Row(76, 44), "Team name");
  Layout::Names(m->_teamNameEditTxt, {}, "Team name");
  void (team::TeamManagerScript::*removeOps[])() = {&team::TeamManagerScript::RemovePlayer3,
                                              &team::TeamManagerScript::RemovePlayer4,
                                              &team::TeamManagerScript::RemovePlayer5};
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    team::TeamManagerScript::Place& place = m->PlaceOf(k);
    // A row: the slot's caption beside its controls, then its two fields.
    const float y = 128 + static_cast<float>(k - 1) * 96;
    auto* row = ui.Text("", p, {24, y, 160, 44}, k == 1 ? "Captain" : "Player " + n, "caption");
    place.nameEditTxt = ui.Input(cls + "._p" + n + "NameEditTxt", p, {24, y + 46, 166, 48}, "Name");
    place.phoneEditTxt = ui.Input(cls + "._p" + n + "PhoneEditTxt", p, {198, y + 46, 168, 48}, "Mobile number");
    Layout::Names(place.nameEditTxt, {row}, "name");
    Layout::Names(place.phoneEditTxt, {row}, "mobile number");
    place.phoneEditTxt->keyboard = engine::KeyboardHint::Phone;
    if (k == 2) {
      auto* change = ui.Button(
          cls + "._p2EditBtn", p, {276, y, 90, 44}, "Replace", [m] { m->ChangePlayer2(); }, "link");
      ui.Alias(cls + ".ChangePlayer2", change);
      place.editBtn = change;
    }
    if (k >= 3) {
      const auto i = static_cast<std::size_t>(k - 3);
      auto op = removeOps[i];
      auto* remove = ui.Button(
          cls + "._p" + n + "RemoveBtn", p, {286, y, 80, 44}, "Clear", [m, op] { (m->*op)(); },
          "link-danger");
      remove->SetActive(false);
      ui.Alias(cls + ".RemovePlayer" + n, remove);
      place.removeBtn = remove;
      // The editors are made after this panel: the button finds its own when pressed.
      place.editBtn = ui.Button(
          cls + "._p" + n + "EditBtn", p, {196, y, 80, 44}, "Edit",
          [m, &place] { m->PlayerEditor(place.editPanel); }, "link");
    }
  }
  auto* check = ui.Button(cls + ".ValidateNewTeam", p, Layout::Row(704, 52), "Check changes", [m, controls] {
    m->ValidateNewTeam();
    if (m->_validatingPanel->activeSelf()) MarkSlotChanges(m, *controls);  // the check passed
  });
  auto place = [m](int k) -> const team::TeamManagerScript::Place& { return m->PlaceOf(k); };
  Layout::Form({m->_teamNameEditTxt, place(1).nameEditTxt, place(1).phoneEditTxt, place(2).nameEditTxt,
                place(2).phoneEditTxt, place(3).nameEditTxt, place(3).phoneEditTxt, place(4).nameEditTxt,
                place(4).phoneEditTxt, place(5).nameEditTxt, place(5).phoneEditTxt},
               check);
  // Leaving asks first when typed entries would be lost with the panel, and says what is
  // already saved: single-player changes went to the service when they were made.
  auto* close = ui.Button(cls + "._teamEditPanel.Close", p, Layout::Row(764, 44), "Close", {}, "link");
  m->_confirmEditPanel = ui.Panel(cls + "._confirmEditPanel", p, {0, 0, 390, 844}, "overlay", false);
  auto* card = ui.Panel("", m->_confirmEditPanel, {40, 280, 310, 280}, "card");
  ui.Text("", card, {20, 24, 270, 32}, "Discard what you typed?", "subtitle");
  auto* what = ui.Text(cls + "._confirmEditPanel.text", card, {20, 64, 270, 132}, "", "body");
  ui.Button(
      cls + "._confirmEditPanel.Discard", card, {20, 212, 130, 48}, "Discard", [p] { p->SetActive(false); },
      "danger");
  CloseButton(ui, cls + "._confirmEditPanel.Keep", card, {160, 212, 130, 48}, "Keep editing",
              m->_confirmEditPanel);
  close->onClick = [m, p, what, atOpen] {
    const std::string text = LeaveEditText(*m, *atOpen);
    if (text.empty()) return p->SetActive(false);
    what->SetText(text);
    m->_confirmEditPanel->SetActive(true);
  };
}

void AddCheckResult(Layout& ui, team::TeamManagerScript* m, SlotControls& controls) {
  auto* p = m->_confirmTeamEditDetailsPanel =
      ui.Panel(cls + "._confirmTeamEditDetailsPanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", p, Layout::Row(28, 40), "The new roster", "title");
  ui.Text("", p, Layout::Row(70, 40), "The numbers are free to use. Apply each change to its player.",
          "caption");
  m->_teamDetailsText[0] = ui.Text(cls + "._teamDetailsText[0]", p, Layout::Row(112, 32), "", "subtitle");
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    const float y = 152 + static_cast<float>(k - 1) * 92;
    auto* card = ui.Panel("", p, {24, y, 342, 84}, "card");
    ui.Text("", card, {16, 6, 150, 20}, k == 1 ? "Captain" : "Player " + n, "caption");
    const auto ni = static_cast<std::size_t>(2 * k - 1);
    m->_teamDetailsText[ni] =
        ui.Text(cls + "._teamDetailsText[" + std::to_string(ni) + "]", card, {16, 28, 158, 24}, "", "body");
    m->_teamDetailsText[ni + 1] = ui.Text(cls + "._teamDetailsText[" + std::to_string(ni + 1) + "]", card,
                                          {16, 52, 180, 24}, "", "caption");
    // The editor opens with the checked entries, so applying a change needs no retyping.
    if (k >= 2)
      controls.change[static_cast<std::size_t>(k - 2)] = ui.Button(
          cls + ".PlayerEditor(_p" + n + "EditPanel)", card, {178, 20, 82, 44}, "Change",
          [m, ni, &place = m->PlaceOf(k)] {
            place.newName->SetText(m->_teamDetailsText[ni]->text());
            place.newPhone->SetText(m->_teamDetailsText[ni + 1]->text());
            m->PlayerEditor(place.editPanel);
          },
          "secondary");
    if (k >= 3)
      controls.remove[static_cast<std::size_t>(k - 3)] = ui.Button(
          cls + ".DeletePlayer(" + n + ")", card, {266, 20, 68, 44}, "Remove", [m, k] { m->DeletePlayer(k); },
          "danger");
  }
  CloseButton(ui, cls + "._confirmTeamEditDetailsPanel.Back", p, Layout::Row(764, 44), "Back to editing", p,
              "link");
}

void AddPlayerEditors(Layout& ui, team::TeamManagerScript* m) {
  for (int k = 2; k <= 5; ++k) {
    team::TeamManagerScript::Place& e = m->PlaceOf(k);
    const std::string n = std::to_string(k);
    auto* panel = e.editPanel =
        ui.Panel(cls + "._p" + n + "EditPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
    auto* card = ui.Panel("", panel, {24, 220, 342, 380}, "card");
    auto* heading = ui.Text("", card, {20, 20, 302, 36}, "Change player " + n, "subtitle");
    ui.Text("", card, {20, 56, 302, 40}, "The new player takes this place in the team.", "caption");
    e.newName = ui.Input(cls + "._p" + n + "NewName", card, {20, 104, 302, 48}, "Name");
    e.newPhone = ui.Input(cls + "._p" + n + "NewPhone", card, {20, 162, 302, 48}, "Mobile number");
    e.newPhone->keyboard = engine::KeyboardHint::Phone;
    Layout::Names(e.newName, {heading}, "new name");
    Layout::Names(e.newPhone, {heading}, "new mobile number");
    e.validationTxt = ui.Message(cls + "._p" + n + "validationTxt", card, {20, 218, 302, 40});
    auto* save = ui.Button(cls + ".PlayerValidate(" + n + ")", card, {20, 268, 302, 48}, "Save",
                           [m, k] { m->PlayerValidate(k); });
    Layout::Form({e.newName, e.newPhone}, save);
    panel->focus = e.newName;
    CloseButton(ui, cls + "._p" + n + "EditPanel.Close", card, {20, 322, 302, 44}, "Close", panel, "link");
  }
}

}  // namespace

void AddHomeTeamManager(Layout& ui) {
  auto* m = ui.scene.AddController<team::TeamManagerScript>(ui.ctx);

  // On the home screen: the way into the team and its short information line.
  m->_eventInfoText = ui.Text(cls + "._eventInfoText", nullptr, Layout::Row(552, 28), "", "caption");
  ui.Button(
      cls + ".TeamProfilePanel", nullptr, Layout::Row(584, 52), "My team", [m] { m->TeamProfilePanel(); },
      "secondary");

  auto atOpen = std::make_shared<Roster>(RosterOf(*m->userSO));
  AddProfile(ui, m, atOpen);
  auto controls = std::make_shared<SlotControls>();
  AddEditPanel(ui, m, controls, atOpen);
  AddCheckResult(ui, m, *controls);
  AddPlayerEditors(ui, m);

  m->_validatingPanel = ui.Panel(cls + "._validatingPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  auto* vCard = ui.Panel("", m->_validatingPanel, {40, 300, 310, 200}, "card");
  ui.Text("", vCard, {20, 24, 270, 32}, "Checking the new roster", "subtitle");
  m->_teamDetailsProgressText =
      ui.Text(cls + "._teamDetailsProgressText", vCard, {20, 70, 270, 40}, "", "title");
  CloseButton(ui, cls + "._validatingPanel.Cancel", vCard, {20, 136, 270, 44}, "Cancel", m->_validatingPanel,
              "link");

  m->_noIntPanel = ui.Panel(cls + "._noIntPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  auto* nCard = ui.Panel("", m->_noIntPanel, {40, 320, 310, 200}, "card");
  ui.Text("", nCard, {20, 24, 270, 32}, "No internet connection", "subtitle");
  ui.Text("", nCard, {20, 60, 270, 60}, "Check your connection. The request is still being tried.", "body");
  CloseButton(ui, cls + "._noIntPanel.Close", nCard, {20, 136, 270, 44}, "OK", m->_noIntPanel);

  // Message lines above every team panel.
  m->validationTxt = ui.Message(cls + ".validationTxt", nullptr, Layout::Row(646, 48));
  m->_tooManyText = ui.Text(cls + "._tooManyText", nullptr, Layout::Row(8, 40), "", "toast");
}

}  // namespace app
