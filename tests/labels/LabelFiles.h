/*
 * Gives a test a scratch directory that lasts as long as its PrintFolder object, and reads whole
 * files back as raw bytes, so that printed output can be compared exactly, line ends included.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace morva::test {

// A private folder for the files a test prints to.
struct PrintFolder {
  std::string path;
  PrintFolder() {
    path = testing::TempDir() + "/labels-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name contains a slash, so the path can be several levels deep.
    std::filesystem::create_directories(path);
  }
  ~PrintFolder() {
    // With an error_code a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

inline std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace morva::test
