// A fresh database file per test in a temporary folder of its own, with an administrative
// session on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/oracle/engine.h"
#include "support/temp_dir.h"

class OracleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_ / "test.db";
        oracle::CreateDatabase(path_);
        admin_ = oracle::Session::OpenAdministrative(path_);
    }
    void TearDown() override { admin_.reset(); }
    // Runs each statement on the administrative session.
    void Admin(std::initializer_list<const char*> statements) {
        for (auto* s : statements) admin_->Execute(s);
    }
    testsupport::TempDir dir_{"oracle-test"};  // removed with the database after the test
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
