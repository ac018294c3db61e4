/*
 * Paints the detail view: a bitmap in the lower right corner and, when the document has a current
 * element, the title and lines that elementDetail makes from its record. The view keeps no copy of
 * the element but reads it from the document at each paint, so a new selection needs only the
 * kHintCurrentElement notification.
 */
#include "shell/cmuxcraft_view.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "shell/artwork.h"
#include "shell/cmuxcraft_doc.h"

namespace plexwright {
namespace {

// Fonts are given by cell height (40 and 20 pixels); Arial's em is about nine tenths of its cell.
QFont detailFont(int cellHeight, QFont::Weight weight) {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  // Multiplying before dividing keeps the integer arithmetic from losing the factor: 40 gives 36
  // and 20 gives 18.
  font.setPixelSize(cellHeight * 9 / 10);
  font.setWeight(weight);
  return font;
}

QString text(const std::string &value) {
  return QString::fromStdString(value);
}

}  // namespace

// Most kinds use the four prepared lines; the Targa kinds add a Total Number line, filled from
// typeText. A kind outside the switch gives an empty title, which paintEvent takes as nothing to
// draw.
ElementDetail elementDetail(const ElementRecord &r) {
  const QStringList stream = {"Source File:  " + text(r.fileName), "Format:  " + text(r.formatText),
                              "PID:  " + text(r.pidText), "Bitrate:  " + text(r.bitRateText)};
  switch (r.kind) {
    case ElementKind::GenericVideo:
    case ElementKind::VideoStream:
      return {"Video Element", stream};
    case ElementKind::GenericAudio:
    case ElementKind::MpegAudio:
      return {"Audio Element", stream};
    case ElementKind::Ac3Audio:
      return {"AC3 Audio Element", stream};
    case ElementKind::RepeatedTarga:
    case ElementKind::TargaFrameset:
      return {r.kind == ElementKind::RepeatedTarga ? "Repeated Targa File" : "Targa Files",
              {(r.kind == ElementKind::RepeatedTarga ? "Source File:  " : "First Source File:  ") +
                   text(r.fileName),
               "Total Number:  " + text(r.typeText), "Format:  " + text(r.formatText),
               "PID:  " + text(r.pidText), "Bitrate:  " + text(r.bitRateText)}};
  }
  return {};
}

CMuxcraftView::CMuxcraftView(CMuxcraftDoc &doc, QWidget *parent)
    : QWidget(parent), doc_(doc), bitmap_(gearBitmap()) {
  setObjectName("CMuxcraftView");
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  connect(&doc_, &CMuxcraftDoc::viewsNotified, this, &CMuxcraftView::onUpdate);
}

// In a view 300 pixels wide, a bitmap 100 wide goes to x = 190, leaving a margin of 10.
QPoint CMuxcraftView::bitmapPosition() const {
  return {width() - bitmap_.width() - 10, height() - bitmap_.height() - 10};
}

void CMuxcraftView::onUpdate(int hint) {
  if (hint == kHintCurrentElement) repaint();
}

void CMuxcraftView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawPixmap(bitmapPosition(), bitmap_);
  const ElementRecord *record = doc_.currentElement();
  if (!record) return;
  const ElementDetail detail = elementDetail(*record);
  if (detail.title.isEmpty()) return;
  // Default colours on an opaque background; nothing is clipped or wrapped.
  painter.setPen(Qt::black);
  painter.setBackground(Qt::white);
  painter.setBackgroundMode(Qt::OpaqueMode);
  const QFont title = detailFont(40, QFont::Bold);
  painter.setFont(title);
  // drawText takes the baseline, so the ascent is added to put the top of the title at y = 10; the
  // lines below start at 70, 90, 110 and so on.
  painter.drawText(QPoint(10, 10 + QFontMetrics(title).ascent()), detail.title);
  const QFont body = detailFont(20, QFont::Normal);
  painter.setFont(body);
  const int ascent = QFontMetrics(body).ascent();
  for (int i = 0; i < detail.lines.size(); ++i)
    painter.drawText(QPoint(10, 70 + 20 * i + ascent), detail.lines[i]);
}

void CMuxcraftView::contextMenuEvent(QContextMenuEvent *event) {
  emit contextMenuRequested(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
  event->accept();
}

}  // namespace plexwright
