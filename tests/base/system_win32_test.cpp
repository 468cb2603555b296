// Windows only: files made private carry an access list that grants their owner alone.
// Wine neither keeps nor enforces the access list a file is created with (it reports one
// made from the Unix mode bits), so under Wine this test cannot prove the property and is
// skipped; it runs on Windows itself.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "platform/base/system.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace {

// The string form of the current user's security identifier.
std::wstring CurrentUser() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    std::wstring out = text != nullptr ? text : L"";
    ::LocalFree(text);
    return out;
}

TEST(PrivateFiles, AccessListGrantsTheOwnerAlone) {
    if (testsupport::UnderWine()) GTEST_SKIP() << "Wine does not keep the access list of a file";
    testsupport::TempDir tmp("system-acl");
    const std::string file = sys::Utf8FromPath(tmp.path()) + "/privado.db";
    std::string error;
    ASSERT_TRUE(sys::CreatePrivateFile(file, error)) << error;
    const std::string replaced = sys::Utf8FromPath(tmp.path()) + "/config.json";
    ASSERT_TRUE(sys::ReplaceFileContent(replaced, "{}", error)) << error;

    for (const std::string& path : {file, replaced}) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_EQ(::GetNamedSecurityInfoW(sys::PathFromUtf8(path).c_str(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                          nullptr, &sd),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(dacl, nullptr) << path;
        std::wstring sids;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ASSERT_TRUE(::GetAce(dacl, i, &ace));
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            wchar_t* sid = nullptr;
            ::ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &sid);
            sids += std::to_wstring(allowed->Header.AceType) + L":" + (sid ? sid : L"") + L" ";
            ::LocalFree(sid);
        }
        EXPECT_EQ(sids, L"0:" + CurrentUser() + L" ") << path;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(sd, &control, &revision);
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << path;
        ::LocalFree(sd);
    }
}

}  // namespace
