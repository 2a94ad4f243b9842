// SPDX-License-Identifier: GPL-3.0-or-later
// --simulate: a simulated meter on every port number.
#pragma once

#include <map>
#include <string>

#include "meter/MeterProfile.h"
#include "platform/serial/SimLine.h"

// The meters of a simulated run: one profile for every port, and some ports' own.
struct SimulatedProfiles {
  meter::MeterProfile all;
  std::map<int, meter::MeterProfile> own;  // by port number
};

// Reads the profile file (empty: the default profile) and each port's own file into `profiles`.
// False with a one-line message naming the file and the line or key at fault; then nothing is
// to be attached.
bool LoadSimulatedProfiles(const std::string& profile_path,
                           const std::map<int, std::string>& port_profiles,
                           SimulatedProfiles& profiles, std::string& error);

// Attaches a meter made from `profiles.all` to every port number of `backend`, and to each port
// of `profiles.own` a meter made from its own profile.
void AttachSimulatedMeters(serial::SimBackend& backend, const SimulatedProfiles& profiles);

// Both of the above.
bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error,
                           const std::map<int, std::string>& port_profiles = {});
