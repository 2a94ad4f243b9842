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

// Only a checked item is checkable, so that an unchecked one shows no empty box.
void ShowCheck(QAction* action, bool checked) {
  action->setCheckable(checked);
  action->setChecked(checked);
}

class MenuItemPeer final : public ControlPeer {
 public:
  MenuItemPeer(TMenuItem& item, QAction* action) : item_(item), action_(action) {}

  void Changed(TControl& /*control*/, Aspect aspect) override {
    if (action_ == nullptr) return;
    switch (aspect) {
      case Aspect::Caption:
        action_->setText(QString::fromStdString(item_.Caption()));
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
};

void AddItem(TMenuItem& item, QWidget* container, const QFont& font, QtLoop& loop,
             std::vector<std::unique_ptr<ControlPeer>>& peers,
             std::map<const TMenuItem*, QAction*>& actions, std::vector<TControl*>& attached) {
  TMenuItem* core = &item;
  QAction* action = nullptr;
  if (!item.Items().empty()) {
    auto* menu = new QMenu(container);
    menu->setFont(font);
    action = menu->menuAction();
    container->addAction(action);
    // Opening a submenu is the parent item's click.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [core, &loop] { loop.Deliver([core] { core->Click(); }); });
    for (TMenuItem* sub : item.Items()) AddItem(*sub, menu, font, loop, peers, actions, attached);
  } else {
    action = new QAction(container);
    container->addAction(action);
    QObject::connect(action, &QAction::triggered, action, [core, action, &loop] {
      // Qt has just toggled a checkable action by itself; the program alone sets check marks.
      ShowCheck(action, core->Checked());
      loop.Deliver([core] { core->Click(); });
    });
  }
  auto peer = std::make_unique<MenuItemPeer>(item, action);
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
  for (TMenuItem* item : menu.Items()) AddItem(*item, bar, qfont, loop, peers, actions, attached);
}

}  // namespace ui
