#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/status.h"
#endif

#include <QObject>

#include <map>
#include <optional>
#include <vector>

/**
 * What the servers asked said, apart from any window: one entry a server, in the order they
 * were added, found by address, with its status, its ping and how its asking stands. The list
 * query fills it; a table model, the watch and whoever else reads statuses listen to its
 * signals. Removing and clearing are announced before they happen, so that a model can say so
 * to its views while the entries are still there.
 */
class ServerStatuses final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerStatuses)
  public:
    enum class State { Asking, Answered, NoAnswer, NotFound, Stopped };
    struct Entry {
        core::servers::ServerAddress address; ///< as the list or the player gave it
        std::optional<core::servers::Status> status;
        State state = State::Asking;
        int ping = -1;
    };

    explicit ServerStatuses(QObject* parent = nullptr) : QObject(parent) {}

    /** Adds the servers not listed yet, at the end and at once; the entries of all of them. */
    std::vector<int> add(const std::vector<core::servers::ServerAddress>& addresses);
    int add(const core::servers::ServerAddress& address) {
        return add(std::vector{address}).front();
    }
    /** Removes an entry; those after it move up by one. */
    void remove(int at);
    void clear();

    std::optional<int> find(const core::servers::ServerAddress& address) const;
    const Entry& entry(int at) const { return entries_[static_cast<std::size_t>(at)]; }
    int size() const { return static_cast<int>(entries_.size()); }
    /** What a listed server last said; nullopt when it is not listed or has not answered. */
    std::optional<core::servers::Status>
    statusOf(const core::servers::ServerAddress& address) const;

    /** The server answered: its status, and its ping where it was measured (else kept). */
    void setStatus(int at, core::servers::Status status, int ping);
    /** How asking it stands; a server that answered stays answered. */
    void setState(int at, State state);
    /** Lists the entry under another address (a name the player gave for the same server). */
    void setAddress(int at, const core::servers::ServerAddress& address);
    /** Every entry still asked is stopped. */
    void stopAsking();

  signals:
    void added(int first, int last);
    void aboutToRemove(int at);
    void removed(int at);
    void aboutToClear();
    void cleared();
    /** The entry's status or address changed (its state may have too). */
    void statusChanged(int at);
    /** Only how asking the entries from `first` to `last` stands changed. */
    void statesChanged(int first, int last);

  private:
    std::vector<Entry> entries_;
    std::map<core::servers::ServerAddress, int> index_;
};
