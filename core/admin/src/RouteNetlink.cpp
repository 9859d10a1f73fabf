/*
 * Speaks rtnetlink on one NETLINK_ROUTE socket opened by the constructor; if opening fails, the
 * error is kept and every later call returns it. AddAddress and DeleteAddress build an
 * AddressRequest with Begin and AddAttribute. They send it through Transact, which stamps sequence
 * numbers and waits for the kernel's acknowledgement of each request. Addresses sends its own dump
 * request and reads parts until NLMSG_DONE. seq_ is shared by all requests, so answers left over
 * from earlier calls are told apart by sequence number.
 */
#include "RouteNetlink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipslib {

namespace {

// The attributes used here take at most 44 bytes: IFA_LOCAL, IFA_ADDRESS and IFA_BROADCAST take 8
// each, and a label of up to 16 bytes with its terminator takes 20.
struct AddressRequest {
    nlmsghdr header;
    ifaddrmsg ifa;
    char attributes[128];
};

// Appends one attribute at the aligned end of the message and grows nlmsg_len to cover it, padding
// included, so nlmsg_len must already count everything before it.
void AddAttribute(AddressRequest* req, unsigned short type, const void* data, std::size_t size) {
    auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(req) + NLMSG_ALIGN(req->header.nlmsg_len));
    rta->rta_type = type;
    rta->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(rta), data, size);
    req->header.nlmsg_len = NLMSG_ALIGN(req->header.nlmsg_len) + RTA_ALIGN(rta->rta_len);
}

void Begin(AddressRequest* req, unsigned short type, unsigned short flags, unsigned ifindex, int prefix) {
    std::memset(req, 0, sizeof *req);
    req->header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    req->header.nlmsg_type = type;
    // NLM_F_ACK makes the kernel answer with an NLMSG_ERROR message even on success (error 0),
    // which is what Transact waits for.
    req->header.nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | NLM_F_ACK | flags);
    req->ifa.ifa_family = AF_INET;
    req->ifa.ifa_prefixlen = static_cast<unsigned char>(prefix);
    req->ifa.ifa_index = ifindex;
}

}  // namespace

RouteNetlink::RouteNetlink() {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) openError_ = errno;
}

RouteNetlink::~RouteNetlink() {
    if (fd_ >= 0) ::close(fd_);
}

int RouteNetlink::Send(const void* data, std::size_t size) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return errno;
    return 0;
}

int RouteNetlink::Receive(char* buf, std::size_t size, int* length) {
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, size, 0);
        if (n >= 0) {
            *length = static_cast<int>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int RouteNetlink::Transact(void* requests, std::size_t length, int count, int* results) {
    if (fd_ < 0) return openError_;
    // Sequence numbers first..seq_ belong to this call: seq_ 5 and count 3 give 6, 7 and 8, and an
    // acknowledgement with seq 7 fills results[1].
    const std::uint32_t first = seq_ + 1;
    for (int i = 0; i < count; ++i) {
        auto* header = reinterpret_cast<nlmsghdr*>(static_cast<char*>(requests) + i * length);
        header->nlmsg_seq = ++seq_;
        // -1 marks an acknowledgement not yet seen; answers are 0 or positive errno values, so
        // they never collide with it.
        results[i] = -1;
    }
    if (const int rc = Send(requests, length * count); rc != 0) return rc;
    // The acknowledgements of these requests; anything else is skipped.
    alignas(nlmsghdr) char buf[8192];
    for (int pending = count; pending > 0;) {
        int left = 0;
        if (const int rc = Receive(buf, sizeof buf, &left); rc != 0) return rc;
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            // Dump parts, notices and acknowledgements of earlier calls are skipped by type and
            // sequence range.
            if (h->nlmsg_type != NLMSG_ERROR || h->nlmsg_seq < first || h->nlmsg_seq > seq_) continue;
            int& result = results[h->nlmsg_seq - first];
            // A second acknowledgement for the same request is ignored, so pending counts each
            // request once.
            if (result != -1) continue;
            // A message too short for nlmsgerr yields EPROTO; otherwise the kernel's negative
            // errno is made positive.
            result = h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))
                         ? EPROTO
                         : -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
            --pending;
        }
    }
    return 0;
}

int RouteNetlink::Transact(void* request, std::size_t length) {
    int result = 0;
    const int rc = Transact(request, length, 1, &result);
    return rc != 0 ? rc : result;
}

unsigned RouteNetlink::InterfaceIndex(const std::string& name) {
    // A name of IFNAMSIZ bytes or more leaves no room for the terminator in ifr_name, so it gets
    // ENODEV without asking the kernel.
    if (fd_ < 0 || name.size() >= IFNAMSIZ) {
        errno = fd_ < 0 ? openError_ : ENODEV;
        return 0;
    }
    ifreq request{};
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    return ::ioctl(fd_, SIOCGIFINDEX, &request) == 0 ? static_cast<unsigned>(request.ifr_ifindex) : 0;
}

std::string RouteNetlink::LinkAddress(const std::string& name) {
    if (fd_ < 0 || name.size() >= IFNAMSIZ) return {};
    ifreq request{};
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    if (::ioctl(fd_, SIOCGIFHWADDR, &request) != 0) return {};
    // The bytes an Ethernet-like address takes; other kinds give what fits.
    static const char kDigits[] = "0123456789abcdef";
    std::string text = std::to_string(request.ifr_hwaddr.sa_family) + "/";
    for (int i = 0; i < 6; ++i) {
        const auto b = static_cast<unsigned char>(request.ifr_hwaddr.sa_data[i]);
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

int RouteNetlink::AddAddress(unsigned ifindex, std::uint32_t address, int prefix, const std::string& label) {
    AddressRequest req;
    Begin(&req, RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, ifindex, prefix);
    AddAttribute(&req, IFA_LOCAL, &address, sizeof address);
    AddAttribute(&req, IFA_ADDRESS, &address, sizeof address);
    if (prefix < 31) {
        const std::uint32_t hostBits = prefix == 0 ? 0xffffffffu : (0xffffffffu >> prefix);
        const std::uint32_t broadcast = address | htonl(hostBits);
        AddAttribute(&req, IFA_BROADCAST, &broadcast, sizeof broadcast);
    }
    // The label with its terminator must fit 16 bytes (IFNAMSIZ); otherwise the request built so
    // far is dropped unsent.
    if (label.size() >= 16) return ENAMETOOLONG;
    AddAttribute(&req, IFA_LABEL, label.c_str(), label.size() + 1);
    return Transact(&req, req.header.nlmsg_len);
}

int RouteNetlink::Addresses(unsigned ifindex, std::vector<InterfaceAddress>* out) {
    out->clear();
    if (fd_ < 0) return openError_;
    struct {
        nlmsghdr header;
        ifaddrmsg ifa;
    } req{};
    req.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    req.header.nlmsg_type = RTM_GETADDR;
    // NLM_F_DUMP with family AF_INET asks for every interface's IPv4 addresses, and the dump ends
    // with NLMSG_DONE rather than an acknowledgement.
    req.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.header.nlmsg_seq = ++seq_;
    req.ifa.ifa_family = AF_INET;
    if (const int rc = Send(&req, req.header.nlmsg_len); rc != 0) return rc;
    // The dump comes in parts until NLMSG_DONE; every interface's addresses
    // are in it, this one's are kept. An error still drains the dump, so
    // that the next request reads only its own answer.
    alignas(nlmsghdr) char buf[32768];
    int result = 0;
    for (bool done = false; !done;) {
        int left = 0;
        if (const int rc = Receive(buf, sizeof buf, &left); rc != 0) return rc;
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != req.header.nlmsg_seq) continue;
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                result = h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)) ? EPROTO : -e->error;
                done = true;
                break;
            }
            if (h->nlmsg_type != RTM_NEWADDR || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) continue;
            const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            if (ifa->ifa_family != AF_INET || (ifindex != 0 && ifa->ifa_index != ifindex)) continue;
            InterfaceAddress a;
            a.prefix = ifa->ifa_prefixlen;
            a.ifindex = ifa->ifa_index;
            bool local = false, any = false;
            int attrLeft = static_cast<int>(IFA_PAYLOAD(h));
            for (auto* rta = IFA_RTA(ifa); RTA_OK(rta, attrLeft); rta = RTA_NEXT(rta, attrLeft)) {
                const std::size_t size = RTA_PAYLOAD(rta);
                // IFA_LOCAL wins: an IFA_ADDRESS is taken only until an IFA_LOCAL is seen, and a
                // later IFA_LOCAL overwrites it. Payloads that are not four bytes long are
                // ignored.
                if ((rta->rta_type == IFA_LOCAL || (rta->rta_type == IFA_ADDRESS && !local)) &&
                    size == sizeof a.address) {
                    std::memcpy(&a.address, RTA_DATA(rta), sizeof a.address);
                    local = local || rta->rta_type == IFA_LOCAL;
                    any = true;
                } else if (rta->rta_type == IFA_LABEL && size > 0) {
                    const char* text = static_cast<const char*>(RTA_DATA(rta));
                    // The label stops at its first NUL or at 15 bytes, whichever comes first, even
                    // when the kernel sent no terminator.
                    a.label.assign(text, ::strnlen(text, std::min<std::size_t>(size, IFNAMSIZ - 1)));
                }
            }
            if (!any) continue;
            // Past kMaxAddresses the rest are dropped and E2BIG is returned, but reading goes on
            // to NLMSG_DONE.
            if (out->size() == kMaxAddresses) {
                result = E2BIG;
                continue;
            }
            out->push_back(std::move(a));
        }
    }
    return result;
}

int RouteNetlink::DeleteAddress(unsigned ifindex, std::uint32_t address, int prefix) {
    AddressRequest req;
    // With no create or replace flags, the address is matched by value and prefix on ifindex.
    Begin(&req, RTM_DELADDR, 0, ifindex, prefix);
    AddAttribute(&req, IFA_LOCAL, &address, sizeof address);
    AddAttribute(&req, IFA_ADDRESS, &address, sizeof address);
    return Transact(&req, req.header.nlmsg_len);
}

}  // namespace ipslib
