// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/Simulation.h"

#include "meter/SimulatedMeter.h"

// Loads meter profiles from files and builds simulated meters from them on the backend's ports,
// with all loading done before the first meter is attached, so a bad file leaves the backend as it
// was.
bool LoadSimulatedProfiles(const std::string& profile_path,
                           const std::map<int, std::string>& port_profiles,
                           SimulatedProfiles& profiles, std::string& error) {
  try {
    profiles.all =
        profile_path.empty() ? meter::DefaultProfile() : meter::LoadProfile(profile_path);
    profiles.own.clear();
    for (const auto& [port, path] : port_profiles)
      profiles.own.emplace(port, meter::LoadProfile(path));
    return true;
  } catch (const meter::ProfileError& e) {
    // `profiles` may be partly filled here: `all` is replaced before the ports' files are read.
    error = e.what();
    return false;
  }
}

void AttachSimulatedMeters(serial::SimBackend& backend, const SimulatedProfiles& profiles) {
  backend.AttachAll(meter::MeterFactory(profiles.all));
  // After AttachAll, so that a port's own meter is the last one attached to it.
  for (const auto& [port, profile] : profiles.own)
    backend.Attach(port, std::make_unique<meter::SimulatedMeter>(profile));
}

bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error, const std::map<int, std::string>& port_profiles) {
  SimulatedProfiles profiles;
  if (!LoadSimulatedProfiles(profile_path, port_profiles, profiles, error)) return false;
  AttachSimulatedMeters(backend, profiles);
  return true;
}
