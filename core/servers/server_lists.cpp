/*
 * Turns master replies, fetched lists and source entries into server addresses. The three list
 * readers differ in how they split their input, but each hands its addresses to a Collected, which
 * drops repeats, keeps to the bound and gives the list up at the end. readListSource tells by an
 * entry's form which kind of source it names, and masterAddresses uses it to pick out the masters.
 */
#include "server_lists.h"

#include "core/ascii.h"

#include <set>

namespace core::servers {

namespace {

constexpr std::string_view kOutOfBand = "\xff\xff\xff\xff";

/** Keeps each address once, at most kMostListed of them, and counts those past the bound. */
class Collected {
  public:
    explicit Collected(std::size_t* beyond) : beyond_(beyond) {
        if (beyond_) *beyond_ = 0;
    }
    /** Full, and nobody counts what comes after. */
    bool done() const { return full() && !beyond_; }
    // Addresses are kept in the order they first came: seen_ only answers whether one is known,
    // list_ holds the result. Once full, nothing more is stored, and an address already kept does
    // not count as beyond.
    void add(ServerAddress address) {
        if (full()) {
            if (beyond_ && !seen_.count(address)) ++*beyond_;
            return;
        }
        if (seen_.insert(address).second) list_.push_back(std::move(address));
    }
    std::vector<ServerAddress> take() { return std::move(list_); }

  private:
    bool full() const { return list_.size() >= kMostListed; }
    std::size_t* beyond_;
    std::set<ServerAddress> seen_;
    std::vector<ServerAddress> list_;
};

void readRecords(std::string_view bytes, Collected& collected) {
    // One to five bytes left at the end make no record and are ignored. The port's high byte comes
    // first: 0x6c 0xfc is 108 * 256 + 252 = 27900.
    for (std::size_t at = 0; at + 6 <= bytes.size() && !collected.done(); at += 6) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        ServerAddress address{ipv4Text(byte(0), byte(1), byte(2), byte(3)),
                              byte(4) * 256 + byte(5)};
        if (isServerAddress(address)) collected.add(std::move(address));
    }
}

} // namespace

std::string masterRequest() {
    return "query";
}

std::vector<ServerAddress> readMasterReply(std::string_view datagram, std::size_t* beyond) {
    constexpr std::string_view kServers = "servers";
    if (datagram.substr(0, kOutOfBand.size()) == kOutOfBand) {
        datagram.remove_prefix(kOutOfBand.size());
        if (datagram.substr(0, kServers.size()) != kServers) return {}; // another command
        // At most one separator byte is removed after the word, since a further 0x20 or 0x0a may
        // already be the first octet of a record, as in 10.0.0.7.
        datagram.remove_prefix(kServers.size());
        // A blank or a line break ends the word; some masters send neither.
        if (!datagram.empty() && (datagram.front() == ' ' || datagram.front() == '\n'))
            datagram.remove_prefix(1);
    }
    Collected collected(beyond);
    readRecords(datagram, collected);
    return collected.take();
}

std::vector<ServerAddress> readRecordList(std::string_view body, std::size_t* beyond) {
    Collected collected(beyond);
    readRecords(body, collected);
    return collected.take();
}

std::vector<ServerAddress> readTextList(std::string_view body, std::size_t* beyond) {
    Collected collected(beyond);
    for (std::size_t start = 0; start < body.size() && !collected.done();) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        std::string_view line = body.substr(start, end - start);
        // Moved on before the line is looked at, so that the continue for blank lines and comments
        // cannot repeat the same line. A last line without '\n' is read too.
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        auto address = readAddress(line);
        if (address) collected.add(std::move(*address)); // what no server has is no address
    }
    return collected.take();
}

std::optional<ListSource> readListSource(std::string_view entry) {
    ListSource source;
    const bool records = !entry.empty() && entry.front() == '+';
    if (records) entry.remove_prefix(1);
    const std::string lower = ascii::lower(entry);
    // The scheme is compared in lower case, but url keeps the entry's own spelling, because the
    // path of an address can depend on case.
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        if (entry.size() > 2000) return std::nullopt;
        for (const char c : entry)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '"') return std::nullopt;
        source.kind = records ? ListSource::Kind::RecordList : ListSource::Kind::TextList;
        source.url = std::string(entry);
        return source;
    }
    // The '+' has a meaning only before an HTTP address, so "+host:27900" is no source.
    if (records) return std::nullopt;
    auto master = readAddress(entry, kDefaultMasterPort);
    if (!master) return std::nullopt;
    source.master = std::move(*master);
    return source;
}

std::vector<std::string> defaultListSources() {
    return {"+http://q2servers.com/?raw=2", "master.q2servers.com:27900",
            "master.quakeservers.net:27900"};
}

std::vector<std::string> masterAddresses(const std::vector<std::string>& entries) {
    std::vector<std::string> masters;
    // Entries that cannot be read are passed over like the lists, and the masters keep their
    // order.
    for (const std::string& entry : entries)
        if (const auto source = readListSource(entry);
            source && source->kind == ListSource::Kind::Master)
            masters.push_back(source->master.text());
    return masters;
}

} // namespace core::servers
