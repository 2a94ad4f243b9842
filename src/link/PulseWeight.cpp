// "Запись": writes the selected output pulse weight (line 1..100 of ListBox3) into the meter.
#include "link/DeviceRecord.h"
#include "resources/Texts.h"
#include "shell/ZRpovMain.h"

void TForm1::Button4Click(ui::TObject*) {
  int index = ListBox3->ItemIndex();
  if (index < 1 || index > 100) return;
  ProgressBar1->SetMax(120);
  OpenLinkShowingStatus();
  ProgressBar1->SetPosition(60);
  WriteSetting(settings::kPulseWeightIndex, ListBox3->ItemIndex());
  ProgressBar1->SetPosition(120);
  CloseLinkShowingStatus();
  ProgressBar1->SetPosition(0);
}
