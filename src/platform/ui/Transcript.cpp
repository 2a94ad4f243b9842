// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Transcript.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/rt/Runtime.h"
#include "platform/ui/Dialogs.h"

namespace ui {

// Turns changes of a form's controls into lines of text, in the order they happen. Attach makes
// this object their peer, Show writes the opening state, and Changed writes what follows. Lists
// with the role "pulses" are gathered in dirty_ instead and summed up by the next Flush, which
// Line and Plain call first so that the summary stands before their own text. Message boxes and
// beeps also come here until the destructor restores the default handlers.
TranscriptFrontEnd::TranscriptFrontEnd(std::FILE* out, std::map<std::string, std::string> roles)
    : writer_(out), roles_(std::move(roles)) {
  SetMessageBoxHandler([this](const MessageBoxCall& call) {
    Line("message", call.caption + ": " + call.text);
    return 1;
  });
  SetBeepHandler([this] { Line("beep", ""); });
}

TranscriptFrontEnd::~TranscriptFrontEnd() {
  SetMessageBoxHandler(nullptr);
  SetBeepHandler(nullptr);
}

void TranscriptFrontEnd::AttachTree(TControl& control) {
  control.SetPeer(this);
  if (auto* win = dynamic_cast<TWinControl*>(&control))
    for (TControl* child : win->Controls()) AttachTree(*child);
  if (auto* item = dynamic_cast<TMenuItem*>(&control))
    for (TMenuItem* sub : item->Items()) AttachTree(*sub);
}

void TranscriptFrontEnd::Attach(TForm& form) {
  AttachTree(form);
  // The menu is a component, not a control among the form's children, so its items need a walk of
  // their own.
  if (form.Menu != nullptr)
    for (TMenuItem* item : form.Menu->Items()) AttachTree(*item);
}

void TranscriptFrontEnd::Show(TForm& form) {
  Write("caption", form.Caption());
  Snapshot(form);
  // Writes the second menu level alone; top items and deeper ones are left out here, though their
  // later check changes are still written.
  if (form.Menu != nullptr)
    for (TMenuItem* item : form.Menu->Items())
      for (TMenuItem* sub : item->Items())
        if (sub->Checkable()) Write("checked", sub->Name() + Flag(sub->Checked()));
  form.DoShow();
  form.DoActivate();
  // Writes the list summaries that the two handlers left waiting.
  Flush();
}

std::string TranscriptFrontEnd::Flag(bool on) {
  return on ? " 1" : " 0";
}

// Every control a technician reads, as the window is before it first shows: what changes when it
// shows and becomes active follows as usual.
void TranscriptFrontEnd::Snapshot(TControl& control) {
  const std::string& name = control.Name();
  if (auto* label = dynamic_cast<TLabel*>(&control)) {
    Write("label", label->Caption());
  } else if (auto* bar = dynamic_cast<TStatusBar*>(&control)) {
    Write("status", bar->SimpleText());
  } else if (auto* list = dynamic_cast<TListBox*>(&control)) {
    // A name missing from the map gets an empty role, and such a list writes nothing.
    const std::string& role = roles_[name];
    if (role == "pulses")
      Write(role, std::to_string(list->Count()) + " " + std::to_string(list->ItemIndex()));
    else if (!role.empty())
      for (const std::string& item : list->Items()) Write(role, item);
  } else if (auto* progress = dynamic_cast<TProgressBar*>(&control)) {
    Write("progress", name + " " + std::to_string(progress->Position()) + "/" +
                          std::to_string(progress->Max()));
  } else if (auto* box = dynamic_cast<TCheckBox*>(&control)) {
    Write("checked", name + Flag(box->Checked()));
    Write("color", name + " " + ColorName(box->Color()));
    Write("enabled", name + Flag(box->Enabled()));
  } else if (dynamic_cast<TButton*>(&control) != nullptr) {
    Write("enabled", name + Flag(control.Enabled()));
  }
  if (auto* win = dynamic_cast<TWinControl*>(&control))
    for (TControl* child : win->Controls()) Snapshot(*child);
}

void TranscriptFrontEnd::Run(TForm& form) {
  Show(form);
  // A handler raised by Show may already have closed the form. A loop that clears an earlier Quit
  // on entry, as RtLoop does, would then lose that request.
  if (!form.Closed()) loop_.Run();
  Flush();
}

void TranscriptFrontEnd::ShowHelp(const std::string& file, int context) {
  struct stat st {};
  // Checks that the file can be found; it is not opened or read here.
  if (::stat(file.c_str(), &st) != 0)
    Line("help", "cannot open help file " + file);
  else
    Line("help", file + " context " + std::to_string(context));
}

void TranscriptFrontEnd::Line(const std::string& kind, const std::string& text) {
  Flush();
  Write(kind, text);
}

void TranscriptFrontEnd::Plain(const std::string& text) {
  Flush();
  writer_.Plain(text);
}

void TranscriptFrontEnd::Flush() {
  std::set<TListBox*> dirty;
  // Many changes shrink to one line: three items added and the last one selected give "3 2", the
  // count and the index.
  dirty.swap(dirty_);
  for (TListBox* list : dirty)
    Write(roles_[list->Name()],
          std::to_string(list->Count()) + " " + std::to_string(list->ItemIndex()));
}

// The program may block right after a repaint, so a waiting summary is written now, along with
// those of other waiting lists.
void TranscriptFrontEnd::Repaint(TControl& control) {
  if (auto* list = dynamic_cast<TListBox*>(&control); list != nullptr && dirty_.count(list))
    Flush();
}

void TranscriptFrontEnd::Changed(TControl& control, Aspect aspect) {
  const std::string& name = control.Name();
  if (auto* list = dynamic_cast<TListBox*>(&control)) {
    const std::string& role = roles_[name];
    if (role == "pulses") {
      // Whatever the aspect, the list is marked and its line waits for Flush.
      dirty_.insert(list);
    } else if (aspect == Aspect::ItemAdded && !role.empty()) {
      // Relies on being told right after each addition, while the new item is still the last.
      Line(role, list->Items().back());
    }
    // Lists stop here, so a change of their color or enabled state gets no line of its own.
    return;
  }
  switch (aspect) {
    case Aspect::Caption:
      // Caption changes of other controls, such as buttons or the form, leave no line.
      if (dynamic_cast<TLabel*>(&control) != nullptr) Line("label", control.Caption());
      break;
    case Aspect::Enabled:
      Line("enabled", name + (control.Enabled() ? " 1" : " 0"));
      break;
    case Aspect::Color:
      Line("color", name + " " + ColorName(control.Color()));
      break;
    case Aspect::Checked:
      // Check boxes and menu items share this aspect but no common checked base, hence the two
      // casts.
      if (auto* box = dynamic_cast<TCheckBox*>(&control))
        Line("checked", name + (box->Checked() ? " 1" : " 0"));
      else if (auto* item = dynamic_cast<TMenuItem*>(&control))
        Line("checked", name + (item->Checked() ? " 1" : " 0"));
      break;
    case Aspect::Progress:
      if (auto* bar = dynamic_cast<TProgressBar*>(&control))
        Line("progress",
             name + " " + std::to_string(bar->Position()) + "/" + std::to_string(bar->Max()));
      break;
    case Aspect::SimpleText:
      if (auto* bar = dynamic_cast<TStatusBar*>(&control)) Line("status", bar->SimpleText());
      break;
    // Moves, font and visibility changes are not written.
    default:
      break;
  }
}

}  // namespace ui
