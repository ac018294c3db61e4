// The wizard's element list in report view: the rows of an ElementList with their icons, column
// widths and the bold Type cells of the first video and first audio rows.
#pragma once

#include <QFontMetrics>
#include <QTreeWidget>

namespace plexwright {

class ElementList;

// The column widths are those of the classic dialog font, in which a length text such as
// "00:00:00.00" is 57 pixels wide; a wider font widens every column by the same factor so that no
// text is cut.
double columnScale(const QFontMetrics &metrics);

class ElementListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit ElementListCtrl(ElementList &list, QWidget *parent = nullptr);
  // Shows the list's rows as they are now.
  void refresh();
  // The width a column's widest text needs, icon and margins included.
  int neededWidth(int column) const { return sizeHintForColumn(column); }

 private:
  ElementList &list_;
};

}  // namespace plexwright
