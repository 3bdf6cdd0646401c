/*
 * Formats an IPv4 address as dotted decimal text with inet_ntop.
 */
#include "2-detect/DottedAddress.h"

#include <arpa/inet.h>

namespace tarvelle {

std::string DottedAddress(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace tarvelle
