#include "platform/ui/qt/QtHelp.h"

#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextBrowser>

namespace ui {

QtHelpWindow::QtHelpWindow() : browser_(std::make_unique<QTextBrowser>()) {
  browser_->resize(640, 480);
  // Escape puts the help away, as it does a viewer's window on the desktop.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), browser_.get());
  close->setContext(Qt::WindowShortcut);
  QObject::connect(close, &QShortcut::activated, browser_.get(), &QWidget::close);
}

QtHelpWindow::~QtHelpWindow() = default;

void QtHelpWindow::Show(const std::string& file, int context) {
  const QString path = QString::fromStdString(file);
  QFile in(path);
  QFileInfo info(path);
  if (path.isEmpty() || !info.isFile() || !in.open(QIODevice::ReadOnly)) {
    browser_->setWindowTitle(QStringLiteral("Справка"));
    browser_->setPlainText(QStringLiteral("Не удаётся открыть файл справки: ") + path);
  } else {
    const QByteArray bytes = in.readAll();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    QString html = decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes);
    // Pictures and linked pages are looked up beside the file.
    browser_->setSearchPaths({info.absolutePath()});
    browser_->setHtml(html);
    QString title = browser_->documentTitle();
    browser_->setWindowTitle(title.isEmpty() ? QStringLiteral("Справка") : title);
    // While the window is hidden the browser keeps the anchor and scrolls once it is shown.
    browser_->scrollToAnchor(QStringLiteral("context-%1").arg(context));
  }
  browser_->show();
  browser_->raise();
  browser_->activateWindow();
}

}  // namespace ui
