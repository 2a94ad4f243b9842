// SPDX-License-Identifier: GPL-3.0-or-later
// OnActivate runs at first display and when the window comes back from another window of the
// program, not from another application nor from the help window; help shows the context's
// topic of an HTML file, or says that the file cannot be opened.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "QtTestSupport.h"
#include "platform/ui/Dialogs.h"

namespace uitest {
namespace {

using ActivationTest = QtFixture;

// What a window system does when the user goes back to the main window.
void ComeBack(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
}

TEST_F(ActivationTest, OnceAtFirstShowNotAfterTheHelpWindow) {
  fe.Show(*form);
  EXPECT_EQ(form->shows, 1);
  RunFor(Loop(), 60);
  EXPECT_EQ(form->activations, 1);

  fe.ShowHelp("/nonexistent/zrpov-help.html", 1);
  RunFor(Loop(), 30);
  fe.HelpBrowser()->close();
  ComeBack(fe.Window());
  RunFor(Loop(), 60);
  EXPECT_EQ(form->activations, 1);
}

TEST_F(ActivationTest, AgainAfterAModalBoxButNotBackFromAnotherApplication) {
  fe.Show(*form);
  RunFor(Loop(), 60);
  ASSERT_EQ(form->activations, 1);

  BoxAnswerer answerer;
  Loop().Post([&] {
    ui::MessageBox("Порт недоступен", "COM port warning", ui::kMbOk | ui::kMbIconWarning);
    ComeBack(fe.Window());
  });
  ASSERT_TRUE(RunUntil(
      Loop(), [&] { return form->activations == 2; }, 2000));
  EXPECT_EQ(answerer.answered, 1);

  // A menu opened and closed again is no other window.
  auto* port_menu = fe.ActionOf(*form->Port)->menu();
  port_menu->popup(fe.Window()->mapToGlobal(QPoint(10, 10)));
  RunFor(Loop(), 30);
  port_menu->close();
  ComeBack(fe.Window());
  RunFor(Loop(), 60);
  EXPECT_EQ(form->activations, 2);

  QApplication::setActiveWindow(nullptr);  // another application takes the focus
  RunFor(Loop(), 30);
  ComeBack(fe.Window());
  RunFor(Loop(), 60);
  EXPECT_EQ(form->activations, 2);
}

class HelpTest : public QtFixture {
 protected:
  QString Write(const QString& name, const QByteArray& html) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(html);
    return f.fileName();
  }
  QTemporaryDir dir;
};

TEST_F(HelpTest, MissingOrUnreadableFileIsReportedInTheHelpWindow) {
  const std::string missing = dir.filePath("ZR_HELP_PROJECT.html").toStdString();
  for (const std::string& path : {missing, dir.path().toStdString(), std::string()}) {
    SCOPED_TRACE(path);
    fe.ShowHelp(path, 1);
    ASSERT_NE(fe.HelpBrowser(), nullptr);
    EXPECT_TRUE(fe.HelpBrowser()->isVisible());
    EXPECT_EQ(fe.HelpBrowser()->toPlainText().toStdString(),
              "Не удаётся открыть файл справки: " + path);
  }
  // The program goes on.
  bool later = false;
  Loop().Post([&] { later = true; });
  EXPECT_TRUE(RunUntil(
      Loop(), [&] { return later; }, 1000));
}

TEST_F(HelpTest, ShowsTheTopicOfTheContext) {
  QByteArray filler;
  for (int i = 0; i < 200; ++i) filler += "<p>Заполнитель " + QByteArray::number(i) + "</p>";
  QString path = Write("help.html",
                       "<html><head><meta charset=\"utf-8\"><title>Поверка ZR-100</title></head>"
                       "<body><a name=\"context-1\"></a><h1>Начало работы</h1>" +
                           filler + "<a name=\"context-2\"></a><h1>Коррекция</h1>" + filler +
                           "</body></html>");
  // Where the topic's heading stands in the view.
  auto heading_top = [](QTextBrowser* help, const QString& heading) {
    QTextCursor found = help->document()->find(heading);
    return found.isNull() ? -1 : help->cursorRect(found).top();
  };
  fe.ShowHelp(path.toStdString(), 2);
  QTextBrowser* help = fe.HelpBrowser();
  RunFor(Loop(), 30);
  EXPECT_EQ(help->windowTitle(), "Поверка ZR-100");
  EXPECT_GT(help->verticalScrollBar()->value(), 0);
  int top = heading_top(help, "Коррекция");
  EXPECT_GE(top, 0);
  EXPECT_LT(top, help->viewport()->height() / 4);

  fe.ShowHelp(path.toStdString(), 1);
  RunFor(Loop(), 30);
  top = heading_top(help, "Начало работы");
  EXPECT_GE(top, 0);
  EXPECT_LT(top, help->viewport()->height() / 4);

  // A context without a topic shows the file from its beginning.
  fe.ShowHelp(path.toStdString(), 7);
  RunFor(Loop(), 30);
  EXPECT_EQ(help->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace uitest
