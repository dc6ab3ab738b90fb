// POSIX sockets, interface lists and name resolution for the Windows Sockets stand-in.
#include "platform/winsock/posix_socket.h"

#include "platform/winsock/winsock_errors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace posix_socket
{
namespace
{
// Wraps IPv4 UDP system calls so that one int carries either a result of zero or more or a negated
// Windows Sockets code. Addresses pass through ToSockaddr on the way in and FromSockaddr on the
// way out, and generic options through NativeOption. No state is kept here between calls except
// errno, which must be translated before another library call overwrites it. An errno without a
// case of its own becomes WSAEINVAL.
int ErrorFromErrno()
{
    switch (errno)
    {
    case EINTR:
        return -WSAEINTR;
    case EBADF:
        return -WSAEBADF;
    case EACCES:
    case EPERM:
        return -WSAEACCES;
    case EFAULT:
        return -WSAEFAULT;
    case EMFILE:
    case ENFILE:
        return -WSAEMFILE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one case covers both; a second
    // label would not compile.
    case EAGAIN:
        return -WSAEWOULDBLOCK;
    case ENOTSOCK:
        return -WSAENOTSOCK;
    case EMSGSIZE:
        return -WSAEMSGSIZE;
    case ENOPROTOOPT:
        return -WSAENOPROTOOPT;
    case EAFNOSUPPORT:
        return -WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return -WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return -WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return -WSAENETDOWN;
    case ENETUNREACH:
        return -WSAENETUNREACH;
    case ENOBUFS:
    case ENOMEM:
        return -WSAENOBUFS;
    case ECONNREFUSED:
        return -WSAECONNREFUSED;
    case EHOSTUNREACH:
        return -WSAEHOSTUNREACH;
    default:
        return -WSAEINVAL;
    }
}

// Pass the system call directly as the argument, so that nothing can change errno between the
// failure and its translation.
int Checked(int result)
{
    return result < 0 ? ErrorFromErrno() : result;
}

// Address and port are already in network byte order on both sides, so they are copied without
// swapping. The memset also clears the padding in sin_zero.
sockaddr_in ToSockaddr(TAddress address)
{
    sockaddr_in native;
    memset(&native, 0, sizeof(native));
    native.sin_family = AF_INET;
    native.sin_port = address.mPort;
    native.sin_addr.s_addr = address.mIp;
    return native;
}

TAddress FromSockaddr(const sockaddr_in& native)
{
    return TAddress{native.sin_addr.s_addr, native.sin_port};
}

// Translates an option into the level and name that setsockopt and getsockopt take. On false, name
// is left unset and must not be used.
bool NativeOption(EOption option, int* level, int* name)
{
    *level = SOL_SOCKET;
    switch (option)
    {
    case eOptionBroadcast:
        *name = SO_BROADCAST;
        return true;
    case eOptionReceiveBuffer:
        *name = SO_RCVBUF;
        return true;
    case eOptionSendBuffer:
        *name = SO_SNDBUF;
        return true;
    case eOptionReuseAddress:
        *name = SO_REUSEADDR;
        return true;
    case eOptionError:
        *name = SO_ERROR;
        return true;
    }
    // Reached only by a value outside the enumeration; the callers report it as WSAENOPROTOOPT.
    return false;
}
} // namespace

int OpenUdp()
{
    // SOCK_CLOEXEC closes the descriptor when the process runs another program; otherwise the
    // child would inherit it and could keep the port bound.
    return Checked(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

int Close(int fd)
{
    return Checked(close(fd));
}

int Bind(int fd, TAddress address)
{
    sockaddr_in native = ToSockaddr(address);
    return Checked(bind(fd, reinterpret_cast<sockaddr*>(&native), sizeof(native)));
}

// After a bind to port 0 this is how to learn the port the system chose. On failure the caller's
// address is left untouched.
int LocalAddress(int fd, TAddress* address)
{
    sockaddr_in native;
    socklen_t length = sizeof(native);
    int result = Checked(getsockname(fd, reinterpret_cast<sockaddr*>(&native), &length));
    if (result >= 0)
    {
        *address = FromSockaddr(native);
    }
    return result;
}

int SetOption(int fd, EOption option, int value)
{
    int level;
    int name;
    if (!NativeOption(option, &level, &name))
    {
        return -WSAENOPROTOOPT;
    }
    if (option == eOptionError)
    {
        // The pending error cannot be written on Linux; reading it (GetOption) clears it.
        return 0;
    }
    return Checked(setsockopt(fd, level, name, &value, sizeof(value)));
}

int GetOption(int fd, EOption option, int* value)
{
    int level;
    int name;
    if (!NativeOption(option, &level, &name))
    {
        return -WSAENOPROTOOPT;
    }
    socklen_t length = sizeof(*value);
    return Checked(getsockopt(fd, level, name, value, &length));
}

int SetLinger(int fd, bool on, int seconds)
{
    linger value;
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return Checked(setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof(value)));
}

// Reads the current flags first and changes only O_NONBLOCK, because F_SETFL replaces the whole
// set of status flags.
int SetNonBlocking(int fd, bool on)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
    {
        return ErrorFromErrno();
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return Checked(fcntl(fd, F_SETFL, flags));
}

int ReceiveFrom(int fd, uint8_t* buffer, int length, TAddress* from)
{
    sockaddr_in native;
    memset(&native, 0, sizeof(native));
    socklen_t addressLength = sizeof(native);
    // With MSG_TRUNC Linux returns the datagram's full length, even when only part of it fitted. A
    // 10-byte datagram read into a 4-byte buffer gives 10, which the comparison below detects;
    // without the flag it would give 4 and look complete.
    ssize_t result = recvfrom(fd, buffer, static_cast<size_t>(length), MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(&native), &addressLength);
    if (result < 0)
    {
        return ErrorFromErrno();
    }
    *from = FromSockaddr(native);
    // The sender is stored before this check, so the caller knows who sent an oversized datagram
    // as well.
    if (result > length)
    {
        return -WSAEMSGSIZE;
    }
    return static_cast<int>(result);
}

int SendTo(int fd, const uint8_t* data, int length, TAddress to)
{
    sockaddr_in native = ToSockaddr(to);
    ssize_t result = sendto(fd, data, static_cast<size_t>(length), 0,
                            reinterpret_cast<sockaddr*>(&native), sizeof(native));
    return result < 0 ? ErrorFromErrno() : static_cast<int>(result);
}

// Each failure, whether a bad argument or a refused call, is reported as WSAEFAULT.
int HostName(char* name, int length)
{
    if (name == nullptr || length <= 0)
    {
        return -WSAEFAULT;
    }
    if (gethostname(name, static_cast<size_t>(length)) != 0)
    {
        return -WSAEFAULT;
    }
    // POSIX does not promise a terminator when the name is cut short, so the last byte is forced
    // to zero.
    name[length - 1] = 0;
    return 0;
}

// Walks the interface list twice, taking ordinary interfaces on pass 0 and loopback ones on pass
// 1. With lo listed before eth0, the result is still eth0, then lo. If the array fills during pass
// 0, the loopback addresses are the ones left out.
int InterfaceAddresses(uint32_t* addresses, int maximum)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        return ErrorFromErrno();
    }
    int count = 0;
    for (int loopbackPass = 0; loopbackPass < 2; ++loopbackPass)
    {
        for (ifaddrs* entry = list; entry != nullptr && count < maximum; entry = entry->ifa_next)
        {
            // An interface can have no address at all, so the null test has to come before the
            // family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
                (entry->ifa_flags & IFF_UP) == 0)
            {
                continue;
            }
            bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            if (loopback == (loopbackPass == 1))
            {
                addresses[count++] =
                    reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
            }
        }
    }
    freeifaddrs(list);
    return count;
}

// Keeps the resolver's order and returns the number of distinct addresses stored, at most maximum.
// Any resolver failure becomes WSAHOST_NOT_FOUND.
int ResolveName(const char* name, uint32_t* addresses, int maximum)
{
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    // Naming one socket type stops getaddrinfo from repeating each address for every type it
    // supports.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
    {
        return -WSAHOST_NOT_FOUND;
    }
    int count = 0;
    for (addrinfo* entry = found; entry != nullptr && count < maximum; entry = entry->ai_next)
    {
        uint32_t ip = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (int i = 0; i < count; ++i)
        {
            seen = seen || addresses[i] == ip;
        }
        if (!seen)
        {
            addresses[count++] = ip;
        }
    }
    freeaddrinfo(found);
    return count;
}
} // namespace posix_socket
