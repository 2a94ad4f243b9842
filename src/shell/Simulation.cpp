#include "shell/Simulation.h"

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"

bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error) {
  try {
    meter::MeterProfile profile =
        profile_path.empty() ? meter::DefaultProfile() : meter::LoadProfile(profile_path);
    backend.AttachAll(meter::MeterFactory(profile));
    return true;
  } catch (const meter::ProfileError& e) {
    error = e.what();
    return false;
  }
}
