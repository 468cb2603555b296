#include "platform/base/secret.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/exceptions.h"

namespace sys {
namespace {

// Guarded memory for `size` bytes (at least one, so an empty secret has a buffer too).
char* Allocate(size_t size) {
    if (sodium_init() < 0) throw Exception("libsodium cannot be initialised");
    void* p = sodium_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<char*>(p);
}

constexpr size_t kMaxLine = 4096;

}  // namespace

// Reads up to `size` bytes from the file descriptor `fd` (secret_posix.cpp,
// secret_win32.cpp): the count read, 0 at end of input, -1 with errno set on failure.
long ReadFromDescriptor(int fd, void* buffer, size_t size);

Secret::Secret(std::string_view text) : data_(Allocate(text.size())), size_(text.size()) {
    if (size_ > 0) std::memcpy(data_, text.data(), size_);
}

Secret::Secret(size_t size) : data_(Allocate(size)), size_(size) {
    Wipe(data_, size_);
}

void Secret::Truncate(size_t size) {
    if (size >= size_) return;
    Wipe(data_ + size, size_ - size);
    size_ = size;
}

Secret Secret::Take(std::string& text) {
    Secret s(text);
    Wipe(text);
    return s;
}

Secret::~Secret() {
    // sodium_free zeroes the memory before releasing it.
    if (data_ != nullptr) sodium_free(data_);
}

Secret::Secret(Secret&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) sodium_free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void Wipe(void* p, size_t size) {
    if (p != nullptr && size > 0) sodium_memzero(p, size);
}

void Wipe(std::string& s) {
    // Within its capacity the string keeps its buffer: the resize reallocates nothing.
    s.resize(s.capacity());
    Wipe(s.data(), s.size());
    s.clear();
}

bool ReadSecretLine(int fd, Secret& out) {
    char* line = Allocate(kMaxLine);
    size_t n = 0;
    bool any = false;
    for (;;) {
        char c = 0;
        const long r = ReadFromDescriptor(fd, &c, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            sodium_free(line);
            throw Exception(std::string("Cannot read the password: ") + std::strerror(errno));
        }
        if (r == 0 || c == '\n') {
            any = any || r > 0;
            break;
        }
        any = true;
        if (n == kMaxLine) {
            sodium_free(line);
            throw Exception("The password line is longer than 4096 bytes");
        }
        line[n++] = c;
    }
    if (n > 0 && line[n - 1] == '\r') --n;
    if (any) out = Secret(std::string_view(line, n));
    sodium_free(line);
    return any;
}

}  // namespace sys
