/*
 * Reads and writes whole files through File, which reports failures by throwing. Writers call
 * close explicitly as their last step, so that a failure there still reaches the caller. Memo text
 * gets CR LF breaks when it is loaded, and is saved as it stands.
 */
#include "core/files/text_files.h"

#include "core/errors.h"
#include "core/files/file.h"

#include <optional>

namespace core {

void writeTextFile(const std::string& path, const std::vector<std::string>& lines) {
    File file = File::createForWriting(path);
    for (const std::string& line : lines) {
        const std::string withBreak = line + "\r\n";
        file.write(withBreak.data(), withBreak.size());
    }
    file.close();
}

void copyFile(const std::string& source, const std::string& target, Links links) {
    File in = File::openForReading(source);
    File out = File::createForWriting(target, links);
    char block[4096];
    while (const std::size_t got = in.read(block, sizeof block))
        out.write(block, got);
    in.close();
    out.close();
}

std::string readFileStart(const std::string& path, std::size_t limit) {
    try {
        File file = File::openForReading(path);
        std::string text(limit, '\0');
        std::size_t got = 0;
        // A read may give fewer bytes than asked for, so it is repeated until the limit is reached
        // or a read gives 0.
        while (got < limit)
            if (const std::size_t n = file.read(text.data() + got, limit - got))
                got += n;
            else
                break;
        text.resize(got);
        return text;
    } catch (const Error&) {
        return {};
    }
}

std::string normalizeLineBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            result += "\r\n";
            // The LF of a CR LF pair is skipped, as its break is already written: "a\r\nb" keeps
            // one break, while "\r\r\n" becomes two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            result += "\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

std::string loadMemoFile(const std::string& path) {
    std::string bytes;
    try {
        File file = File::openForReading(path);
        char block[4096];
        while (const std::size_t got = file.read(block, sizeof block))
            bytes.append(block, got);
        // Still inside the try, so a failure while reading or closing is also reported as "Cannot
        // open file".
        file.close();
    } catch (const FileError&) {
        throw Error("Cannot open file " + path);
    }
    return normalizeLineBreaks(bytes);
}

void saveMemoFile(const std::string& path, std::string_view text) {
    // The optional lets the file outlive the try, which covers creation alone: errors from write
    // and close pass through unchanged.
    std::optional<File> file;
    try {
        file.emplace(File::createForWriting(path));
    } catch (const FileError&) {
        throw Error("Cannot create file " + path);
    }
    file->write(text.data(), text.size());
    file->close();
}

} // namespace core
