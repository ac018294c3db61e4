// The wizard's element list in report view: the rows of an ElementList with their icons, column
// widths and the bold Type cells of the first video and first audio rows.
#pragma once

#include <QTreeWidget>

namespace plexwright {

class ElementList;

class ElementListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit ElementListCtrl(ElementList &list, QWidget *parent = nullptr);
  // Shows the list's rows as they are now.
  void refresh();

 private:
  ElementList &list_;
};

}  // namespace plexwright
