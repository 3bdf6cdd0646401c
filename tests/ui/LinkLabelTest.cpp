#include "4-ui/LinkLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace tarvelle {
namespace {

// Receives what the desktop would have opened.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  OpenedUrls() {
    for (const char* scheme : {"http", "https"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
  }
  ~OpenedUrls() override {
    for (const char* scheme : {"http", "https"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

void Send(QWidget& widget, QEvent::Type type, Qt::MouseButton button) {
  QMouseEvent event(type, QPointF(3, 3), widget.mapToGlobal(QPointF(3, 3)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST(LinkLabel, LooksLikeALink) {
  QWidget parent;
  QFont font(QStringLiteral("DejaVu Sans"), 8);
  parent.setFont(font);
  LinkLabel label(&parent);
  label.setText(QStringLiteral("www.vellumcraft.example"));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_TRUE(label.font().underline());
  EXPECT_EQ(label.font().family(), font.family());  // otherwise the dialog's font
  EXPECT_EQ(label.font().pointSize(), 8);
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(label.autoFillBackground());
}

TEST(LinkLabel, OpensItsAddressOnThePressNotTheRelease) {
  OpenedUrls opened;
  LinkLabel label;
  label.setText(QStringLiteral("caption"));
  label.SetTarget(QStringLiteral("https://lookup.vellumcraft.example/ip"));
  Send(label, QEvent::MouseButtonPress, Qt::LeftButton);
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0], QUrl("https://lookup.vellumcraft.example/ip"));
  Send(label, QEvent::MouseButtonRelease, Qt::LeftButton);
  Send(label, QEvent::MouseButtonPress, Qt::RightButton);
  EXPECT_EQ(opened.urls.size(), 1);
  Send(label, QEvent::MouseButtonPress, Qt::LeftButton);  // every click opens again
  EXPECT_EQ(opened.urls.size(), 2);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST(LinkLabel, WithoutAnAddressItOpensItsCaption) {
  OpenedUrls opened;
  LinkLabel label;
  label.setText(QStringLiteral("www.vellumcraft.example"));
  label.SetTarget(QString());
  Send(label, QEvent::MouseButtonPress, Qt::LeftButton);
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0], QUrl("http://www.vellumcraft.example"));
  EXPECT_EQ(label.Target(), QStringLiteral("www.vellumcraft.example"));
}

}  // namespace
}  // namespace tarvelle

#include "LinkLabelTest.moc"
