// XBufferT: an owned heap byte array and its size.
//
// Moved, never copied, between owners: whoever holds the XBufferT frees the
// bytes. The resource database hands file contents out in one.
#ifndef KS_BASE_XBUFFER_H_
#define KS_BASE_XBUFFER_H_

#include <cstddef>
#include <cstring>
#include <memory>

namespace ks {
namespace base {

class XBufferT {
 public:
  XBufferT() = default;
  // size zeroed bytes.
  explicit XBufferT(size_t size) : data_(size ? new unsigned char[size]() : nullptr), size_(size) {}
  XBufferT(const void* bytes, size_t size) : XBufferT(size) {
    if (size) std::memcpy(data_.get(), bytes, size);
  }

  XBufferT(XBufferT&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    other.size_ = 0;
  }
  XBufferT& operator=(XBufferT&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = other.size_;
    other.size_ = 0;
    return *this;
  }
  XBufferT(const XBufferT&) = delete;
  XBufferT& operator=(const XBufferT&) = delete;

  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Frees the bytes; the buffer is then empty.
  void reset() {
    data_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<unsigned char[]> data_;
  size_t size_ = 0;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_XBUFFER_H_
