// The container directory reader on arbitrary bytes, for every kind.
#include <cstddef>
#include <cstdint>

#include "archive/container.h"

// Parses the whole input as a directory once for each kind; on success it looks up every listed
// entry by its own name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (ContainerKind kind : {ContainerKind::Script, ContainerKind::Picture, ContainerKind::Append, ContainerKind::Jpeg,
                             ContainerKind::Music}) {
    ContainerDirectory dir;
    // A non-zero result means the bytes were refused for this kind.
    if (ParseContainerDirectory(data, size, size, kind, &dir) != 0) continue;
    for (const ContainerEntry& e : dir.entries) FindContainerEntry(dir, e.name);
  }
  return 0;
}
