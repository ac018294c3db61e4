// The New Program Wizard: a welcome page, the page that lists the Elements added one file at a
// time, and the closing page with the termination choice.
#pragma once

#include <QWizard>
#include <QWizardPage>
#include <string>

#include "project/element_list.h"
#include "project/insert_program.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace plexwright {

class ElementListCtrl;
class QtUi;

inline constexpr const char *kWizardCaption = "New Program Wizard";

class CNewProgramWizardPage1 : public QWizardPage {
  Q_OBJECT
 public:
  explicit CNewProgramWizardPage1(QWidget *parent = nullptr);
};

class CNewProgramWizardPage2 : public QWizardPage {
  Q_OBJECT
 public:
  CNewProgramWizardPage2(ElementList &list, ProjectState &state, QtUi &ui, std::string encoderSettingsPath,
                         QWidget *parent = nullptr);
  ElementListCtrl *listCtrl() const { return listCtrl_; }
  QPushButton *addButton() const { return addButton_; }
  void add();

 private:
  ElementList &list_;
  ProjectState &state_;
  QtUi &ui_;
  std::string encoderSettingsPath_;
  ElementListCtrl *listCtrl_ = nullptr;
  QPushButton *addButton_ = nullptr;
};

class CNewProgramWizardPage3 : public QWizardPage {
  Q_OBJECT
 public:
  CNewProgramWizardPage3(const ElementList &list, ProjectState &state, QWidget *parent = nullptr);
  bool isComplete() const override;
  // Shows the choice that governs the run now: the last one clicked, or off.
  void initializePage() override;
  QRadioButton *terminationOff() const { return off_; }
  QRadioButton *terminationOn() const { return on_; }

 private:
  const ElementList &list_;
  const ProjectState &state_;
  QRadioButton *off_ = nullptr;
  QRadioButton *on_ = nullptr;
};

class CNewProgramWizard : public QWizard {
  Q_OBJECT
 public:
  enum PageId { kWelcome = 1, kInsertElements = 2, kFinished = 3 };
  CNewProgramWizard(ProjectState &state, QtUi &ui, std::string encoderSettingsPath,
                    QWidget *parent = nullptr);

  CNewProgramWizardPage1 *page1() const { return page1_; }
  CNewProgramWizardPage2 *page2() const { return page2_; }
  CNewProgramWizardPage3 *page3() const { return page3_; }
  const ElementList &elementList() const { return list_; }

  // Finish: the records of every row, first to last.
  ElementRecords takeRecords() { return list_.takeRecords(); }

 private:
  void onPageChanged(int id);

  ElementList list_;
  CNewProgramWizardPage1 *page1_;
  CNewProgramWizardPage2 *page2_;
  CNewProgramWizardPage3 *page3_;
};

}  // namespace plexwright
