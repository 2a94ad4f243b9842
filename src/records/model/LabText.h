// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's texts and conditions as a record may hold them, checked where they enter (the
// command line, the settings file, the dialogs): every text fits the protocol's page (at most a
// field's number of characters), holds no control character, and is trimmed of spaces and
// invisible marks at both ends, so that a text of blanks or direction marks counts as not
// given; each condition lies within the bounds a laboratory can measure. Plain values; any
// thread.
#pragma once

#include <cstddef>
#include <string>

#include "records/model/Record.h"

namespace records {

// The longest texts, in characters, that the protocol prints whole.
inline constexpr std::size_t kMaxOrganisation = 200;
inline constexpr std::size_t kMaxVerifier = 100;
inline constexpr std::size_t kMaxOwner = 200;
inline constexpr std::size_t kMaxMethodology = 300;
inline constexpr std::size_t kMaxMeans = 200;  // each reference means
inline constexpr std::size_t kMaxMeansCount = 50;

// `text` without the spaces (any Unicode space, tabs and line breaks included) and invisible
// marks (direction marks and isolates, zero-width spaces, the byte order mark) at its ends.
std::string TrimLabText(const std::string& text);

// Why a text may not enter a record.
enum class LabTextFault { None, NotUtf8, Control, TooLong };
// Whether `text` (trimmed or not) may enter a record: UTF-8, no control character (nor a
// direction override, which would show the text in another order than it is stored), at most
// `max_chars` characters.
LabTextFault CheckLabText(const std::string& text, std::size_t max_chars);
// CheckLabText as a yes, or a no with `error` in English, without the text itself ("holds a
// control character", "is longer than 200 characters").
bool LabTextAcceptable(const std::string& text, std::size_t max_chars, std::string& error);

// The conditions' bounds: temperature (-100, 100) °C, pressure (0, 200] kPa, humidity [0, 100] %.
bool TemperatureFits(double celsius);
bool PressureFits(double kpa);
bool HumidityFits(double percent);

// Each text of `lab` trimmed.
LabData TrimLabData(LabData lab);

// The first reason why `lab` may not enter a record ("owner: holds a control character",
// "humidity: -1e+308 % is out of range"), in English; empty when it may.
std::string LabDataProblem(const LabData& lab);

}  // namespace records
