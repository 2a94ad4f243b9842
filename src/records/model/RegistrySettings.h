// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's values for the registry upload that no meter can give: the registered type,
// the modification wording per meter variant, the sign cipher, the reference means' registry
// numbers, how the mark is placed, the verification interval. Entered once in the laboratory's
// settings; plain values, any thread.
#pragma once

#include <string>
#include <vector>

#include "records/model/Record.h"

namespace records {

// The registered wording of one meter variant, keyed by what the meter reports.
struct ModificationText {
  int dn_index = 0;  // 1..12 (0 has no nominal diameter and never matches)
  bool display = false;
  bool rs485 = false;  // false: pulse output
  std::string text;    // as in the type's registration, e.g. "ZR-100-50-И"
  bool operator==(const ModificationText&) const = default;
};

// An auxiliary measuring instrument (thermometer, barometer, hygrometer, timer).
struct AuxiliaryInstrument {
  std::string type_number;  // registered type number
  std::string serial;       // its serial number; may be empty
  bool operator==(const AuxiliaryInstrument&) const = default;
};

struct RegistrySettings {
  std::string type_number;  // the meter type's number in the state register, e.g. "12345-67"
  std::vector<ModificationText> modifications;
  std::string sign_cipher;  // 1 to 3 capital Cyrillic letters А..Я
  // Used when a record names no owner, methodology or kind.
  std::string default_owner;
  std::string default_methodology;
  VerificationKind default_kind = VerificationKind::Unset;
  bool sign_in_passport = true;     // the mark is placed in the passport
  bool sign_on_instrument = false;  // the mark is placed on the meter
  int interval_years = 0;           // 0: no "valid until" date is written
  bool date_with_offset = false;    // dates as "2025-03-14+03:00" rather than "2025-03-14"
  std::vector<std::string> reference_standards;  // registry numbers of standards (mieta)
  std::vector<std::string> unit_standards;       // unit standards' numbers (uve)
  std::vector<AuxiliaryInstrument> auxiliary;    // mis
  bool measured_errors_as_info = true;           // the measured errors in "additional_info"
  bool attach_protocol = false;                  // the protocol PDF in "protocol" (needs Qt Gui)
  bool operator==(const RegistrySettings&) const = default;
};

// Whether `cipher` is 1 to 3 letters А..Я (UTF-8); Latin look-alikes, lower case and Ё are not.
bool ValidSignCipher(const std::string& cipher);

}  // namespace records
