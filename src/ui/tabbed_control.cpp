#include "ui/tabbed_control.h"

#include <QTabBar>
#include <QVariant>

namespace skirmora {
namespace {

constexpr char kPlace[] = "skirmoraTabPlace";
// Low enough that the first controls, 24 pixels down, clear the strip.
constexpr int kTabHeight = 22;

class TabStrip final : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(kTabHeight);
    if (parentWidget() != nullptr && count() > 0) size.setWidth(parentWidget()->width() / count());
    return size;
  }
};

}  // namespace

TabbedControl::TabbedControl(QWidget* parent) : QTabWidget(parent) {
  setTabBar(new TabStrip(this));
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
}

QWidget* TabbedControl::AddPage(const QString& caption) {
  auto* page = new QWidget;
  addTab(page, caption);
  return page;
}

void TabbedControl::Place(QWidget* control, QPoint topLeft) {
  control->setProperty(kPlace, topLeft);
  PlaceAll();
}

void TabbedControl::PlaceAll() {
  for (int i = 0; i < count(); ++i) {
    QWidget* page = widget(i);
    // Pages share one place below the strip; before the first layout it is
    // not known yet, and the next resize or show places the controls.
    const QPoint origin = page->mapTo(this, QPoint(0, 0));
    for (QObject* child : page->children()) {
      auto* control = qobject_cast<QWidget*>(child);
      if (control == nullptr) continue;
      const QVariant place = control->property(kPlace);
      if (place.isValid()) control->move(place.toPoint() - origin);
    }
  }
}

void TabbedControl::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  PlaceAll();
}

void TabbedControl::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  PlaceAll();
}

}  // namespace skirmora
