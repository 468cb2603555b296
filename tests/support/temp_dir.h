// A temporary folder of one's own for tests and benchmarks.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp), made by mkdtemp:
// a name nobody else holds and mode 0700, so runs of the same program by several accounts
// or at the same time never meet. Windows has no mkdtemp: there the folder gets a random
// name and is created only when no folder of that name exists (in the user's own
// temporary folder, which other users cannot read). It is removed with everything in it when the object goes
// (unless Keep() was called). Throws std::system_error when the folder cannot be made.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "alcadas") {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                            (prefix + "-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) {
                path_ = p;
                return;
            }
            if (ec) throw std::system_error(ec, "create_directory " + p.string());
        }
        throw std::system_error(EEXIST, std::generic_category(), "no free temporary folder name");
#else
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
        path_ = name;
#endif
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
