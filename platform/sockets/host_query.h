#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Questions about this machine and dotted texts; none of them waits on the network.

// The machine's host name; false when it has none.
bool PlatGetHostName(std::string& name);
// The IPv4 address of every interface that is up, loopback included, in host byte order and in
// the order the system lists them; false when the interfaces cannot be listed.
bool PlatListInterfaceIPv4(std::vector<uint32_t>& addresses);
// A dotted number ("10.0.0.1", and the short forms "10.1" and "167772161") to host byte order;
// never a name look-up.
bool PlatParseDottedIPv4(const char* text, uint32_t& address);
