#pragma once
// Where an entry's files live below the application root.

#include <string>

namespace orv {

inline std::string EntryFolderPath(const std::string& appRoot, const std::string& name) {
    return appRoot + "/" + name;
}
// The parameters file of an entry.
inline std::string ParametersFilePath(const std::string& appRoot, const std::string& name) {
    return EntryFolderPath(appRoot, name) + "/tumb";
}
// The snapshot file of an entry; also the path of its document.
inline std::string SnapshotFilePath(const std::string& appRoot, const std::string& name) {
    return EntryFolderPath(appRoot, name) + "/plok";
}
// The temporary folder an entry gets when it names none.
inline std::string DefaultTempFolder(const std::string& appRoot, const std::string& name) {
    return EntryFolderPath(appRoot, name) + "/import";
}
// The snapshot of an empty site, shipped in the system folder.
inline std::string TemplateSnapshotPath(const std::string& appRoot) {
    return appRoot + "/0 0systeme/plok";
}

}  // namespace orv
