#pragma once
// A tabbed control whose pages place their controls relative to its own
// top-left corner, tab strip included, with one row of equally wide tabs.
#include <QPoint>
#include <QTabWidget>

namespace skirmora {

class TabbedControl final : public QTabWidget {
 public:
  explicit TabbedControl(QWidget* parent = nullptr);

  // A new page; controls made on it are placed with Place().
  QWidget* AddPage(const QString& caption);
  // Puts `control`, a control of a page, at `topLeft` of this control.
  void Place(QWidget* control, QPoint topLeft);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void PlaceAll();
};

}  // namespace skirmora
