/*
 * Tries the letter's upper-case key, then the lower-case one; an empty folder counts as unmapped,
 * and on failure the output is left unchanged.
 */
#include "drive_map.h"

#include <cctype>

namespace orv {

bool FolderOfDrive(const DriveMap& drives, char letter, std::string& folder) {
    const auto u = static_cast<unsigned char>(letter);
    for (const char key : {static_cast<char>(std::toupper(u)), static_cast<char>(std::tolower(u))}) {
        const auto it = drives.find(key);
        if (it != drives.end() && !it->second.empty()) {
            folder = it->second;
            return true;
        }
    }
    return false;
}

}  // namespace orv
