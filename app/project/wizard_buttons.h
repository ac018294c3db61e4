// Which of Back, Next and Finish the New Program Wizard offers on the page it moves to.
#pragma once

namespace plexwright {

enum class WizardPage { Welcome = 1, InsertElements = 2, Finished = 3 };

struct WizardButtons {
  bool back = false;
  bool next = false;
  bool finishShown = false;
  bool finishEnabled = false;
};

// The buttons for `page` as it is entered; the closing page can finish only with Elements listed.
WizardButtons wizardButtons(WizardPage page, bool listEmpty);

}  // namespace plexwright
