// RawDevelopSettings: how a camera-raw file is developed on import.
#pragma once

namespace velmora {

/// The develop sheet's settings; they arrive with the camera-raw import.
struct RawDevelopSettings {
  friend bool operator==(const RawDevelopSettings&, const RawDevelopSettings&) = default;
};

} // namespace velmora
