/*
 * Starts with every flag off and turns on only what the page calls for, so Finish stays hidden and
 * disabled before the closing page.
 */
#include "project/wizard_buttons.h"

namespace plexwright {

WizardButtons wizardButtons(WizardPage page, bool listEmpty) {
  WizardButtons buttons;
  switch (page) {
    case WizardPage::Welcome:
      buttons.next = true;
      break;
    case WizardPage::InsertElements:
      buttons.back = true;
      buttons.next = true;
      break;
    case WizardPage::Finished:
      buttons.back = true;
      buttons.finishShown = true;
      buttons.finishEnabled = !listEmpty;
      break;
  }
  return buttons;
}

}  // namespace plexwright
