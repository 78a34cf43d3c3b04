// What a /W scan writes: the record of a text line, and files of numbered chunks
// whose records are known without a filter.
#pragma once

#include <string>

namespace glimra::testing {

// A text line's record: the line padded with blanks to 80 characters, then CR LF.
inline std::string record(const std::string& line) {
  return line + std::string(line.size() < 80 ? 80 - line.size() : 0, ' ') + "\r\n";
}

// Chunk i (from 0) of a file of distinct chunks: 80 readable characters, so that
// its text line, and its record's first 80 bytes, are the chunk itself.
inline std::string numberedChunk(int i) {
  std::string number = std::to_string(i);
  number.insert(0, 8 - number.size(), '0');
  return "CHUNK" + number + std::string(67, static_cast<char>('a' + i % 26));
}

// The first count chunks, one after the other.
inline std::string numberedChunks(int count) {
  std::string all;
  all.reserve(static_cast<std::size_t>(count) * 80);
  for (int i = 0; i < count; ++i) all += numberedChunk(i);
  return all;
}

// The records of the first count chunks.
inline std::string numberedRecords(int count) {
  std::string all;
  all.reserve(static_cast<std::size_t>(count) * 82);
  for (int i = 0; i < count; ++i) all += record(numberedChunk(i));
  return all;
}

}  // namespace glimra::testing
