/*
 * Loads a meter profile, turning a profile error into a false return with its text, and hands a
 * factory built from it to the simulated backend. The path-taking attach touches the backend only
 * after the profile has loaded.
 */
#include "shell/Simulation.h"

#include "meter/SimulatedMeter.h"

bool LoadSimulatedProfile(const std::string& profile_path, meter::MeterProfile& profile,
                          std::string& error) {
  try {
    profile = profile_path.empty() ? meter::DefaultProfile() : meter::LoadProfile(profile_path);
    return true;
  } catch (const meter::ProfileError& e) {
    // Only ProfileError becomes a message; any other exception passes on to the caller.
    error = e.what();
    return false;
  }
}

void AttachSimulatedMeters(serial::SimBackend& backend, const meter::MeterProfile& profile) {
  backend.AttachAll(meter::MeterFactory(profile));
}

bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error) {
  meter::MeterProfile profile;
  if (!LoadSimulatedProfile(profile_path, profile, error)) return false;
  AttachSimulatedMeters(backend, profile);
  return true;
}
