// The module holding the user's password and the role password, loaded as the host loads
// it: after logging on no copy of either is left in the process's memory, and the process
// is non-dumpable. A program of its own, since the library is loaded only once per process.
#include <dlfcn.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "erp/admin.h"
#include "module/exports.h"
#include "module_fixture.h"
#include "platform/base/secret.h"

namespace {

using module_test::ModuleDatabase;

class Secrets : public ModuleDatabase {};

// A secret this test never holds in plain text: kept masked with random bytes, unmasked
// only into buffers that are wiped right after use, so that a search of the process's
// memory finds only copies that others left.
class MaskedSecret {
  public:
    // Upper-case letters and digits, the first a letter.
    explicit MaskedSecret(size_t length) : masked_(length), mask_(length) {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        randombytes_buf(mask_.data(), mask_.size());
        for (size_t i = 0; i < length; ++i)
            masked_[i] =
                static_cast<unsigned char>(kAlphabet[randombytes_uniform(i == 0 ? 26 : 36)]) ^
                mask_[i];
    }
    // Appends the plain text to `out`, which the caller wipes.
    void AppendTo(std::string& out) const {
        for (size_t i = 0; i < masked_.size(); ++i) out += static_cast<char>(masked_[i] ^ mask_[i]);
    }
    // True when `bytes` hold, at `at`, a piece of the plain text of kPiece characters or
    // more (a part left behind gives the secret away as well as the whole).
    bool At(const unsigned char* bytes, size_t size, size_t at) const {
        for (size_t from = 0; from + kPiece <= masked_.size(); ++from) {
            if ((bytes[at] ^ mask_[from]) != masked_[from] || at + kPiece > size) continue;
            size_t i = 1;
            while (i < kPiece && (bytes[at + i] ^ mask_[from + i]) == masked_[from + i]) ++i;
            if (i == kPiece) return true;
        }
        return false;
    }
    static constexpr size_t kPiece = 10;

  private:
    std::vector<unsigned char> masked_, mask_;
};

// True when the plain text of `secret` is anywhere in this process's writable memory.
bool MemoryHolds(const MaskedSecret& secret) {
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    std::vector<unsigned char> chunk(1 << 20);
    bool found = false;
    for (std::string line; !found && std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
        const uint64_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        for (uint64_t at = begin; !found && at < end; at += chunk.size() - MaskedSecret::kPiece) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - at));
            const ssize_t n = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
            if (n <= 0) break;
            for (size_t i = 0; !found && i < static_cast<size_t>(n); ++i)
                found = secret.At(chunk.data(), static_cast<size_t>(n), i);
            if (static_cast<size_t>(n) < want || want < chunk.size()) break;
        }
    }
    ::close(mem);
    return found;
}

TEST_F(Secrets, PasswordsAreWipedOnceUsedAndTheProcessIsNotDumpable) {
    // New passwords for the user and the role, set by a child process, so that this one
    // never holds them in plain text.
    const MaskedSecret user(20), role(sys::ConfigFile::kRolePasswordLength);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string u, r;
        user.AppendTo(u);
        role.AppendTo(r);
        auto admin = Admin();
        erp::SetUserPassword(*admin, "ADM_COMPRAS", u);
        erp::SetRolePassword(*admin, r);
        sys::ConfigFile(configPath_).SetRolePassword(r);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(MemoryHolds(user));
    ASSERT_FALSE(MemoryHolds(role));

    ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
    const module_test::LoadedModule m = module_test::LoadModule(MODULE_LIBRARY);
    ASSERT_NE(m.lib, nullptr) << dlerror();
    void* lib = m.lib;
    const TDBSyncXE dbSync = m.dbSync;
    const TSetEmpresa setEmpresa = m.setEmpresa;
    const TLibExit libExit = m.libExit;
    std::string settings;
    settings.reserve(path_.size() + 200);
    settings += "SERVER NAME=" + path_ + "\r\nUSER NAME=ADM_COMPRAS\r\nPASSWORD=";
    user.AppendTo(settings);
    settings += "\r\nDEFAULT COMPANY=1\r\n";
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
    const std::string error = erp_test::ErrorOf([&] { dbSync(0, 0, settings.c_str()); });
    sys::Wipe(settings);
    ASSERT_EQ(error, "");
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    EXPECT_FALSE(MemoryHolds(user));
    EXPECT_FALSE(MemoryHolds(role));
    // Logged on with the role enabled (the company is set through its routines).
    EXPECT_EQ(erp_test::ErrorOf([&] { setEmpresa(2); }), "");
    libExit();
    dlclose(lib);
    ::unsetenv("ALCADAS_CONFIG");
}

}  // namespace
