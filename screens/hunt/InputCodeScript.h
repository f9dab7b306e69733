/*
 * Feeds a typed code into the shared submission flow: InputCode compares the field's text with the
 * record's answer, and Parts lends the base class this screen's controls.
 */
#pragma once
// The code-entry answer screen: the code printed at the riddle's place, typed.
#include <string>

#include "screens/hunt/AnswerSubmission.h"

namespace hunt {

class InputCodeScript : public AnswerSubmission {
 public:
  InputCodeScript(engine::Scene& s, core::AppContext& ctx) : AnswerSubmission(s, ctx) {}
  const char* ClassName() const override { return "InputCodeScript"; }
  void Start() override { baseUrl = userSO->baseUrl; }

  void InputCode();

  engine::InputField* _inputCodeText = nullptr;
  engine::Label* _errorText = nullptr;
  engine::Button* _submitBtn = nullptr;
  engine::Button* _backBtn = nullptr;
  std::string _inputCode;

 protected:
  ScreenParts Parts() const override {
    // The final true makes UpdateLevel hide both buttons while the level is being validated.
    return {_errorText, _submitBtn, _backBtn, "Incorrect Code... TRY AGAIN!", true};
  }
};

}  // namespace hunt
