// The External Loader menu of the main window and the Add External Loader dialog behind its first
// item.
#include <QAction>
#include <QMenu>

#include "loader/external_loader_menu.h"
#include "ui/dialogs/add_loader_dialog.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

QMenu *CDravilDlg::ExternalLoaderMenu() const {
  auto it = menus_.find(static_cast<int>(Menu::kExternalLoader));
  return it == menus_.end() ? nullptr : it->second;
}

CAddLoaderDlg *CDravilDlg::AddLoaderDialog() {
  if (!addLoader_) addLoader_ = new CAddLoaderDlg(context_, this);
  return addLoader_;
}

void CDravilDlg::BuildExternalLoaderMenu() {
  QMenu *menu = ExternalLoaderMenu();
  const ExternalLoaderMenuPlan plan =
      PlanExternalLoaderMenu(external_loader::StoredCount(context_.Ini().Read()), context_.ExternalLoaders());
  externalMenuCount_ = plan.externalMenuCount;
  for (const LoaderSubmenu &entry : plan.submenus) {
    auto *submenu = new QMenu(QString::fromStdString(entry.title), menu);
    for (const LoaderMenuItem &item : entry.items) {
      auto *action = submenu->addAction(QString::fromUtf8(item.caption.data(), static_cast<qsizetype>(item.caption.size())));
      action->setObjectName(QString("command%1").arg(item.command));
      action->setData(item.command);
      action->setEnabled(HasHandler(item.command));
      const int id = item.command;
      connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
      actions_[id] = action;
    }
    // A position past the end appends, as when an earlier entry got no submenu.
    const QList<QAction *> present = menu->actions();
    QAction *before = entry.position < present.size() ? present[entry.position] : nullptr;
    menu->insertMenu(before, submenu);
  }
  if (plan.closeItem) menu->addAction(ActionOf(ids::kCloseExternalGrid));
}

void CDravilDlg::RemoveExternalLoaderMenus() {
  if (externalMenuCount_ == 0) return;
  QMenu *menu = ExternalLoaderMenu();
  menu->removeAction(ActionOf(ids::kCloseExternalGrid));
  for (int position = externalMenuCount_; position >= 1; --position) {
    const QList<QAction *> present = menu->actions();
    if (position >= present.size()) continue;
    QMenu *submenu = present[position]->menu();
    if (!submenu) continue;
    for (QAction *item : submenu->actions()) actions_.erase(item->data().toInt());
    menu->removeAction(present[position]);
    delete submenu;
  }
  externalMenuCount_ = 0;
  context_.Loader().State().loaded = false;
  selectedExternalLoader_ = -1;
}

void CDravilDlg::GreyExternalViewItems() {
  for (int id : {ids::kExternalMemoryView, ids::kCloseExternalGrid}) ActionOf(id)->setEnabled(false);
}

void CDravilDlg::RestoreExternalLoaderMenu() {
  context_.ExternalLoaders().RestoreExternalLoaders(context_.Ini(), ui_);
  BuildExternalLoaderMenu();
  if (!context_.ExternalLoaders().Empty()) GreyExternalViewItems();
}

void CDravilDlg::AddExternalLoader() {
  if (AddLoaderDialog()->exec() == QDialog::Accepted) {
    RemoveExternalLoaderMenus();
    BuildExternalLoaderMenu();
  }
  if (externalTabIndex_ == 0) GreyExternalViewItems();
}
