// The floor the scan is measured against: read(fd, buf, 80) until a short read,
// and optionally one 82-byte record write()n for some of the chunks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr,
                 "usage: %s FILE [OUT RECORDS]\n"
                 "  reads FILE in 80-byte chunks; with OUT, writes RECORDS 82-byte records\n"
                 "  to it, spread evenly over the chunks\n",
                 argv[0]);
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0) {
    std::perror(argv[1]);
    return 1;
  }
  int out = -1;
  std::uint64_t records = 0;
  std::uint64_t chunks = 0;
  if (argc == 4) {
    out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
      std::perror(argv[2]);
      return 1;
    }
    records = std::strtoull(argv[3], nullptr, 10);
    const off_t size = ::lseek(in, 0, SEEK_END);
    ::lseek(in, 0, SEEK_SET);
    chunks = static_cast<std::uint64_t>(size) / 80 + 1;  // the scan's chunks, the short one too
  }

  unsigned char buffer[80];
  unsigned char record[82];
  std::memset(record, ' ', 80);
  record[80] = '\r';
  record[81] = '\n';
  // Bresenham: a record whenever the running share of records passes a whole one.
  std::uint64_t share = 0;
  std::uint64_t written = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      std::perror("read");
      return 1;
    }
    if (out >= 0) {
      share += records;
      if (share >= chunks) {
        share -= chunks;
        std::memcpy(record, buffer, static_cast<std::size_t>(n));
        if (::write(out, record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
          std::perror("write");
          return 1;
        }
        ++written;
      }
    }
    if (n < static_cast<ssize_t>(sizeof buffer)) break;
  }
  if (out >= 0) {
    ::close(out);
    if (written != records) {
      std::fprintf(stderr, "wrote %llu records of %llu\n", static_cast<unsigned long long>(written),
                   static_cast<unsigned long long>(records));
      return 1;
    }
  }
  ::close(in);
  return 0;
}
