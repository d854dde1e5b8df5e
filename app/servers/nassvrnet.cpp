// CNASSvrNet: the lists, discovery, announcements, look-ups, retirement and removal.
#include "nassvrnet.h"

#include "message_format.h"
#include "msgbox.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// Holds one side of a list lock for a scope.
class ReadLock {
public:
    // Takes the read side when made and releases it when destroyed, so a return from inside a
    // look-up still ends the read; copying is deleted so each side is released exactly once.
    explicit ReadLock(vcl::TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) {
        lock_.BeginRead();
    }
    ~ReadLock() { lock_.EndRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    vcl::TMultiReadExclusiveWriteSynchronizer& lock_;
};

// Same shape as ReadLock for the write side; FreeList, ApplyDiscovery, AddFromAnnouncement,
// AddRemote and Remove each hold one for the whole change of a list.
class WriteLock {
public:
    explicit WriteLock(vcl::TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) {
        lock_.BeginWrite();
    }
    ~WriteLock() { lock_.EndWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    vcl::TMultiReadExclusiveWriteSynchronizer& lock_;
};

// address must point at kNasHardwareAddressSize bytes; all of them must match.
bool SameHardwareAddress(const CNasServer& server, const std::uint8_t* address) {
    return std::memcmp(server.Info.hardwareAddress, address, kNasHardwareAddressSize) == 0;
}

// The cast to unsigned char keeps bytes above 127 in the range std::toupper accepts.
std::string UpperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// First match in list order; the pointer stays owned by the list, and the caller holds whatever
// lock that list needs.
CNasServer* FindIn(const CNASSvrNet::ServerList& list, const std::uint8_t* address) {
    for (const auto& server : list)
        if (SameHardwareAddress(*server, address)) return server.get();
    return nullptr;
}

} // namespace

std::string UnitGoneText(const std::string& name) {
    return FormatMessageText(GetMessageText(849), {name});
}

// The image cache gets all kImageCacheMax records up front, and both locks exist from here on, so
// FoundLock and RemoteLock dereference without checks.
CNASSvrNet::CNASSvrNet() : cachedImages_(kImageCacheMax) {
    locks_[0] = std::make_unique<vcl::TMultiReadExclusiveWriteSynchronizer>();
    locks_[1] = std::make_unique<vcl::TMultiReadExclusiveWriteSynchronizer>();
}

CNASSvrNet::~CNASSvrNet() {
    if (AnnouncementSocket >= 0) ::close(AnnouncementSocket);
}

// The nothrow allocation gives an empty pointer on failure, which every caller checks. The counter
// only grows, so each object in a run gets a handle value no earlier object had.
CNASSvrNet::ServerPtr CNASSvrNet::NewServer(const NasServerInfo& record) {
    ServerPtr server(new (std::nothrow) CNasServer);
    if (!server) return server;
    server->Info = record;
    server->UnitHandle = NasUnitHandle(NasUnitHandle::kTag | ++lastHandle_);
    return server;
}

// stable_partition keeps the order of the kept entries. Example with kRetiredMax 510: 500 retired
// before plus 20 now gives excess min(10, 500) = 10, so the ten oldest go; 5 before plus 600 now
// gives min(95, 5) = 5, so the set stays above the bound until later calls.
template <class Keep> void CNASSvrNet::RetireIf(ServerList& list, Keep keep) {
    auto kept = std::stable_partition(list.begin(), list.end(), keep);
    const auto before = static_cast<std::ptrdiff_t>(retired_.size());
    for (auto it = kept; it != list.end(); ++it)
        retired_.push_back(std::move(*it));
    list.erase(kept, list.end());
    // Past the bound the oldest retired objects leave the set: freed at once unless shared (no
    // control holds a pointer), else living on with their sharers. Those retired just now stay
    // for the caller until the next sweep.
    const auto excess = std::min<std::ptrdiff_t>(RetiredCount() - kRetiredMax, before);
    if (excess <= 0) return;
    retired_.erase(retired_.begin(), retired_.begin() + excess);
}

// Both the address and the remote flag must match, so an object retired from one list is never
// revived into the other; it leaves retired_, so it can't be revived twice.
CNASSvrNet::ServerPtr CNASSvrNet::Revive(const std::uint8_t* hardwareAddress, bool remote) {
    auto it = std::find_if(retired_.begin(), retired_.end(), [&](const ServerPtr& server) {
        return SameHardwareAddress(*server, hardwareAddress) && (server->RemoteFlag != 0) == remote;
    });
    if (it == retired_.end()) return {};
    ServerPtr server = std::move(*it);
    retired_.erase(it);
    return server;
}

// Any other selector does nothing.
void CNASSvrNet::FreeList(int which) {
    if (which == kFoundList) {
        WriteLock lock(FoundLock());
        RetireIf(found_, [](const ServerPtr&) { return false; });
    } else if (which == kRemoteList) {
        WriteLock lock(RemoteLock());
        RetireIf(remote_, [](const ServerPtr&) { return false; });
    }
}

// When the buffer can't be allocated, no broadcast is made and the answer is empty. The clamp
// turns a negative count into an empty vector and caps a larger one at the buffer.
std::vector<NasServerInfo> CNASSvrNet::FindUnits() {
    std::vector<NasServerInfo> records;
    try {
        records.resize(kDiscoveryMax);
    } catch (const std::bad_alloc&) {
        return records;
    }
    int answered = 0;
    NasApiFindServer(records.data(), &answered);
    records.resize(static_cast<std::size_t>(std::clamp(answered, 0, kDiscoveryMax)));
    return records;
}

// Only the first kDiscoveryMax records count. The remote list is never touched here.
int CNASSvrNet::ApplyDiscovery(std::span<const NasServerInfo> records) {
    const int answered = static_cast<int>(std::min<std::size_t>(records.size(), kDiscoveryMax));
    WriteLock lock(FoundLock());
    ServerList now;
    now.reserve(static_cast<std::size_t>(answered));
    for (int i = 0; i < answered; ++i) {
        const NasServerInfo& record = records[static_cast<std::size_t>(i)];
        // A unit that answered twice is one unit: its later answer stands.
        if (CNasServer* twice = FindIn(now, record.hardwareAddress)) {
            twice->Info = record;
            continue;
        }
        ServerPtr server;
        auto known = std::find_if(found_.begin(), found_.end(), [&](const ServerPtr& s) {
            return SameHardwareAddress(*s, record.hardwareAddress);
        });
        // Taking a known object out of found_ leaves only the silent units there for the
        // retirement below.
        if (known != found_.end()) {
            server = std::move(*known);
            found_.erase(known);
        } else {
            server = Revive(record.hardwareAddress, false);
        }
        if (server)
            server->Info = record;
        else
            server = NewServer(record);
        // A failed allocation ends the merge: the answers after it are dropped, and their objects,
        // still in found_, are retired with the silent ones.
        if (!server) break;
        now.push_back(std::move(server));
    }
    // What did not answer is retired; the answers make the new list.
    RetireIf(found_, [](const ServerPtr&) { return false; });
    found_ = std::move(now);
    return found_.empty() ? -1 : 0;
}

// An empty address means the datagram could not be read as an announcement.
CNasServer* CNASSvrNet::FindByMac(std::span<const std::uint8_t> announcement) {
    const auto address = NasAnnouncementHardwareAddress(announcement);
    if (address.empty()) return nullptr;
    return FindFound(address.data());
}

// The lock ends on return, so the pointer is used without it.
CNasServer* CNASSvrNet::FindFound(const std::uint8_t* hardwareAddress) {
    if (!hardwareAddress) return nullptr;
    ReadLock lock(FoundLock());
    return FindIn(found_, hardwareAddress);
}

CNasServer* CNASSvrNet::FindInList(const NasServerInfo& record, int which) {
    if (which != kFoundList && which != kRemoteList) return nullptr;
    ReadLock lock(which == kFoundList ? FoundLock() : RemoteLock());
    return FindIn(which == kFoundList ? found_ : remote_, record.hardwareAddress);
}

// Each entry's name is upper-cased afresh on every call; the first match in list order wins.
CNasServer* CNASSvrNet::FindByName(const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string wanted = UpperCase(name);
    ReadLock lock(FoundLock());
    for (const auto& server : found_)
        if (UpperCase(server->GetName()) == wanted) return server.get();
    return nullptr;
}

bool CNASSvrNet::IsLive(NasUnitHandle unit) const {
    return Share(unit) != nullptr;
}

// Takes no lock; found_ is searched before remote_, and retired objects never match.
CNASSvrNet::ServerPtr CNASSvrNet::Share(NasUnitHandle unit) const {
    if (!unit) return {};
    for (const ServerList* list : {&found_, &remote_})
        for (const auto& s : *list)
            if (s->UnitHandle == unit) return s;
    return {};
}

// The record starts as a copy, so fields the parse does not set keep their values, and a failed
// parse leaves server->Info unchanged.
int CNASSvrNet::UpdateFromAnnouncement(CNasServer* server,
                                       std::span<const std::uint8_t> announcement) {
    if (!server) return -1;
    // An announcement never moves a known unit: its addresses stay as discovery found them.
    NasServerInfo record = server->Info;
    if (!ParseNasAnnouncement(announcement, record)) return -1;
    std::memcpy(record.ipAddress, server->Info.ipAddress, sizeof record.ipAddress);
    std::memcpy(record.subnetMask, server->Info.subnetMask, sizeof record.subnetMask);
    std::memcpy(record.gateway, server->Info.gateway, sizeof record.gateway);
    server->Info = record;
    return 0;
}

// An entry already in the found list is returned as it stands, without taking the announcement's
// fields.
CNasServer* CNASSvrNet::AddFromAnnouncement(std::span<const std::uint8_t> announcement) {
    NasServerInfo record{};
    if (!ParseNasAnnouncement(announcement, record)) return nullptr;
    WriteLock lock(FoundLock());
    if (CNasServer* known = FindIn(found_, record.hardwareAddress)) return known;
    // A full list gives null before any retired object is revived.
    if (FoundCount() >= kDiscoveryMax) return nullptr;
    ServerPtr server = Revive(record.hardwareAddress, false);
    if (server) {
        // What the announcement does not carry is left as the unit last reported it.
        ParseNasAnnouncement(announcement, server->Info);
    } else {
        server = NewServer(record);
    }
    if (!server) return nullptr;
    found_.push_back(server);
    return server.get();
}

// Only objects retired from the remote list are revived here; the flag is set on new objects too.
CNasServer* CNASSvrNet::AddRemote(const NasServerInfo& record) {
    if (CNasServer* existing = FindInList(record, kRemoteList)) return existing;
    WriteLock lock(RemoteLock());
    ServerPtr server = Revive(record.hardwareAddress, true);
    if (server)
        server->Info = record;
    else
        server = NewServer(record);
    if (!server) return nullptr;
    server->RemoteFlag = 1;
    remote_.push_back(server);
    return server.get();
}

// Entries are matched by pointer identity; the views are deleted after the lock is released.
void CNASSvrNet::Remove(CNasServer* server, TServerViewItem* treeNode, int which,
                        TServerViewItem* listRow) {
    if (!server || (which != kFoundList && which != kRemoteList)) return;
    {
        WriteLock lock(which == kFoundList ? FoundLock() : RemoteLock());
        RetireIf(which == kFoundList ? found_ : remote_,
                 [server](const ServerPtr& s) { return s.get() != server; });
    }
    // The views of the server go with it, also when the list no longer held it.
    if (treeNode) treeNode->DeleteItem();
    if (listRow) listRow->DeleteItem();
}

// A use count of one means only retired_ still holds the object, so erasing it frees it.
int CNASSvrNet::Sweep() {
    int freed = 0;
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->use_count() > 1) {
            ++it;
            continue;
        }
        it = retired_.erase(it);
        ++freed;
    }
    return freed;
}

// An existing record is kept as it is, not zeroed again; if allocation fails the pointer stays
// null.
void CNASSvrNet::AllocScratch() {
    if (!lastAnnouncement_) lastAnnouncement_.reset(new (std::nothrow) LAST_ANNOUNCEMENT{});
}

void CNASSvrNet::FreeScratch() {
    lastAnnouncement_.reset();
}
