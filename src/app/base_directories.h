#pragma once

namespace somvale {

// The folders the program keeps its settings and records in come from QStandardPaths, which takes the
// XDG base-directory variables as they are. The convention says a relative value is invalid and to be
// ignored; used as it is, it would put the night's records under whatever folder the program was
// started in. Called once, after help and the version are answered and before anything asks for a
// folder: every relative value is removed from the environment (from a list, only its relative
// entries), so every reader falls back to the default under the home folder.
void ignoreRelativeBaseDirectories();

} // namespace somvale
