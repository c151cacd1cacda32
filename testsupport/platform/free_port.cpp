/*
 * Lets the kernel pick a TCP port by binding to port 0, then tries the same number for UDP, up to
 * 50 times.
 */
#include "testsupport/platform/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

uint16_t TsFreeLoopbackPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        uint16_t port = 0;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
        close(tcp);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        // `address` still holds the port that getsockname wrote, in network order, so this bind
        // asks for that very number.
        const bool datagramFree =
            port != 0 && bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(udp);
        if (datagramFree) {
            return port;
        }
    }
    return 0;
}
