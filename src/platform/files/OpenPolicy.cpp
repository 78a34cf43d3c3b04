// The rules of what a run may open.
#include "platform/files/OpenPolicy.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>

namespace glimra::platform {

// Decides from statuses gathered beforehand, while opened and closed keep the record of inputs
// that beingRead, regularInput and hangUpOf answer from.
int OpenPolicy::inputRefusal(const FileStatus& file, int access) const {
  if (file.type == FileStatus::Type::characterDevice) {
    // A key terminal that could not be looked at cannot be told apart from other devices, so its
    // error refuses every character device.
    if (keyTerminal_.error != 0) return keyTerminal_.error;
    // /dev/tty has a device number of its own, 5:0, so comparing with the terminal's number alone
    // would miss it.
    if (keyTerminal_.known && (file.deviceNumber == keyTerminal_.device ||
                               (keyTerminal_.controls && file.deviceNumber == makedev(5, 0)))) {
      return EBUSY;
    }
  }
  // Its bytes would be read as keys as well.
  const bool standardInputsFile =
      standardInputStatus_.error == 0 && file.sameFileAs(standardInputStatus_.status);
  if (access == 0 && standardInputsFile && keysFromStandardInput_ && !standardInputIsData_) {
    return EBUSY;
  }
  return 0;
}

void OpenPolicy::opened(int descriptor, const FileStatus& file, int access) {
  if (access != 0) return;
  // Pipes and devices are not noted, so beingRead and regularInput are false for them.
  if (file.type == FileStatus::Type::regular) {
    openInputs_.push_back({descriptor, file.device, file.inode});
  }
  if (file.type == FileStatus::Type::fifo && standardInputStatus_.error == 0 &&
      file.sameFileAs(standardInputStatus_.status)) {
    standardInputAgain_ = descriptor;
  }
}

void OpenPolicy::closed(int descriptor) {
  // The system hands out a closed descriptor's number again, so an entry left here would make
  // regularInput answer for a later file.
  std::erase_if(openInputs_,
                [descriptor](const OpenInput& input) { return input.descriptor == descriptor; });
  if (descriptor == standardInputAgain_) standardInputAgain_ = -1;
}

int OpenPolicy::outputRefusal(const FileStatus& file, std::uint32_t user) const {
  // Seen only in a status taken of the name without following it; an opened file's status shows
  // the link's target.
  if (file.type == FileStatus::Type::link) return ELOOP;
  if (file.type == FileStatus::Type::directory) return EISDIR;
  if (file.type != FileStatus::Type::regular) return EPERM;
  // Writing would change the file under its other names too; a count of 0, a file already removed,
  // is refused as well.
  if (file.links != 1) return EMLINK;
  // Another user's file in a shared directory (/tmp) would keep its owner and
  // give them the text of a file only we may read.
  if (file.owner != user) return EACCES;
  return 0;
}

bool OpenPolicy::beingRead(const FileStatus& file) const {
  return std::any_of(openInputs_.begin(), openInputs_.end(), [&file](const OpenInput& input) {
    return input.device == file.device && input.inode == file.inode;
  });
}

bool OpenPolicy::regularInput(int descriptor) const {
  return std::any_of(openInputs_.begin(), openInputs_.end(), [descriptor](const OpenInput& input) {
    return input.descriptor == descriptor;
  });
}

}  // namespace glimra::platform
