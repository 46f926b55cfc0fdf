/*
 * Reads Quake 2 recordings, finds them on disk and works out how to start an engine that plays
 * one. The reader walks the length-prefixed blocks: it parses them in full until the first frame,
 * then keeps just the places of the latest ones, and goes back to those for the last frame number,
 * which gives the duration. Damage ends the walk with a text in `problem`, while what was read
 * before stays in the result once a protocol is known. The play plan takes the game and map from
 * such a result, checks them against the installation and builds the command line; it copies
 * nothing itself, it names the copy to make first.
 */
#include "demos.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/game_files.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

namespace core::quake2::demos {

namespace {

// The server's messages a demo's head and frames start with (the game's protocol numbers).
enum Command : std::uint8_t {
    kLayout = 4,
    kNop = 6,
    kDisconnect = 7,
    kReconnect = 8,
    kPrint = 10,
    kStuffText = 11,
    kServerData = 12,
    kConfigString = 13,
    kSpawnBaseline = 14,
    kCenterPrint = 15,
    kFrame = 20,
};

// Where the configuration strings name the world model and the players.
constexpr int kWorldModel = 33; // the first model: maps/<map>.bsp
// Together with kMostClients this makes the indices 1312 to 1567 the players' strings.
constexpr int kPlayerSkins = 1312;
constexpr int kMostClients = 256;
// Limits the text kept from one string, not the bytes stepped over: a longer string is cut, and
// reading goes on after its terminator.
constexpr std::size_t kMostString = 1024;

// The length -1 read as unsigned. It is far above kMostBlockBytes, so it has to be tested before
// that limit, or a normal end would count as damage.
constexpr std::uint32_t kEnd = 0xffffffffu;
constexpr std::size_t kTailBlocks = 16; // the last blocks, looked in for the last frame

// Each byte is widened to unsigned before its shift, so a fourth byte of 0x80 or more does not
// shift into an int's sign bit. The bytes 10 01 00 00 give 0x110, which is 272.
std::uint32_t littleEndian(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads one block's messages, every read checked against its end.
class Messages {
  public:
    // Holds a view, not a copy: the block's buffer must stay unchanged while this reads it.
    explicit Messages(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    std::optional<std::uint8_t> byte() {
        if (at_ >= bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::optional<std::uint8_t> peek() const {
        if (at_ >= bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[at_]);
    }
    // Signed, as the cast shows: the bytes FF FF give -1. A read that does not fit returns nothing
    // and leaves the position where it was.
    std::optional<int> shortNumber() {
        if (bytes_.size() - at_ < 2) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        at_ += 2;
        return static_cast<std::int16_t>(p[0] | p[1] << 8);
    }
    std::optional<std::int32_t> longNumber() {
        if (bytes_.size() - at_ < 4) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        at_ += 4;
        return static_cast<std::int32_t>(littleEndian(p));
    }
    // Takes the text up to its zero byte and moves past that byte even when the text was cut.
    // Without a zero byte in the rest of the block there is no string, and the callers treat that
    // as damage.
    std::optional<std::string> string() {
        const auto end = bytes_.find('\0', at_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string text(bytes_.substr(at_, std::min(end - at_, kMostString)));
        at_ = end + 1;
        return text;
    }
    bool skip(std::size_t count) {
        if (bytes_.size() - at_ < count) return false;
        at_ += count;
        return true;
    }

  private:
    std::string_view bytes_;
    // Never beyond bytes_.size(): each method checks before it moves. The subtractions
    // `bytes_.size() - at_` rely on this, as they are unsigned and would wrap to a huge count.
    std::size_t at_ = 0;
};

// The printable part of a name from the game: its high bit (the console's green) dropped.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The bit is dropped before the range is tested, so a byte 0xC1 becomes "A" and is kept,
        // while 0x8A becomes a line feed and is left out.
        const auto low = static_cast<char>(static_cast<unsigned char>(c) & 0x7f);
        if (low >= 0x20 && low < 0x7f) out.push_back(low);
    }
    return out;
}

// Keeps what a configuration string tells of the map or a player and ignores every other index. A
// later world model replaces an earlier one; players add up, without duplicates or empty names, to
// at most kMostPlayers.
void takeConfigString(Demo& demo, int index, const std::string& value) {
    if (index == kWorldModel) {
        std::string_view model(value);
        // Nine characters are the prefix and the ending together, so a longer text has a name
        // between them: "maps/q2dm1.bsp" has 14, and the 5 from position 5 are "q2dm1".
        if (model.size() > 9 && ascii::lower(model.substr(0, 5)) == "maps/" &&
            ascii::lower(model.substr(model.size() - 4)) == ".bsp")
            demo.map = printable(model.substr(5, model.size() - 9));
    } else if (index >= kPlayerSkins && index < kPlayerSkins + kMostClients) {
        // The name stands before the first backslash; a value without one is taken whole, since
        // find then gives npos.
        const std::string name = printable(std::string_view(value).substr(0, value.find('\\')));
        if (!name.empty() && demo.players.size() < kMostPlayers &&
            std::find(demo.players.begin(), demo.players.end(), name) == demo.players.end())
            demo.players.push_back(name);
    }
}

// The server data: the fields every protocol shares, then those of R1Q2 and Q2PRO.
bool takeServerData(Demo& demo, Messages& in) {
    const auto protocol = in.longNumber();
    if (!protocol || !in.longNumber()) return false;
    const auto demoKind = in.byte(); // 1: a client's recording, 2: a server's
    if (!demoKind) return false;
    // Set before the strings are read, so that a block that breaks off later is reported by
    // readDemo as "damaged" and not as "not a demo".
    demo.protocol = *protocol;
    demo.serverRecording = *demoKind == 2;
    auto game = in.string();
    if (!game || !in.shortNumber()) return false;
    auto title = in.string();
    if (!title) return false;
    demo.game = printable(*game);
    demo.title = printable(*title);
    if (demo.protocol == kProtocolR1q2) return in.skip(5); // enhanced, version, deltas, strafe
    if (demo.protocol == kProtocolQ2pro) {
        // Its version and state, then two flags (or a short of them), and at times a third
        // flag: a 0 or 1 where a message would start.
        if (!in.skip(5)) return false;
        // Neither 0 nor 1 is a message kind read here, so such a byte can be taken as the flag.
        // Left in place, it would end parseBlock as an unknown message, and the configuration
        // strings after it would be lost. A block that ends here is fine too.
        if (const auto next = in.peek(); next && *next <= 1) in.skip(1);
        return true;
    }
    return true;
}

struct Parsed {
    std::optional<std::int32_t> frame; ///< the block's frame number, where it has one
    bool baselines = false;            ///< the head's configuration strings are over
};

// The messages of a block up to its frame; what follows a frame, or a message of a kind not
// read here, is left alone. False when the block is damaged.
bool parseBlock(Demo& demo, std::string_view bytes, bool head, Parsed& parsed) {
    Messages in(bytes);
    while (!in.atEnd()) {
        // The loop's condition leaves at least one byte, so this has a value.
        const auto command = in.byte();
        switch (*command) {
        case kServerData:
            // Server data outside the head counts as damage; it would otherwise overwrite the
            // protocol and the game already taken.
            if (!head || !takeServerData(demo, in)) return false;
            if (demo.protocol != kProtocolGame && demo.protocol != kProtocolR1q2 &&
                demo.protocol != kProtocolQ2pro)
                return true; // what follows is another protocol's
            break;
        case kConfigString: {
            const auto index = in.shortNumber();
            const auto value = index ? in.string() : std::nullopt;
            if (!value) return false;
            takeConfigString(demo, *index, *value);
            break;
        }
        case kPrint:
            if (!in.byte() || !in.string()) return false;
            break;
        case kStuffText:
        case kCenterPrint:
        case kLayout:
            if (!in.string()) return false;
            break;
        case kNop:
        case kDisconnect:
        case kReconnect:
            break;
        case kFrame:
            // A frame ends the parse, since nothing after its number is needed. A block that stops
            // inside the number is damaged.
            parsed.frame = in.longNumber();
            return parsed.frame.has_value();
        case kSpawnBaseline:
            parsed.baselines = true;
            return true;
        // Messages carry no length of their own, so an unknown kind cannot be stepped over. The
        // block ends here without an error, and what was taken from it before stays.
        default:
            return true;
        }
    }
    return true;
}

bool readProtocol(const Demo& demo) {
    return demo.protocol == kProtocolGame || demo.protocol == kProtocolR1q2 ||
           demo.protocol == kProtocolQ2pro;
}

} // namespace

// Walks in two phases: blocks are loaded and parsed until the head is over, and from then on just
// their four length bytes are read, which keeps a long demo cheap. `at` stands on a block's length
// at the start of each round and never passes `size`.
Demo readDemo(std::uint64_t size, const packs::ReadAt& readAt) {
    Demo demo;
    std::uint64_t at = 0;
    std::uint64_t blocks = 0;
    std::optional<std::int32_t> firstFrame;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> tail; // the last blocks: where, how long
    std::string block;
    bool headOver = false;
    while (true) {
        if (at == size) break; // a demo whose recording never ended it
        std::array<unsigned char, 4> header{};
        // Comparing the bytes left, not `at + 4`, avoids an overflow near the top of the range. It
        // also ensures that `size - at - 4` below cannot wrap.
        if (size - at < 4 || !readAt(at, reinterpret_cast<char*>(header.data()), 4)) {
            demo.problem = "truncated";
            break;
        }
        const std::uint32_t length = littleEndian(header.data());
        if (length == kEnd) break;
        // Tested before the block is loaded, so a damaged length cannot ask for a huge buffer.
        if (length > kMostBlockBytes) {
            demo.problem = "damaged: a block of " + std::to_string(length) + " bytes";
            break;
        }
        if (size - at - 4 < length) {
            demo.problem = "truncated";
            break;
        }
        if (++blocks > kMostBlocks) {
            demo.problem = "longer than read";
            break;
        }
        if (!headOver) {
            block.resize(length);
            if (length > 0 && !readAt(at + 4, block.data(), length)) {
                demo.problem = "unreadable";
                break;
            }
            Parsed parsed;
            // From the second block on, the protocol is known, so server data is accepted in the
            // first block alone.
            if (!parseBlock(demo, block, blocks == 1 || demo.protocol == 0, parsed)) {
                demo.problem = demo.protocol == 0 ? "not a demo" : "damaged";
                break;
            }
            if (demo.protocol == 0) {
                demo.problem = "not a demo";
                break;
            }
            // The head ends at the first frame, at a protocol not read here, or after
            // kMostHeadBlocks. In the last two cases this stays empty and the demo gets no
            // duration, but the walk goes on and still reports a truncated file.
            firstFrame = parsed.frame;
            headOver = parsed.frame.has_value() || !readProtocol(demo) ||
                       blocks >= static_cast<std::uint64_t>(kMostHeadBlocks);
        } else {
            // Keeps where the block's messages start, past the length, and drops the oldest place
            // beyond kTailBlocks, so memory stays bounded however long the demo is.
            tail.emplace_back(at + 4, length);
            if (tail.size() > kTailBlocks) tail.pop_front();
        }
        at += 4 + static_cast<std::uint64_t>(length);
    }
    // Also reached by an empty file, where the loop ends at once. A fresh result is returned so
    // that no map or player from strings before the server data is left in it.
    if (demo.protocol == 0) { // whatever it held, it began as no demo does
        Demo none;
        none.problem = "not a demo";
        return none;
    }
    if (!firstFrame || !readProtocol(demo)) return demo;
    // The last frame: in the last blocks that have one, looked at from the end.
    std::int32_t lastFrame = *firstFrame;
    // A block that cannot be read, is damaged or has no frame is passed over for the one before
    // it. If none has a frame, the first frame's number stands and the duration is 0.
    for (auto last = tail.rbegin(); last != tail.rend(); ++last) {
        block.resize(last->second);
        if (last->second > 0 && !readAt(last->first, block.data(), last->second)) continue;
        Parsed parsed;
        // Parsing fills `demo` here as well: a player named in one of these blocks before its
        // frame joins the list.
        if (parseBlock(demo, block, false, parsed) && parsed.frame) {
            lastFrame = *parsed.frame;
            break;
        }
    }
    // Widened first, since the difference of two 32-bit numbers may not fit in 32 bits. Frames 120
    // and 6120 give 6000, at ten a second 600 seconds. A last number below the first leaves the
    // duration unset.
    const std::int64_t frames = std::int64_t{lastFrame} - *firstFrame;
    if (frames >= 0) demo.seconds = static_cast<double>(frames) / 10.0;
    return demo;
}

// An Error from opening or reading the file becomes the problem "unreadable", so a list of demos
// can go on past it.
Demo readDemo(const std::string& path) {
    try {
        File file = File::openForReading(path);
        const std::uint64_t size = file.size();
        return readDemo(size, [&file](std::uint64_t offset, char* buffer, std::size_t count) {
            return file.readAt(offset, buffer, count);
        });
    } catch (const Error&) {
        Demo unread;
        unread.problem = "unreadable";
        return unread;
    }
}

// Protocol 0 means that no server data was found; the note is then empty and `problem` tells why.
std::string protocolNote(const Demo& demo) {
    if (demo.protocol == 0 || readProtocol(demo)) return {};
    return "protocol " + std::to_string(demo.protocol);
}

namespace {

constexpr std::size_t kMostEntriesLooked = 100'000; // in one folder: a huge one costs no more

// A name must have something before the ending: ".dm2" alone does not count.
bool endsWithDm2(const std::string& name) {
    return name.size() > 4 && ascii::lower(name.substr(name.size() - 4)) == ".dm2";
}

// The entries of `folder` as (name, path), within kMostEntriesLooked; none when unreadable.
template <typename Each> void eachEntry(const std::string& folder, Each each) {
    // Errors are taken as a code, not thrown: a folder that cannot be opened gives no entries, and
    // one that fails midway ends there. `each` returns false to stop early.
    std::error_code error;
    std::filesystem::directory_iterator entries(toPath(folder), error);
    std::size_t looked = 0;
    for (;
         !error && entries != std::filesystem::directory_iterator() && looked < kMostEntriesLooked;
         entries.increment(error), ++looked)
        if (!each(*entries)) return;
}

} // namespace

// Goes down exactly three levels, root, game folder and `demos`, and does not look into folders
// below that. The order is the one the file system gives.
std::vector<DemoFile> findDemos(const std::vector<std::string>& roots) {
    std::vector<DemoFile> found;
    std::set<std::string> seen; // a file reached through two roots is listed once
    for (const std::string& root : roots)
        eachEntry(root, [&](const std::filesystem::directory_entry& gameEntry) {
            std::error_code error;
            if (!gameEntry.is_directory(error)) return true;
            const std::string game = pathText(gameEntry.path().filename());
            eachEntry(pathText(gameEntry.path()), [&](const auto& demosEntry) {
                if (ascii::lower(pathText(demosEntry.path().filename())) != "demos" ||
                    !demosEntry.is_directory(error))
                    return true;
                const std::string folder = pathText(demosEntry.path());
                eachEntry(folder, [&](const std::filesystem::directory_entry& file) {
                    // Returning false stops just this folder's loop, so the two outer callbacks
                    // repeat the test to end theirs.
                    if (found.size() >= kMostDemoFiles) return false;
                    const std::string name = pathText(file.path().filename());
                    if (!endsWithDm2(name) || !file.is_regular_file(error)) return true;
                    const auto canonical = std::filesystem::weakly_canonical(file.path(), error);
                    // The resolved path is used for the comparison alone; the result keeps the
                    // path as it was found. Where resolving fails, that path serves as the key.
                    if (!seen.insert(pathText(error ? file.path() : canonical)).second) return true;
                    DemoFile demo{pathText(file.path()), folder, game, file.file_size(error)};
                    const auto time = file.last_write_time(error);
                    // A time that cannot be read leaves `modified` at 0 and the file still listed.
                    if (!error)
                        demo.modified =
                            std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::file_clock::to_sys(time).time_since_epoch())
                                .count();
                    found.push_back(std::move(demo));
                    return true;
                });
                return found.size() < kMostDemoFiles;
            });
            return found.size() < kMostDemoFiles;
        });
    return found;
}

// Splits at the last dot, so "a.b.dm2" becomes "a.b-2.dm2"; a name without a dot gets the number
// at its end. The file is not created here.
std::string freeNameIn(const std::string& folder, const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
    std::string name = fileName;
    for (int n = 2; std::filesystem::exists(toPath(folder + "/" + name)); ++n)
        name = stem + "-" + std::to_string(n) + extension;
    return name;
}

std::string recordingName(const std::string& map, const std::tm& local) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string plain;
    for (const char c : map) // a map in a folder ("ctf/arena") keeps its name, not the folder
        plain = c == '/' ? std::string()
                         : plain + (ascii::plainName(std::string(1, c), 1, "_-") ? c : '_');
    // A map that is empty or ends in a slash leaves nothing, and "demo" takes its place. The name
    // is cut to 32 characters; with the dash and the 15 of the stamp that makes 48 for a
    // four-digit year.
    return (plain.empty() ? std::string("demo") : plain.substr(0, 32)) + "-" + stamp;
}

// Compares the line's start alone. "Already recording" refuses a new recording but means that one
// is running, so it gives true, unlike the other refusals beside it.
std::optional<bool> recordingSaid(std::string_view line) {
    if (line.starts_with("recording to ")) return true;
    for (const std::string_view ended :
         {"Recording completed", "Not doing a serverrecord", "You must be in a level to record",
          "Already recording", "ERROR: couldn't open"})
        if (line.starts_with(ended))
            return ended == "Already recording" ? std::optional(true) : std::optional(false);
    return std::nullopt;
}

// The name comes from the demo's own bytes and goes into paths and onto the command line, so it is
// checked first.
std::optional<std::string> demoGame(const Demo& demo) {
    if (demo.game.empty()) return "baseq2";
    if (!ascii::plainName(demo.game, 32, "_-")) return std::nullopt;
    return demo.game;
}

namespace {

// A name the console takes whole as one argument: letters, digits and a few marks.
bool plainDemoName(const std::string& name) {
    // The ending is tested first, which also guarantees that `front` has a character to look at.
    return endsWithDm2(name) && ascii::plainName(name, 64, "_-.") && name.front() != '.';
}

std::string plainNameFor(const std::string& name) {
    // Each character outside the plain ones becomes an underscore, dots included: "my duel;x.dm2"
    // gives "my_duel_x.dm2". With at most 56 characters kept, the ending makes 60, which leaves
    // room for a suffix from freeNameIn such as "-2".
    std::string plain;
    for (const char c : name.substr(0, name.size() - 4))
        if (plain.size() < 56)
            plain.push_back(ascii::plainName(std::string(1, c), 1, "_-") ? c : '_');
    return (plain.empty() ? "demo" : plain) + ".dm2";
}

// Whether the engine finds `path` as demos/<its name> in a folder it reads for the game.
bool inReadDemosFolder(const std::string& path, const std::vector<std::string>& readFolders) {
    std::error_code error;
    const auto demos = toPath(path).parent_path();
    if (ascii::lower(pathText(demos.filename())) != "demos") return false;
    return std::any_of(readFolders.begin(), readFolders.end(), [&](const std::string& folder) {
        // Asks the file system whether both are the same folder, so another spelling or a link
        // still matches. A folder that does not exist gives an error and thus no match.
        return std::filesystem::equivalent(toPath(folder), demos.parent_path(), error);
    });
}

} // namespace

// The checks run from the game to the map, and the first that fails returns with `problem` set and
// `start` left empty. If `copyFrom` is filled, the copy has to be made before `start` is used,
// because the arguments already name the copy.
DemoPlay demoPlay(const std::string& quake2Folder, const engines::Engine& engine,
                  const std::string& demoPath, const Demo& demo, const engines::System& system) {
    DemoPlay play;
    const auto game = demoGame(demo);
    if (!game) {
        play.problem = "The demo names a game folder no game can have: it cannot be played";
        return play;
    }
    const Installation installation{quake2Folder, engine, *game};
    if (!hasGame(installation, system)) {
        play.problem = *game + " is not installed: the demo cannot be played";
        return play;
    }
    // A demo whose map was not read is let through, as there is nothing to look up.
    if (!demo.map.empty() && !maps(installation, system).has(demo.map)) {
        play.problem = demo.map + " is not installed: the demo cannot be played";
        return play;
    }
    std::string name = pathText(toPath(demoPath).filename());
    if (!plainDemoName(name) || !inReadDemosFolder(demoPath, readFolders(installation, system))) {
        const auto homes = engines::homeGameFolders(engine, *game, system);
        const std::string gameFolder =
            gameFolderIn(quake2Folder, *game).value_or(files::inDirectory(quake2Folder, *game));
        const std::string folder =
            files::inDirectory(homes.empty() ? gameFolder : pathText(homes.front()), "demos");
        // A name that is already plain is kept, for a demo that merely lies in the wrong folder;
        // freeNameIn then numbers it if the target has a file of that name.
        name = freeNameIn(folder, plainDemoName(name) ? name : plainNameFor(name));
        play.copyFrom = demoPath;
        play.copyTo = files::inDirectory(folder, name);
    }
    // Built from the back, each setting put in front, so the game is set before the demo is asked
    // for: "+set port 0 +set game ctf +demomap duel.dm2".
    std::string arguments = "+demomap " + name;
    if (*game != "baseq2") arguments = "+set game " + *game + " " + arguments;
    // As for a join: the client's own server socket on a free port, beside any local server.
    arguments = "+set port 0 " + arguments;
    const LaunchRequest own{engines::folderProgram(quake2Folder).program, arguments, quake2Folder};
    const std::string gameFolder = files::inDirectory(quake2Folder, *game);
    play.start = engines::gameStart(engine, own, gameFolder, *game, system).request;
    return play;
}

} // namespace core::quake2::demos
