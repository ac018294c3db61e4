// Draws the program's artwork into PNG files: the tree and list icons, the toolbar images, the gear
// bitmap of the detail view, the wizard pictures, the seven-frame animations, the splash picture and
// the program icon. scripts/make-artwork.sh runs it; its output is committed under resources/art/.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

namespace {

// main() must set this before the first save(); it needs no trailing slash, since save() adds one.
QString outputDir;

// The name may hold subdirectories, as in icons/16x16/apps/plexwright.png, but they must exist
// already, because QImage::save creates none. A failure is named on stderr and the run goes on
// with the next picture.
void save(const QImage &image, const QString &name) {
  const QString path = outputDir + "/" + name;
  if (!image.save(path, "PNG")) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage canvas(int w, int h, QColor fill = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the fill is needed even for a transparent picture.
  image.fill(fill);
  return image;
}

// A gear of `teeth` teeth centred at c.
QPainterPath gearPath(QPointF c, double outer, double inner, int teeth, double hole, double phase = 0) {
  QPainterPath path;
  // Each tooth takes four steps: two points on the outer radius, then two on the inner one. Eight
  // teeth give 32 steps of 11.25 degrees, with i = 0 and 1 outside, 2 and 3 inside, and 4 outside
  // again. A positive phase turns the gear clockwise on screen, as y grows downwards.
  const int steps = teeth * 4;
  for (int i = 0; i <= steps; ++i) {
    const double a = phase + 2 * M_PI * i / steps;
    const double r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
    const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  path.closeSubpath();
  path.addEllipse(c, hole, hole);
  // The hole lies inside the outline, so its points are enclosed twice and odd-even filling leaves
  // them empty.
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

// Square holes run along both long edges, each a sixth of the height and one hole width apart. For
// a strip at x = 1.5, 13 wide and 9 high, they are 1.5 wide and start at 2.5, 5.5, 8.5 and 11.5.
// The pen is off on return, so callers must set one before drawing outlines.
void drawFilmStrip(QPainter &p, QRectF r, QColor body) {
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(body);
  p.drawRect(r);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  const double hole = r.height() / 6;
  for (double x = r.left() + 1; x < r.right() - hole; x += hole * 2) {
    p.drawRect(QRectF(x, r.top() + 1, hole, hole));
    p.drawRect(QRectF(x, r.bottom() - hole - 1, hole, hole));
  }
}

// The point given is the centre of the note's head, and the rest scales with s. For (6, 12) and s
// = 12 the stem rises from (8.4, 12) to (8.4, 2.4) and the flag ends at (12.6, 4.8), which fits a
// 16x16 icon.
void drawNote(QPainter &p, QPointF at, double s, QColor color) {
  p.setPen(QPen(color, s * 0.12));
  p.setBrush(color);
  p.drawEllipse(QPointF(at.x(), at.y()), s * 0.22, s * 0.16);
  p.drawLine(QPointF(at.x() + s * 0.2, at.y()), QPointF(at.x() + s * 0.2, at.y() - s * 0.8));
  p.drawLine(QPointF(at.x() + s * 0.2, at.y() - s * 0.8), QPointF(at.x() + s * 0.55, at.y() - s * 0.6));
}

void drawSpeaker(QPainter &p, QRectF r, QColor color) {
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(color);
  QPolygonF cone;
  const double w = r.width(), h = r.height();
  cone << QPointF(r.left(), r.top() + h * 0.35) << QPointF(r.left() + w * 0.3, r.top() + h * 0.35)
       << QPointF(r.left() + w * 0.6, r.top() + h * 0.1) << QPointF(r.left() + w * 0.6, r.top() + h * 0.9)
       << QPointF(r.left() + w * 0.3, r.top() + h * 0.65) << QPointF(r.left(), r.top() + h * 0.65);
  p.drawPolygon(cone);
  p.setBrush(Qt::NoBrush);
  // The pen stays at least one pixel wide: at w = 14 a sixteenth would be only 0.875.
  p.setPen(QPen(color.darker(150), qMax(1.0, w / 16)));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
  // -60 and spanning 120 centres both waves on the right.
  p.drawArc(QRectF(r.left() + w * 0.45, r.top() + h * 0.3, w * 0.35, h * 0.4), -60 * 16, 120 * 16);
  p.drawArc(QRectF(r.left() + w * 0.45, r.top() + h * 0.15, w * 0.5, h * 0.7), -60 * 16, 120 * 16);
}

// The 16x16 pictures of the tree's image list (the wizard list uses entries 2 to 11).
QImage treeIcon(int index) {
  QImage image = canvas(16, 16, QColor(255, 255, 255));  // no mask: a white ground like the tree
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // An index outside 0 to 11 matches no case and returns the plain white ground. Edges at half
  // pixels, such as 1.5, let a one-pixel pen cover whole pixels and stay sharp under antialiasing.
  switch (index) {
    case 0: {  // the output transport stream: a stack of packets
      for (int i = 0; i < 3; ++i) {
        p.setPen(QColor(20, 40, 90));
        p.setBrush(QColor(60 + 40 * i, 110 + 30 * i, 200));
        p.drawRect(QRectF(1.5 + i * 2, 2.5 + i * 3, 11, 6));
      }
      break;
    }
    case 1: {  // a Program: a folder
      p.setPen(QColor(120, 80, 10));
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(QRectF(1.5, 5.5, 13, 9));
      p.drawRect(QRectF(1.5, 3.5, 6, 2));
      break;
    }
    case 2:  // video stream
      drawFilmStrip(p, QRectF(1.5, 3.5, 13, 9), QColor(70, 90, 200));
      break;
    case 3:  // MPEG audio
      drawNote(p, QPointF(6, 12), 12, QColor(20, 120, 40));
      break;
    case 4:  // AC-3 audio
      drawSpeaker(p, QRectF(1, 2, 14, 12), QColor(200, 90, 40));
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11: {  // spare entries: coloured tags
      const QColor colors[] = {{150, 60, 160}, {40, 140, 160}, {160, 140, 40}, {20, 120, 40},
                               {90, 90, 90},   {0, 0, 0},      {120, 60, 30}};
      p.setPen(QColor(30, 30, 30));
      // The table counts from index 5. Its black entry falls on index 10, which has its own case
      // and never reads it; without that entry, index 11 would not find its colour at place 6.
      p.setBrush(colors[index - 5]);
      p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 3, 3);
      break;
    }
    case 10: {  // Targa images: a picture with a mountain and a sun
      p.setPen(QColor(40, 40, 40));
      p.setBrush(QColor(170, 210, 250));
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(250, 200, 40));
      p.drawEllipse(QPointF(11, 5.5), 1.8, 1.8);
      p.setBrush(QColor(60, 140, 60));
      QPolygonF hill;
      hill << QPointF(2, 13) << QPointF(6.5, 6.5) << QPointF(10, 10.5) << QPointF(12, 8.5) << QPointF(14, 13);
      p.drawPolygon(hill);
      break;
    }
  }
  return image;
}

// The 19x19 toolbar images: New Project, Insert Program, Generate Transport, About.
QImage toolbarImage(int index) {
  QImage image = canvas(19, 19);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 0: {  // a sheet with a folded corner and a star
      QPolygonF sheet;
      sheet << QPointF(3.5, 1.5) << QPointF(12.5, 1.5) << QPointF(16.5, 5.5) << QPointF(16.5, 17.5)
            << QPointF(3.5, 17.5);
      p.setPen(QColor(40, 40, 40));
      p.setBrush(Qt::white);
      p.drawPolygon(sheet);
      p.setBrush(QColor(250, 200, 40));
      p.drawEllipse(QPointF(9.5, 11), 3.2, 3.2);
      p.drawText(QRectF(6, 7, 7, 8), Qt::AlignCenter, "1");
      break;
    }
    case 1: {  // a film strip with a plus
      drawFilmStrip(p, QRectF(1.5, 5.5, 12, 9), QColor(70, 90, 200));
      p.setPen(QPen(QColor(20, 140, 20), 2.5));
      p.drawLine(QPointF(14.5, 3), QPointF(14.5, 11));
      p.drawLine(QPointF(10.5, 7), QPointF(18.5, 7));
      break;
    }
    case 2: {  // a gear turning out a stream
      p.setPen(QColor(40, 40, 40));
      p.setBrush(QColor(150, 150, 160));
      p.drawPath(gearPath(QPointF(8, 9.5), 7, 5, 8, 2));
      p.setPen(QPen(QColor(200, 40, 40), 2));
      p.drawLine(QPointF(13, 15), QPointF(18, 15));
      p.drawLine(QPointF(16, 13), QPointF(18, 15));
      p.drawLine(QPointF(16, 17), QPointF(18, 15));
      break;
    }
    case 3: {  // a question mark in a bubble
      p.setPen(QColor(20, 40, 120));
      p.setBrush(QColor(230, 240, 255));
      p.drawEllipse(QRectF(1.5, 1.5, 16, 16));
      QFont font("DejaVu Sans", 9, QFont::Bold);
      p.setFont(font);
      p.drawText(QRectF(1.5, 1.5, 16, 16), Qt::AlignCenter, "?");
      break;
    }
  }
  return image;
}

QImage gearBitmap() {
  QImage image = canvas(89, 100, Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(50, 50, 60), 1.2));
  p.setBrush(QColor(160, 165, 180));
  p.drawPath(gearPath(QPointF(38, 40), 32, 25, 12, 8));
  p.setBrush(QColor(200, 150, 60));
  // The centres are about 47.2 apart, less than the outer radii's sum of 52, so the teeth overlap,
  // and this gear lies on top because it is drawn second. The phase of 0.2 radians shifts its
  // teeth against the first gear's.
  p.drawPath(gearPath(QPointF(66, 78), 20, 15, 9, 5, 0.2));
  return image;
}

// A tall picture at the left of a wizard page: a gradient with the page's motif.
QImage wizardPicture(int page) {
  const int w = 120, h = 300;
  QImage image = canvas(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, 0, h);
  ground.setColorAt(0, QColor(20, 40, 110));
  ground.setColorAt(1, QColor(90, 150, 220));
  p.fillRect(image.rect(), ground);
  p.setPen(QPen(QColor(255, 255, 255, 60), 2));
  // Twelve slanted lines, starting at y = 20 to 284, each rise 30 across the width. The first ends
  // at y = -10, where the picture's edge cuts it off.
  for (int y = 20; y < h; y += 24) p.drawLine(0, y, w, y - 30);
  // A page other than 1 to 3 gets the background alone.
  switch (page) {
    case 1:
      drawFilmStrip(p, QRectF(15, 90, 90, 50), QColor(240, 240, 250));
      drawNote(p, QPointF(45, 210), 50, QColor(250, 220, 80));
      break;
    case 2:
      for (int i = 0; i < 4; ++i) {
        p.setPen(QColor(20, 20, 40));
        p.setBrush(i % 2 ? QColor(250, 200, 60) : QColor(230, 235, 250));
        p.drawRect(QRectF(20, 60 + i * 45, 80, 30));
      }
      p.setPen(QPen(QColor(60, 200, 60), 6));
      p.drawLine(QPointF(60, 245), QPointF(60, 285));
      p.drawLine(QPointF(40, 265), QPointF(80, 265));
      break;
    case 3:
      p.setPen(QPen(QColor(40, 40, 60), 2));
      p.setBrush(QColor(200, 205, 220));
      p.drawPath(gearPath(QPointF(60, 120), 40, 31, 12, 10));
      p.setPen(QPen(QColor(80, 230, 80), 8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(35, 230), QPointF(52, 250));
      p.drawLine(QPointF(52, 250), QPointF(88, 205));
      break;
  }
  return image;
}

// Seven 48x48 frames: frames 1 to 6 loop, frame 7 is the finished picture.
QImage animationFrame(const QString &clip, int frame) {
  QImage image = canvas(48, 48, QColor(240, 240, 240));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const bool done = frame == 7;
  if (clip == "video") {
    // The strip moves right by 4 a frame, from 0 to 20. It is 96 wide and starts at -24, so its
    // ends stay outside the clip, which runs from 2 to 46: at shift 20 it spans -4 to 92.
    const double shift = done ? 0 : (frame - 1) * 4.0;
    p.setClipRect(QRect(2, 8, 44, 32));
    drawFilmStrip(p, QRectF(-24 + shift, 10, 96, 28), QColor(70, 90, 200));
    p.setClipping(false);
    if (done) {
      p.setPen(QPen(QColor(30, 170, 30), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14, 24), QPointF(21, 32));
      p.drawLine(QPointF(21, 32), QPointF(35, 16));
    }
  } else if (clip == "audio") {
    p.setPen(Qt::NoPen);
    for (int bar = 0; bar < 6; ++bar) {
      // Levels run from 1 to 6, so a moving bar is 6 to 36 high above the base at 44. Bar 0 has
      // levels 3, 5 and 1 in frames 1 to 3, then 3 again: the pattern repeats every three frames,
      // so going from frame 6 back to 1 continues it.
      const int level = done ? 3 : 1 + ((bar * 3 + frame * 2) % 6);
      p.setBrush(done ? QColor(30, 170, 30) : QColor(20, 120, 40));
      p.drawRect(QRectF(4 + bar * 7, 44 - level * 6, 5, level * 6));
    }
  } else {
    // The angle grows by 10 degrees a frame: 2 pi / 72 is 5 degrees, doubled.
    const double turn = done ? 0 : (frame - 1) * (2 * M_PI / 12 / 6) * 2;
    p.setPen(QPen(QColor(50, 50, 60), 1));
    p.setBrush(done ? QColor(120, 190, 120) : QColor(160, 165, 180));
    p.drawPath(gearPath(QPointF(19, 20), 15, 11, 10, 4, turn));
    p.setBrush(QColor(200, 150, 60));
    // Meshing gears turn opposite ways, at speeds in inverse ratio to their teeth: 10 against 8
    // gives 1.25, so this one turns back 12.5 degrees a frame.
    p.drawPath(gearPath(QPointF(36, 36), 10, 7, 8, 3, -turn * 1.25));
  }
  return image;
}

QImage splashPicture() {
  const int w = 420, h = 240;
  QImage image = canvas(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, w, h);
  ground.setColorAt(0, QColor(15, 30, 90));
  ground.setColorAt(1, QColor(70, 130, 210));
  p.fillRect(image.rect(), ground);
  p.setPen(QPen(QColor(50, 50, 60), 2));
  p.setBrush(QColor(190, 195, 210));
  p.drawPath(gearPath(QPointF(360, 180), 52, 41, 14, 12));
  p.setBrush(QColor(220, 160, 60));
  // The centres are about 80 apart and the outer radii add up to 82, so the teeth just reach into
  // each other.
  p.drawPath(gearPath(QPointF(285, 208), 30, 23, 10, 7, 0.15));
  drawFilmStrip(p, QRectF(20, 150, 200, 40), QColor(235, 235, 245));
  p.setPen(Qt::white);
  QFont title("DejaVu Sans", 30, QFont::Bold);
  p.setFont(title);
  p.drawText(QRect(20, 30, 400, 60), Qt::AlignLeft | Qt::AlignVCenter, "The Plexwright");
  QFont line("DejaVu Sans", 11);
  p.setFont(line);
  p.drawText(QRect(24, 90, 380, 30), Qt::AlignLeft | Qt::AlignVCenter,
             "MPEG-2 transport streams, built to measure");
  return image;
}

QImage programIcon(int size) {
  QImage image = canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything below is laid out on a 64 by 64 grid and scaled, pen widths too: at size 16 the
  // factor is 0.25 and the 1.5 pen becomes 0.375 wide.
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(25, 50, 120));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  p.setPen(QPen(QColor(40, 40, 50), 1.5));
  p.setBrush(QColor(200, 205, 220));
  p.drawPath(gearPath(QPointF(38, 38), 20, 15, 10, 5));
  drawFilmStrip(p, QRectF(6, 10, 34, 16), QColor(250, 200, 60));
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  // toolbarImage() and splashPicture() draw text, and Qt fonts need an application object, so it
  // must exist before the first picture is made.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  outputDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outputDir);
  // The file names must match the ones shell/artwork.cpp builds: two digits for tree entries
  // (tree_00 to tree_11), and plain numbers for the rest, from 0 for the toolbar and from 1 for
  // wizard pages and animation frames.
  for (int i = 0; i < 12; ++i) save(treeIcon(i), QString("tree_%1.png").arg(i, 2, 10, QChar('0')));
  for (int i = 0; i < 4; ++i) save(toolbarImage(i), QString("toolbar_%1.png").arg(i));
  save(gearBitmap(), "gear.png");
  for (int page = 1; page <= 3; ++page) save(wizardPicture(page), QString("wizard_%1.png").arg(page));
  // animationFrame() does not test for mux: a name other than video or audio gets the gears.
  for (const QString clip : {"video", "audio", "mux"})
    for (int frame = 1; frame <= 7; ++frame)
      save(animationFrame(clip, frame), QString("anim_%1_%2.png").arg(clip).arg(frame));
  save(splashPicture(), "splash.png");
  save(programIcon(64), "plexwright.png");
  // The icon theme sizes, laid out as share/icons/hicolor is.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // arg() replaces both %1 marks, so 16 gives icons/16x16/apps. The directory must be made
    // before save() writes into it.
    QDir().mkpath(outputDir + QString("/icons/%1x%1/apps").arg(size));
    save(programIcon(size), QString("icons/%1x%1/apps/plexwright.png").arg(size));
  }
  return 0;
}
