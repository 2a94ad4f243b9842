// --simulate: a simulated meter on every port number.
#pragma once

#include <string>

#include "platform/serial/SimLine.h"

// Attaches a meter made from the profile file (empty: the default profile) to every port number
// of `backend`. False with a one-line message naming the file and the line or key at fault.
bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error);
