// --simulate: a simulated meter on every port number.
#pragma once

#include <map>
#include <string>

#include "platform/serial/SimLine.h"

// Attaches a meter made from the profile file (empty: the default profile) to every port number
// of `backend`, and to each port of `port_profiles` a meter made from its own file. False with a
// one-line message naming the file and the line or key at fault.
bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error,
                           const std::map<int, std::string>& port_profiles = {});
