// Windows Sockets 1.1, the subset the network code calls: start-up, one UDP socket with its
// options, non-blocking datagrams, broadcast, the host name and address look-ups, over POSIX
// sockets. Constants, records and error codes keep their Windows values and layouts.
//
// On Linux a socket receives broadcasts only when bound to INADDR_ANY, so a program that must
// receive them binds to every address and announces its identity (the address peers know it
// by) apart from the bind address. gethostbyname of the machine's own name therefore gives the
// addresses of the interfaces that are up, non-loopback ones first, as Windows does, rather
// than the loopback alias that Linux host files usually give the host name.
//
// The declarations live in their own namespace, brought in below, so that they never meet the
// system's socket declarations: a file that includes this header includes no system socket
// header.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/winsock/winsock_errors.h"

#include <cstddef>
#include <cstdint>

namespace winsock
{
typedef uintptr_t SOCKET;
typedef uint32_t ULONG;
typedef uint16_t USHORT;

constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_UDP = 17;

constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_ERROR = 0x1007;

constexpr long FIONBIO = 0x8004667E;

constexpr ULONG INADDR_ANY = 0x00000000u;
constexpr ULONG INADDR_BROADCAST = 0xFFFFFFFFu;
constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;

constexpr WORD MAKEWORD(BYTE low, BYTE high)
{
    return static_cast<WORD>(low | (high << 8));
}

struct in_addr
{
    ULONG s_addr; // network byte order
};

struct sockaddr
{
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in
{
    short sin_family;
    USHORT sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "the IPv4 socket address is 16 bytes");
static_assert(sizeof(sockaddr) == sizeof(sockaddr_in), "socket addresses share one size");

typedef sockaddr SOCKADDR;
typedef sockaddr_in SOCKADDR_IN;

struct linger
{
    USHORT l_onoff;
    USHORT l_linger;
};

struct hostent
{
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list; // null-terminated list of 4-byte addresses
};

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA
{
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};

// Versions 1.1 to 2.2 are granted as asked; each successful call needs one WSACleanup.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The error of the calling thread's last failed call.
int WSAGetLastError();

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* address, int length);
int getsockname(SOCKET s, sockaddr* address, int* length);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int ioctlsocket(SOCKET s, long command, ULONG* argument);
// A datagram longer than the buffer is lost and fails the call with WSAEMSGSIZE.
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);

int gethostname(char* name, int length);
// Thread-local result, valid until the thread's next call.
hostent* gethostbyname(const char* name);
ULONG inet_addr(const char* dotted);
// Thread-local result, valid until the thread's next call.
char* inet_ntoa(in_addr address);

constexpr USHORT htons(USHORT value)
{
    return static_cast<USHORT>((value << 8) | (value >> 8));
}
constexpr USHORT ntohs(USHORT value)
{
    return htons(value);
}
constexpr ULONG htonl(ULONG value)
{
    return (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) |
           (value >> 24);
}
constexpr ULONG ntohl(ULONG value)
{
    return htonl(value);
}

// Test seams. A start-up fault makes WSAStartup fail with that error (0 clears it). A send
// fault is asked before every sendto with its destination and size; a non-zero answer fails
// the call with that error, as a full buffer or an unreachable network would.
typedef int (*TSendToFault)(const sockaddr_in* to, int length);
void SetStartupFault(int error);
void SetSendToFault(TSendToFault fault);
} // namespace winsock

using namespace winsock;
