#pragma once

#include "core/files/file.h"

#include <string>
#include <string_view>
#include <vector>

namespace core {

/**
 * Writes a configuration file in one pass: each line as its bytes followed by CR LF. The file
 * is written whole beside the old one and then takes its place (File::createForWriting), so
 * the first failing step throws FileError and leaves the old file as it was.
 */
void writeTextFile(const std::string& path, const std::vector<std::string>& lines);

/**
 * Copies a file exactly, in blocks of at most 4096 bytes. The source is opened before the
 * target is written, and the target is replaced whole, so a failure leaves it untouched.
 */
void copyFile(const std::string& source, const std::string& target, Links links = Links::Follow);

/**
 * At most `limit` bytes from the start of a regular file, opened without waiting on a FIFO;
 * empty when it cannot be read.
 */
std::string readFileStart(const std::string& path, std::size_t limit);

/** A lone CR or a lone LF becomes CR LF; CR LF stays. */
std::string normalizeLineBreaks(std::string_view text);

/** Loads a file for a memo, line breaks made CR LF; "Cannot open file <path>" when it cannot. */
std::string loadMemoFile(const std::string& path);

/** Saves a memo's text byte for byte; "Cannot create file <path>" when it cannot. */
void saveMemoFile(const std::string& path, std::string_view text);

} // namespace core
