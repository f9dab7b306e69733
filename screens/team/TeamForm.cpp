/*
 * Holds the state and panel handling that the registration screens share, and registers
 * HideValidation by name so derived classes can start it on a timer.
 */
#include "screens/team/TeamForm.h"

namespace team {

using engine::Show;

TeamForm::TeamForm(engine::Scene& s, core::AppContext& ctx, std::string createEndpoint,
                   std::string validateEndpoint)
    : Controller(s),
      userSO(&ctx.userSO),
      _createTeam_url(std::move(createEndpoint)),
      _validate_url(std::move(validateEndpoint)) {
  Method("HideValidation", [this] { HideValidation(); });
}

void TeamForm::Start() {
  if (validationTxt) validationTxt->SetText("");
  // Requests append their endpoint to this, so Start must run first.
  baseUrl = userSO->StringBaseURLSOData();
}

void TeamForm::HideValidation() {
  if (validationTxt) validationTxt->SetText("");
}

void TeamForm::LoginPage() {
  Show(_creatingTeamPanel, false);
  Show(_teamDetailsPanel, false);
  Show(_teamCreatePanel, false);
  Show(_infoPanel, false);
}

}  // namespace team
