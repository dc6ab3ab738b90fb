// The core objects that exist before the window and outlive the game object: the user options,
// the installation identifier, the key table, the loading pump and the string store of
// "data\text".
#pragma once

constexpr const char* CORE_STRINGS_FOLDER = "data\\text";
constexpr const char* CORE_STRINGS_REPORT = "CoreStrings";

// Loads the options and the installation identifier, clears the key table, installs the loading
// pump and the string store's owner window, and loads the string store; in debug mode writes its
// duplicate-string report.
void InitCoreObjects();
// Deletes the string store, then saves and deletes the options; each step only when its object
// exists.
void FreeCoreObjects();
// Keeps music fades and the peer channel running during long loads.
void LoadingPump();
