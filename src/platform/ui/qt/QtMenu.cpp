// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "platform/ui/qt/QtLoop.h"
#include "platform/ui/qt/QtStyle.h"

namespace ui {
namespace {

// The first letter or digit of `caption` that no earlier item of the same menu took (`used`,
// upper case), so that Alt and that letter (in an open menu, the letter alone) opens the item;
// none when every one is taken.
QChar ChooseMnemonic(const QString& caption, QString& used) {
  for (QChar c : caption) {
    const QChar key = c.toUpper();
    if (c.isLetterOrNumber() && !used.contains(key)) {
      used += key;
      return key;
    }
  }
  return {};
}

// The caption as the menu shows it: "&" before the mnemonic's first occurrence, and a "&" of
// the caption's own doubled so that it shows as itself.
QString WithMnemonic(const QString& caption, QChar mnemonic) {
  QString text;
  bool marked = mnemonic.isNull();
  for (QChar c : caption) {
    if (c == QLatin1Char('&')) text += QLatin1Char('&');
    if (!marked && c.toUpper() == mnemonic) {
      text += QLatin1Char('&');
      marked = true;
    }
    text += c;
  }
  return text;
}

// Only a checked item is checkable, so that an unchecked one shows no empty box.
void ShowCheck(QAction* action, bool checked) {
  action->setCheckable(checked);
  action->setChecked(checked);
}

class MenuItemPeer final : public ControlPeer {
 public:
  MenuItemPeer(TMenuItem& item, QAction* action, QChar mnemonic)
      : item_(item), action_(action), mnemonic_(mnemonic) {}

  void Changed(TControl& /*control*/, Aspect aspect) override {
    if (action_ == nullptr) return;
    switch (aspect) {
      case Aspect::Caption:
        action_->setText(WithMnemonic(QString::fromStdString(item_.Caption()), mnemonic_));
        break;
      case Aspect::Enabled:
        action_->setEnabled(item_.Enabled());
        break;
      case Aspect::Visible:
        action_->setVisible(item_.Visible());
        break;
      case Aspect::Checked:
        ShowCheck(action_, item_.Checked());
        break;
      default:
        break;
    }
  }

  void Sync() {
    for (Aspect a : {Aspect::Caption, Aspect::Enabled, Aspect::Visible, Aspect::Checked})
      Changed(item_, a);
  }

 private:
  TMenuItem& item_;
  QPointer<QAction> action_;
  QChar mnemonic_;
};

void AddItem(TMenuItem& item, QWidget* container, QString& used, const QFont& font, QtLoop& loop,
             std::vector<std::unique_ptr<ControlPeer>>& peers,
             std::map<const TMenuItem*, QAction*>& actions, std::vector<TControl*>& attached) {
  TMenuItem* core = &item;
  const QChar mnemonic = ChooseMnemonic(QString::fromStdString(item.Caption()), used);
  QAction* action = nullptr;
  if (!item.Items().empty()) {
    auto* menu = new QMenu(container);
    menu->setFont(font);
    action = menu->menuAction();
    container->addAction(action);
    // Opening a submenu is the parent item's click.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [core, &loop] { loop.Deliver([core] { core->Click(); }); });
    QString used_inside;
    for (TMenuItem* sub : item.Items())
      AddItem(*sub, menu, used_inside, font, loop, peers, actions, attached);
  } else {
    action = new QAction(container);
    container->addAction(action);
    QObject::connect(action, &QAction::triggered, action, [core, action, &loop] {
      // Qt has just toggled a checkable action by itself; the program alone sets check marks.
      ShowCheck(action, core->Checked());
      loop.Deliver([core] { core->Click(); });
    });
  }
  auto peer = std::make_unique<MenuItemPeer>(item, action, mnemonic);
  peer->Sync();
  item.SetPeer(peer.get());
  peers.push_back(std::move(peer));
  actions[&item] = action;
  attached.push_back(&item);
}

}  // namespace

void BuildMenuBar(TMainMenu& menu, QMenuBar* bar, const TFont& font, QtLoop& loop,
                  std::vector<std::unique_ptr<ControlPeer>>& peers,
                  std::map<const TMenuItem*, QAction*>& actions, std::vector<TControl*>& attached) {
  QFont qfont = QtFontFor(font);
  bar->setFont(qfont);
  QString used;
  for (TMenuItem* item : menu.Items())
    AddItem(*item, bar, used, qfont, loop, peers, actions, attached);
}

}  // namespace ui
