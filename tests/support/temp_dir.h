// A temporary folder of one's own for tests and benchmarks.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp), made by mkdtemp:
// a name nobody else holds and mode 0700, so runs of the same program by several accounts
// or at the same time never meet. It is removed with everything in it when the object goes
// (unless Keep() was called). Throws std::system_error when the folder cannot be made.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "alcadas") {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
        path_ = name;
    }
    ~TempDir() {
        if (keep_) return;
        std::error_code ec;  // nothing to do about a folder that cannot be removed
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Leaves the folder in place at the end (to look at what a run left behind).
    void Keep() { keep_ = true; }

  private:
    std::filesystem::path path_;
    bool keep_ = false;
};

}  // namespace testsupport
