// Secrets in memory: passwords kept in memory that libsodium guards (locked out of swap,
// wiped when freed), the wiping of ordinary buffers a secret passed through, and the
// protection of a process that holds secrets.
//
// A secret lives in a `Secret` for as long as it is needed and nowhere else: code that
// must pass one through a std::string wipes that string (`Wipe`) as soon as it is done.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

class Secret {
  public:
    Secret() = default;
    // Copies `text` into guarded memory.
    explicit Secret(std::string_view text);
    // `size` zero bytes of guarded memory, to be filled through Data().
    explicit Secret(size_t size);
    // Takes the value of `text` and wipes `text`.
    static Secret Take(std::string& text);
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // The value; valid while the secret lives. Never log, print or copy it.
    std::string_view View() const { return {data_ != nullptr ? data_ : "", size_}; }
    bool Empty() const { return size_ == 0; }
    char* Data() { return data_; }
    // Keeps the first `size` bytes (at most the current size); the rest is zeroed.
    void Truncate(size_t size);

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

// Zeroes `size` bytes at `p` (a write the compiler cannot leave out).
void Wipe(void* p, size_t size);
// Zeroes the whole buffer of `s`, the part beyond its size too, and empties it.
void Wipe(std::string& s);

// Reads one line (without its end, CR LF or LF) from the file descriptor `fd` straight
// into guarded memory, byte by byte, so that no buffer keeps it and the rest of the
// input stays unread. Returns false at end of input with nothing read. Raises
// sys::Exception for a line longer than 4096 bytes or a read error.
bool ReadSecretLine(int fd, Secret& out);

// Reads the whole regular file at `path` (at most `maxSize` bytes) straight into guarded
// memory, with no buffer keeping a copy. Returns 0, or the errno value of the failure
// (EFBIG for a larger file, EINVAL for something else than a regular file).
int ReadSecretFile(const std::string& path, size_t maxSize, Secret& out);

// Makes this process non-dumpable: it leaves no core file, and other processes of the
// same user can no longer read its memory. For every process that holds a secret.
void ProtectProcessMemory();

}  // namespace sys
