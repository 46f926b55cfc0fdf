// Steam's list of library folders, as its client writes it.
#include "core/quake2/steam_library_list.h"

namespace core::steam {

namespace {

// Vertical tabs and form feeds count too, so none of these characters can end up inside a bare
// string.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/** The tokens of the KeyValues text: quoted or bare strings, and braces. */
class Tokens {
  public:
    // Broken means that the text ended inside a quoted string. End comes again on every later call
    // once the text is used up.
    enum class Kind { String, Open, Close, End, Broken };

    // Keeps a view and no copy, so the characters must outlive this object.
    explicit Tokens(std::string_view text) : text_(text) {}

    /** The next token; a String's text is in `text`. */
    Kind next(std::string& text) {
        skipBlanksAndComments();
        if (at_ >= text_.size()) return Kind::End;
        const char c = text_[at_];
        if (c == '{' || c == '}') {
            ++at_;
            return c == '{' ? Kind::Open : Kind::Close;
        }
        text.clear();
        if (c == '"') return quoted(text);
        // Here c is neither blank, brace nor quote, so a bare string takes at least one character
        // and next() always moves on. Comments are looked for only between tokens, so a//b is one
        // string.
        while (at_ < text_.size() && !isBlank(text_[at_]) && text_[at_] != '{' &&
               text_[at_] != '}' && text_[at_] != '"')
            text += text_[at_++];
        return Kind::String;
    }

  private:
    // Undoes the escapes: the file's "D:\\Library" gives D:\Library, and \" gives a quote that
    // does not end the string.
    Kind quoted(std::string& text) {
        for (++at_; at_ < text_.size(); ++at_) {
            char ch = text_[at_];
            if (ch == '"') {
                ++at_;
                return Kind::String;
            }
            if (ch == '\\') {
                // A backslash as the very last character has nothing to escape, so the string
                // counts as unfinished.
                if (++at_ == text_.size()) break;
                ch = text_[at_];
                ch = ch == 'n' ? '\n' : ch == 't' ? '\t' : ch;
            }
            text += ch;
        }
        return Kind::Broken; // the text ends inside the string
    }

    void skipBlanksAndComments() {
        for (;;) {
            while (at_ < text_.size() && isBlank(text_[at_]))
                ++at_;
            if (text_.substr(at_, 2) != "//") return;
            const auto end = text_.find('\n', at_);
            // Stops at the newline, which the next round skips as a blank.
            at_ = end == std::string_view::npos ? text_.size() : end;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

// Strings alternate between key and value. haveKey is true while a key waits for its value, a
// string or a block; depth counts the open blocks.
std::optional<std::vector<std::string>> libraryFolders(std::string_view text) {
    std::vector<std::string> libraries;
    Tokens tokens(text);
    std::string token, key;
    bool haveKey = false;
    std::size_t depth = 0;
    for (;;) {
        switch (tokens.next(token)) {
        case Tokens::Kind::End:
            if (depth != 0 || haveKey) return std::nullopt;
            return libraries;
        case Tokens::Kind::Broken:
            return std::nullopt;
        case Tokens::Kind::Open:
            // A block belongs to a key; at most kMaxNesting deep.
            if (!haveKey || ++depth > kMaxNesting) return std::nullopt;
            haveKey = false;
            break;
        case Tokens::Kind::Close:
            if (haveKey || depth == 0) return std::nullopt;
            --depth;
            break;
        case Tokens::Kind::String:
            if (!haveKey) {
                key = std::move(token);
                haveKey = true;
                break;
            }
            haveKey = false;
            // "path" counts at any depth, a numbered key just inside the outermost block. Text
            // beyond kMaxLibraries is still read, so a later error still gives nullopt.
            if ((key == "path" || (depth == 1 && allDigits(key))) && !token.empty() &&
                libraries.size() < kMaxLibraries)
                libraries.push_back(std::move(token));
            break;
        }
    }
}

} // namespace core::steam
