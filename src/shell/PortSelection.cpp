// The port choice: the "Порт" menu, PortNumber and its file "COMData" in the working directory.
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "shell/ZRpovMain.h"

namespace {

constexpr const char* kPortFile = "COMData";

// One decimal integer as the file holds it: white space, an optional sign, the longest run of
// digits; whatever follows is ignored. Nothing when there is no digit or the number does not fit
// in 32 bits.
std::optional<std::int32_t> ParsePortNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

void TForm1::COM11Click(ui::TObject*) {
  SelectPort(1);
}
void TForm1::COM21Click(ui::TObject*) {
  SelectPort(2);
}
void TForm1::COM31Click(ui::TObject*) {
  SelectPort(3);
}
void TForm1::COM41Click(ui::TObject*) {
  SelectPort(4);
}

void TForm1::SelectPort(int n) {
  ui::TMenuItem* items[] = {COM11, COM21, COM31, COM41};
  items[n - 1]->SetChecked(true);
  for (int k = 1; k <= 4; ++k)
    if (k != n) items[k - 1]->SetChecked(false);
  PortNumber = n;
  session_->SetPortNumber(PortNumber);
  ++pending_commands_;
  SavePortNumber();
}

// Failures are ignored: the choice holds for the running program either way.
void TForm1::SavePortNumber() {
  std::FILE* f = std::fopen(kPortFile, "wb");
  if (f == nullptr) return;
  std::string text = std::to_string(PortNumber);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void TForm1::RestorePort() {
  std::FILE* f = std::fopen(kPortFile, "rb");
  if (f == nullptr) {
    PortNumber = 1;
    SavePortNumber();
  } else {
    std::string text;
    char buffer[256];
    std::size_t n;
    while (text.size() < 4096 && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, n);
    std::fclose(f);
    // A file without a usable number gives the default port, as a missing file does; the file
    // itself is left as it is.
    PortNumber = ParsePortNumber(text).value_or(1);
  }
  ++pending_commands_;
  session_->SetPortNumber(PortNumber);
  ui::TMenuItem* items[] = {COM11, COM21, COM31, COM41};
  for (int k = 1; k <= 4; ++k) items[k - 1]->SetChecked(k == PortNumber);
}
