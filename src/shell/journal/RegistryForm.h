// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of the registry's values in "Настройки": the meter type's number, the wording of
// each meter variant (a table keyed by DN, display and output), the sign cipher, how the mark is
// placed, the verification interval, the reference standards and auxiliary instruments by their
// registry numbers, the values used when a record has none, and what the upload carries. Qt
// Widgets; main thread.
#pragma once

#include <QWidget>
#include <string>

#include "records/model/RegistrySettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

class RegistryForm final : public QWidget {
 public:
  explicit RegistryForm(QWidget* parent = nullptr);

  void Set(const records::RegistrySettings& settings);
  // The values as entered; false with `error` (the field at fault, in Russian) when the sign
  // cipher is not 1 to 3 letters А..Я, a variant has no wording, or an auxiliary instrument no
  // type number. Blank lines and rows are left out.
  bool Get(records::RegistrySettings& settings, std::string& error) const;

  // Adds a row to the variants' table (DN index 1..12).
  void AddModification(const records::ModificationText& modification);

  QLineEdit* TypeNumber() const { return type_number_; }
  QLineEdit* SignCipher() const { return sign_cipher_; }
  QTableWidget* Modifications() const { return modifications_; }
  QPlainTextEdit* Standards() const { return standards_; }
  QPlainTextEdit* Auxiliary() const { return auxiliary_; }

 private:
  QLineEdit* type_number_;
  QTableWidget* modifications_;
  QLineEdit* sign_cipher_;
  QCheckBox* sign_in_passport_;
  QCheckBox* sign_on_instrument_;
  QSpinBox* interval_;
  QPlainTextEdit* standards_;
  QPlainTextEdit* unit_standards_;
  QPlainTextEdit* auxiliary_;
  QLineEdit* default_owner_;
  QLineEdit* default_methodology_;
  QComboBox* default_kind_;
  QCheckBox* date_with_offset_;
  QCheckBox* measured_errors_;
  QCheckBox* attach_protocol_;
};
