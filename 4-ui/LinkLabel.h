#pragma once
// LinkLabel: a text label that is a web link: blue, underlined, the pointing-hand cursor, and it
// opens its address in the desktop's default handler as soon as the left button goes down. With
// an empty address it opens its own caption.
#include <QLabel>
#include <QString>

namespace tarvelle {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(QWidget* parent = nullptr);

  void SetTarget(const QString& address) { address_ = address; }
  const QString& Target() const { return address_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString address_;
};

}  // namespace tarvelle
