// A temporary file for the WAVE file tests, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each test gets a fresh file of its own, so tests neither see each other's output nor depend on
// their order.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t name[MAX_PATH];
    // Passing 0 makes Windows choose a unique name and create the file empty.
    ASSERT_NE(GetTempFileNameW(folder, L"vqw", 0, name), 0u);
    path = name;
  }
  void TearDown() override { DeleteFileW(path.c_str()); }

  std::vector<unsigned char> Bytes() const {
    std::ifstream f(path.c_str(), std::ios::binary);
    // Stream buffer iterators deliver raw bytes without skipping white space; the
    // default-constructed one marks the end.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  void Store(const std::vector<unsigned char>& bytes) const {
    // Truncating first means the file holds exactly the given bytes, whatever was there before.
    std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }

  std::wstring path;
};
