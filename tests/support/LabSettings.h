// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file of a laboratory whose fit and unfit records of the default meter lack
// nothing the registry upload asks for: organisation, verifier, methodology, and the registry's
// type number, sign cipher, standard, interval and the DN 50 modification's text.
#pragma once

#include <string>

namespace test {

inline constexpr const char* kRegistryReadySettings =
    "[laboratory]\n"
    "organisation=ООО «Метрологическая служба»\n"
    "verifier=Петрова Анна Сергеевна\n"
    "methodology=МП 208-015-2024 Расходомеры ZR-100. Методика поверки\n"
    "\n"
    "[registry]\n"
    "type_number=12345-67\n"
    "sign_cipher=АБВ\n"
    "reference_standards=11111-22\n"
    "interval_years=4\n"
    "modifications\\1\\dn=7\n"
    "modifications\\1\\display=true\n"
    "modifications\\1\\rs485=false\n"
    "modifications\\1\\text=ZR-100-50-И\n"
    "modifications\\size=1\n";

// The same laboratory with one more line of its own (`key=value`) in the laboratory's section.
inline std::string RegistryReadySettingsWith(const std::string& laboratory_line) {
  std::string text = kRegistryReadySettings;
  text.insert(text.find("\n\n[registry]") + 1, laboratory_line + "\n");
  return text;
}

}  // namespace test
