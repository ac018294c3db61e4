/*
 * Shows the rows of an ElementList in a QTreeWidget. The constructor sets up columns, headers and
 * planned widths but adds no rows; refresh() rebuilds them from the list and must be called again
 * after each change, since nothing here watches the list. Both take their widths from the same
 * table, scaled by columnScale().
 */
#include "shell/element_list_ctrl.h"

#include <QHeaderView>
#include <algorithm>

#include "project/element_list.h"
#include "shell/artwork.h"

namespace plexwright {

// The floor of 1.0 stops a narrow font from shrinking the columns: an advance of 76 gives 76 / 57
// = 1.33, so a planned width of 100 becomes 133, while an advance of 50 still gives 1.0.
double columnScale(const QFontMetrics &metrics) {
  return std::max(1.0, metrics.horizontalAdvance(QStringLiteral("00:00:00.00")) / 57.0);
}

ElementListCtrl::ElementListCtrl(ElementList &list, QWidget *parent) : QTreeWidget(parent), list_(list) {
  setObjectName("ElementListCtrl");
  setColumnCount(kElementColumnCount);
  QStringList headers;
  for (const ElementColumnLayout &column : kElementColumns) headers << QString::fromUtf8(column.header);
  setHeaderLabels(headers);
  const double scale = columnScale(fontMetrics());
  for (int i = 0; i < kElementColumnCount; ++i) {
    setColumnWidth(i, static_cast<int>(kElementColumns[static_cast<size_t>(i)].width * scale + 0.5));
    headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
  }
  int total = 0;
  for (int i = 0; i < kElementColumnCount; ++i) total += columnWidth(i);
  setMinimumWidth(total + 2 * frameWidth() + 4);
  // Sorting stays off here and below so that items keep the order of the list's rows.
  header()->setSectionsClickable(false);
  header()->setSortIndicatorShown(false);
  header()->setStretchLastSection(false);
  setSortingEnabled(false);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void ElementListCtrl::refresh() {
  // The old items are deleted, and with them the selection.
  clear();
  for (int row = 0; row < list_.rowCount(); ++row) {
    auto *item = new QTreeWidgetItem;
    for (int column = 0; column < kElementColumnCount; ++column) {
      item->setText(column, QString::fromStdString(list_.cell(row, column)));
      item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
      QFont cellFont = font();
      cellFont.setWeight(list_.fontWeight(row, column) >= kBoldWeight ? QFont::Bold : QFont::Normal);
      item->setFont(column, cellFont);
    }
    item->setIcon(kColumnFileName, QIcon(listImage(list_.row(row).icon)));
    addTopLevelItem(item);
  }
  // A column is never narrower than its texts: a long format name widens its own column rather
  // than being cut beside free space.
  const double scale = columnScale(fontMetrics());
  for (int column = 0; column < kElementColumnCount; ++column) {
    const int planned = static_cast<int>(kElementColumns[static_cast<size_t>(column)].width * scale + 0.5);
    // The planned width is worked out afresh, so a column widened earlier can shrink again once
    // its long text has gone.
    setColumnWidth(column, std::max(planned, neededWidth(column)));
  }
}

}  // namespace plexwright
