/*
 * Describes four ships and their engine glow as lists of vector shapes, nose up, on a small grid
 * whose centre line is x = 16. ShipShapes picks one builder by number; each builder stacks parts
 * from back to front, so the order of its push_back calls decides what hides what. Outlines come
 * from Symmetric or WithMirror, colours from the ship's palette entry, and Part adds the dark
 * edge. EngineGlow returns separate shapes whose positions must follow the nozzles drawn here.
 */
#include "ships.h"

#include "canvas.h"
#include "palette.h"

namespace datagen {
namespace {

// Symmetric and WithMirror reflect about this line, so a part at x becomes 32 - x on the right.
constexpr double kAxis = 16;
// Strokes are centred on the path, so this adds about 0.28 of a unit outside each part.
constexpr double kOutline = 0.55;

// Lit along its spine, dark at its flanks: reads as rounded at 32 pixels.
Paint Tube(double x0, double x1, const ShipColours& c) {
  // The gradient runs across the ship, with its brightest stop midway: 13.3 to 18.7 puts the light
  // on x = 16.
  return Paint::Linear({x0, 0}, {x1, 0}, {{0, c.Dark}, {0.3, c.Base}, {0.5, c.Light}, {0.7, c.Base}, {1, c.Dark}});
}

// Beyond y0 and y1 the end colours simply continue, so a part may reach past the range.
Paint Falling(double y0, double y1, const QColor& top, const QColor& bottom) {
  return Paint::Linear({0, y0}, {0, y1}, {{0, top}, {1, bottom}});
}

// Takes no ship colours: the glass is the same on all four.
Paint Canopy(double y0, double y1) {
  return Paint::Linear(
      {0, y0}, {0, y1},
      {{0, QColor(0xE8, 0xFB, 0xFF)}, {0.35, QColor(0x6C, 0xC8, 0xF0)}, {1, QColor(0x10, 0x24, 0x48)}});
}

const QColor kGunmetal(0x50, 0x58, 0x66);
const QColor kGunmetalDark(0x22, 0x26, 0x30);

// For parts with a dark edge; stripes and panels build a Shape directly with a stroke width of 0.
Shape Part(QPainterPath path, Paint fill, const ShipColours& c, double stroke = kOutline) {
  return Shape{std::move(path), std::move(fill), c.Deep, stroke};
}

// Points are joined in the given order and closed back to the first. The winding rule matches what
// WithMirror sets.
QPainterPath Poly(std::initializer_list<QPointF> pts) {
  QPainterPath p;
  bool first = true;
  for (const auto& pt : pts) {
    if (first) {
      p.moveTo(pt);
    } else {
      p.lineTo(pt);
    }
    first = false;
  }
  p.closeSubpath();
  p.setFillRule(Qt::WindingFill);
  return p;
}

// Blue: a slim dart with swept wings and wingtip guns.
std::vector<Shape> Dart() {
  // Refers to the static palette table, so it stays valid after this call.
  const auto& c = ShipColour(1);
  std::vector<Shape> s;
  // The wing starts off the axis, so a straight edge joins x = 14.2 to 17.8 at y = 9.5. The
  // fuselage added later is slightly wider there and hides it.
  s.push_back(
      Part(Symmetric({{14.2, 9.5}, {9, 16.5}, {3.6, 23}, {2.6, 27.6}, {5.6, 28.2}, {9.6, 25.4}, {16, 24.6}}, kAxis),
           Falling(11, 28, c.Base, c.Dark), c));
  // One shape holds both guns: x from 3.2 to 4.9 is mirrored to 27.1 to 28.8.
  s.push_back(Part(WithMirror(Poly({{3.6, 18.5}, {4.6, 18.5}, {4.9, 28.8}, {3.2, 28.8}}), kAxis),
                   Paint::Solid(kGunmetal), c, 0.45));
  // A light stripe along each wing's leading edge.
  s.push_back(Shape{WithMirror(Poly({{13, 12.6}, {13.4, 14.2}, {6.2, 22.4}, {5.2, 22.6}}), kAxis),
                    Paint::Solid(c.Light), Qt::transparent, 0});
  // Comes after the wing and stripe to cover their inner ends; the canopy and nozzle then go on
  // top of it.
  s.push_back(
      Part(Symmetric({{16, 1.2}, {14.9, 4.6}, {13.9, 10}, {13.3, 18}, {13.5, 25}, {14.3, 28.8}, {16, 28.8}}, kAxis),
           Tube(13.3, 18.7, c), c));
  s.push_back(Part(Symmetric({{16, 6}, {15, 8.2}, {14.75, 11}, {15.2, 13.4}, {16, 14}}, kAxis), Canopy(6, 14), c, 0.4));
  s.push_back(
      Part(Symmetric({{16, 27}, {14.7, 27.2}, {14.9, 29.6}, {16, 29.6}}, kAxis), Paint::Solid(kGunmetalDark), c, 0.35));
  return s;
}

// Orange: a heavy twin-boom gunship with a broad cross wing.
std::vector<Shape> Hammer() {
  const auto& c = ShipColour(2);
  std::vector<Shape> s;
  // The wing goes first because the booms and hull must cross over it.
  s.push_back(Part(Symmetric({{16, 11.5}, {6, 14.5}, {2.4, 18}, {2.4, 21.8}, {5, 23}, {16, 21.5}}, kAxis),
                   Falling(12, 23, c.Base, c.Dark), c));
  // Gun barrels ahead of the booms.
  s.push_back(
      Part(WithMirror(Poly({{8.55, 0.8}, {9.45, 0.8}, {9.45, 4}, {8.55, 4}}), kAxis), Paint::Solid(kGunmetal), c, 0.4));
  // Its nose begins at y = 2.6 while the barrels reach down to 4, so drawing it after them hides
  // their lower ends and leaves no gap.
  QPainterPath boom =
      Poly({{9, 2.6}, {10.6, 4.4}, {11, 12}, {11, 21}, {10.5, 28.4}, {7.5, 28.4}, {7, 21}, {7, 12}, {7.4, 4.4}});
  s.push_back(Part(WithMirror(boom, kAxis), Tube(7, 11, c), c));
  // Centred on x = 9 and, mirrored, on 23, which is where EngineGlow puts this ship's two glows.
  s.push_back(
      Part(WithMirror(Poly({{7.7, 28}, {10.3, 28}, {10, 30}, {8, 30}}), kAxis), Paint::Solid(kGunmetalDark), c, 0.35));
  // Added after the booms and wing, so the wing's middle disappears under the hull.
  s.push_back(Part(Symmetric({{16, 4.2}, {14.4, 6.6}, {13.4, 12}, {13.2, 19}, {14, 24.6}, {16, 26.2}}, kAxis),
                   Tube(13.2, 18.8, c), c));
  s.push_back(Part(Symmetric({{16, 7}, {15, 9}, {14.8, 12.2}, {16, 13.8}}, kAxis), Canopy(7, 13.8), c, 0.4));
  // Hazard notch on each wing tip.
  s.push_back(Shape{WithMirror(Poly({{3, 18.4}, {5.4, 16.4}, {5.4, 17.6}, {3, 19.6}}), kAxis), Paint::Solid(c.Light),
                    Qt::transparent, 0});
  return s;
}

// Ivory: a wide arrowhead delta with a notched trailing edge.
std::vector<Shape> Delta() {
  const auto& c = ShipColour(3);
  std::vector<Shape> s;
  // The trailing edge steps from y = 28.2 up to 25.8, down to 28.6 and back to 27 at the centre,
  // which cuts the notches.
  s.push_back(Part(
      Symmetric({{16, 2.2}, {13.2, 8.6}, {2.4, 25.6}, {2.6, 27.8}, {6.2, 28.2}, {10.4, 25.8}, {12.8, 28.6}, {16, 27}},
                kAxis),
      Falling(6, 28, c.Base, c.Dark), c));
  // Recessed panels that break up the big wing.
  s.push_back(Shape{WithMirror(Poly({{12.2, 15.2}, {12.6, 22.6}, {9.4, 24.2}, {5.4, 25.2}}), kAxis),
                    Paint::Solid(Mix(c.Dark, c.Deep, 0.35)), Qt::transparent, 0});
  // A narrow spine on top of the wing, with a thinner edge than the default so that the outline
  // does not swallow it.
  s.push_back(Part(Symmetric({{16, 3.6}, {14.9, 8.6}, {14.2, 16}, {14.3, 25.6}, {16, 26.4}}, kAxis),
                   Tube(14.2, 17.8, c), c, 0.45));
  s.push_back(Part(Symmetric({{16, 9.4}, {15.05, 11.6}, {15.05, 15.2}, {16, 16.6}}, kAxis), Canopy(9.4, 16.6), c, 0.4));
  // The lower edge runs from x = 11.9 to 13.4; its middle, 12.65, is the glow's position in
  // EngineGlow.
  s.push_back(Part(WithMirror(Poly({{11.6, 26.6}, {13.6, 26.6}, {13.4, 29.4}, {11.9, 29.4}}), kAxis),
                   Paint::Solid(kGunmetalDark), c, 0.35));
  return s;
}

// Crimson: a round hull held in two forward-reaching claws.
std::vector<Shape> Claw() {
  const auto& c = ShipColour(4);
  // Lies on the axis, so the arcs and the radial shading mirror exactly.
  const QPointF centre(16, 16.2);
  std::vector<Shape> s;
  QPainterPath claw;
  // Runs from the upper left round the left side to the bottom. The inner arc returns the other
  // way, so the two join into one band without crossing.
  const auto outer = Arc(centre, 13.4, -111, -246, 24);
  // The ends are at different angles from the outer arc's, which slants the claw's tips. The band
  // between radius 9.4 and 13.4 is 4 units thick.
  const auto inner = Arc(centre, 9.4, -252, -120, 24);
  claw.moveTo(outer.front());
  for (const auto& p : outer) claw.lineTo(p);
  for (const auto& p : inner) claw.lineTo(p);
  claw.closeSubpath();
  claw.setFillRule(Qt::WindingFill);
  // The band covers about 0.69 to 0.99 of the gradient's radius, so the last three stops do the
  // shading: light on the inner rim, dark on the outer.
  s.push_back(Part(WithMirror(claw, kAxis),
                   Paint::Radial(centre, 13.6, {{0, c.Light}, {0.72, c.Light}, {0.86, c.Base}, {1, c.Dark}}), c));
  // Struts from the hull to the claws.
  s.push_back(Part(WithMirror(Poly({{6.4, 15}, {11.5, 15.4}, {11.5, 18.4}, {6.4, 18.8}}), kAxis),
                   Paint::Solid(kGunmetal), c, 0.45));
  // Covers the inner ends of the struts, which reach x = 11.5.
  s.push_back(
      Part(Symmetric({{16, 5}, {14.6, 8.4}, {12.2, 12.2}, {10.8, 16.4}, {11.4, 20.4}, {13.6, 23}, {16, 23.6}}, kAxis),
           Paint::Radial({16, 14.5}, 7.5, {{0, c.Light}, {0.45, c.Base}, {1, c.Dark}}), c));
  s.push_back(Part(Symmetric({{16, 10.6}, {14.5, 12}, {14.1, 14.4}, {14.6, 16.6}, {16, 17.4}}, kAxis),
                   Canopy(10.6, 17.4), c, 0.4));
  s.push_back(
      Part(Symmetric({{16, 22.4}, {14.4, 22.6}, {14.7, 25}, {16, 25}}, kAxis), Paint::Solid(kGunmetalDark), c, 0.35));
  return s;
}

}  // namespace

// Any number other than 1 to 3 gives the claw ship.
std::vector<Shape> ShipShapes(int ship) {
  switch (ship) {
    case 1: return Dart();
    case 2: return Hammer();
    case 3: return Delta();
    default: return Claw();
  }
}

// `strength` scales the opacity of every stop but the last, which is always clear so that the glow
// fades out.
std::vector<Shape> EngineGlow(int ship, double strength) {
  const auto& c = ShipColour(ship);
  auto glow = [&](QPointF at, double r) {
    QPainterPath p;
    // Taller than wide, to suggest a jet. The gradient's radius equals the half height: r = 2.6
    // gives 3.51, so the fade ends exactly at the top and bottom.
    p.addEllipse(at, r, r * 1.35);
    return Shape{p,
                 Paint::Radial(at, r * 1.35,
                               {{0, WithAlpha(QColor(255, 255, 255), strength)},
                                {0.35, WithAlpha(c.Light, strength)},
                                {0.7, WithAlpha(c.Base, 0.75 * strength)},
                                {1, WithAlpha(c.Base, 0)}}),
                 Qt::transparent, 0};
  };
  std::vector<Shape> s;
  switch (ship) {
    // Sits on the nozzle's lower edge at y = 29.6; moving a nozzle in a builder means moving its
    // glow here.
    case 1: s.push_back(glow({16, 29.6}, 2.6)); break;
    case 2:
      s.push_back(glow({9, 30}, 2.2));
      s.push_back(glow({23, 30}, 2.2));
      break;
    case 3:
      s.push_back(glow({12.65, 29.4}, 2.0));
      s.push_back(glow({19.35, 29.4}, 2.0));
      break;
    // The claw ship's nozzle ends at y = 25, well above the others, so its glow sits higher too.
    default: s.push_back(glow({16, 25.4}, 2.4)); break;
  }
  return s;
}

}  // namespace datagen
