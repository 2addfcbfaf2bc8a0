#include "probe/tls/trust_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace zun3 {

Result<BioPointer> open_trust_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return BioPointer();
  }
  struct stat file = {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    close(fd);
    return Failure{"it is not a regular file"};
  }
  FILE* stream = fdopen(fd, "r");
  if (!stream) {
    close(fd);
    return BioPointer();
  }
  BioPointer bio(BIO_new_fp(stream, BIO_CLOSE));
  if (!bio) {
    fclose(stream);
  }
  return bio;
}

}  // namespace zun3
