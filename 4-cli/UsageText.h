#pragma once
// What `tarvelle-cli --help` prints. The services "ddns add" names come from the service table
// (2-notify/DdnsServices), so the text lists each one the program knows.
#include <string>

namespace tarvelle::cli {

std::string UsageText();

}  // namespace tarvelle::cli
