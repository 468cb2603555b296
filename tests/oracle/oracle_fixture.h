// A fresh database file per test, with an administrative session on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/oracle/engine.h"

class OracleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder per test program run, so that runs side by side never share a file.
        static const std::filesystem::path dir = [] {
            auto d = std::filesystem::temp_directory_path() /
                     ("oracle_tests-" + std::to_string(::getpid()));
            std::filesystem::create_directories(d);
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                ("oracle_tests-" + std::to_string(::getpid())),
                                            ec);
            });
            return d;
        }();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        path_ = (dir / (name + ".db")).string();
        RemoveFiles();
        oracle::CreateDatabase(path_);
        admin_ = oracle::Session::OpenAdministrative(path_);
    }
    void TearDown() override {
        admin_.reset();
        RemoveFiles();
    }
    void RemoveFiles() {
        for (const char* suffix : {"", "-wal", "-shm", ".seq", ".seq-wal", ".seq-shm"})
            std::filesystem::remove(path_ + suffix);
    }
    // Runs each statement on the administrative session.
    void Admin(std::initializer_list<const char*> statements) {
        for (auto* s : statements) admin_->Execute(s);
    }
    std::string path_;
    std::unique_ptr<oracle::Session> admin_;
};

// Expects `f` to raise an EDatabaseError whose message starts with `prefix`.
#define EXPECT_ORA(stmt, prefix)                                                           \
    do {                                                                                   \
        try {                                                                              \
            stmt;                                                                          \
            ADD_FAILURE() << "no error raised, expected " << prefix;                       \
        } catch (const sys::EDatabaseError& e) {                                           \
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(prefix).size()), prefix) \
                << e.what();                                                               \
        }                                                                                  \
    } while (0)
