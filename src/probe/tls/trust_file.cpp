#include "probe/tls/trust_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/regular_file.h"

namespace zun3 {
namespace {

// The file under the buffer a reader reads through: each read first asks
// the limit, so that a reader stops between two reads of kReadSize bytes.
struct Source {
  int fd = -1;
  ReadLimit* limit = nullptr;
  std::string what;
};

constexpr int kReadSize = 64 * 1024;

int source_read(BIO* bio, char* out, int size) {
  auto* source = static_cast<Source*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (!source || size <= 0) {
    return 0;
  }
  if (source->limit && source->limit->reached(source->what)) {
    return -1;
  }
  for (;;) {
    ssize_t n = read(source->fd, out, static_cast<size_t>(size));
    if (n >= 0) {
      return static_cast<int>(n);
    }
    if (errno != EINTR) {
      return -1;
    }
  }
}

long source_ctrl(BIO*, int command, long, void*) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int source_destroy(BIO* bio) {
  auto* source = static_cast<Source*>(BIO_get_data(bio));
  if (source) {
    close(source->fd);
    delete source;
    BIO_set_data(bio, nullptr);
  }
  return 1;
}

BIO_METHOD* source_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zun3 trust file");
    if (m && (!BIO_meth_set_read(m, source_read) || !BIO_meth_set_ctrl(m, source_ctrl) ||
              !BIO_meth_set_destroy(m, source_destroy))) {
      BIO_meth_free(m);
      m = nullptr;
    }
    return m;
  }();
  return method;
}

// The BIO reading `fd` through a buffer, which owns `fd` from then on; null
// when OpenSSL's memory runs out, `fd` then closed. May throw
// std::bad_alloc, `fd` then closed.
BIO* buffered_source(int fd, ReadLimit* limit, std::string what) {
  std::unique_ptr<Source> source;
  try {
    source = std::make_unique<Source>(Source{-1, limit, std::move(what)});
  } catch (...) {
    close(fd);
    throw;
  }
  source->fd = fd;
  BIO_METHOD* method = source_method();
  BIO* bottom = method ? BIO_new(method) : nullptr;
  if (!bottom) {
    close(fd);
    return nullptr;
  }
  BIO_set_data(bottom, source.release());
  BIO_set_init(bottom, 1);
  BIO* buffer = BIO_new(BIO_f_buffer());
  if (!buffer || BIO_set_read_buffer_size(buffer, kReadSize) != 1) {
    BIO_free(buffer);
    BIO_free(bottom);
    return nullptr;
  }
  return BIO_push(buffer, bottom);
}

}  // namespace

Result<TrustFile> open_trust_file(const std::string& path, ReadLimit* limit, std::string what) {
  Result<RegularFile> file = open_regular_file(path);
  if (!file) {
    return Failure{"it is " + file.error()};
  }
  if (!file->descriptor.is_open()) {
    return TrustFile{};
  }
  return TrustFile{BioPointer(buffered_source(file->descriptor.release(), limit, std::move(what))),
                   file->size};
}

}  // namespace zun3
