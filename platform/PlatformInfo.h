#pragma once

// Identifies the platform layer; the library always has at least one source.
namespace PlatformInfo {
const char *layerName();
}
