#pragma once
// Local emulation's letters: the "Drives" setting maps a one-letter server URL to the folder that
// stands in for a server. Used by the engine (to reach it) and by the entries page (to link it).

#include <map>
#include <string>

namespace orv {

// Letter -> folder; letters are compared without regard to case.
using DriveMap = std::map<char, std::string>;

// The folder a one-letter URL names, or false when the letter is not mapped.
[[nodiscard]] bool FolderOfDrive(const DriveMap& drives, char letter, std::string& folder);

}  // namespace orv
