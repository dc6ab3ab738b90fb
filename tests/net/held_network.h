// Network calls that nothing can cut short, made to order for the shut-down tests. The test
// program puts its own getaddrinfo and curl_multi_poll in front of the system's (a definition in
// the program comes before the libraries' own): while a CHeldLookUps lives, a look-up of a host
// name under HELD_DOMAIN waits until the object goes and then fails; while a CHeldTransfers
// lives, libcurl's wait for network activity does not return, whatever wakes it. Everything else
// passes straight through to the real calls.
#pragma once

namespace test
{
constexpr const char* HELD_DOMAIN = ".never-resolves.test";

// What a hold reports: calls waiting in it now.
class CNetworkHold
{
public:
    // Waits up to about five seconds for a call to be waiting in the hold.
    bool WaitUntilEntered() const;
    int Waiting() const;
    // Lets the waiting calls go and waits up to about five seconds for them to leave.
    void Release();

protected:
    explicit CNetworkHold(int which);
    ~CNetworkHold();

private:
    int mWhich;
};

class CHeldLookUps : public CNetworkHold
{
public:
    CHeldLookUps();
};

class CHeldTransfers : public CNetworkHold
{
public:
    CHeldTransfers();
};
} // namespace test
