// The module holding the user's password and the role password, loaded as the host loads
// it: after logging on no copy of either is left in the process's memory, and the process
// is non-dumpable. A program of its own, since the library is loaded only once per process.
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "erp/admin.h"
#include "module/exports.h"
#include "module_fixture.h"
#include "module_library.h"
#include "platform/base/secret.h"
#include "support/child_process.h"
#include "support/environment.h"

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
    // The secret that Hex() gave (in another process).
    static MaskedSecret FromHex(const std::string& hex) {
        MaskedSecret s(0);
        const size_t n = hex.size() / 4;
        for (size_t i = 0; i < 2 * n; ++i) {
            const auto byte = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
            (i < n ? s.masked_ : s.mask_).push_back(byte);
        }
        return s;
    }
    // The masked text and the mask, as hexadecimal digits (never the plain text).
    std::string Hex() const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        for (const auto* bytes : {&masked_, &mask_})
            for (unsigned char b : *bytes) {
                out += kDigits[b >> 4];
                out += kDigits[b & 15];
            }
        return out;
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

// True when the plain text of `secret` is in the memory from `begin` to `end`, read in
// chunks through `read(at, buffer, want)`, which returns how many bytes it read (0 when
// none can be).
template <typename Read>
bool RegionHolds(const MaskedSecret& secret, uint64_t begin, uint64_t end,
                 std::vector<unsigned char>& chunk, Read read) {
    for (uint64_t at = begin; at < end; at += chunk.size() - MaskedSecret::kPiece) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - at));
        const size_t n = read(at, chunk.data(), want);
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i)
            if (secret.At(chunk.data(), n, i)) return true;
        if (n < want || want < chunk.size()) break;
    }
    return false;
}

// True when the plain text of `secret` is anywhere in this process's writable memory.
bool MemoryHolds(const MaskedSecret& secret) {
    std::vector<unsigned char> chunk(1 << 20);
#ifdef _WIN32
    auto read = [](uint64_t at, unsigned char* buffer, size_t want) -> size_t {
        SIZE_T n = 0;
        if (!::ReadProcessMemory(::GetCurrentProcess(), reinterpret_cast<const void*>(at), buffer,
                                 want, &n))
            return 0;
        return n;
    };
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    const auto* at = static_cast<const char*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region{};
    constexpr DWORD kWritable =
        PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    while (at < system.lpMaximumApplicationAddress && ::VirtualQuery(at, &region, sizeof region)) {
        const auto begin = reinterpret_cast<uint64_t>(region.BaseAddress);
        if (region.State == MEM_COMMIT && (region.Protect & kWritable) &&
            !(region.Protect & PAGE_GUARD) &&
            RegionHolds(secret, begin, begin + region.RegionSize, chunk, read))
            return true;
        at = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    return false;
#else
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    auto read = [mem](uint64_t at, unsigned char* buffer, size_t want) -> size_t {
        const ssize_t n = ::pread(mem, buffer, want, static_cast<off_t>(at));
        return n > 0 ? static_cast<size_t>(n) : 0;
    };
    bool found = false;
    for (std::string line; !found && std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
        const uint64_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        found = RegionHolds(secret, begin, end, chunk, read);
    }
    ::close(mem);
    return found;
#endif
}

// A child that sets new passwords for ADM_COMPRAS and the role on the database and the
// role's in the configuration file (args: database, configuration file, the user's and
// the role's MaskedSecret::Hex()), so that the test's process never holds them in plain
// text.
const testsupport::ChildBody kSetPasswords(
    "set-passwords", [](const testsupport::ChildArgs& args, testsupport::PipeWriter&) {
        erp::RegisterRoutines();
        std::string u, r;
        MaskedSecret::FromHex(args.at(2)).AppendTo(u);
        MaskedSecret::FromHex(args.at(3)).AppendTo(r);
        auto admin = oracle::Session::OpenAdministrative(args.at(0));
        erp::SetUserPassword(*admin, "ADM_COMPRAS", u);
        erp::SetRolePassword(*admin, r);
        sys::ConfigFile(args.at(1)).SetRolePassword(r);
        return 0;
    });

TEST_F(Secrets, PasswordsAreWipedOnceUsedAndTheProcessIsNotDumpable) {
    // New passwords for the user and the role, set by a child process, so that this one
    // never holds them in plain text.
    const MaskedSecret user(20), role(sys::ConfigFile::kRolePasswordLength);
    testsupport::ChildProcess child =
        kSetPasswords.Start({path_, configPath_, user.Hex(), role.Hex()});
    const testsupport::ChildExit e = child.Wait();
    ASSERT_TRUE(!e.killed && e.code == 0) << "exit code " << e.code;
    ASSERT_FALSE(MemoryHolds(user));
    ASSERT_FALSE(MemoryHolds(role));

    testsupport::SetEnv("ALCADAS_CONFIG", configPath_);
    const module_test::LoadedModule m = module_test::LoadModule(MODULE_LIBRARY);
    ASSERT_NE(m.lib, nullptr) << module_test::LoadError();
    const TDBSyncXE dbSync = m.dbSync;
    const TSetEmpresa setEmpresa = m.setEmpresa;
    const TLibExit libExit = m.libExit;
    std::string settings;
    settings.reserve(path_.size() + 200);
    settings += "SERVER NAME=" + path_ + "\r\nUSER NAME=ADM_COMPRAS\r\nPASSWORD=";
    user.AppendTo(settings);
    settings += "\r\nDEFAULT COMPANY=1\r\n";
    ASSERT_TRUE(MemoryHolds(user)) << "the search finds the password in the settings text";
#ifndef _WIN32
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
#endif
    const std::string error = module_test::HostError([&] { dbSync(0, 0, settings.c_str()); });
    sys::Wipe(settings);
    ASSERT_EQ(error, "");
#ifndef _WIN32
    // (Windows has no non-dumpable process: there the secrets are only ever in locked
    // memory, wiped once used, which the searches below check.)
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
#endif
    EXPECT_FALSE(MemoryHolds(user));
    EXPECT_FALSE(MemoryHolds(role));
    // Logged on with the role enabled (the company is set through its routines).
    EXPECT_EQ(module_test::HostError([&] { setEmpresa(2); }), "");
    libExit();
    module_test::UnloadModule(m);
    testsupport::UnsetEnv("ALCADAS_CONFIG");
}

}  // namespace
