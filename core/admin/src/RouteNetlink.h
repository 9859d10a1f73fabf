// A route netlink socket for IPv4 address changes: list an interface's
// addresses, add one with its label, delete one by value. Every change is
// acknowledged by the kernel before the call returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ipslib {

// One IPv4 address of an interface as the kernel holds it.
struct InterfaceAddress {
    std::uint32_t address = 0;  // network order
    int prefix = 0;
    std::string label;
    unsigned ifindex = 0;       // the interface that holds it
};

class RouteNetlink {
public:
    RouteNetlink();
    ~RouteNetlink();
    RouteNetlink(const RouteNetlink&) = delete;
    RouteNetlink& operator=(const RouteNetlink&) = delete;

    // 0 when the socket is open, else its errno.
    int OpenError() const { return openError_; }

    // Adds (or refreshes) an address: 0 or an errno value.
    int AddAddress(unsigned ifindex, std::uint32_t address, int prefix, const std::string& label);
    // The interface's IPv4 addresses in the kernel's order (every
    // interface's for ifindex 0; at most kMaxAddresses): 0 or an errno value
    // (E2BIG past the bound).
    static constexpr std::size_t kMaxAddresses = 4096;
    int Addresses(unsigned ifindex, std::vector<InterfaceAddress>* out);
    // The interface's index (0 when there is none, errno set).
    unsigned InterfaceIndex(const std::string& name);
    // The interface's link-layer address as "<hardware type>/<hex bytes>"
    // (empty when it cannot be read).
    std::string LinkAddress(const std::string& name);
    // Deletes one address by value and prefix: 0 or an errno value.
    int DeleteAddress(unsigned ifindex, std::uint32_t address, int prefix);

private:
    // One datagram to the kernel; one from it (*length its bytes). 0 or an
    // errno value.
    int Send(const void* data, std::size_t size);
    int Receive(char* buf, std::size_t size, int* length);
    // Sends `count` requests of `length` bytes each, laid one after another,
    // and gathers their acknowledgements in `results`.
    int Transact(void* requests, std::size_t length, int count, int* results);
    int Transact(void* request, std::size_t length);

    int fd_ = -1;
    int openError_ = 0;
    std::uint32_t seq_ = 0;
};

}  // namespace ipslib
