#include "screens/hunt/InputCodeScript.h"

#include "engine/Log.h"

namespace hunt {

void InputCodeScript::InputCode() {
  const std::string text = _inputCodeText ? _inputCodeText->text() : std::string();
  if (text.empty()) {
    if (_errorText) _errorText->SetText("Please enter proper code!");
    return;
  }
  _inputCode = text;
  // The whole text as typed: no trimming and no change of case.
  if (_inputCode == userSO->rAnswer) {
    engine::Log("Input Code : " + _inputCode);
    UpdateLevel();
    return;
  }
  engine::Log("Wrong Input");
  if (_errorText) _errorText->SetText("Wrong code! Try Again.");
  Invoke("HideValidation", 3);
}

}  // namespace hunt
