/*
 * Draws small icons from vector lines and fills on a fixed 24 x 24 grid. DrawGlyph saves the
 * caller's painter, maps the grid onto the wanted box, runs the one switch case for the glyph and
 * restores the painter. The cases draw through Pen, whose helpers set the painter's pen and brush
 * themselves before drawing, so no case depends on what the last helper left behind. Order still
 * matters within a case, because later marks cover earlier ones.
 */
#include "skingen/glyphs.h"

#include <QFont>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Drawing on the 24 x 24 grid.
class Pen {
 public:
  // The painter is kept by reference and must outlive this object; the colour is copied and serves
  // every mark of the icon.
  Pen(QPainter& painter, const QColor& colour) : p_(painter), colour_(colour) {}

  // Clearing the brush keeps boxes and circles hollow. The width is in grid units: 1.8 in a box of
  // 48 pixels comes out 3.6 pixels wide.
  void Stroke(qreal width = 1.8) {
    QPen pen(colour_, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p_.setPen(pen);
    p_.setBrush(Qt::NoBrush);
  }
  // Without an outline a filled shape ends exactly at its given edges, not half a line width
  // beyond them.
  void Fill() {
    p_.setPen(Qt::NoPen);
    p_.setBrush(colour_);
  }
  // The round caps add half the width at both ends, so a default line from 3 to 21 covers 2.1 to
  // 21.9.
  void Line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width = 1.8) {
    Stroke(width);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  }
  // Leaves the figure open; a caller that wants a closed one repeats the first point, as MailOpen
  // does.
  void Poly(std::initializer_list<QPointF> points, qreal width = 1.8) {
    Stroke(width);
    p_.drawPolyline(QPolygonF(points));
  }
  void Shape(std::initializer_list<QPointF> points) {
    Fill();
    p_.drawPolygon(QPolygonF(points));
  }
  // The line straddles the edge, half of it outside the rectangle. A radius of half the shorter
  // side gives round ends, as in Recording: 6 wide with radius 3.
  void Box(qreal x, qreal y, qreal w, qreal h, qreal r = 0, qreal width = 1.8) {
    Stroke(width);
    p_.drawRoundedRect(QRectF(x, y, w, h), r, r);
  }
  void Block(qreal x, qreal y, qreal w, qreal h, qreal r = 0) {
    Fill();
    p_.drawRoundedRect(QRectF(x, y, w, h), r, r);
  }
  void Circle(qreal cx, qreal cy, qreal r, qreal width = 1.8) {
    Stroke(width);
    p_.drawEllipse(QPointF(cx, cy), r, r);
  }
  void Disc(qreal cx, qreal cy, qreal r) {
    Fill();
    p_.drawEllipse(QPointF(cx, cy), r, r);
  }
  void Path(const QPainterPath& path, qreal width = 1.8) {
    Stroke(width);
    p_.drawPath(path);
  }
  void FillPath(const QPainterPath& path) {
    Fill();
    p_.drawPath(path);
  }
  // An arc of the circle around (cx, cy), angles in degrees counter-clockwise from 3 o'clock.
  void Arc(qreal cx, qreal cy, qreal r, qreal start, qreal span, qreal width = 1.8) {
    Stroke(width);
    // Qt counts arc angles in sixteenths of a degree, so a start of 180 is passed as 2880. The
    // rectangle is the one that encloses the whole circle.
    p_.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), static_cast<int>(start * 16), static_cast<int>(span * 16));
  }
  // A handset centred on (cx, cy), turned by the angle (0: ear piece left, mouth piece right).
  void Handset(qreal cx, qreal cy, qreal angle, qreal scale = 1.0) {
    // The move, turn and scale must not reach later marks; the restore below also brings back the
    // pen and brush from before the call.
    p_.save();
    p_.translate(cx, cy);
    p_.rotate(angle);
    p_.scale(scale, scale);
    Fill();
    p_.drawRoundedRect(QRectF(-10, -1.5, 6, 7.5), 2, 2);
    p_.drawRoundedRect(QRectF(4, -1.5, 6, 7.5), 2, 2);
    QPainterPath grip;
    grip.moveTo(-9, 0.5);
    grip.cubicTo(-6, -6.5, 6, -6.5, 9, 0.5);
    // Path switches from fill to stroke, so the two end pieces have to be drawn first. The
    // painter's scale thins this line too: at 0.45 the 3.6 becomes about 1.6 units.
    Path(grip, 3.6);
    p_.restore();
  }
  void Arrow(qreal x1, qreal y1, qreal x2, qreal y2, qreal head = 4, qreal width = 1.8) {
    Line(x1, y1, x2, y2, width);
    qreal angle = std::atan2(y2 - y1, x2 - x1);
    const qreal spread = 0.6;
    // Each barb lies the head's length back from the tip, turned 0.6 radians (about 34 degrees) to
    // one side. For the arrow ending at (19.5, 8.5) with head 4 they start near (16.2, 10.8) and
    // (16.2, 6.2).
    Poly({QPointF(x2 - head * std::cos(angle - spread), y2 - head * std::sin(angle - spread)), QPointF(x2, y2),
          QPointF(x2 - head * std::cos(angle + spread), y2 - head * std::sin(angle + spread))},
         width);
  }
  // The scale multiplies coordinates only, so small figures keep the normal line width, unlike
  // Handset. The shoulders end 15.5 scaled units below the top: top 3.5 at scale 1.1 ends at
  // 20.55.
  void Person(qreal cx, qreal top, qreal scale = 1.0) {
    Circle(cx, top + 3.5 * scale, 3.4 * scale);
    QPainterPath body;
    body.moveTo(cx - 6.5 * scale, top + 15.5 * scale);
    body.cubicTo(cx - 6.5 * scale, top + 9.5 * scale, cx + 6.5 * scale, top + 9.5 * scale, cx + 6.5 * scale,
                 top + 15.5 * scale);
    Path(body);
  }
  // The offset shifts the whole bin sideways; DeleteAll passes -2.5 to make room for its cross on
  // the right.
  void Trash(qreal dx = 0) {
    Line(4 + dx, 6.5, 20 + dx, 6.5);
    Poly({QPointF(9.5 + dx, 6.5), QPointF(9.5 + dx, 4), QPointF(14.5 + dx, 4), QPointF(14.5 + dx, 6.5)});
    Poly({QPointF(6 + dx, 6.5), QPointF(7 + dx, 20), QPointF(17 + dx, 20), QPointF(18 + dx, 6.5)});
    Line(10 + dx, 10, 10 + dx, 16.5);
    Line(14 + dx, 10, 14 + dx, 16.5);
  }
  void Envelope() {
    Box(3, 6, 18, 13, 1.5);
    Poly({QPointF(3.5, 7), QPointF(12, 13.5), QPointF(20.5, 7)});
  }
  void CornerEnvelope() {
    Box(1.5, 4, 15, 10.5, 1.2, 1.6);
    Poly({QPointF(2, 4.8), QPointF(9, 10), QPointF(16, 4.8)}, 1.6);
  }
  void Pencil() {
    p_.save();
    p_.translate(12, 12);
    // The pencil is drawn lying flat around the origin, point to the left. A negative angle turns
    // counter-clockwise, so the point at (-10.5, 0) ends at the lower left, near (4.6, 19.4).
    p_.rotate(-45);
    Box(-7, -2.2, 13, 4.4, 0.8);
    Shape({QPointF(-7, -2.2), QPointF(-10.5, 0), QPointF(-7, 2.2)});
    Line(3, -2.2, 3, 2.2, 1.4);
    p_.restore();
  }
  void PlusMark(qreal cx, qreal cy, qreal r) {
    Line(cx, cy - r, cx, cy + r, 2);
    Line(cx - r, cy, cx + r, cy, 2);
  }
  void Bubble(bool dots) {
    Box(3, 4.5, 18, 12.5, 3);
    // The tail starts at 16, above the box's lower line at 17, so that no gap shows between them.
    Shape({QPointF(6.5, 16), QPointF(6.5, 21), QPointF(11.5, 16)});
    if (dots) {
      Disc(8, 10.8, 1.3);
      Disc(12, 10.8, 1.3);
      Disc(16, 10.8, 1.3);
    }
  }
  void Globe() {
    Circle(12, 12, 8.5);
    // The ellipse below has two radii and goes straight to the painter, past Circle, so the stroke
    // has to be set by hand.
    Stroke(1.5);
    p_.drawEllipse(QPointF(12, 12), 3.8, 8.5);
    Line(3.5, 12, 20.5, 12, 1.5);
    // At 4.5 units from the centre the circle of radius 8.5 is about 7.2 wide to either side, so a
    // line from 5 to 19 stays inside it.
    Line(5, 7.5, 19, 7.5, 1.2);
    Line(5, 16.5, 19, 16.5, 1.2);
  }
  void Folder() {
    QPainterPath path;
    path.moveTo(3, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8.2);
    path.lineTo(21, 8.2);
    path.lineTo(21, 19);
    path.lineTo(3, 19);
    path.closeSubpath();
    Path(path);
  }
  void Text(const QString& text, qreal size, bool bold) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The size is in grid units and is cut to a whole number; anything below 1 would become 0,
    // which Qt does not take as a pixel size.
    font.setPixelSize(static_cast<int>(size));
    font.setBold(bold);
    p_.setFont(font);
    p_.setPen(colour_);
    p_.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
  }

 private:
  QPainter& p_;
  QColor colour_;
};

// Ten points, 36 degrees apart, alternate between the outer and inner radius. The first angle is
// -90 degrees, straight up since y grows downwards: with centre (12, 12.6) and radii 9.5 and 4 the
// first points are (12, 3.1) and about (14.4, 9.4).
void Star(Pen& pen, qreal cx, qreal cy, qreal outer, qreal inner) {
  QPolygonF points;
  for (int i = 0; i < 10; ++i) {
    qreal r = i % 2 ? inner : outer;
    qreal angle = -M_PI / 2 + i * M_PI / 5;
    points << QPointF(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
  QPainterPath path;
  path.addPolygon(points);
  path.closeSubpath();
  pen.FillPath(path);
}

}  // namespace

// The painter comes back with its transform, hints, pen, brush and font unchanged. The switch has
// no default, so a new Glyph value without a case draws nothing.
void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Must come before the scaling, or the box's position would be scaled as well. For a box at (49,
  // 18) of 52 x 52 the grid's centre (12, 12) lands on (75, 44).
  painter.translate(box.topLeft());
  // Width and height scale separately, so a box that is not square stretches the icon.
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  Pen d(painter, colour);
  switch (glyph) {
    case Glyph::Home:
      d.Poly({QPointF(3, 11.5), QPointF(12, 3.8), QPointF(21, 11.5)});
      d.Poly({QPointF(5.8, 9.5), QPointF(5.8, 20.2), QPointF(18.2, 20.2), QPointF(18.2, 9.5)});
      d.Box(10, 14, 4, 6.2, 0.5);
      break;
    case Glyph::Cards:
      d.Box(3, 5, 18, 14, 2);
      d.Circle(8.5, 10, 2);
      {
        QPainterPath shoulders;
        shoulders.moveTo(5.3, 16.2);
        shoulders.cubicTo(5.6, 12.6, 11.4, 12.6, 11.7, 16.2);
        d.Path(shoulders, 1.6);
      }
      d.Line(14, 9.5, 18, 9.5, 1.6);
      d.Line(14, 13, 18, 13, 1.6);
      break;
    case Glyph::History:
    case Glyph::Clock:
      d.Circle(12, 12, 8.5);
      d.Poly({QPointF(12, 6.8), QPointF(12, 12), QPointF(15.6, 14.4)});
      break;
    case Glyph::Recording:
      d.Box(9, 3, 6, 11, 3);
      // Counter-clockwise from 180 degrees the arc runs through the bottom, so it cups the
      // microphone; its lowest point, y = 17, is where the stand begins.
      d.Arc(12, 11, 6, 180, 180);
      d.Line(12, 17, 12, 21);
      d.Line(8.5, 21, 15.5, 21);
      break;
    case Glyph::Sms:
    case Glyph::Chat:
      d.Bubble(true);
      break;
    case Glyph::Comment:
      d.Bubble(false);
      d.Line(7.5, 9, 16.5, 9, 1.5);
      d.Line(7.5, 12.5, 13.5, 12.5, 1.5);
      break;
    case Glyph::Service:
      d.Box(3, 8, 18, 12, 2);
      d.Box(9, 4.5, 6, 3.5, 1);
      d.Line(3, 13, 21, 13);
      d.Block(10.8, 11.8, 2.4, 2.4, 0.5);
      break;
    case Glyph::Network:
    case Glyph::Web:
      d.Globe();
      break;
    case Glyph::Settings:
      d.Circle(12, 12, 6.2);
      d.Circle(12, 12, 2.4);
      for (int i = 0; i < 8; ++i) {
        qreal a = i * M_PI / 4;
        // The ring of radius 6.2 reaches out to 7.1 with its line, so teeth that start at 6.6 join
        // it without a gap.
        d.Line(12 + 6.6 * std::cos(a), 12 + 6.6 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a), 2.8);
      }
      break;
    case Glyph::Close:
      d.Line(6.5, 6.5, 17.5, 17.5);
      d.Line(17.5, 6.5, 6.5, 17.5);
      break;
    case Glyph::Minimize:
      d.Line(6.5, 15.5, 17.5, 15.5);
      break;
    case Glyph::Menu:
      d.Line(5.5, 7, 18.5, 7);
      d.Line(5.5, 12, 18.5, 12);
      d.Line(5.5, 17, 18.5, 17);
      break;
    case Glyph::Phone:
      d.Handset(12, 13, -45, 1.0);
      break;
    case Glyph::HangUp:
      d.Handset(12, 14, 180, 1.05);
      break;
    case Glyph::Answer:
      d.Handset(10.5, 14.5, -45, 0.9);
      d.Arc(10, 14, 7.5, 5, 80, 1.6);
      d.Arc(10, 14, 11, 10, 70, 1.6);
      break;
    case Glyph::RecordDot:
      d.Disc(12, 12, 6.5);
      break;
    case Glyph::Redial:
      // The arc runs from 60 to 350 degrees, which leaves 70 degrees open at the upper right for
      // the arrow head.
      d.Arc(12, 12, 7.5, 60, 290);
      d.Shape({QPointF(18.6, 3.6), QPointF(19.6, 10.2), QPointF(13.4, 8.4)});
      d.Handset(12, 12.6, -45, 0.45);
      break;
    case Glyph::Meeting:
      // The two sizes and tops are matched so that both figures end at nearly the same height,
      // about 18.2 and 18.1.
      d.Person(8.5, 5, 0.85);
      d.Person(16, 6.5, 0.75);
      break;
    case Glyph::BatchDial:
      for (qreal y : {6.5, 12.0, 17.5}) {
        d.Disc(5.5, y, 1.5);
        d.Line(9.5, y, 19, y);
      }
      break;
    case Glyph::Transfer:
      d.Arrow(4, 8.5, 19.5, 8.5);
      d.Arrow(20, 15.5, 4.5, 15.5);
      break;
    case Glyph::NoDisturb: {
      QPainterPath moon;
      moon.addEllipse(QPointF(12, 12), 8, 8);
      QPainterPath bite;
      bite.addEllipse(QPointF(16.5, 8.5), 7, 7);
      // Cutting one circle out of the other leaves a true crescent, so whatever lies behind shows
      // through the gap and no background colour is needed.
      d.FillPath(moon.subtracted(bite));
      break;
    }
    case Glyph::Lock:
      d.Block(5.5, 10.5, 13, 10, 2);
      {
        QPainterPath shackle;
        shackle.moveTo(8.3, 10.5);
        shackle.lineTo(8.3, 7.8);
        shackle.cubicTo(8.3, 2.8, 15.7, 2.8, 15.7, 7.8);
        shackle.lineTo(15.7, 10.5);
        d.Path(shackle, 2.2);
      }
      break;
    case Glyph::Unlock:
      d.Block(5.5, 10.5, 13, 10, 2);
      {
        QPainterPath shackle;
        shackle.moveTo(8.3, 10.5);
        shackle.lineTo(8.3, 6.5);
        // The right leg ends at 6.0, clear of the body's top at 10.5; in Lock both legs reach the
        // body.
        shackle.cubicTo(8.3, 1.5, 15.7, 1.5, 15.7, 6.0);
        d.Path(shackle, 2.2);
      }
      break;
    case Glyph::Speaker:
    case Glyph::SpeakerOff:
      d.Shape({QPointF(3.5, 9.5), QPointF(7.5, 9.5), QPointF(12.5, 5), QPointF(12.5, 19), QPointF(7.5, 14.5),
               QPointF(3.5, 14.5)});
      if (glyph == Glyph::Speaker) {
        // A start of -50 with a span of 100 lays the waves evenly around the 3 o'clock direction.
        d.Arc(12.5, 12, 4, -50, 100, 1.7);
        d.Arc(12.5, 12, 7.5, -50, 100, 1.7);
      } else {
        d.Line(15, 9, 21, 15, 1.8);
        d.Line(21, 9, 15, 15, 1.8);
      }
      break;
    case Glyph::Export:
      d.Poly({QPointF(5, 13), QPointF(5, 20), QPointF(19, 20), QPointF(19, 13)});
      d.Arrow(12, 15.5, 12, 3.8, 4.2);
      break;
    case Glyph::Link:
      d.Box(2.8, 8.5, 10.5, 7, 3.5);
      d.Box(10.7, 8.5, 10.5, 7, 3.5);
      break;
    case Glyph::Delete:
    case Glyph::Trash:
      d.Trash();
      break;
    case Glyph::DeleteAll:
      d.Trash(-2.5);
      d.Line(17.5, 14, 22, 18.5, 1.7);
      d.Line(22, 14, 17.5, 18.5, 1.7);
      break;
    case Glyph::Save:
      d.Box(4, 4, 16, 16, 1.8);
      d.Box(8, 4, 8, 5, 0.5);
      d.Box(7, 13, 10, 7, 0.5);
      break;
    case Glyph::Rename:
      d.Pencil();
      d.Line(12.5, 20.5, 20.5, 20.5);
      break;
    case Glyph::Edit:
      d.Pencil();
      break;
    case Glyph::Backup:
      d.Box(3.5, 4.5, 17, 4.5, 1);
      d.Poly({QPointF(5, 9), QPointF(5, 20), QPointF(19, 20), QPointF(19, 9)});
      d.Line(9.5, 13, 14.5, 13);
      break;
    case Glyph::NewFolder:
      d.Folder();
      d.PlusMark(12, 13.6, 3);
      break;
    case Glyph::Folder:
      d.Folder();
      break;
    case Glyph::NewCard:
      d.Person(9.5, 3.5, 0.95);
      d.PlusMark(18.5, 16.5, 3);
      break;
    case Glyph::Person:
      d.Person(12, 3.5, 1.1);
      break;
    case Glyph::Blocked:
      d.Person(12, 3.5, 1.0);
      d.Circle(17, 17, 4.5, 1.6);
      d.Line(14, 20, 20, 14, 1.6);
      break;
    case Glyph::Recover: {
      QPainterPath path;
      path.moveTo(19.5, 18.5);
      path.cubicTo(19.5, 10.5, 13, 8.5, 5.5, 9.5);
      d.Path(path);
      d.Poly({QPointF(9.2, 5.6), QPointF(5.5, 9.5), QPointF(9.6, 13)});
      break;
    }
    case Glyph::Search:
      d.Circle(10.3, 10.3, 6.2);
      d.Line(14.8, 14.8, 20.3, 20.3, 2.6);
      break;
    case Glyph::NewSms:
      d.Envelope();
      d.PlusMark(19.5, 18.5, 3.2);
      break;
    case Glyph::MailClosed:
    case Glyph::Email:
      d.Envelope();
      break;
    // A smaller envelope up to the left, and a mark in the free lower right corner.
    case Glyph::MailSending:
      d.CornerEnvelope();
      d.Line(12.5, 19, 22, 19, 2.2);
      d.Poly({QPointF(18.5, 15.5), QPointF(22, 19), QPointF(18.5, 22.5)}, 2.2);
      break;
    case Glyph::MailFailed:
      d.CornerEnvelope();
      d.Line(15, 15.5, 22, 22.5, 2.4);
      d.Line(22, 15.5, 15, 22.5, 2.4);
      break;
    case Glyph::MailScheduled:
      d.CornerEnvelope();
      d.Circle(18.5, 18.5, 4.3, 1.7);
      d.Poly({QPointF(18.5, 16), QPointF(18.5, 18.5), QPointF(20.3, 19.7)}, 1.5);
      break;
    case Glyph::MailOpen:
      d.Poly({QPointF(3, 10), QPointF(12, 4), QPointF(21, 10), QPointF(21, 20), QPointF(3, 20), QPointF(3, 10)});
      d.Poly({QPointF(3.5, 10.5), QPointF(12, 16), QPointF(20.5, 10.5)});
      break;
    case Glyph::Reply: {
      d.Poly({QPointF(9.5, 5.5), QPointF(4, 11), QPointF(9.5, 16.5)});
      QPainterPath path;
      path.moveTo(4.5, 11);
      path.lineTo(13, 11);
      path.cubicTo(18.5, 11, 20, 14.5, 20, 19);
      d.Path(path);
      break;
    }
    // Reply mirrored: each x here is 24 minus the one there, so a change to one needs the same
    // change in the other.
    case Glyph::Forward: {
      d.Poly({QPointF(14.5, 5.5), QPointF(20, 11), QPointF(14.5, 16.5)});
      QPainterPath path;
      path.moveTo(19.5, 11);
      path.lineTo(11, 11);
      path.cubicTo(5.5, 11, 4, 14.5, 4, 19);
      d.Path(path);
      break;
    }
    case Glyph::Fee:
      // The bars share one base line at y = 20: 13 + 7, 8.5 + 11.5 and 4.5 + 15.5.
      d.Block(4.5, 13, 3.6, 7, 0.8);
      d.Block(10.2, 8.5, 3.6, 11.5, 0.8);
      d.Block(15.9, 4.5, 3.6, 15.5, 0.8);
      break;
    case Glyph::Help:
      d.Circle(12, 12, 8.8);
      d.Text(QStringLiteral("?"), 13, true);
      break;
    case Glyph::Plus:
      d.PlusMark(12, 12, 7);
      break;
    case Glyph::More:
      d.Disc(6, 12, 1.9);
      d.Disc(12, 12, 1.9);
      d.Disc(18, 12, 1.9);
      break;
    case Glyph::Card:
      d.Box(3, 5, 18, 14, 2);
      d.Line(7, 10, 17, 10, 1.6);
      d.Line(7, 14, 13.5, 14, 1.6);
      break;
    case Glyph::Note:
      // One line draws the sheet back to its start at (14.5, 3.5) and then goes on to draw the
      // folded corner.
      d.Poly({QPointF(14.5, 3.5), QPointF(5, 3.5), QPointF(5, 20.5), QPointF(19, 20.5), QPointF(19, 8),
              QPointF(14.5, 3.5), QPointF(14.5, 8), QPointF(19, 8)});
      d.Line(8.5, 12, 15.5, 12, 1.5);
      d.Line(8.5, 15.5, 15.5, 15.5, 1.5);
      break;
    case Glyph::Signature: {
      QPainterPath path;
      path.moveTo(3.5, 17);
      path.cubicTo(6, 8, 8, 8, 9, 14);
      path.cubicTo(10, 19, 12.5, 11, 14, 14.5);
      path.cubicTo(15, 17, 17, 15, 20.5, 14.5);
      d.Path(path, 1.6);
      d.Line(3.5, 20.5, 20.5, 20.5, 1.4);
      break;
    }
    case Glyph::Play:
      d.Shape({QPointF(8, 5), QPointF(19.5, 12), QPointF(8, 19)});
      break;
    case Glyph::Stop:
      d.Block(6.5, 6.5, 11, 11, 1.5);
      break;
    case Glyph::Previous:
      d.Block(5.5, 6, 2.6, 12, 0.8);
      d.Shape({QPointF(18.5, 6), QPointF(9, 12), QPointF(18.5, 18)});
      break;
    case Glyph::Next:
      d.Block(15.9, 6, 2.6, 12, 0.8);
      d.Shape({QPointF(5.5, 6), QPointF(15, 12), QPointF(5.5, 18)});
      break;
    case Glyph::Star:
      Star(d, 12, 12.6, 9.5, 4);
      break;
    case Glyph::Missed:
      d.Handset(9, 15.5, -45, 0.72);
      d.Poly({QPointF(13, 4), QPointF(16.5, 8.5), QPointF(21, 4)});
      break;
    case Glyph::Answered:
      d.Handset(9, 15.5, -45, 0.72);
      // Dialed draws the same arrow with its ends swapped; the direction is all that tells the two
      // icons apart.
      d.Arrow(20.5, 3.5, 14, 10, 4);
      break;
    case Glyph::Dialed:
      d.Handset(9, 15.5, -45, 0.72);
      d.Arrow(14, 10, 20.5, 3.5, 4);
      break;
    case Glyph::Calendar:
      d.Box(4, 5.5, 16, 15, 1.8);
      d.Line(4, 10, 20, 10);
      d.Line(8.5, 3.5, 8.5, 7.5);
      d.Line(15.5, 3.5, 15.5, 7.5);
      d.Disc(9, 14.5, 1.2);
      d.Disc(12, 14.5, 1.2);
      d.Disc(15, 14.5, 1.2);
      d.Disc(9, 17.5, 1.2);
      break;
    case Glyph::Mobile:
      d.Box(7, 3, 10, 18, 2);
      d.Disc(12, 17.6, 1.2);
      break;
    case Glyph::Office:
      d.Box(5, 4, 14, 17, 1);
      for (qreal y : {8.0, 12.0})
        for (qreal x : {9.0, 15.0}) d.Block(x - 1.3, y - 1.3, 2.6, 2.6, 0.4);
      d.Block(10.5, 16, 3, 5, 0.4);
      break;
    case Glyph::Extension:
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) d.Disc(6.5 + col * 5.5, 6.5 + row * 5.5, 1.7);
      break;
    case Glyph::Fax:
      d.Box(8, 3.5, 8, 6, 0.5);
      d.Box(4.5, 9.5, 15, 8, 1.5);
      d.Box(8, 14.5, 8, 6, 0.5);
      break;
    case Glyph::HomePhone:
      // The same roof and walls as Home, with a small handset where Home has its door; a change to
      // the house belongs in both.
      d.Poly({QPointF(3, 11.5), QPointF(12, 3.8), QPointF(21, 11.5)});
      d.Poly({QPointF(5.8, 9.5), QPointF(5.8, 20.2), QPointF(18.2, 20.2), QPointF(18.2, 9.5)});
      d.Handset(12, 15.5, -45, 0.45);
      break;
    case Glyph::Dot:
      d.Disc(12, 12, 4);
      break;
    case Glyph::Check:
      d.Poly({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}, 2.4);
      break;
    case Glyph::DropArrow:
      d.Shape({QPointF(7, 9.5), QPointF(17, 9.5), QPointF(12, 15)});
      break;
  }
  // Pairs with the save at the top. Cases must leave by break, since a return inside the switch
  // would skip this and leave the caller's painter scaled.
  painter.restore();
}
