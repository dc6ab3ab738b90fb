// The POSIX side of the Windows Sockets stand-in: plain functions over file descriptors, with
// addresses as {IPv4, port} words in network byte order. Only winsock.cpp calls them; it keeps
// the Windows names and types, this file keeps the system headers out of every other file.
// Each call returns a non-negative result, or the negated Windows Sockets error code.
#pragma once

#include <cstdint>

namespace posix_socket
{
struct TAddress
{
    uint32_t mIp;   // network byte order
    uint16_t mPort; // network byte order
};

enum EOption
{
    eOptionBroadcast,
    eOptionReceiveBuffer,
    eOptionSendBuffer,
    eOptionReuseAddress,
    eOptionError,
};

int OpenUdp();
int Close(int fd);
int Bind(int fd, TAddress address);
int LocalAddress(int fd, TAddress* address);
int SetOption(int fd, EOption option, int value);
int GetOption(int fd, EOption option, int* value);
int SetLinger(int fd, bool on, int seconds);
int SetNonBlocking(int fd, bool on);
// A datagram longer than the buffer is consumed and reported as -WSAEMSGSIZE.
int ReceiveFrom(int fd, uint8_t* buffer, int length, TAddress* from);
int SendTo(int fd, const uint8_t* data, int length, TAddress to);
int HostName(char* name, int length);
// The IPv4 addresses of the machine's interfaces that are up, non-loopback ones first.
int InterfaceAddresses(uint32_t* addresses, int maximum);
// The IPv4 addresses a name resolves to (a dotted address resolves to itself).
int ResolveName(const char* name, uint32_t* addresses, int maximum);
} // namespace posix_socket
