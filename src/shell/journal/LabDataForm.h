// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of the laboratory data, as "Настройки" and the change of a record's data show them:
// organisation, verifier, methodology, reference means (one per line), owner, kind, conditions.
// Conditions take a decimal comma or point and may stay empty. Qt Widgets; main thread.
#pragma once

#include <QWidget>
#include <string>

#include "records/model/Record.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// A choice of the kind of verification: blank, "первичная", "периодическая", as KindText spells
// them; the current index is the VerificationKind's value.
QComboBox* NewKindBox(QWidget* parent);

class LabDataForm final : public QWidget {
 public:
  explicit LabDataForm(QWidget* parent = nullptr);

  // Fills the fields; what the form does not show (the means' entries, the PC clock) is kept
  // for Get.
  void Set(const records::LabData& lab);
  // The data as entered, each text trimmed (LabText.h); false with `error` (the field at fault,
  // in Russian) when a text is too long or holds a control character, or a condition is not a
  // number or out of range.
  bool Get(records::LabData& lab, std::string& error) const;

  QLineEdit* Organisation() const { return organisation_; }
  QLineEdit* Owner() const { return owner_; }
  QComboBox* Kind() const { return kind_; }
  QLineEdit* Temperature() const { return temperature_; }
  QLineEdit* Humidity() const { return humidity_; }

 private:
  QLineEdit* organisation_;
  QLineEdit* verifier_;
  QLineEdit* methodology_;
  QPlainTextEdit* means_;
  QLineEdit* owner_;
  QComboBox* kind_;
  QLineEdit* temperature_;
  QLineEdit* pressure_;
  QLineEdit* humidity_;
  records::LabData shown_;  // as last Set
};
