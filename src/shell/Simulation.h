// --simulate: a simulated meter on every port number.
#pragma once

#include <string>

#include "meter/MeterProfile.h"
#include "platform/serial/SimLine.h"

// Reads the profile file (empty: the default profile) into `profile`. False with a one-line
// message naming the file and the line or key at fault.
bool LoadSimulatedProfile(const std::string& profile_path, meter::MeterProfile& profile,
                          std::string& error);

// Attaches a meter made from `profile` to every port number of `backend`.
void AttachSimulatedMeters(serial::SimBackend& backend, const meter::MeterProfile& profile);

// Both of the above.
bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error);
