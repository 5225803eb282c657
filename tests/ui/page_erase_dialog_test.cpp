// The sector erase dialog offscreen: its list and buttons, the ticks it hands to Apply, and when
// it closes.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <vector>

#include "ui/dialogs/page_erase_dialog.h"

namespace {

// The data bank's fifth value, 1, is the same as Sector 1's, so that number alone does not tell
// the two rows apart; the kind and the address do.
std::vector<SectorEraseRow> ThreeRows() {
  return {{EraseRowKind::kSector, "Sector 0", "0x08000000", "16 K", 0, 0x08000000},
          {EraseRowKind::kSector, "Sector 1", "0x08004000", "16 K", 1, 0x08004000},
          {EraseRowKind::kDataBank1, "Data Memory (Bank1)", "0x08080000", "6 K", 1, 0x08080000}};
}

// Gives null when the dialog has no button of that name, which the first test checks before it
// reads a button's text.
QPushButton *Button(CPageEraseDlg &dialog, const char *name) { return dialog.findChild<QPushButton *>(name); }

// The row must exist, since topLevelItem gives null for an index past the end.
void Tick(CPageEraseDlg &dialog, int row) { dialog.List()->topLevelItem(row)->setCheckState(0, Qt::Checked); }

// Actions showing rows and recording what Apply is handed; Apply answers with answer.
struct FakeSession {
  // Copied out at each call of the first action, so a test that changes it alters what the next
  // opening lists.
  std::vector<SectorEraseRow> rows = ThreeRows();
  bool answer = false;
  // One entry for each call of Apply, so its size counts the calls.
  std::vector<std::vector<bool>> applied;
  // Both actions hold this pointer, so the session has to stay alive and in place for as long as
  // the dialog may call them.
  CPageEraseDlg::Actions Actions() {
    return {[this] { return rows; },
            [this](const std::vector<bool> &ticked) {
              // Recorded before answering, so a refused Apply counts too.
              applied.push_back(ticked);
              return answer;
            }};
  }
};

TEST(PageEraseDialog, ListsTheRowsUnticked) {
  CPageEraseDlg dialog;
  FakeSession session;
  dialog.Initialise(session.Actions());

  QTreeWidget *list = dialog.findChild<QTreeWidget *>("ctl1070");
  ASSERT_EQ(list, dialog.List());
  EXPECT_FALSE(list->rootIsDecorated());
  const char *headers[] = {"Page", "Start address", "Size"};
  const int widths[] = {130, 100, 100};
  ASSERT_EQ(list->columnCount(), 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(list->headerItem()->text(c), headers[c]);
    EXPECT_EQ(list->columnWidth(c), widths[c]);
  }
  ASSERT_EQ(dialog.RowCount(), 3);
  const QTreeWidgetItem *bank = list->topLevelItem(2);
  EXPECT_EQ(bank->text(0), "Data Memory (Bank1)");
  EXPECT_EQ(bank->text(1), "0x08080000");
  EXPECT_EQ(bank->text(2), "6 K");
  EXPECT_TRUE(bank->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(dialog.Ticks(), std::vector<bool>(3, false));

  const std::pair<const char *, const char *> buttons[] = {
      {"ctl4", "Select all"}, {"ctl3", "Unselect all"}, {"ctl1", "Apply"}, {"ctl2", "Cancel"}};
  for (const auto &[name, text] : buttons) {
    ASSERT_NE(Button(dialog, name), nullptr) << name;
    EXPECT_EQ(Button(dialog, name)->text(), text);
  }
  EXPECT_TRUE(Button(dialog, "ctl1")->isDefault());

  // Opening again asks for the rows afresh and drops the earlier ticks.
  Tick(dialog, 0);
  // Two rows are left, so the two false ticks expected below show both that the list was filled
  // anew and that row 0 lost its tick.
  session.rows.pop_back();
  dialog.Initialise(session.Actions());
  EXPECT_EQ(dialog.Ticks(), std::vector<bool>(2, false));
}

TEST(PageEraseDialog, SelectAllAndUnselectAllTickEveryRow) {
  CPageEraseDlg dialog;
  FakeSession session;
  dialog.Initialise(session.Actions());
  // Starting from false, true, false shows that Select all sets every tick rather than flipping
  // each one.
  Tick(dialog, 1);
  Button(dialog, "ctl4")->click();
  EXPECT_EQ(dialog.Ticks(), std::vector<bool>(3, true));
  Button(dialog, "ctl3")->click();
  EXPECT_EQ(dialog.Ticks(), std::vector<bool>(3, false));
}

TEST(PageEraseDialog, ApplyHandsOverTheTicksAndClosesWhenItSucceeds) {
  CPageEraseDlg dialog;
  FakeSession session;
  dialog.Initialise(session.Actions());
  // No event loop is needed here: click() calls the connected slots before it returns, and
  // isVisible() then tells whether Apply closed the dialog.
  dialog.show();
  Tick(dialog, 0);
  Tick(dialog, 2);

  Button(dialog, "ctl1")->click();
  ASSERT_EQ(session.applied.size(), 1u);
  // The vector has an entry for every row in list order, not just the ticked ones: ticking rows 0
  // and 2 gives true, false, true.
  EXPECT_EQ(session.applied[0], (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(dialog.isVisible());  // a refused Apply leaves the dialog open

  session.answer = true;
  Button(dialog, "ctl1")->click();
  EXPECT_EQ(session.applied.size(), 2u);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(PageEraseDialog, RunShowsFreshRowsAndCancelErasesNothing) {
  CPageEraseDlg dialog;
  FakeSession session;
  session.answer = true;
  // Queued before Run, which returns only once the dialog has closed; the timer fires from the
  // event loop that runs meanwhile.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(dialog.RowCount(), 3);
    dialog.SelectAll();
    dialog.Apply();
  });
  EXPECT_EQ(dialog.Run(session.Actions()), QDialog::Accepted);
  ASSERT_EQ(session.applied.size(), 1u);
  EXPECT_EQ(session.applied[0], std::vector<bool>(3, true));

  QTimer::singleShot(0, [&] {
    // The same dialog ended its first run with all three rows ticked, so clear ticks here show
    // that Run starts afresh.
    EXPECT_EQ(dialog.Ticks(), std::vector<bool>(3, false));
    Button(dialog, "ctl2")->click();
  });
  EXPECT_EQ(dialog.Run(session.Actions()), QDialog::Rejected);
  // Still the single entry of the first run: Cancel never reached the Apply action.
  EXPECT_EQ(session.applied.size(), 1u);
}

}  // namespace
