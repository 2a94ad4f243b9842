#include "shell/Simulation.h"

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"

bool AttachSimulatedMeters(serial::SimBackend& backend, const std::string& profile_path,
                           std::string& error, const std::map<int, std::string>& port_profiles) {
  try {
    meter::MeterProfile profile =
        profile_path.empty() ? meter::DefaultProfile() : meter::LoadProfile(profile_path);
    // Every file is read before any meter is attached: a bad one attaches nothing.
    std::map<int, meter::MeterProfile> own;
    for (const auto& [port, path] : port_profiles) own.emplace(port, meter::LoadProfile(path));
    backend.AttachAll(meter::MeterFactory(profile));
    for (auto& [port, p] : own) backend.Attach(port, std::make_unique<meter::SimulatedMeter>(p));
    return true;
  } catch (const meter::ProfileError& e) {
    error = e.what();
    return false;
  }
}
