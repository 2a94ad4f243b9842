// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the protocol of a sample record (a full run that passed, with the noise of a real
// zero-time stage) to the file named by its argument; scripts/protocol-picture.sh pictures its
// pages for docs/. Not a test.
#include <QGuiApplication>
#include <cstdio>
#include <random>
#include <string>

#include "Samples.h"
#include "platform/format/FormatSettings.h"
#include "records/documents/ProtocolPdf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.pdf\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  format::SetFormatSettings(format::RussianSettings());

  std::mt19937 noise(11);
  std::uniform_int_distribution<int> spread(-3, 4);
  std::vector<std::int32_t> differences;
  for (int i = 0; i < verification::kZeroStageTicks; ++i) differences.push_back(1 + spread(noise));
  verification::VerificationRecord record =
      samples::Run(samples::Zero(differences), samples::Time(36000, 52.5, 361));
  record.pulse_weight_written = 10;
  std::string error;
  if (!records::WriteProtocolPdf(samples::Stored(record), argv[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
