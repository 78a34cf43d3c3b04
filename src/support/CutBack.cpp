// The cut back of a failed write.
#include "support/CutBack.h"

namespace glimra::support {

void CutBack::begin(platform::FileSystem& files, Handle handle) {
  // Standard output may already hold a header, or be a log appended to.
  const platform::WritePlace place = placeOfFile(files, handle);
  cuttable_ = place.error == 0 && place.regular;
  appends_ = place.appends;
  start_ = place.appends ? place.size : place.offset;
  kept_ = 0;
}

ErrorValue CutBack::takeBack(platform::FileSystem& files, Handle handle,
                             std::uint64_t landed) const {
  if (!cuttable_ || landed == 0) return 0;
  const platform::WritePlace now = placeOfFile(files, handle);
  if (now.error != 0) return static_cast<ErrorValue>(now.error);
  const std::uint64_t end = now.offset;
  // The landed bytes are this run's only while they still end the file, after its
  // whole writes and not below where it began: a file another writer has added
  // to since (one shared with the shell, say) is left as it is.
  if (end < landed || now.size != end) return 0;
  const std::uint64_t keptEnd = end - landed;
  if (keptEnd < start_ || (!appends_ && keptEnd != start_ + kept_)) return 0;
  return truncateFile(files, handle, keptEnd);
}

}  // namespace glimra::support
