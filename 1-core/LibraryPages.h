#pragma once
// Gives back the memory that shared libraries loaded for a while leave behind once they are
// closed. Some cannot be unloaded at all (OpenSSL's libcrypto and libssl and p11-kit pin
// themselves): their code stays mapped, and the pages that ran count as the process's resident
// memory until it ends, although nothing uses them until the next load. A page that a library never
// writes (code and read-only data outside its relocated part, in a library without text
// relocations) holds the file's own bytes, so dropping it from the process loses nothing: the next
// use reads it back from the page cache.
#include <set>
#include <string>

namespace tarvelle {

// The file names of the shared objects loaded now.
std::set<std::string> LoadedObjects();

// Drops the never-written pages of those of `objects` (file names as LoadedObjects() gives them)
// that are loaded now, then hands the allocator's free memory back to the system.
void ReleaseUnwrittenPages(const std::set<std::string>& objects);

}  // namespace tarvelle
