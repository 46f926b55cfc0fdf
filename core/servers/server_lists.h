#pragma once

#include "address.h"

#include <string>
#include <string_view>
#include <vector>

/**
 * The lists of servers that the Internet source reads: a master server's reply to `query`
 * (UDP, port 27900) and a public list fetched over HTTP, either one `host:port` a line or the
 * masters' 6-byte records (the list's address then starts with `+`). Both come from the
 * network: at most kMostListed addresses are kept (`beyond`, when given, counts the servers
 * listed past that bound), what no server has (isServerAddress) is dropped, and an address
 * listed twice, in any spelling, is kept once.
 */
namespace core::servers {

constexpr std::size_t kMostListed = 10000;
constexpr int kDefaultMasterPort = 27900;

/** What a master is asked. */
std::string masterRequest();

/** A master's reply: `\xff\xff\xff\xffservers ` (which may be missing), then 6-byte records. */
std::vector<ServerAddress> readMasterReply(std::string_view datagram,
                                           std::size_t* beyond = nullptr);

/** A list of one `host:port` a line (blank lines, comments and what is no address skipped). */
std::vector<ServerAddress> readTextList(std::string_view body, std::size_t* beyond = nullptr);

/** A list of 6-byte records: an IPv4 address and a port, in network order. */
std::vector<ServerAddress> readRecordList(std::string_view body, std::size_t* beyond = nullptr);

/** Where the Internet source looks: a master (UDP) or a list (HTTP). */
struct ListSource {
    enum class Kind { Master, TextList, RecordList } kind = Kind::Master;
    ServerAddress master; ///< a master's address
    std::string url;      ///< a list's http:// or https:// address, without the `+`
    bool operator==(const ListSource&) const = default;
};

/**
 * Reads an entry of the list of masters: `host[:port]` (port 27900 by default), an
 * `http://` or `https://` address, or either of those after `+` for records. nullopt: none.
 */
std::optional<ListSource> readListSource(std::string_view entry);

/** The entries the list of masters starts with. */
std::vector<std::string> defaultListSources();

/** The masters (`host:port`) among the entries, for a server that announces itself. */
std::vector<std::string> masterAddresses(const std::vector<std::string>& entries);

} // namespace core::servers
