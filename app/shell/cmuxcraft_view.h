// The right pane: the gear bitmap in the bottom-right corner and, for a selected element, its kind
// as a title and the lines of its record.
#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include "project/project_tree.h"

namespace plexwright {

class CMuxcraftDoc;

// What the view draws for a record: the title and the lines, label and value joined.
struct ElementDetail {
  QString title;
  QStringList lines;
};
// Empty title for kinds without a detail (above 6).
ElementDetail elementDetail(const ElementRecord &record);

class CMuxcraftView : public QWidget {
  Q_OBJECT
 public:
  explicit CMuxcraftView(CMuxcraftDoc &doc, QWidget *parent = nullptr);

  QPoint bitmapPosition() const;
  QSize bitmapSize() const { return bitmap_.size(); }

 signals:
  void contextMenuRequested(const QPoint &globalPos, bool fromKeyboard);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  void onUpdate(int hint);

  CMuxcraftDoc &doc_;
  QPixmap bitmap_;
};

}  // namespace plexwright
