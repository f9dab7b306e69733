// Team registration over the login form: entry form, summary, the two request
// panels, the success card and the no-internet notice. The trial build carries
// the one-player variant in the same places.
#include <string>

#include "app/Scenes.h"
#include "screens/team/CreateTeamScript.h"
#include "screens/team/CreateTeamTestScript.h"

namespace app {

namespace {

using engine::Rect;

// The panels both variants share, bound under the controller's name `cls`.
template <class C>
void AddRequestPanels(Layout& ui, C* c, const std::string& cls, engine::Panel* summary) {
  // Validating: a dim overlay with the transfer progress; Cancel is the way out after a lost request.
  c->_validatingPanel = ui.Panel(cls + "._validatingPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  auto* vCard = ui.Panel("", c->_validatingPanel, {40, 300, 310, 220}, "card");
  ui.Text("", vCard, {20, 24, 270, 36}, "Checking your team", "subtitle");
  ui.Text("", vCard, {20, 64, 270, 24}, "The event service is checking the numbers.", "caption");
  c->_teamDetailsProgressText =
      ui.Text(cls + "._teamDetailsProgressText", vCard, {20, 100, 270, 40}, "", "title");
  ui.Button(
      cls + "._validatingPanel.Cancel", vCard, {20, 160, 270, 44}, "Cancel",
      [p = c->_validatingPanel] { p->SetActive(false); }, "link");

  // Creating: progress, then the service's message; the success card covers the way back.
  // It lies in the summary, so a refusal that hides the summary uncovers the entry form.
  c->_creatingTeamPanel = ui.Panel(cls + "._creatingTeamPanel", summary, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", c->_creatingTeamPanel, Layout::Row(72, 40), "Creating your team", "title");
  c->_creatingTeamProgressText =
      ui.Message(cls + "._creatingTeamProgressText", c->_creatingTeamPanel, Layout::Row(150, 120));
  // It shows the transfer's progress and then the service's "teamSuccess" text (errors go elsewhere).
  c->_creatingTeamProgressText->styleForText = &Layout::OutcomeStyle;
  ui.Button(
      cls + "._creatingTeamPanel.Back", c->_creatingTeamPanel, Layout::Row(700, 52), "Back",
      [c] { c->_creatingTeamPanel->SetActive(false); }, "secondary");
  c->_infoPanel = ui.Panel(cls + "._infoPanel", c->_creatingTeamPanel, {24, 400, 342, 380}, "card", false);
  ui.Text("", c->_infoPanel, {20, 24, 302, 36}, "Team registered", "subtitle");
  ui.Text("", c->_infoPanel, {20, 70, 302, 120},
          "Every player signs in with their own mobile number. The captain enters the hunt when the event "
          "starts.",
          "body");
  auto* toLogin = ui.Button(cls + "._loginPageBtn", c->_infoPanel, {20, 300, 302, 52}, "Go to sign in",
                            [c] { c->LoginPage(); });
  toLogin->SetActive(false);
  ui.Alias(cls + ".LoginPage", toLogin);
  c->_loginPageBtn = toLogin;
}

// Summary row of one player: a caption and two labels bound as list entries.
template <class C>
void AddSummaryRow(Layout& ui, C* c, const std::string& cls, engine::Element* parent, float y,
                   const std::string& caption, int nameIndex, int phoneIndex) {
  ui.Text("", parent, {24, y, 342, 20}, caption, "caption");
  auto bind = [&](int i, Rect r, const char* style) {
    c->_teamDetailsText[static_cast<std::size_t>(i)] =
        ui.Text(cls + "._teamDetailsText[" + std::to_string(i) + "]", parent, r, "", style);
  };
  if (nameIndex >= 0) bind(nameIndex, {24, y + 20, 200, 28}, "body");
  bind(phoneIndex, nameIndex >= 0 ? Rect{224, y + 20, 142, 28} : Rect{24, y + 20, 342, 28}, "body");
}

// The entry form's buttons: on to the summary (returned), or back to the sign-in form.
template <class C>
engine::Button* AddEntryButtons(Layout& ui, C* c, const std::string& cls, engine::Panel* entry) {
  auto* next =
      ui.Button(cls + ".CheckEntries", entry, Layout::Row(704, 52), "Next", [c] { c->CheckEntries(); });
  ui.Button(
      cls + "._teamCreatePanel.Back", entry, Layout::Row(764, 44), "Back to sign in", [c] { c->LoginPage(); },
      "link");
  entry->focus = c->teamNameTxt;
  return next;
}

// The summary sheet with its team name; `addRows` adds the players' rows.
template <class C, class Rows>
engine::Panel* AddSummary(Layout& ui, C* c, const std::string& cls, Rows addRows) {
  auto* summary = c->_teamDetailsPanel =
      ui.Panel(cls + "._teamDetailsPanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", summary, Layout::Row(28, 40), "Check your team", "title");
  ui.Text("", summary, {24, 80, 342, 20}, "Team name", "caption");
  c->_teamDetailsText[0] = ui.Text(cls + "._teamDetailsText[0]", summary, {24, 100, 342, 32}, "", "subtitle");
  addRows(summary);
  ui.Button(cls + ".ConfirmTeamCreate", summary, Layout::Row(704, 52), "Create team",
            [c] { c->ConfirmTeamCreate(); });
  ui.Button(
      cls + "._teamDetailsPanel.Back", summary, Layout::Row(764, 44), "Edit entries",
      [summary] { summary->SetActive(false); }, "link");
  AddRequestPanels(ui, c, cls, summary);
  return summary;
}

engine::Panel* AddFullForm(Layout& ui) {
  const std::string cls = "CreateTeamScript";
  auto* c = ui.scene.AddController<team::CreateTeamScript>(ui.ctx);

  // Entry form.
  auto* entry = c->_teamCreatePanel =
      ui.Panel(cls + "._teamCreatePanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", entry, Layout::Row(28, 40), "Create your team", "title");
  ui.Text("", entry, Layout::Row(70, 24), "Two to five players. Player 1 is the captain.", "caption");
  c->teamNameTxt = ui.Input(cls + ".teamNameTxt", entry, Layout::Row(104, 48), "Team name");
  Layout::Names(c->teamNameTxt, {}, "Team name");
  engine::InputField** names[] = {&c->p1NameTxt, &c->p2NameTxt, &c->p3NameTxt, &c->p4NameTxt,
                                    &c->p5NameTxt};
  engine::InputField** phones[] = {&c->p1PhoneTxt, &c->p2PhoneTxt, &c->p3PhoneTxt, &c->p4PhoneTxt,
                                     &c->p5PhoneTxt};
  for (int k = 1; k <= 5; ++k) {
    const float y = 166 + static_cast<float>(k - 1) * 84;
    const std::string n = std::to_string(k);
    auto* player = ui.Text("", entry, {24, y, 342, 20},
                           k == 1 ? "Player 1 (captain)" : "Player " + n + (k > 2 ? " (optional)" : ""), "caption");
    *names[k - 1] = ui.Input(cls + ".p" + n + "NameTxt", entry, {24, y + 22, 166, 48}, "Name");
    *phones[k - 1] = ui.Input(cls + ".p" + n + "PhoneTxt", entry, {198, y + 22, 168, 48}, "Mobile number");
    Layout::Names(*names[k - 1], {player}, "name");
    Layout::Names(*phones[k - 1], {player}, "mobile number");
    (*phones[k - 1])->keyboard = engine::KeyboardHint::Phone;
  }
  Layout::Form({c->teamNameTxt, c->p1NameTxt, c->p1PhoneTxt, c->p2NameTxt, c->p2PhoneTxt, c->p3NameTxt,
                c->p3PhoneTxt, c->p4NameTxt, c->p4PhoneTxt, c->p5NameTxt, c->p5PhoneTxt},
               AddEntryButtons(ui, c, cls, entry));

  AddSummary(ui, c, cls, [&](engine::Panel* summary) {
    for (int k = 1; k <= 5; ++k)
      AddSummaryRow(ui, c, cls, summary, 150 + static_cast<float>(k - 1) * 64,
                    k == 1 ? "Player 1 (captain)" : "Player " + std::to_string(k), 2 * k - 1, 2 * k);
  });

  c->_noIntPanel = ui.Panel(cls + "._noIntPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  auto* nCard = ui.Panel("", c->_noIntPanel, {40, 320, 310, 200}, "card");
  ui.Text("", nCard, {20, 24, 270, 32}, "No internet connection", "subtitle");
  ui.Text("", nCard, {20, 60, 270, 60}, "Check your connection. The request is still being tried.", "body");
  ui.Button(
      cls + "._noIntPanel.Close", nCard, {20, 136, 270, 44}, "OK",
      [p = c->_noIntPanel] { p->SetActive(false); }, "secondary");

  // One message line above every team panel, so a refusal shows whichever panel is up.
  c->validationTxt = ui.Message(cls + ".validationTxt", nullptr, Layout::Row(640, 52));
  return entry;
}

engine::Panel* AddTrialForm(Layout& ui) {
  const std::string cls = "CreateTeamTestScript";
  auto* c = ui.scene.AddController<team::CreateTeamTestScript>(ui.ctx);

  auto* entry = c->_teamCreatePanel =
      ui.Panel(cls + "._teamCreatePanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", entry, Layout::Row(28, 40), "Create a trial team", "title");
  ui.Text("", entry, Layout::Row(70, 24), "One player: the captain's mobile number.", "caption");
  c->teamNameTxt = ui.Input(cls + ".teamNameTxt", entry, Layout::Row(110, 48), "Team name");
  c->p1PhoneTxt = ui.Input(cls + ".p1PhoneTxt", entry, Layout::Row(170, 48), "Mobile number");
  Layout::Names(c->teamNameTxt, {}, "Team name");
  Layout::Names(c->p1PhoneTxt, {}, "Captain's mobile number");
  c->p1PhoneTxt->keyboard = engine::KeyboardHint::Phone;
  Layout::Form({c->teamNameTxt, c->p1PhoneTxt}, AddEntryButtons(ui, c, cls, entry));

  AddSummary(ui, c, cls, [&](engine::Panel* summary) {
    AddSummaryRow(ui, c, cls, summary, 150, "Captain's mobile number", -1, 1);
  });
  c->validationTxt = ui.Message(cls + ".validationTxt", nullptr, Layout::Row(640, 52));
  return entry;
}

}  // namespace

engine::Panel* AddLoginTeamCreation(Layout& ui) {
  return ui.ctx.settings.trialLogin ? AddTrialForm(ui) : AddFullForm(ui);
}

}  // namespace app
