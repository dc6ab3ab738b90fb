// The Windows Sockets calls over the POSIX layer: Windows option names and records are turned
// into the POSIX ones, and POSIX errors into the thread's Windows Sockets error.
#include "platform/winsock/winsock.h"

#include "platform/winsock/posix_socket.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace winsock
{
namespace
{
// Offers a Windows-style socket interface on top of posix_socket. Calls on a socket check the
// handle and pointers, convert Windows constants and records into the lower layer's plain types,
// and pass the outcome through Result, which turns a negative value into SOCKET_ERROR plus a
// stored error code. The start-up count and the two fault settings are shared by all threads and
// therefore atomic, while the last error and the look-up results are separate for each thread.
// WSAStartup must succeed before socket hands out a handle; calls on an existing handle do not
// check the count.
constexpr int MAX_HOST_ADDRESSES = 16;
constexpr int HOST_NAME_SIZE = 256;
// The major version is in the low byte and the minor in the high byte, so 1.1 is 0x0101 and a
// plain numeric comparison would not order versions correctly.
constexpr WORD HIGHEST_VERSION = MAKEWORD(2, 2);
constexpr WORD LOWEST_VERSION = MAKEWORD(1, 1);

// Successful calls do not reset this, so it means something only right after a call has reported
// failure.
thread_local int gLastSocketError = 0;
std::atomic<int> gStartupCount{0};
std::atomic<int> gStartupFault{0};
std::atomic<TSendToFault> gSendToFault{nullptr};

// The result block gethostbyname hands out, one per thread.
struct THostBlock
{
    char mName[HOST_NAME_SIZE];
    ULONG mAddresses[MAX_HOST_ADDRESSES];
    // One element longer than the address array, so that a full list of 16 still has room for its
    // null terminator.
    char* mAddressList[MAX_HOST_ADDRESSES + 1];
    char* mAliases[1];
    // Its pointers lead into this same block, so a copied entry still refers to the original
    // thread's storage.
    hostent mEntry;
};
thread_local THostBlock gHostBlock;
thread_local char gDottedText[16];

// Returns SOCKET_ERROR so that callers can store the error and leave in one statement. Functions
// that return a handle or pointer call it for the stored error and return their own failure value.
int Fail(int error)
{
    gLastSocketError = error;
    return SOCKET_ERROR;
}

// A POSIX layer result: the value, or SOCKET_ERROR with the thread's error set.
int Result(int result)
{
    return result < 0 ? Fail(-result) : result;
}

// Narrows a handle to a file descriptor. SOCKET is pointer-sized and unsigned, so anything above
// 0x7FFFFFFF would not survive the cast to int. On false the error is already set and callers just
// return.
bool Descriptor(SOCKET s, int* fd)
{
    if (s == INVALID_SOCKET || s > 0x7FFFFFFF)
    {
        gLastSocketError = WSAENOTSOCK;
        return false;
    }
    *fd = static_cast<int>(s);
    return true;
}

// Checks pointer and length before reading, then the family. On false the error is set and out is
// unchanged.
bool ReadAddress(const sockaddr* address, int length, posix_socket::TAddress* out)
{
    if (address == nullptr || length < static_cast<int>(sizeof(sockaddr_in)))
    {
        gLastSocketError = WSAEFAULT;
        return false;
    }
    sockaddr_in in;
    // Copied rather than cast, so the caller's buffer needs no particular alignment.
    memcpy(&in, address, sizeof(in));
    if (in.sin_family != AF_INET)
    {
        gLastSocketError = WSAEAFNOSUPPORT;
        return false;
    }
    *out = posix_socket::TAddress{in.sin_addr.s_addr, in.sin_port};
    return true;
}

// Writes nothing when either pointer is null or the buffer is too small, and sets no error. This
// lets recvfrom be called without asking for the sender.
void WriteAddress(posix_socket::TAddress address, sockaddr* out, int* length)
{
    if (out == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in)))
    {
        return;
    }
    sockaddr_in in;
    memset(&in, 0, sizeof(in));
    in.sin_family = AF_INET;
    in.sin_port = address.mPort;
    in.sin_addr.s_addr = address.mIp;
    memcpy(out, &in, sizeof(in));
    *length = sizeof(in);
}

// Maps the Windows level and option numbers, which differ from the Linux ones, to the neutral
// enumeration. It sets no error itself; the callers choose WSAENOPROTOOPT. SO_LINGER is absent
// because it carries a record instead of an int.
bool OptionOf(int level, int name, posix_socket::EOption* option)
{
    if (level != SOL_SOCKET)
    {
        return false;
    }
    switch (name)
    {
    case SO_BROADCAST:
        *option = posix_socket::eOptionBroadcast;
        return true;
    case SO_RCVBUF:
        *option = posix_socket::eOptionReceiveBuffer;
        return true;
    case SO_SNDBUF:
        *option = posix_socket::eOptionSendBuffer;
        return true;
    case SO_REUSEADDR:
        *option = posix_socket::eOptionReuseAddress;
        return true;
    case SO_ERROR:
        *option = posix_socket::eOptionError;
        return true;
    default:
        return false;
    }
}

// Builds the result in the calling thread's block, overwriting its previous one. The count must
// not exceed MAX_HOST_ADDRESSES; gethostbyname ensures this by passing that limit to both
// look-ups. A name of more than 255 characters is cut.
hostent* FillHostBlock(const char* name, const ULONG* addresses, int count)
{
    THostBlock& block = gHostBlock;
    snprintf(block.mName, sizeof(block.mName), "%s", name);
    for (int i = 0; i < count; ++i)
    {
        block.mAddresses[i] = addresses[i];
        block.mAddressList[i] = reinterpret_cast<char*>(&block.mAddresses[i]);
    }
    block.mAddressList[count] = nullptr;
    block.mAliases[0] = nullptr;
    block.mEntry.h_name = block.mName;
    block.mEntry.h_aliases = block.mAliases;
    block.mEntry.h_addrtype = AF_INET;
    block.mEntry.h_length = 4;
    block.mEntry.h_addr_list = block.mAddressList;
    return &block.mEntry;
}
} // namespace

// Returns the error code itself instead of SOCKET_ERROR, and does not store it for
// WSAGetLastError. Only the path that returns 0 raises the start-up count, so a failed call needs
// no cleanup.
int WSAStartup(WORD versionRequested, WSADATA* data)
{
    if (data == nullptr)
    {
        return WSAEFAULT;
    }
    int fault = gStartupFault.load();
    if (fault != 0)
    {
        return fault;
    }
    BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
    BYTE minor = static_cast<BYTE>(versionRequested >> 8);
    memset(data, 0, sizeof(*data));
    data->wHighVersion = HIGHEST_VERSION;
    // Refuses anything below 1.1, such as 1.0, but still fills in the versions so the caller can
    // see what is offered.
    if (major < 1 || (major == 1 && minor < 1))
    {
        data->wVersion = LOWEST_VERSION;
        return WSAVERNOTSUPPORTED;
    }
    // A request above 2.2 is lowered to it: 3.0 gets 2.2, while 2.0 is granted unchanged.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? HIGHEST_VERSION : versionRequested;
    snprintf(data->szDescription, sizeof(data->szDescription), "POSIX sockets");
    snprintf(data->szSystemStatus, sizeof(data->szSystemStatus), "Running");
    data->iMaxSockets = 0xFFFF;
    data->iMaxUdpDg = 0xFFFF;
    ++gStartupCount;
    return 0;
}

int WSACleanup()
{
    int count = gStartupCount.load();
    // Decrements only while the count is positive, so surplus calls cannot push it below zero. A
    // failed exchange reloads count, and the loop then tests the fresh value. After success count
    // still holds the value before the decrement, which is why the return tests for more than 0.
    while (count > 0 && !gStartupCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count > 0 ? 0 : Fail(WSANOTINITIALISED);
}

int WSAGetLastError()
{
    return gLastSocketError;
}

SOCKET socket(int family, int type, int protocol)
{
    if (gStartupCount.load() == 0)
    {
        Fail(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    // Only IPv4 datagram sockets exist here; a wrong type or protocol gets the same error as a
    // wrong family.
    if (family != AF_INET || type != SOCK_DGRAM || (protocol != 0 && protocol != IPPROTO_UDP))
    {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = posix_socket::OpenUdp();
    if (fd < 0)
    {
        Fail(-fd);
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s)
{
    int fd;
    return Descriptor(s, &fd) ? Result(posix_socket::Close(fd)) : SOCKET_ERROR;
}

int bind(SOCKET s, const sockaddr* address, int length)
{
    int fd;
    posix_socket::TAddress local;
    if (!Descriptor(s, &fd) || !ReadAddress(address, length, &local))
    {
        return SOCKET_ERROR;
    }
    return Result(posix_socket::Bind(fd, local));
}

int getsockname(SOCKET s, sockaddr* address, int* length)
{
    int fd;
    posix_socket::TAddress local;
    if (!Descriptor(s, &fd))
    {
        return SOCKET_ERROR;
    }
    int result = Result(posix_socket::LocalAddress(fd, &local));
    if (result != SOCKET_ERROR)
    {
        WriteAddress(local, address, length);
    }
    return result;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length)
{
    int fd;
    if (!Descriptor(s, &fd))
    {
        return SOCKET_ERROR;
    }
    if (value == nullptr)
    {
        return Fail(WSAEFAULT);
    }
    // Handled ahead of the generic options because its value is a record of two 16-bit fields, not
    // an int.
    if (level == SOL_SOCKET && name == SO_LINGER)
    {
        if (length < static_cast<int>(sizeof(linger)))
        {
            return Fail(WSAEFAULT);
        }
        linger lingering;
        memcpy(&lingering, value, sizeof(lingering));
        return Result(posix_socket::SetLinger(fd, lingering.l_onoff != 0, lingering.l_linger));
    }
    posix_socket::EOption option;
    if (!OptionOf(level, name, &option))
    {
        return Fail(WSAENOPROTOOPT);
    }
    // A longer value is accepted, but only its first four bytes are used.
    if (length < static_cast<int>(sizeof(int)))
    {
        return Fail(WSAEFAULT);
    }
    int number;
    memcpy(&number, value, sizeof(number));
    return Result(posix_socket::SetOption(fd, option, number));
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length)
{
    int fd;
    posix_socket::EOption option;
    if (!Descriptor(s, &fd))
    {
        return SOCKET_ERROR;
    }
    if (!OptionOf(level, name, &option))
    {
        return Fail(WSAENOPROTOOPT);
    }
    // The buffer is checked before the option is read, since reading the pending error clears it
    // and a later failure would lose it.
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int)))
    {
        return Fail(WSAEFAULT);
    }
    int number = 0;
    int result = Result(posix_socket::GetOption(fd, option, &number));
    if (result != SOCKET_ERROR)
    {
        memcpy(value, &number, sizeof(number));
        *length = sizeof(number);
    }
    return result;
}

int ioctlsocket(SOCKET s, long command, ULONG* argument)
{
    int fd;
    if (!Descriptor(s, &fd))
    {
        return SOCKET_ERROR;
    }
    // FIONBIO is the only command supported; a non-zero argument makes the socket non-blocking and
    // zero makes it blocking again.
    if (command != FIONBIO || argument == nullptr)
    {
        return Fail(WSAEINVAL);
    }
    return Result(posix_socket::SetNonBlocking(fd, *argument != 0));
}

int recvfrom(SOCKET s, char* buffer, int length, int, sockaddr* from, int* fromLength)
{
    int fd;
    if (!Descriptor(s, &fd))
    {
        return SOCKET_ERROR;
    }
    if (buffer == nullptr || length < 0)
    {
        return Fail(WSAEFAULT);
    }
    posix_socket::TAddress sender{0, 0};
    int result = posix_socket::ReceiveFrom(fd, reinterpret_cast<uint8_t*>(buffer), length, &sender);
    // An oversized datagram still has a known sender, so the address is written in that case too,
    // although the call fails.
    if (result >= 0 || result == -WSAEMSGSIZE)
    {
        WriteAddress(sender, from, fromLength);
    }
    return Result(result);
}

int sendto(SOCKET s, const char* buffer, int length, int, const sockaddr* to, int toLength)
{
    int fd;
    posix_socket::TAddress destination;
    if (!Descriptor(s, &fd) || !ReadAddress(to, toLength, &destination))
    {
        return SOCKET_ERROR;
    }
    if (buffer == nullptr || length < 0)
    {
        return Fail(WSAEFAULT);
    }
    // The hook runs after all argument checks and before anything is sent. A non-zero answer
    // becomes the thread's error and the datagram never reaches the system. The pointer is loaded
    // once, so clearing the hook on another thread cannot turn it null between the test and the
    // call.
    TSendToFault fault = gSendToFault.load();
    if (fault != nullptr)
    {
        sockaddr_in in;
        memcpy(&in, to, sizeof(in));
        int error = fault(&in, length);
        if (error != 0)
        {
            return Fail(error);
        }
    }
    return Result(
        posix_socket::SendTo(fd, reinterpret_cast<const uint8_t*>(buffer), length, destination));
}

int gethostname(char* name, int length)
{
    return Result(posix_socket::HostName(name, length));
}

// The machine's own name is answered from its interfaces; any other name goes to the resolver. If
// the interface list is empty or fails, the resolver is tried for the own name as well. The name
// comparison is exact, including case.
hostent* gethostbyname(const char* name)
{
    if (name == nullptr)
    {
        Fail(WSAEFAULT);
        return nullptr;
    }
    char own[HOST_NAME_SIZE];
    bool isOwn =
        name[0] == 0 || (posix_socket::HostName(own, sizeof(own)) == 0 && strcmp(own, name) == 0);
    ULONG addresses[MAX_HOST_ADDRESSES];
    int count = 0;
    if (isOwn)
    {
        count = posix_socket::InterfaceAddresses(addresses, MAX_HOST_ADDRESSES);
    }
    if (count <= 0)
    {
        count = posix_socket::ResolveName(name[0] == 0 ? own : name, addresses, MAX_HOST_ADDRESSES);
    }
    if (count <= 0)
    {
        Fail(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    return FillHostBlock(name[0] == 0 ? own : name, addresses, count);
}

ULONG inet_addr(const char* dotted)
{
    if (dotted == nullptr)
    {
        return INADDR_NONE;
    }
    ULONG parts[4];
    int used = 0;
    const char* at = dotted;
    for (int i = 0; i < 4; ++i)
    {
        if (*at < '0' || *at > '9')
        {
            return INADDR_NONE;
        }
        ULONG value = 0;
        // Stops as soon as the value passes 255, so it can reach at most 2559 and a long run of
        // digits cannot overflow it.
        while (*at >= '0' && *at <= '9' && value <= 255)
        {
            value = value * 10 + static_cast<ULONG>(*at++ - '0');
        }
        if (value > 255)
        {
            return INADDR_NONE;
        }
        parts[used++] = value;
        // A dot is required after the first three parts only; what follows the fourth is checked
        // after the loop.
        if (i < 3 && *at++ != '.')
        {
            return INADDR_NONE;
        }
    }
    if (*at != 0)
    {
        return INADDR_NONE;
    }
    return htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}

char* inet_ntoa(in_addr address)
{
    ULONG host = ntohl(address.s_addr);
    snprintf(gDottedText, sizeof(gDottedText), "%u.%u.%u.%u", (host >> 24) & 0xFF,
             (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
    return gDottedText;
}

void SetStartupFault(int error)
{
    gStartupFault.store(error);
}

void SetSendToFault(TSendToFault fault)
{
    gSendToFault.store(fault);
}
} // namespace winsock
