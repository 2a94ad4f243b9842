// SPDX-License-Identifier: GPL-3.0-or-later
// The widget layer without Qt: ownership on destruction, check box clicks, list selection.
#include <gtest/gtest.h>

#include "platform/ui/Forms.h"

namespace {

// A form that does nothing special on destruction: its controls, owned by it and parented to it
// or to a group box, go with it without touching freed memory (run under AddressSanitizer).
TEST(Controls, AFormDestroysItsControlsWhateverTheirParents) {
  ui::TComponent root(nullptr);
  auto* form = ui::TComponent::Make<ui::TForm>(&root, "form");
  form->SetDesignSize(200, 100, 190, 80);
  auto* group = ui::TComponent::Make<ui::TGroupBox>(form, "group");
  group->SetBounds(10, 10, 100, 50);
  group->SetParent(form);
  auto* button = ui::TComponent::Make<ui::TButton>(form, "button");
  button->SetParent(group);
  auto* other = ui::TComponent::Make<ui::TButton>(&root, "other");
  other->SetParent(group);  // owned elsewhere: outlives the group
  EXPECT_EQ(group->Controls().size(), 2u);
}

TEST(Controls, SettingCheckedClicksOnlyOnAChange) {
  ui::TComponent root(nullptr);
  auto* box = ui::TComponent::Make<ui::TCheckBox>(&root, "box");
  int clicks = 0;
  box->OnClick = [&](ui::TObject*) { ++clicks; };
  box->SetChecked(true);
  box->SetChecked(true);
  EXPECT_EQ(clicks, 1);
  box->SetEnabled(false);
  box->Click();
  EXPECT_TRUE(box->Checked()) << "a disabled box takes no click";
}

TEST(Controls, AListSelectionOutsideItsLinesSelectsNothing) {
  ui::TComponent root(nullptr);
  auto* list = ui::TComponent::Make<ui::TListBox>(&root, "list");
  list->Add("a");
  list->Add("b");
  list->SetItemIndex(1);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetItemIndex(2);
  EXPECT_EQ(list->ItemIndex(), -1);
  list->SetItemIndex(0);
  list->Clear();
  EXPECT_EQ(list->ItemIndex(), -1);
}

}  // namespace
